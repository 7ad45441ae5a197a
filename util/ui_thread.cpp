#include "util/ui_thread.h"

#include <atomic>
#include <utility>

namespace {

struct Seam {
  std::mutex mutex;  // guards poster; held across each hand-over, so shutdown waits for one
  UiThreadPoster poster;
};

// Never destroyed: a detached thread may still post while the process exits.
Seam& GetSeam() {
  static Seam* const seam = new Seam();
  return *seam;
}

}  // namespace

void SetUiThreadPoster(UiThreadPoster poster) {
  Seam& seam = GetSeam();
  UiThreadPoster old;
  {
    std::lock_guard lock(seam.mutex);
    old = std::exchange(seam.poster, std::move(poster));
  }
}

void PostToUiThread(std::function<void()> call) {
  Seam& seam = GetSeam();
  std::unique_lock lock(seam.mutex);
  if (!seam.poster) {
    lock.unlock();
    return;  // `call` is destroyed here, on the posting thread
  }
  seam.poster(std::move(call));
}

void UiMailbox::Post(std::function<void()> call) const {
  if (!*open_) return;
  PostToUiThread([open = open_, call = std::move(call)] {
    if (*open) call();
  });
}

void UiMailbox::Close() const { *open_ = false; }

bool UiMailbox::IsOpen() const { return *open_; }

UiCallQueue::UiCallQueue() {
  SetUiThreadPoster([this](std::function<void()> call) { Push(std::move(call)); });
}

UiCallQueue::~UiCallQueue() {
  SetUiThreadPoster(nullptr);
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(calls_);
}

void UiCallQueue::Push(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  posted_.notify_all();
}

size_t UiCallQueue::RunPending() {
  std::deque<std::function<void()>> now;
  {
    std::lock_guard lock(mutex_);
    now.swap(calls_);
  }
  for (std::function<void()>& call : now) {
    call();
    call = nullptr;  // its captures go before the next call runs, as the toolkit's queue does
  }
  return now.size();
}

bool UiCallQueue::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    std::function<void()> call;
    {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, deadline, [this] { return !calls_.empty(); })) return done();
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}

size_t UiCallQueue::Waiting() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}
