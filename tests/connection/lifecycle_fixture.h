#pragma once

// What the connection lifecycle tests share: a FrameLink that records every call with the thread
// it came from, bounded waits, and the lifecycle's own lines of the debug log.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection/ap_state.h"
#include "connection/frame_link.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "tests/support/log_capture.h"

namespace lifecycle_test {

using namespace std::chrono_literals;

// The window as the connection layer sees it: records status texts, redraw requests and boxes.
class RecordingFrame : public FrameLink {
 public:
  enum class Kind { kRedraw, kStatus, kShowBox, kQueueBox };
  struct Call {
    Kind kind;
    std::string text;
    bool on_test_thread;
    std::thread::id thread;
    pid_t tid;  // the thread as /proc/self/task names it
  };

  // Created on the test thread, which plays the user-interface thread.
  RecordingFrame() : test_thread_(std::this_thread::get_id()) {}

  void UpdateIndicators() override { Record(Kind::kRedraw, ""); }
  void SetStatusMessage(std::string text) override { Record(Kind::kStatus, std::move(text)); }
  void ShowConnectionError(std::string text) override { Record(Kind::kShowBox, std::move(text)); }
  void QueueConnectionError(std::string text) override { Record(Kind::kQueueBox, std::move(text)); }

  // Run inside every call after it is recorded, on the caller's thread (it may throw).
  void SetReaction(std::function<void(const Call&)> reaction) {
    std::lock_guard lock(mutex_);
    reaction_ = std::move(reaction);
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  std::vector<Call> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<Call> CallsOf(Kind kind) const {
    std::vector<Call> found;
    for (const Call& call : Calls()) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
  std::vector<std::string> Statuses() const {
    std::vector<std::string> texts;
    for (const Call& call : CallsOf(Kind::kStatus)) texts.push_back(call.text);
    return texts;
  }
  int Count(Kind kind, const std::string& text = "") const {
    int count = 0;
    for (const Call& call : Calls()) count += call.kind == kind && call.text == text;
    return count;
  }

  // Waits until `done` holds for the calls so far, at most `timeout`.
  bool WaitFor(const std::function<bool(const std::vector<Call>&)>& done,
               std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(calls_); });
  }
  // Waits until a "Connection failed" box has been queued, at most `timeout`.
  bool WaitForQueuedBox(std::chrono::milliseconds timeout = 10s) {
    return WaitFor(
        [](const std::vector<Call>& calls) {
          return std::any_of(calls.begin(), calls.end(),
                             [](const Call& call) { return call.kind == Kind::kQueueBox; });
        },
        timeout);
  }
  bool WaitForStatus(const std::string& text, int times = 1,
                     std::chrono::milliseconds timeout = 10s) {
    return WaitFor(
        [&](const std::vector<Call>& calls) {
          return std::count_if(calls.begin(), calls.end(), [&](const Call& call) {
                   return call.kind == Kind::kStatus && call.text == text;
                 }) >= times;
        },
        timeout);
  }

 private:
  void Record(Kind kind, std::string text) {
    Call call{kind, std::move(text), std::this_thread::get_id() == test_thread_,
              std::this_thread::get_id(), static_cast<pid_t>(syscall(SYS_gettid))};
    std::function<void(const Call&)> reaction;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      reaction = reaction_;
    }
    changed_.notify_all();
    if (reaction) reaction(call);
  }

  const std::thread::id test_thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  std::function<void(const Call&)> reaction_;
};

// The status texts of an attempt and of an accepted slot.
inline std::string ConnectingStatus(const std::string& server) {
  return "Connecting to " + server + "\u2026";
}
inline std::string ConnectedStatus(const std::string& player, const std::string& server) {
  return "Connected to Archipelago! \u2014 " + player + " on " + server;
}

// Polls `done` every 10 ms, at most `timeout`.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The lines of the lifecycle itself among the log lines: no item, location, data-storage,
// refresh or protocol-client lines.
inline std::vector<std::string> LifecycleLines(const std::vector<std::string>& lines) {
  static const char* const kPrefixes[] = {
      "Initializing APState",     "Connecting to Archipelago", "Destroying old AP client",
      "Connected to Archipelago", "Could not connect",         "Timeout while connecting",
      "Slot disconnected",        "Socket disconnected",       "Disconnected from Archipelago",
  };
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    for (const char* prefix : kPrefixes) {
      if (line.starts_with(prefix)) {
        found.push_back(line);
        break;
      }
    }
  }
  return found;
}

// The process-wide frame of a test program; registered once, it outlives every test (and the
// exit hook of the connection layer).
inline RecordingFrame& Frame() {
  static RecordingFrame* frame = new RecordingFrame();
  return *frame;
}

// The small world of tests/connection/world: achievements "The Welcome" and "The Second", area
// locations 100, 101 and 102. Set before the first Connect, which builds the watched keys from it.
class LifecycleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/connection/world");
    GetAPState().SetRecalculation(RecalculateReachability);
    GetAPState().SetTrackerFrame(&Frame());
  }
};

}  // namespace lifecycle_test
