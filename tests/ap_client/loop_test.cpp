// The client on a thread of its own, as the program runs it: run() waits on the socket and the
// client's timers, every handler and every posted work runs on that thread one at a time, a
// handler's exception leaves run() and the rest follows when it is run again, stop() ends it from
// another thread, and at rest the thread sleeps.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "connection/ap_client/ap_client.h"
#include "tests/ap_client/client_fixture.h"
#include "tests/support/ap_server/ap_test_server.h"

namespace ap_client_test {
namespace {

using ap_test::APTestServer;
using ap_test::ServerItem;
using ap_test::ServerOptions;
using Clock = std::chrono::steady_clock;

constexpr const char* kUuid = "00112233445566778899aabbccddeeff";

// The thread that runs a client, as the program's network thread does: run() again after a
// handler's exception, until stop().
class ClientThread {
 public:
  explicit ClientThread(APClient& client) : client_(client) {
    thread_ = std::thread([this] {
      tid_ = static_cast<pid_t>(syscall(SYS_gettid));
      for (;;) {
        try {
          client_.run();
          return;
        } catch (const std::runtime_error&) {
          ++exceptions_;
        }
      }
    });
  }
  ~ClientThread() { Stop(); }

  void Stop() {
    client_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // `query` run on the client's thread, or nothing when it did not run within the timeout.
  template <class Query>
  auto Ask(Query query, std::chrono::milliseconds timeout = 5000ms)
      -> std::optional<decltype(query())> {
    auto answer = std::make_shared<std::promise<decltype(query())>>();
    auto future = answer->get_future();
    client_.post([answer, query] { answer->set_value(query()); });
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  // Asks `done` on the client's thread every 10 ms until it holds, at most `timeout`.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (Ask(done).value_or(false)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::thread::id id() const { return thread_.get_id(); }
  int exceptions() const { return exceptions_; }

  // Voluntary and involuntary switches of the client's thread so far.
  long ContextSwitches() const {
    std::ifstream status("/proc/self/task/" + std::to_string(tid_.load()) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        total += std::stol(line.substr(line.find(':') + 1));
      }
    }
    return total;
  }

 private:
  APClient& client_;
  std::atomic<pid_t> tid_{0};
  std::atomic<int> exceptions_{0};
  std::thread thread_;
};

TEST(ClientLoopTest, EveryHandlerAndPostedWorkRunsOnTheLoopsThreadUntilStop) {
  ServerOptions options;
  options.slots[0].items = {ServerItem{444, 7, 2, 0}};
  options.slots[0].checked_locations = {5};
  APTestServer server(options);
  APClient client(kUuid, "Lingo", server.address(), "", FastTimings());
  Recorder recorder;
  recorder.Attach(client);
  std::set<std::thread::id> threads;
  bool thrown = false;
  for (const char* name : {"room_info", "slot_connected", "location_checked", "items_received"}) {
    recorder.then[name] = [&, name] {
      threads.insert(std::this_thread::get_id());
      if (std::string(name) == "slot_connected" && !thrown) {
        thrown = true;
        throw std::runtime_error("handler failure");
      }
    };
  }
  ClientThread loop(client);

  ASSERT_TRUE(loop.WaitUntil([&] { return recorder.items.size() == 1; }));
  EXPECT_EQ(loop.exceptions(), 1);
  EXPECT_EQ(loop.Ask([&] { return recorder.events; }),
            (std::vector<std::string>{"room_info", "slot_connected", "location_checked",
                                      "items_received"}))
      << "the rest followed the exception";
  server.SendItems({ServerItem{445, 8, 2, 0}});
  ASSERT_TRUE(loop.WaitUntil([&] { return recorder.items.size() == 2; }));
  EXPECT_EQ(loop.Ask([&] { return threads; }), std::set<std::thread::id>{loop.id()});

  // Work posted for later runs on the same thread, in the order of its times, none early.
  std::vector<std::pair<int, bool>> timers;
  const auto start = Clock::now();
  client.post_at(start + 150ms, [&] { timers.emplace_back(2, Clock::now() >= start + 150ms); });
  client.post_at(start + 50ms, [&] { timers.emplace_back(1, Clock::now() >= start + 50ms); });
  client.post_at(start + 60s, [&] { timers.emplace_back(3, true); });
  ASSERT_TRUE(loop.WaitUntil([&] { return timers.size() == 2; }));
  EXPECT_EQ(timers, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));

  loop.Stop();
  // Nothing of the client runs once run() has returned: no handler, no posted work.
  const std::vector<std::string> seen = recorder.events;
  server.SendItems({ServerItem{446, 9, 2, 0}});
  bool ran = false;
  client.post([&] { ran = true; });
  client.poll();
  std::this_thread::sleep_for(200ms);
  client.poll();
  EXPECT_EQ(recorder.events, seen);
  EXPECT_FALSE(ran);
  EXPECT_EQ(timers.size(), 2u);
}

// Connected and idle, the loop's thread sleeps on the socket: the keepalive is its only timer,
// and it is due only after 15 s of silence. A lost socket is regained by the reconnect timer.
TEST(ClientLoopTest, AtRestTheThreadSleepsAndALostSocketIsRegainedByItsTimer) {
  APTestServer server;
  APClientTimings timings = FastTimings();
  timings.keepalive_interval = 15s;
  APClient client(kUuid, "Lingo", server.address(), "", timings);
  Recorder recorder;
  recorder.Attach(client);
  std::vector<std::optional<Clock::time_point>> attempts;
  client.set_attempt_handler(
      [&](std::optional<Clock::time_point> next) { attempts.push_back(next); });
  ClientThread loop(client);
  ASSERT_TRUE(loop.WaitUntil([&] { return recorder.Count("slot_connected") == 1; }));
  std::this_thread::sleep_for(200ms);  // the handshake's last frames

  const long before = loop.ContextSwitches();
  std::this_thread::sleep_for(2s);
  const long switches = loop.ContextSwitches() - before;
  RecordProperty("context_switches_in_2_s", std::to_string(switches));
  EXPECT_LE(switches, 2) << "a poll every 100 ms would make 20";

  server.DropClients();
  ASSERT_TRUE(loop.WaitUntil([&] { return recorder.Count("slot_connected") == 2; }));
  const auto seen = loop.Ask([&] { return attempts; });
  ASSERT_TRUE(seen);
  // The first attempt, the next one planned after the drop, and that one as it started.
  ASSERT_EQ(seen->size(), 3u);
  EXPECT_FALSE(seen->at(0));
  EXPECT_TRUE(seen->at(1));
  EXPECT_FALSE(seen->at(2));
}

}  // namespace
}  // namespace ap_client_test
