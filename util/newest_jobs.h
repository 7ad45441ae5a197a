#pragma once

// NewestJobs: a thread of its own that runs posted jobs one at a time. While a job runs, each
// kind of job keeps only its newest one waiting: a question asked again and again (the row under
// a moving pointer) is answered for the last asking only. Kinds go in order: the waiting job of
// kind 0 runs before that of kind 1, and so on.
//
// A job's exception is logged and the thread goes on. The destructor drops the waiting jobs and
// waits for the one that runs.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class NewestJobs {
 public:
  // `what` names the work in the log line of a job that threw.
  NewestJobs(size_t kinds, std::string what);
  ~NewestJobs();
  NewestJobs(const NewestJobs&) = delete;
  NewestJobs& operator=(const NewestJobs&) = delete;

  // Any thread. Queues `job`, tagged `tag`, as the waiting job of `kind` (below the count given to
  // the constructor), and returns the tag of the job it took the place of, if one still waited.
  std::optional<uint64_t> Post(size_t kind, uint64_t tag, std::function<void()> job);

 private:
  struct Job {
    uint64_t tag = 0;
    std::function<void()> run;
  };

  void Run();

  const std::string what_;
  // Guards waiting_ and stopping_; the thread waits on wake_. Touched by the posting threads and
  // the worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::optional<Job>> waiting_;  // one place per kind
  bool stopping_ = false;
  std::thread thread_;
};
