#include "util/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Notes the thread on which it is destroyed.
struct DestroyedOn {
  std::thread::id* where;
  ~DestroyedOn() { *where = std::this_thread::get_id(); }
};

TEST(UiThread, CallsFromManyThreadsRunOnTheDrainingThreadInTheOrderEachPosted) {
  UiCallQueue queue;
  const std::thread::id ui = std::this_thread::get_id();
  constexpr int kThreads = 4;
  constexpr int kCalls = 500;
  std::vector<std::vector<int>> seen(kThreads);
  bool off_thread = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        PostToUiThread([&, t, i] {
          off_thread |= std::this_thread::get_id() != ui;
          seen[t].push_back(i);
        });
      }
    });
  }
  const bool all = queue.RunUntil(
      [&] {
        for (const std::vector<int>& calls : seen) {
          if (calls.size() < kCalls) return false;
        }
        return true;
      },
      10s);
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(all);
  EXPECT_EQ(queue.RunPending(), 0u);
  EXPECT_FALSE(off_thread);
  for (const std::vector<int>& calls : seen) {
    ASSERT_EQ(calls.size(), size_t{kCalls});
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(calls[i], i);
  }

  // Posted on the draining thread itself, a call still waits for its turn, and RunPending leaves
  // what a call posts for the next round.
  int order = 0;
  PostToUiThread([&] {
    EXPECT_EQ(order++, 0);
    PostToUiThread([&] { EXPECT_EQ(order++, 1); });
  });
  EXPECT_EQ(order, 0);
  EXPECT_EQ(queue.RunPending(), 1u);
  EXPECT_EQ(queue.Waiting(), 1u);
  EXPECT_EQ(queue.RunPending(), 1u);
  EXPECT_EQ(order, 2);
  EXPECT_FALSE(queue.RunUntil([] { return false; }, 20ms));
}

TEST(UiThread, WithoutAPosterACallIsDroppedOnThePostingThread) {
  std::thread::id destroyed_on;
  std::thread::id worker;
  { UiCallQueue queue; }  // installed and gone again: no poster now
  bool ran = false;
  std::thread([&] {
    worker = std::this_thread::get_id();
    auto guard = std::make_shared<DestroyedOn>(DestroyedOn{&destroyed_on});
    PostToUiThread([&ran, guard = std::move(guard)] { ran = true; });
  }).join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(destroyed_on, worker);

  // A queue destroyed before it was drained drops its calls unrun.
  {
    UiCallQueue queue;
    PostToUiThread([&ran] { ran = true; });
  }
  UiCallQueue queue;
  EXPECT_EQ(queue.RunPending(), 0u);
  EXPECT_FALSE(ran);
}

TEST(UiThread, AClosedMailboxDropsWhatWasQueuedAndWhatComesAfter) {
  UiCallQueue queue;
  UiMailbox window;
  const UiMailbox worker_copy = window;
  int delivered = 0;
  worker_copy.Post([&] { ++delivered; });
  EXPECT_EQ(queue.RunPending(), 1u);
  EXPECT_EQ(delivered, 1);

  worker_copy.Post([&] { ++delivered; });  // queued before the window goes
  window.Close();
  worker_copy.Post([&] { ++delivered; });
  EXPECT_FALSE(worker_copy.IsOpen());
  queue.RunPending();
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(queue.Waiting(), 0u);
}

// A window that goes away while workers keep posting to it, and a shutdown while they post: no
// call reaches the window after it closed, and none reaches the queue after the poster is gone.
TEST(UiThread, WorkersPostingWhileTheWindowClosesAndTheProgramEnds) {
  auto queue = std::make_unique<UiCallQueue>();
  UiMailbox window;
  std::atomic<bool> closed{false};
  std::atomic<bool> stop{false};
  int after_close = 0;
  int delivered = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([&] {
      while (!stop) {
        window.Post([&] {
          ++delivered;
          if (closed) ++after_close;
        });
        PostToUiThread([] {});
      }
    });
  }
  ASSERT_TRUE(queue->RunUntil([&] { return delivered >= 100; }, 10s));
  window.Close();
  closed = true;
  queue->RunPending();
  queue->RunPending();
  EXPECT_EQ(after_close, 0);

  SetUiThreadPoster(nullptr);
  queue->RunPending();
  EXPECT_EQ(queue->RunPending(), 0u) << "nothing reaches a queue that is no longer installed";
  stop = true;
  for (std::thread& worker : workers) worker.join();
  queue.reset();
}

}  // namespace
