#include "ui/row_tooltips.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

namespace {

using PartAt = std::function<wxRect(const wxPoint&)>;

// GTK's own tooltip window, which every tooltip of the display shows in; null before the first.
GtkWidget* TooltipWindow() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t != nullptr && found == nullptr; t = t->next) {
    if (g_strcmp0(G_OBJECT_TYPE_NAME(t->data), "GtkTooltipWindow") == 0) {
      found = GTK_WIDGET(t->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

// On X11 GTK places a tooltip that comes up by the size its window had the last time it showed,
// and only then sizes it for the new text, keeping its left edge; a shown tooltip whose text
// changes (the answer in place of "Working out...") keeps its left edge too. One much narrower or
// wider than the text before stood off to the side of the pointer, not under it. So the window
// is sized for the text first: a hidden one before GTK places it, which then centres it by its
// own size; a shown one keeping its middle where it is, as GTK would have placed it.
void SizeTooltipWindowForText(GtkWidget* widget, GtkTooltip* tooltip) {
  gchar* markup = gtk_widget_get_tooltip_markup(widget);
  if (markup == nullptr) return;
  gtk_tooltip_set_markup(tooltip, markup);
  g_free(markup);
  GtkWidget* window = TooltipWindow();
  GdkWindow* shown = window != nullptr ? gtk_widget_get_window(window) : nullptr;
  if (shown == nullptr) return;  // not made yet: it is sized as it is made
  GtkRequisition size{};
  gtk_widget_get_preferred_size(window, nullptr, &size);
  const int width = gdk_window_get_width(shown);
  if (size.width <= 0 || size.height <= 0 ||
      (size.width == width && size.height == gdk_window_get_height(shown))) {
    return;
  }
  if (!gtk_widget_get_visible(window)) {
    gdk_window_resize(shown, size.width, size.height);
    return;
  }
  int x = 0, y = 0;
  gdk_window_get_origin(shown, &x, &y);
  x += (width - size.width) / 2;
  // Inside the monitor, as GTK keeps a tooltip it places.
  GdkRectangle monitor{};
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_window_get_display(shown), shown),
                           &monitor);
  x = std::max(monitor.x, std::min(x, monitor.x + monitor.width - size.width));
  gdk_window_move_resize(shown, x, y, size.width, size.height);
}

gboolean LimitToPart(GtkWidget* widget, gint x, gint y, gboolean keyboard_mode, GtkTooltip* tooltip,
                     gpointer part_at) {
  if (!keyboard_mode) {
    const wxRect part = (*static_cast<PartAt*>(part_at))(wxPoint(x, y));
    if (!part.IsEmpty()) {
      GdkRectangle area{part.x, part.y, part.width, part.height};
      gtk_tooltip_set_tip_area(tooltip, &area);
    }
    SizeTooltipWindowForText(widget, tooltip);
  }
  return FALSE;  // the text is the one set on the window
}

void DeletePartAt(gpointer part_at, GClosure*) { delete static_cast<PartAt*>(part_at); }

}  // namespace

void LimitTooltipsToParts(wxWindow* window, PartAt part_at) {
  // The widget that wx gives the window's tooltips to, whose coordinates are the window's.
  GtkWidget* widget = window->GetConnectWidget();
  if (widget == nullptr) return;
  g_signal_connect_data(widget, "query-tooltip", G_CALLBACK(LimitToPart),
                        new PartAt(std::move(part_at)), DeletePartAt, GConnectFlags(0));
}
