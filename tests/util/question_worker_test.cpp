#include "util/question_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/ui_thread.h"

namespace {

using namespace std::chrono_literals;

// Holds the worker inside a question until the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  void Pass() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  bool WaitEntered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [this] { return entered; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// The test's thread plays the window's: it asks, and drains what the worker posts.
TEST(QuestionWorker, AnswersReachTheirAskerOnTheWindowThreadNewestOfEachKindOnly) {
  UiCallQueue queue;
  QuestionWorker worker(2, "answer");
  const std::thread::id window_thread = std::this_thread::get_id();
  UiMailbox asker;
  std::vector<std::string> answered;
  bool on_window_thread = true;
  auto note = [&](std::string answer) {
    on_window_thread &= std::this_thread::get_id() == window_thread;
    answered.push_back(std::move(answer));
  };

  Gate gate;
  worker.Ask<std::string>(
      1, asker,
      [&gate] {
        gate.Pass();
        return std::string("first");
      },
      note);
  ASSERT_TRUE(gate.WaitEntered());
  // While it works: two of kind 1, the second in the place of the first, and one of kind 0,
  // which goes first.
  worker.Ask<std::string>(
      1, asker, [] { return std::string("replaced"); }, note);
  worker.Ask<std::string>(
      1, asker, [] { return std::string("newest"); }, note);
  worker.Ask<std::string>(
      0, asker, [] { return std::string("kind 0"); }, note);
  gate.Open();
  ASSERT_TRUE(queue.RunUntil([&] { return answered.size() == 3; }, 5s));
  EXPECT_EQ(answered, (std::vector<std::string>{"first", "kind 0", "newest"}));
  EXPECT_TRUE(on_window_thread);
  queue.RunUntil([] { return false; }, 50ms);
  EXPECT_EQ(answered.size(), 3u) << "the replaced question is never answered";
}

TEST(QuestionWorker, AnAnswerForAClosedAskerIsDroppedAndTheOthersGetTheirs) {
  UiCallQueue queue;
  UiMailbox gone;
  UiMailbox open;
  int gone_answers = 0;
  int open_answers = 0;
  auto worker = std::make_unique<QuestionWorker>(2, "answer");
  Gate gate;
  worker->Ask<int>(
      0, gone,
      [&gate] {
        gate.Pass();
        return 1;
      },
      [&](int) { ++gone_answers; });
  worker->Ask<int>(
      1, open, [] { return 2; }, [&](int answer) { open_answers += answer; });
  ASSERT_TRUE(gate.WaitEntered());
  gone.Close();  // the asking window goes while its question is worked on
  gate.Open();
  ASSERT_TRUE(queue.RunUntil([&] { return open_answers == 2; }, 5s));

  // Destroyed while a question is being worked on: it waits for it.
  Gate last;
  worker->Ask<int>(
      0, open,
      [&last] {
        last.Pass();
        return 40;
      },
      [&](int answer) { open_answers += answer; });
  ASSERT_TRUE(last.WaitEntered());
  std::thread opener([&last] {
    std::this_thread::sleep_for(20ms);
    last.Open();
  });
  worker.reset();
  opener.join();
  queue.RunPending();
  EXPECT_EQ(gone_answers, 0);
  EXPECT_EQ(open_answers, 42) << "the answer of the question under way still comes";
}

}  // namespace
