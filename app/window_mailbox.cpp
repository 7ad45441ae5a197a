#include "app/window_mailbox.h"

#include <wx/app.h>

#include <utility>

void WindowMailbox::Close() {
  std::lock_guard lock(mutex_);
  window_ = nullptr;
}

void WindowMailbox::Post(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  wxEvtHandler* window = window_;
  if (window == nullptr) return;
  // Queued onto the window's own event queue: if the window is destroyed before the call runs,
  // the toolkit deletes the call with the window's pending events. A closed window waits for
  // idle time to be deleted and may still handle its queue until then.
  window->CallAfter([window, call = std::move(call)] {
    if (wxTheApp != nullptr && wxTheApp->IsScheduledForDestruction(window)) return;
    call();
  });
}
