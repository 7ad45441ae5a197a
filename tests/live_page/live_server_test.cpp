// The live page's server, on 127.0.0.1 with a port of its own, against clients that the test
// drives byte by byte: what it serves and refuses, where it listens, what each page is sent, and
// the pages it disconnects (one that sends, one that never reads) while the others go on.

#include "live_page/live_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/live_page/page_client.h"

using live_test::Get;
using live_test::HeaderOf;
using live_test::ListeningAddresses;
using live_test::PageSocket;
using nlohmann::json;
using std::chrono::milliseconds;

namespace {

constexpr const char* kPage = "<!DOCTYPE html><title>the page</title>";
constexpr const char* kMapMessage = R"({"type":"map","map":{"width":10}})";

std::unique_ptr<LiveServer> StartServer(size_t most_queued_bytes = size_t{1} << 20) {
  LiveServerOptions options;
  options.page = kPage;
  options.map_message = kMapMessage;
  options.most_queued_bytes = most_queued_bytes;
  std::string error;
  std::unique_ptr<LiveServer> server = LiveServer::Start(options, &error);
  EXPECT_NE(server, nullptr) << error;
  return server;
}

LiveState StateWithAreas(int areas, const std::string& first_name = "Starting Room") {
  LiveState state;
  state.has_slot = true;
  state.total = areas;
  for (int i = 0; i < areas; ++i) {
    LiveArea area;
    area.name = i == 0 ? first_name : "Area number " + std::to_string(i);
    area.shown = true;
    area.marker = LiveMarker::kNoneInReach;
    state.areas.push_back(area);
  }
  return state;
}

template <class Condition>
bool WaitFor(Condition condition, milliseconds timeout = milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(LiveServer, ServesThePageAtTheRootOnlyToRequestsThatNameIt) {
  std::unique_ptr<LiveServer> server = StartServer();
  ASSERT_NE(server, nullptr);
  const uint16_t port = server->Port();
  const std::string ours = "127.0.0.1:" + std::to_string(port);

  const live_test::HttpAnswer page = Get(port, "/");
  EXPECT_EQ(page.status, 200) << page.head;
  EXPECT_EQ(page.body, kPage);
  EXPECT_EQ(HeaderOf(page, "Content-Type"), "text/html; charset=utf-8");
  // Nothing may be loaded from anywhere else.
  EXPECT_NE(HeaderOf(page, "Content-Security-Policy").find("default-src 'none'"),
            std::string::npos);
  EXPECT_EQ(Get(port, "/", "localhost:" + std::to_string(port)).status, 200);

  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  auto get = [&](const std::string& path, const std::string& host = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: " + (host.empty() ? ours : host) +
           "\r\nConnection: close\r\n\r\n";
  };
  const std::vector<Case> cases = {
      {"another file", get("/index.html"), 404},
      {"a query", get("/?x=1"), 404},
      {"a path under the root", get("/live/"), 404},
      {"a dot segment", get("/../"), 404},
      {"a double slash", get("//"), 404},
      {"a post", "POST / HTTP/1.1\r\nHost: " + ours + "\r\nContent-Length: 2\r\n\r\nhi", 405},
      // A page of another site that its own name leads here.
      {"another host", get("/", "vantrel.example.com:" + std::to_string(port)), 403},
      {"another port", get("/", "127.0.0.1:1"), 403},
      {"no host", "GET / HTTP/1.0\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const live_test::HttpAnswer answer = live_test::SendHttp(port, c.request);
    EXPECT_EQ(answer.status, c.status) << answer.head;
    EXPECT_EQ(answer.body.find("the page"), std::string::npos);
  }

  // The WebSocket is the page's too: at the root, and for this page alone.
  struct Upgrade {
    const char* name;
    std::string path;
    std::string headers;
    int status;
  };
  const std::vector<Upgrade> upgrades = {
      {"the page's", "/", "Origin: http://" + ours + "\r\n", 101},
      {"a program's, without an origin", "/", "", 101},
      {"another path", "/socket", "", 404},
      {"another site's page", "/", "Origin: http://vantrel.example.com\r\n", 403},
      {"a page of another port", "/", "Origin: http://127.0.0.1:1\r\n", 403},
  };
  for (const Upgrade& u : upgrades) {
    SCOPED_TRACE(u.name);
    PageSocket socket(port, u.path, u.headers);
    EXPECT_EQ(socket.Status(), u.status);
    if (u.status == 101) {
      EXPECT_EQ(socket.NextMessage(), kMapMessage);
    }
  }
}

TEST(LiveServer, ListensOnTheLoopbackAddressAloneAndSaysWhyAPortCannotBeHad) {
  std::unique_ptr<LiveServer> server = StartServer();
  ASSERT_NE(server, nullptr);
  const uint16_t port = server->Port();
  EXPECT_EQ(ListeningAddresses(port, "/proc/net/tcp"), std::vector<std::string>{"0100007F"});
  EXPECT_TRUE(ListeningAddresses(port, "/proc/net/tcp6").empty());

  // The machine's other addresses lead nowhere.
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(getifaddrs(&interfaces), 0);
  for (ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in address = *reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
    if ((ntohl(address.sin_addr.s_addr) >> 24) == 127) continue;
    address.sin_port = htons(port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << entry->ifa_name;
    close(fd);
  }
  freeifaddrs(interfaces);

  LiveServerOptions options;
  options.port = port;
  std::string error;
  EXPECT_EQ(LiveServer::Start(options, &error), nullptr);
  EXPECT_EQ(error, "127.0.0.1:" + std::to_string(port) + ": Address already in use");
}

TEST(LiveServer, APageGetsTheMapThenTheLatestStateThenEachNewOneAndWhatItSendsIsIgnored) {
  std::unique_ptr<LiveServer> server = StartServer();
  ASSERT_NE(server, nullptr);
  PageSocket first(server->Port());
  ASSERT_EQ(first.Status(), 101);
  EXPECT_EQ(first.NextMessage(), kMapMessage);

  LiveState one = StateWithAreas(1, "One");
  server->Publish(one);
  EXPECT_EQ(first.NextMessage(), LiveStateMessage(one));

  // A page that comes later starts from the latest state; a few words from a page change
  // nothing.
  PageSocket second(server->Port());
  ASSERT_EQ(second.Status(), 101);
  EXPECT_EQ(second.NextMessage(), kMapMessage);
  EXPECT_EQ(second.NextMessage(), LiveStateMessage(one));
  EXPECT_TRUE(second.SendText(R"({"type":"state","areas":[]})"));
  EXPECT_TRUE(WaitFor([&] { return server->GetCounts().pages == 2; }));

  LiveState two = StateWithAreas(2, "Two");
  server->Publish(two);
  EXPECT_EQ(first.NextMessage(), LiveStateMessage(two));
  EXPECT_EQ(second.NextMessage(), LiveStateMessage(two));
  EXPECT_EQ(server->GetCounts().dropped_input, 0);
}

TEST(LiveServer, APageThatSendsMoreThanALittleIsDisconnected) {
  std::unique_ptr<LiveServer> server = StartServer();
  ASSERT_NE(server, nullptr);
  struct Case {
    const char* name;
    std::string message;
    int count;
  };
  // Many small messages, one large one, many empty ones.
  const std::vector<Case> cases = {{"chatter", std::string(100, 'a'), 20},
                                   {"one large message", std::string(4000, 'b'), 1},
                                   {"empty messages", "", 200}};
  int dropped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageSocket page(server->Port());
    ASSERT_EQ(page.Status(), 101);
    for (int i = 0; i < c.count; ++i) page.SendText(c.message);
    EXPECT_TRUE(page.WaitUntilClosed());
    EXPECT_TRUE(WaitFor([&] { return server->GetCounts().pages == 0; }));
    if (c.message.size() < LiveServer::kMostInputBytes) {
      EXPECT_EQ(server->GetCounts().dropped_input, ++dropped);
    }
  }
}

TEST(LiveServer, APageThatNeverReadsIsDroppedWhileTheOthersGoOn) {
  // A queue of 64 KiB at most, and states of about 10 KiB.
  std::unique_ptr<LiveServer> server = StartServer(64 * 1024);
  ASSERT_NE(server, nullptr);
  PageSocket stuck(server->Port(), "/", "", 4096);
  ASSERT_EQ(stuck.Status(), 101);

  // A page that reads all the while, on a thread of its own.
  std::atomic<bool> reading{true};
  std::mutex last_mutex;
  std::string last;
  std::thread reader([&] {
    PageSocket page(server->Port());
    while (reading && page.Status() == 101) {
      if (std::optional<std::string> message = page.NextMessage(milliseconds(20))) {
        std::lock_guard<std::mutex> lock(last_mutex);
        last = *message;
      }
    }
  });
  ASSERT_TRUE(WaitFor([&] { return server->GetCounts().pages == 2; }));

  // However many states come, the page that does not read is let go once its queue is full.
  // Each state is sent before the next is published, so that none is merged into another.
  LiveState state = StateWithAreas(120);
  int sent = 0;
  while (server->GetCounts().dropped_slow == 0 && sent < 2000) {
    state.checked = sent;
    server->Publish(state);
    ++sent;
    ASSERT_TRUE(WaitFor([&] { return server->GetCounts().states_sent == sent; }));
  }
  EXPECT_EQ(server->GetCounts().dropped_slow, 1) << sent << " states sent";
  EXPECT_TRUE(stuck.WaitUntilClosed());

  // The page that reads is still there, and has the latest state.
  const LiveState final_state = StateWithAreas(1, "The last state");
  server->Publish(final_state);
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(last_mutex);
    return last == LiveStateMessage(final_state);
  }));
  EXPECT_EQ(server->GetCounts().pages, 1);
  EXPECT_EQ(server->GetCounts().dropped_slow, 1);
  reading = false;
  reader.join();
}

