#pragma once

// What the connection lifecycle tests share: a listener that records every event with the thread
// it came from, and what the window makes of it, bounded waits, and the lifecycle's own lines of
// the debug log.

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
#include "connection/connection_events.h"
#include "connection_texts/connection_texts.h"
#include "game_data/world.h"
#include "tests/support/log_capture.h"

namespace lifecycle_test {

using namespace std::chrono_literals;

// The window as the connection layer sees it: records each event, and what the window makes of
// it: its status texts, a redraw for a change of the slot state, and the "Connection failed" box.
class RecordingFrame : public ConnectionListener {
 public:
  enum class Kind { kRedraw, kStatus, kBox };
  struct Call {
    Kind kind;
    std::string text;
    bool on_test_thread;
    std::thread::id thread;
    pid_t tid;  // the thread as /proc/self/task names it
  };

  // Created on the test thread, which plays the user-interface thread.
  RecordingFrame() : test_thread_(std::this_thread::get_id()) {}

  void OnConnectionEvent(ConnectionEvent event) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({event, std::this_thread::get_id() == test_thread_});
    }
    for (std::string& text : StatusTexts(event)) Record(Kind::kStatus, std::move(text));
    if (std::holds_alternative<SlotChangedEvent>(event)) Record(Kind::kRedraw, "");
    if (auto box = ConnectionFailedText(event)) Record(Kind::kBox, std::move(*box));
  }

  // Run inside every call after it is recorded, on the caller's thread (it may throw).
  void SetReaction(std::function<void(const Call&)> reaction) {
    std::lock_guard lock(mutex_);
    reaction_ = std::move(reaction);
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    events_.clear();
  }
  struct Event {
    ConnectionEvent event;
    bool on_test_thread;
  };
  std::vector<Event> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The events of one kind so far.
  template <class Kind>
  std::vector<Kind> EventsOf() const {
    std::vector<Kind> found;
    for (const Event& event : Events()) {
      if (const auto* wanted = std::get_if<Kind>(&event.event)) found.push_back(*wanted);
    }
    return found;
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
  // Waits until a "Connection failed" box is called for, at most `timeout`.
  bool WaitForBox(std::chrono::milliseconds timeout = 10s) {
    return WaitFor(
        [](const std::vector<Call>& calls) {
          return std::any_of(calls.begin(), calls.end(),
                             [](const Call& call) { return call.kind == Kind::kBox; });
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
  std::vector<Event> events_;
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
    GetAPState().SetListener(&Frame());
  }
};

}  // namespace lifecycle_test
