#include "ui/row_tooltips.h"

#include <gtk/gtk.h>

#include <utility>

namespace {

using PartAt = std::function<wxRect(const wxPoint&)>;

// GTK's own tooltip window, which every tooltip of the display shows in, while it is hidden.
GtkWidget* HiddenTooltipWindow() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t != nullptr && found == nullptr; t = t->next) {
    GtkWidget* window = GTK_WIDGET(t->data);
    if (g_strcmp0(G_OBJECT_TYPE_NAME(window), "GtkTooltipWindow") == 0 &&
        !gtk_widget_get_visible(window)) {
      found = window;
    }
  }
  g_list_free(toplevels);
  return found;
}

// On X11 GTK places a tooltip that comes up by the size its window had the last time it showed,
// and only then sizes it for the new text, keeping its left edge: one much narrower than the one
// before came up off to the side of the pointer, not under it. With the text given and the window
// sized for it first, GTK centres it by its own size.
void SizeTooltipWindowForText(GtkWidget* widget, GtkTooltip* tooltip) {
  gchar* markup = gtk_widget_get_tooltip_markup(widget);
  if (markup == nullptr) return;
  gtk_tooltip_set_markup(tooltip, markup);
  g_free(markup);
  GtkWidget* window = HiddenTooltipWindow();
  GdkWindow* shown = window != nullptr ? gtk_widget_get_window(window) : nullptr;
  if (shown == nullptr) return;  // not made yet: it is sized as it is made
  GtkRequisition size{};
  gtk_widget_get_preferred_size(window, nullptr, &size);
  if (size.width > 0 && size.height > 0) gdk_window_resize(shown, size.width, size.height);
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
