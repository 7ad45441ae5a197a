#pragma once

// The one way work reaches the user-interface thread, the thread that owns the windows. Every
// thread that has something for a window (the network thread, the model's worker, the trial
// worker, HTTPS requests, password saves) posts a call here, and nothing else.
//
// The contract, written once for all of them:
// - Start-up installs the poster, once, before any worker starts (SetUiThreadPoster): the window
//   program hands the calls to the toolkit's queue (ui/wx_ui_thread.h); tests and tools use a
//   UiCallQueue, which they drain themselves on the thread they treat as the window's.
// - PostToUiThread, from any thread, only queues and returns at once. It never runs the call in
//   place, not even on the user-interface thread. The calls run there one at a time, in the order
//   they were posted.
// - A call may be dropped unrun: while no poster is installed (before start-up, after shutdown),
//   when its mailbox is closed, when a queue is destroyed undrained or the toolkit empties its
//   queue at exit. A dropped call is destroyed on whichever thread drops it, so it carries copies,
//   shared ownership and ids, never the only owner of window state.
// - A result meant for one window goes through that window's UiMailbox, which the window closes
//   on the user-interface thread as it goes away: from then on, what is posted to it, and what is
//   still queued, is dropped. A call that runs through an open mailbox may therefore use the
//   window it was meant for.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Hands one call to the user-interface thread's queue. It must only queue: it runs with the
// seam's lock held, so it never posts itself.
using UiThreadPoster = std::function<void(std::function<void()> call)>;

// Start-up, and shutdown with an empty poster (after which every post is dropped). Waits for a
// post that is under way on another thread.
void SetUiThreadPoster(UiThreadPoster poster);

// Any thread. Queues `call` to run on the user-interface thread.
void PostToUiThread(std::function<void()> call);

// A window's address for results, cheap to copy: the copies share whether it is open, so the
// window keeps one and gives copies to its workers.
class UiMailbox {
 public:
  // Any thread. Queues `call` to run on the user-interface thread if the mailbox is still open
  // then.
  void Post(std::function<void()> call) const;
  // User-interface thread. Drops what is posted from now on and what is still queued.
  void Close() const;
  // Any thread; only the user-interface thread's answer is final.
  bool IsOpen() const;

 private:
  std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(true);
};

// The poster of tests and tools: a queue that the thread acting as the window's drains. It is
// installed for as long as it exists (one at a time); its destructor uninstalls it and drops what
// is still queued.
class UiCallQueue {
 public:
  UiCallQueue();
  ~UiCallQueue();
  UiCallQueue(const UiCallQueue&) = delete;
  UiCallQueue& operator=(const UiCallQueue&) = delete;

  // The draining thread. Runs the calls queued now, not those that they post; how many ran.
  size_t RunPending();
  // The draining thread. Runs calls as they come until `done` holds, checked before waiting and
  // after each call; false when `timeout` passed first. Something that makes `done` hold without
  // a post is only seen once the next call comes or the time is up.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Any thread. How many calls wait.
  size_t Waiting() const;

 private:
  void Push(std::function<void()> call);

  // Guards calls_; posting threads push, the draining thread takes. Never held while a call runs.
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> calls_;
};
