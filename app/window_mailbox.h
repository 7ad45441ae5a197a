#pragma once

// Where a worker thread hands calls to a window that may be destroyed meanwhile. The window's
// owner shares the mailbox with its workers and closes it when the window goes; a call posted
// after that, or still queued when the window is closed (scheduled for destruction) or destroyed,
// is dropped unrun, so a worker's outcome never reaches a window that is gone.

#include <wx/event.h>

#include <functional>
#include <mutex>

class WindowMailbox {
 public:
  explicit WindowMailbox(wxEvtHandler* window) : window_(window) {}

  // User-interface thread, before the window is destroyed.
  void Close();

  // Any thread. Queues `call` onto the window, to run on the user-interface thread. A call that
  // is dropped is destroyed on whichever thread drops it, so it must not own window state.
  void Post(std::function<void()> call);

 private:
  std::mutex mutex_;
  // Null once closed. Guarded by mutex_, which Post holds while it queues onto the window, so the
  // window cannot go away in between.
  wxEvtHandler* window_ = nullptr;
};
