#pragma once

// The loop that one client's sockets, timers and handler calls run on: asio's own event loop, run
// by one thread at a time. Run waits on the sockets and timers and wakes for nothing else; Poll
// does what is ready and returns, for a caller that drives the loop itself. Post and Stop may be
// called from any thread; everything else belongs to the loop's thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace asio {
class io_context;
}

namespace ap {

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  EventLoop();
  // What is still queued is dropped without running.
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs handlers as they become ready, sleeping in between, until Stop.
  void Run();
  // Runs what is ready now: at most `max_handlers` handlers, for about `max_time`, without
  // waiting for more. Nothing after Stop.
  void Poll(std::size_t max_handlers, Clock::duration max_time);
  // Any thread. Run returns once the handler under way, if any, has returned; nothing runs on
  // the loop after that.
  void Stop();
  bool stopped() const { return stop_requested_; }
  // Any thread. `work` runs on the loop's thread, after what is ready now.
  void Post(std::function<void()> work);
  // For tearing down, on the thread that owns the loop once nothing runs it: runs what is queued
  // (the cancelled operations of sockets being destroyed), even after Stop.
  void Drain();

  asio::io_context& io();

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::atomic<bool> stop_requested_{false};
};

// A one-shot timer on a loop, armed again by each At. Destroying or cancelling it drops the work
// for good, even when its time has just come and it is already queued. Loop thread only.
class LoopTimer {
 public:
  using Clock = EventLoop::Clock;

  explicit LoopTimer(EventLoop& loop);
  ~LoopTimer();
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // `work` runs at `when` (at once when it has passed), instead of what was armed before.
  void At(Clock::time_point when, std::function<void()> work);
  void Cancel();
  bool armed() const;
  Clock::time_point when() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ap
