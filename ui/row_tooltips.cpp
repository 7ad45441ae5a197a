#include "ui/row_tooltips.h"

#include <gtk/gtk.h>

#include <utility>

namespace {

using PartAt = std::function<wxRect(const wxPoint&)>;

gboolean LimitToPart(GtkWidget*, gint x, gint y, gboolean keyboard_mode, GtkTooltip* tooltip,
                     gpointer part_at) {
  if (!keyboard_mode) {
    const wxRect part = (*static_cast<PartAt*>(part_at))(wxPoint(x, y));
    if (!part.IsEmpty()) {
      GdkRectangle area{part.x, part.y, part.width, part.height};
      gtk_tooltip_set_tip_area(tooltip, &area);
    }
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
