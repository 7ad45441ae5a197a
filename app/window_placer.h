#pragma once

// WindowPlacer: puts a top-level window where its geometry was saved (PlaceWindow, for the
// screens there are now) and follows the size and place it has while neither maximised nor
// minimised, which is what is saved when it closes. User-interface thread only.
//
// Under X11 a place given before the window is mapped is only a hint, which a window manager may
// ignore (openbox opens the window at 0,0), and a window that is mapped maximised has no
// unmaximised size for the window manager to restore (it comes back at its smallest). So once
// the window is on the screen it is moved to the wanted place until it is there, and only then
// maximised when it was saved so. Until that is done, or kPlacingTime has passed, the moves and
// sizes reported are not the user's.

#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <chrono>

#include "app/window_place.h"
#include "config/app_config.h"

class wxTopLevelWindow;
class wxShowEvent;

class WindowPlacer {
 public:
  // How long the window has, once shown, to get where it was saved.
  static constexpr std::chrono::milliseconds kPlacingTime{3000};

  // Follows the window's show, size and move events until it is destroyed; a member of the
  // window (or anything else the window outlives).
  explicit WindowPlacer(wxTopLevelWindow& window);
  ~WindowPlacer();
  WindowPlacer(const WindowPlacer&) = delete;
  WindowPlacer& operator=(const WindowPlacer&) = delete;

  // Sizes and places the window as `saved` says (a window without a saved size gets
  // `default_size`), as far as that can be done before it is shown; the rest follows once it is
  // on the screen. Called once, before the window is first shown.
  void Restore(const WindowGeometry& saved, const wxSize& default_size = kDefaultWindowSize);

  // The size, place and maximised state as they would be saved: the size and place the window
  // has when not maximised. side_pane_width is left empty.
  WindowGeometry Current() const;
  // Whether the window has yet to get where it was saved: from Restore until, once shown, it is
  // there (and maximised when it was saved so) or has had its time.
  bool IsPlacing() const { return placing_ != Placing::kDone; }

 private:
  class Ticker : public wxTimer {
   public:
    explicit Ticker(WindowPlacer& placer) : placer_(placer) {}
    void Notify() override { placer_.ContinuePlacing(); }

   private:
    WindowPlacer& placer_;
  };

  void OnShow(wxShowEvent& event);
  void OnSizeOrMove(wxEvent& event);
  void ContinuePlacing();
  void FinishPlacing();

  wxTopLevelWindow& window_;
  // The size and place the window had when last neither maximised nor minimised.
  wxRect normal_rect_;
  enum class Placing { kNotShown, kMoving, kMaximizing, kDone };
  // Until Restore, whatever the window does is the user's.
  Placing placing_ = Placing::kDone;
  wxRect wanted_rect_;
  bool maximize_wanted_ = false;
  int placing_ticks_ = 0;
  int last_move_tick_ = 0;
  Ticker ticker_{*this};
};