TEST(LiveServer, TheSlotAndTheServerAreSentOnlyWhenThePlayerChoseSo) {
  std::unique_ptr<LiveServer> server = StartServer();
  ASSERT_NE(server, nullptr);
  LiveState state = StateWithAreas(3);
  state.slot_name = "Secret Slot";
  state.server = "private.example.net:40123";

  // Everything a page gets, from the page's own request on.
  PageSocket page(server->Port());
  ASSERT_EQ(page.Status(), 101);
  const std::string page_text = Get(server->Port(), "/").body + Get(server->Port(), "/x").body;
  for (bool connecting : {false, true}) {
    state.connecting = connecting;
    server->Publish(state);
    ASSERT_TRUE(page.NextMessageWith("\"state\""));
  }
  for (const std::string& secret : {state.slot_name, state.server}) {
    EXPECT_EQ(page.Received().find(secret), std::string::npos) << secret;
    EXPECT_EQ(page_text.find(secret), std::string::npos) << secret;
  }

  state.show_connection = true;
  server->Publish(state);
  const std::optional<std::string> shown = page.NextMessageWith("\"state\"");
  ASSERT_TRUE(shown);
  EXPECT_EQ(json::parse(*shown)["connection"],
            (json{{"slot", "Secret Slot"}, {"server", "private.example.net:40123"}}));
}
