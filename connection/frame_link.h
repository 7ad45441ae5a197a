#pragma once

#include <string>

// The connection layer's only way to reach the window. The main window implements it; tests and
// the console follower plug in their own. UpdateIndicators, SetStatusMessage and
// QueueConnectionError may be called from any thread and only queue work for the user-interface
// thread; ShowConnectionError is called on the user-interface thread and returns when the modal
// box is closed.
class FrameLink {
 public:
  virtual ~FrameLink() = default;

  // Queues a redraw of every view (the STATE_CHANGED event).
  virtual void UpdateIndicators() = 0;
  // Queues a new status-bar text (the STATUS_CHANGED event).
  virtual void SetStatusMessage(std::string text) = 0;
  // Shows the modal "Connection failed" error box with this text, at once.
  virtual void ShowConnectionError(std::string text) = 0;
  // Queues the "Connection failed" error box onto the user-interface thread and returns at once.
  virtual void QueueConnectionError(std::string text) = 0;
};
