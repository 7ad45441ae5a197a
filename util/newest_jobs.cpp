/*
 * One mutex-guarded slot per kind links the posting threads to a single worker: Post overwrites a
 * slot and wakes the worker, which empties the lowest filled slot and runs that job unlocked, so
 * posting never waits for a running job.
 */
#include "util/newest_jobs.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "util/log.h"

// The thread member is initialised last, since Run uses the others at once.
NewestJobs::NewestJobs(size_t kinds, std::string what)
    : what_(std::move(what)), waiting_(kinds), thread_([this] { Run(); }) {}

NewestJobs::~NewestJobs() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (std::optional<Job>& job : waiting_) job.reset();
  }
  wake_.notify_all();
  thread_.join();
}

std::optional<uint64_t> NewestJobs::Post(size_t kind, uint64_t tag, std::function<void()> job) {
  std::optional<uint64_t> replaced;
  {
    std::lock_guard lock(mutex_);
    std::optional<Job>& place = waiting_.at(kind);
    if (place) replaced = place->tag;
    place = Job{tag, std::move(job)};
  }
  wake_.notify_one();
  return replaced;
}

void NewestJobs::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      auto first = waiting_.end();
      wake_.wait(lock, [&] {
        first = std::find_if(waiting_.begin(), waiting_.end(),
                             [](const std::optional<Job>& place) { return place.has_value(); });
        return stopping_ || first != waiting_.end();
      });
      if (stopping_) return;
      job = std::move(**first);
      // A moved-from optional still holds a value, so without this reset the same slot would be
      // picked again.
      first->reset();
    }
    try {
      job.run();
    } catch (const std::exception& failure) {
      WriteLog("Cannot " + what_ + ": " + failure.what());
    } catch (...) {
      WriteLog("Cannot " + what_ + ": an unknown failure");
    }
  }
}
