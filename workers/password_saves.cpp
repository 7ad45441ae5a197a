#include "workers/password_saves.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "util/log.h"

namespace {

// The one worker and its queue. Never destroyed: the thread may still be waiting on the store
// when the process exits, and must not find its queue gone.
class SaveQueue {
 public:
  // False when the worker thread could not be started; the job has not run then.
  bool Add(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!started_) {
      try {
        std::thread([this] { Run(); }).detach();
      } catch (const std::system_error& failure) {
        WriteLog(std::string("Cannot start the password thread: ") + failure.what());
        return false;
      }
      started_ = true;
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return true;
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "vantrel-secrets");
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;  // guards the fields below; taken by the user-interface thread and the worker
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
};

SaveQueue& GetSaveQueue() {
  static SaveQueue* const queue = new SaveQueue();
  return *queue;
}

}  // namespace

void PasswordSaves::Store(std::vector<ConnectionDetails> entries, std::function<void()> then) {
  std::function<void()> job = [mailbox = mailbox_, entries = std::move(entries),
                               then = std::move(then)] {
    StorePasswords(entries);
    if (then) mailbox.Post(then);
  };
  // Without the thread the window waits for the store this once, rather than lose the passwords.
  if (!GetSaveQueue().Add(job)) job();
}
