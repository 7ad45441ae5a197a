#include "app/window_placer.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <optional>
#include <vector>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

// How often a window being placed is looked at, and how long a move is given to take effect
// before it is asked for again.
constexpr std::chrono::milliseconds kPlacingTick{25};
constexpr int kTicksPerMove = 8;

// The usable areas of the screens, the main one first.
std::vector<wxRect> ScreenAreas() {
  std::vector<wxRect> screens;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxDisplay display(i);
    screens.insert(display.IsPrimary() ? screens.begin() : screens.end(), display.GetClientArea());
  }
  return screens;
}

#ifdef __WXGTK__
// The window's outer rectangle as the X server has it now, once the window manager has mapped
// it; wx's own idea of the window's place is what it last asked for until the window manager
// answers.
std::optional<wxRect> MappedFrameRect(wxTopLevelWindow& window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window.GetHandle());
  if (gdk_window == nullptr || (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_WITHDRAWN)) {
    return std::nullopt;
  }
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  return wxRect(frame.x, frame.y, frame.width, frame.height);
}
#endif

}  // namespace

WindowPlacer::WindowPlacer(wxTopLevelWindow& window) : window_(window) {
  window_.Bind(wxEVT_SHOW, &WindowPlacer::OnShow, this);
  window_.Bind(wxEVT_SIZE, &WindowPlacer::OnSizeOrMove, this);
  window_.Bind(wxEVT_MOVE, &WindowPlacer::OnSizeOrMove, this);
}

WindowPlacer::~WindowPlacer() {
  // The window's own destruction may still send it a size or two.
  window_.Unbind(wxEVT_SHOW, &WindowPlacer::OnShow, this);
  window_.Unbind(wxEVT_SIZE, &WindowPlacer::OnSizeOrMove, this);
  window_.Unbind(wxEVT_MOVE, &WindowPlacer::OnSizeOrMove, this);
}

void WindowPlacer::Restore(const WindowGeometry& saved, const wxSize& default_size) {
  const std::vector<wxRect> screens = ScreenAreas();
  wanted_rect_ = PlaceWindow(saved, screens, default_size);
  maximize_wanted_ = saved.maximized;
  placing_ = Placing::kNotShown;
  if (!screens.empty()) {
    window_.SetMinSize(wxSize(std::min(kSmallestWindowSize.x, screens.front().width),
                              std::min(kSmallestWindowSize.y, screens.front().height)));
  }
  window_.SetSize(wanted_rect_);
  normal_rect_ = wanted_rect_;
#ifdef __WXGTK__
  // GTK lays the window's contents out at its first show in the allocation the window has then,
  // and wx leaves the first window of a process at 2x1 pixels there: a menu bar and a status bar
  // would be squeezed below their height (a Gtk-CRITICAL on every start). It is given the size it
  // is about to have instead.
  if (GtkWidget* widget = window_.GetHandle(); !gtk_widget_get_realized(widget)) {
    GtkAllocation allocation{0, 0, wanted_rect_.width, wanted_rect_.height};
    gtk_widget_set_allocation(widget, &allocation);
  }
#else
  // Elsewhere the place and the unmaximised size given before showing are kept.
  if (maximize_wanted_) window_.Maximize(true);
  placing_ = Placing::kDone;
#endif
}

void WindowPlacer::OnShow(wxShowEvent& event) {
  if (event.IsShown() && placing_ == Placing::kNotShown) {
    placing_ = Placing::kMoving;
    ticker_.Start(static_cast<int>(kPlacingTick.count()));
  }
  event.Skip();
}

void WindowPlacer::ContinuePlacing() {
#ifdef __WXGTK__
  ++placing_ticks_;
  const bool out_of_time = placing_ticks_ * kPlacingTick >= kPlacingTime;
  if (placing_ == Placing::kMoving) {
    const std::optional<wxRect> frame = MappedFrameRect(window_);
    if (!frame && !out_of_time) return;
    if (frame && frame->GetPosition() != wanted_rect_.GetPosition() && !out_of_time) {
      if (last_move_tick_ == 0 || placing_ticks_ - last_move_tick_ >= kTicksPerMove) {
        last_move_tick_ = placing_ticks_;
        // Past wx, whose cached place may already be the wanted one.
        gtk_window_move(GTK_WINDOW(window_.GetHandle()), wanted_rect_.x, wanted_rect_.y);
      }
      return;
    }
    if (!maximize_wanted_) {
      FinishPlacing();
      return;
    }
    placing_ = Placing::kMaximizing;
    window_.Maximize(true);
  }
  if (placing_ == Placing::kMaximizing && !window_.IsMaximized() && !out_of_time) return;
#endif
  FinishPlacing();
}

void WindowPlacer::FinishPlacing() {
  placing_ = Placing::kDone;
  ticker_.Stop();
  if (!window_.IsMaximized() && !window_.IsIconized()) normal_rect_ = window_.GetRect();
}

WindowGeometry WindowPlacer::Current() const {
  WindowGeometry geometry;
  // Closed before it got where it was saved: what was saved still holds.
  const bool placing = IsPlacing();
  const wxRect rect =
      placing || window_.IsMaximized() || window_.IsIconized() ? normal_rect_ : window_.GetRect();
  geometry.x = rect.x;
  geometry.y = rect.y;
  geometry.width = rect.width;
  geometry.height = rect.height;
  geometry.maximized = placing ? maximize_wanted_ : window_.IsMaximized();
  return geometry;
}

void WindowPlacer::OnSizeOrMove(wxEvent& event) {
  if (placing_ == Placing::kDone && !window_.IsMaximized() && !window_.IsIconized() &&
      !window_.IsFullScreen()) {
    normal_rect_ = window_.GetRect();
  }
  event.Skip();
}
