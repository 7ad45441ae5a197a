#include "util/newest_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

using namespace std::chrono_literals;

// What the jobs did, in order, and a gate that holds the first job until the test opens it.
struct Journal {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> ran;
  bool open = false;

  void Note(const std::string& what) {
    std::lock_guard lock(mutex);
    ran.push_back(what);
    changed.notify_all();
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void WaitForOpen() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return open; });
  }
  // At most five seconds, which nothing here comes near.
  bool WaitForCount(size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return ran.size() >= count; });
  }
  std::vector<std::string> Ran() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

TEST(NewestJobs, KeepsTheNewestWaitingJobOfEachKindAndRunsTheKindsInOrder) {
  Journal journal;
  NewestJobs jobs(2, "test");
  EXPECT_EQ(jobs.Post(1, 1,
                      [&] {
                        journal.Note("running");
                        journal.WaitForOpen();
                      }),
            std::nullopt);
  ASSERT_TRUE(journal.WaitForCount(1));

  // While the first runs: two of kind 1, the second in the place of the first, then one of kind 0.
  EXPECT_EQ(jobs.Post(1, 2, [&] { journal.Note("old of kind 1"); }), std::nullopt);
  EXPECT_EQ(jobs.Post(1, 3, [&] { journal.Note("new of kind 1"); }), 2u);
  EXPECT_EQ(jobs.Post(0, 4, [&] { journal.Note("kind 0"); }), std::nullopt);
  journal.Open();
  ASSERT_TRUE(journal.WaitForCount(3));
  EXPECT_EQ(journal.Ran(), (std::vector<std::string>{"running", "kind 0", "new of kind 1"}));

  // Nothing waits any more: the next job of a kind replaces none.
  EXPECT_EQ(jobs.Post(1, 5, [&] { journal.Note("later"); }), std::nullopt);
  ASSERT_TRUE(journal.WaitForCount(4));
}

TEST(NewestJobs, AJobThatThrowsIsLoggedAndTheNextOneRuns) {
  LogCapture capture;
  Journal journal;
  {
    NewestJobs jobs(1, "explain");
    jobs.Post(0, 1, [&] {
      journal.Note("threw");
      throw std::runtime_error("no world");
    });
    ASSERT_TRUE(journal.WaitForCount(1));
    jobs.Post(0, 2, [&] {
      journal.Note("threw");
      throw 7;
    });
    ASSERT_TRUE(journal.WaitForCount(2));
    jobs.Post(0, 3, [&] { journal.Note("after"); });
    ASSERT_TRUE(journal.WaitForCount(3));
  }
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Cannot explain: no world",
                                                       "Cannot explain: an unknown failure"}));
}

TEST(NewestJobs, TheDestructorWaitsForTheRunningJob) {
  Journal journal;
  auto jobs = std::make_unique<NewestJobs>(1, "test");
  bool finished = false;  // written by the job, read after the destructor
  jobs->Post(0, 1, [&] {
    journal.Note("running");
    journal.WaitForOpen();
    finished = true;
  });
  ASSERT_TRUE(journal.WaitForCount(1));
  std::thread opener([&] { journal.Open(); });
  jobs.reset();
  EXPECT_TRUE(finished);
  opener.join();
}

}  // namespace
