// The client's sockets: TLS verification against a throwaway CA made with openssl, addresses with
// and without a scheme, servers that never answer, quick destruction in every state, and
// compression with a peer that compresses.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "connection/ap_client/ap_client.h"
#include "tests/ap_client/client_fixture.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/process.h"

namespace ap_client_test {
namespace {

using ap_test::APTestServer;
using ap_test::ServerOptions;
using ap_test::TestCertificates;

constexpr const char* kUuid = "0123456789abcdef0123456789abcdef";

// Matches part of a line, so callers can leave out what varies, such as the port or a time.
bool LogHas(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class TlsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A writable array, not a pointer to a literal, because mkdtemp() replaces the X's in place.
    char pattern[] = "/tmp/vantrel-ap-tls-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Set only once the directory exists, so a null pointer tells TearDownTestSuite() that there
    // is nothing to remove.
    directory_ = new std::string(pattern);
    std::filesystem::create_directory(*directory_ + "/right");
    std::filesystem::create_directory(*directory_ + "/wrong");
    ASSERT_TRUE(ap_test::MakeTestCertificates(*directory_ + "/right",
                                              {"IP:127.0.0.1", "DNS:localhost"}, right_));
    ASSERT_TRUE(
        ap_test::MakeTestCertificates(*directory_ + "/wrong", {"DNS:elsewhere.test"}, wrong_));
  }
  static void TearDownTestSuite() {
    if (directory_ != nullptr) std::filesystem::remove_all(*directory_);
    delete directory_;
    directory_ = nullptr;
  }

  static ServerOptions TlsOptions(const TestCertificates& certificates) {
    ServerOptions options;
    options.tls_cert_file = certificates.cert_file;
    options.tls_key_file = certificates.key_file;
    return options;
  }

  static std::string* directory_;
  static TestCertificates right_;
  static TestCertificates wrong_;
};

std::string* TlsTest::directory_ = nullptr;
TestCertificates TlsTest::right_;
TestCertificates TlsTest::wrong_;

TEST_F(TlsTest, VerifiedServersAreReachedAndUnverifiedOnesAreNot) {
  struct Case {
    const char* what;
    const TestCertificates* server_certificates;
    std::string address;  // "PORT" is replaced by the server's port
    std::string cert_file;
    bool connects;
    std::string log_line;  // expected in debug.log when set
    // The connection error the program hears of, when one is expected, or its beginning (up to
    // the socket layer's reason) when it ends in ": ". "PORT" is replaced here too.
    std::string error;
  };
  // The cases with wrong_ also pass its own CA file, so the chain itself verifies and the host
  // name or address is the only thing left to fail. The cases without a usable file test the
  // opposite: the name fits, but the issuer is unknown.
  const std::vector<Case> cases = {
      {"wss by host name, with the CA as the certificate file", &right_, "wss://localhost:PORT",
       right_.ca_file, true, "", ""},
      {"wss by IP address", &right_, "wss://127.0.0.1:PORT", right_.ca_file, true, "", ""},
      {"no scheme, TLS-only server", &right_, "localhost:PORT", right_.ca_file, true, "", ""},
      {"no certificate file: the system's roots do not know the CA", &right_,
       "wss://localhost:PORT", "", false,
       "certificate did not verify (unable to get local issuer certificate)",
       "The server's certificate could not be verified: unable to get local issuer certificate"},
      {"unreadable certificate file: falls back to the system's roots", &right_,
       "wss://localhost:PORT", "/nonexistent/cacert.pem", false,
       "could not use the certificate file /nonexistent/cacert.pem",
       "The server's certificate could not be verified: unable to get local issuer certificate"},
      {"certificate for another host name", &wrong_, "wss://localhost:PORT", wrong_.ca_file, false,
       "certificate did not verify (hostname mismatch)",
       "The server's certificate could not be verified: hostname mismatch"},
      {"certificate for another host name, by IP", &wrong_, "wss://127.0.0.1:PORT", wrong_.ca_file,
       false, "certificate did not verify (IP address mismatch)",
       "The server's certificate could not be verified: IP address mismatch"},
      {"no scheme: the plain attempt fails first, then the certificate", &wrong_, "localhost:PORT",
       wrong_.ca_file, false, "",
       "The server's certificate could not be verified: hostname mismatch"},
      {"plain WebSocket to a TLS-only port", &right_, "ws://localhost:PORT", right_.ca_file, false,
       "could not open ws://localhost:",
       "Could not connect to the Archipelago server at localhost:PORT: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    APTestServer server(TlsOptions(*c.server_certificates));
    std::string address = c.address;
    address.replace(address.find("PORT"), 4, std::to_string(server.port()));
    // Starts before the client exists, so that the lines of its very first attempt are captured.
    LogCapture log;
    APClient client(kUuid, "Lingo", address, c.cert_file, FastTimings());
    Recorder recorder;
    recorder.Attach(client);
    if (c.connects) {
      ASSERT_TRUE(
          PollUntil(client, [&] { return client.state() == APClientState::kSlotConnected; }));
      // A scheme-less address finds the TLS port within its first round of attempts.
      EXPECT_FALSE(LogHas(log.Lines(), "next connection attempt"));
    } else {
      // A client that cannot connect keeps trying and reaches no final state to wait for, so it
      // gets a fixed time, after which nothing may have come through in either direction.
      PollFor(client, 700ms);
      EXPECT_EQ(recorder.Count("room_info"), 0);
      EXPECT_TRUE(server.Received().empty());
    }
    if (!c.log_line.empty()) {
      EXPECT_TRUE(LogHas(log.Lines(), c.log_line)) << testing::PrintToString(log.Lines());
    }
    if (c.error.empty()) {
      EXPECT_TRUE(recorder.connection_errors.empty());
    } else {
      std::string error = c.error;
      if (auto port = error.find("PORT"); port != std::string::npos) {
        error.replace(port, 4, std::to_string(server.port()));
      }
      ASSERT_FALSE(recorder.connection_errors.empty());
      // The expected kind is derived from the expected text: a message about the certificate means
      // kCertificate, any other kUnreachable. Only the first error is compared, since retries
      // within the 700 ms may add more.
      EXPECT_EQ(recorder.connection_error_kinds[0], error.starts_with("The server's certificate")
                                                        ? APConnectionError::kCertificate
                                                        : APConnectionError::kUnreachable);
      // An expected text ending in ": " leaves the reason open, so only the beginning is compared;
      // the others must match in full.
      if (error.ends_with(": ")) {
        EXPECT_TRUE(recorder.connection_errors[0].starts_with(error))
            << recorder.connection_errors[0];
      } else {
        EXPECT_EQ(recorder.connection_errors[0], error);
      }
    }
  }
}

TEST_F(TlsTest, AfterAReconnectTheSchemeThatWorkedIsTriedFirst) {
  APTestServer server(TlsOptions(right_));
  APClient client(kUuid, "Lingo", "localhost:" + std::to_string(server.port()), right_.ca_file,
                  FastTimings());
  Recorder recorder;
  recorder.Attach(client);
  ASSERT_TRUE(PollUntil(client, [&] { return client.state() == APClientState::kSlotConnected; }));
  // Capturing starts after the first connection, whose search for the right scheme may log a plain
  // attempt. Only the reconnect's lines are checked below.
  LogCapture log;
  server.DropClients();
  // Waits for a second slot_connected rather than for the state, which could still read
  // kSlotConnected from the first connection just after the drop.
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.Count("slot_connected") == 2; }));
  auto lines = log.Lines();
  EXPECT_TRUE(LogHas(lines, "connecting to wss://localhost:"));
  EXPECT_FALSE(LogHas(lines, "connecting to ws://localhost:")) << testing::PrintToString(lines);
}

// A TCP port that accepts connections (the kernel completes them) and never says a word.
class SilentPort {
 public:
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // accept() is never called: connections stay in the backlog, so a client's TCP connect
    // succeeds and its opening then waits for bytes that never come.
    listen(fd_, 16);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(SilentServerTest, DestructionIsQuickInEveryStageOfOpening) {
  SilentPort silent;
  for (const char* scheme : {"ws://", "wss://", ""}) {
    SCOPED_TRACE(scheme);
    // Held by pointer so that reset() runs the destructor at a chosen moment and it can be timed.
    auto client = std::make_unique<APClient>(
        kUuid, "Lingo", std::string(scheme) + "127.0.0.1:" + std::to_string(silent.port()), "",
        FastTimings());
    // Long enough to get into the opening; the state check then proves that the client is
    // destroyed in the middle of it, not before or after.
    PollFor(*client, 200ms);
    EXPECT_EQ(client->state(), APClientState::kSocketConnecting);
    auto start = std::chrono::steady_clock::now();
    client.reset();
    // Far below any of the server's or the handshake's time-outs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  }
}

TEST(SilentServerTest, AnOpeningThatNeverFinishesTimesOutAndIsRetried) {
  SilentPort silent;
  APClientTimings timings = FastTimings();
  // Shortened so that the test need not sit out a longer wait; the same 200 ms appear as "0.2 s"
  // in the log line and in the error text.
  timings.open_timeout = 200ms;
  LogCapture log;
  APClient client(kUuid, "Lingo", "ws://127.0.0.1:" + std::to_string(silent.port()), "", timings);
  Recorder recorder;
  recorder.Attach(client);
  // The log line and the program's event are waited for separately, as seeing the one does not
  // prove that the other has been delivered yet.
  ASSERT_TRUE(PollUntil(client, [&] { return LogHas(log.Lines(), "next connection attempt"); }));
  EXPECT_TRUE(LogHas(log.Lines(), "no answer within 0.2 s")) << testing::PrintToString(log.Lines());
  // The program hears why, and nothing else.
  ASSERT_TRUE(PollUntil(client, [&] { return !recorder.events.empty(); }));
  EXPECT_EQ(recorder.events, std::vector<std::string>{"connection_error"});
  EXPECT_EQ(recorder.connection_errors[0],
            "Could not connect to the Archipelago server at " + std::string("127.0.0.1:") +
                std::to_string(silent.port()) + ": no answer within 0.2 s.");
}

// Each round of attempts that fails says why, once both schemes have been tried; the client goes
// on trying.
TEST(SilentServerTest, AClosedPortIsRetriedAndEachFailedRoundSaysWhy) {
  int port = 0;
  {
    // Borrows a free port from the kernel and gives it back at the end of the block, so that
    // nothing listens there and connections are refused.
    SilentPort gone;
    port = gone.port();
  }
  LogCapture log;
  APClient client(kUuid, "Lingo", "127.0.0.1:" + std::to_string(port), "", FastTimings());
  Recorder recorder;
  recorder.Attach(client);
  // Two such lines mean that two whole rounds have failed, which shows that the client goes on
  // after the first.
  ASSERT_TRUE(PollUntil(client, [&] {
    auto lines = log.Lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
             return line.find("next connection attempt") != std::string::npos;
           }) >= 2;
  }));
  auto lines = log.Lines();
  EXPECT_TRUE(LogHas(lines, "could not open ws://127.0.0.1:"));
  EXPECT_TRUE(LogHas(lines, "could not open wss://127.0.0.1:"));
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.Count("connection_error") >= 2; }));
  // Equal counts mean that connection errors were the only events: no room, slot or disconnect was
  // reported for sockets that never opened.
  EXPECT_EQ(recorder.Count("connection_error"), static_cast<int>(recorder.events.size()));
  EXPECT_EQ(recorder.connection_errors[0],
            "Could not connect to the Archipelago server at "
            "127.0.0.1:" +
                std::to_string(port) + ": Connection refused.");
}

// Debian's python3-websockets as the peer (tests/ap_client/deflate_peer.py): it compresses the
// way today's Archipelago servers do.
class CompressingPeer {
 public:
  explicit CompressingPeer(const std::string& mode)
      : process_({VANTREL_PYTHON3, VANTREL_DEFLATE_PEER, mode}) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string output;
    // The peer's first line is its port, or the reason it cannot run. The wait ends at the first
    // line break, when the process exits, or after 10 s.
    while ((output = process_.Output(10ms)).find('\n') == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || !process_.Running()) break;
    }
    // atoi() gives 0 for text that is not a number, so a message in place of the port leaves port_
    // at 0 and becomes why_not_; no output at all gets a text of its own.
    port_ = std::atoi(output.c_str());
    why_not_ = port_ > 0 ? "" : output.empty() ? "the peer did not start" : output;
  }

  // Empty when the peer listens, else why it does not.
  const std::string& why_not() const { return why_not_; }
  std::string address() const { return "ws://127.0.0.1:" + std::to_string(port_); }
  // Its event lines so far ("open OFFER | ANSWER", "recv CMD").
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string output = process_.Output();
    // Starts after the first line, which holds the port, and takes only lines already ended by a
    // line break: "4000\nopen a | b\nrecv Con" gives just "open a | b".
    for (size_t start = output.find('\n') + 1, end; (end = output.find('\n', start)) != output.npos;
         start = end + 1) {
      lines.push_back(output.substr(start, end - start));
    }
    return lines;
  }

 private:
  ChildProcess process_;
  int port_ = 0;
  std::string why_not_;
};

// A macro because GTEST_SKIP() returns from the function it stands in: inside a helper it would
// leave the helper and let the test run on. It also declares the peer in the test's own scope,
// where it lives until the test ends.
#define START_PEER(peer, mode) \
  CompressingPeer peer(mode);  \
  if (!peer.why_not().empty()) GTEST_SKIP() << peer.why_not()

TEST(CompressionTest, APeerThatCompressesIsAnsweredInKindBothWays) {
  START_PEER(peer, "deflate");
  LogCapture log;
  APClient client(kUuid, "Lingo", peer.address(), "", FastTimings());
  Recorder recorder;
  size_t missing = 0;
  // Read inside the handler, so the count is what the program finds at the moment it hears of the
  // slot, not what may have been filled in later.
  recorder.then["slot_connected"] = [&] { missing = client.get_missing_locations().size(); };
  recorder.Attach(client);
  // The items arrive after the slot is connected, so once all 2000 are here the handler above has
  // run and the large messages have been inflated.
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.AllItems().size() == 2000; }));
  EXPECT_EQ(missing, 5000u);

  std::vector<std::string> lines = peer.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("open permessage-deflate")) << "offered: " << lines[0];
  EXPECT_NE(lines[0].find("| permessage-deflate"), std::string::npos) << "answered: " << lines[0];
  EXPECT_NE(lines[0].find("server_max_window_bits=12"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("client_max_window_bits=12"), std::string::npos) << lines[0];
  // This covers the other direction: the peer can name the command only after it has decoded what
  // the client sent.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "recv Connect"), lines.end())
      << "the peer read the compressed Connect";
  EXPECT_TRUE(LogHas(log.Lines(), "connected to " + peer.address() + "/, compressed"));
}

TEST(CompressionTest, AnAnswerTheExtensionCannotTakeIsLeftOnTheSameAttempt) {
  START_PEER(peer, "odd-answer");
  LogCapture log;
  APClient client(kUuid, "Lingo", peer.address(), "", FastTimings());
  Recorder recorder;
  recorder.Attach(client);
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.AllItems().size() == 2000; }));

  std::vector<std::string> opens;
  for (const std::string& line : peer.Lines()) {
    // Keeps only the opening lines, one for each handshake the peer saw, so their number is the
    // number of sockets and their order that of the attempts.
    if (line.starts_with("open ")) opens.push_back(line);
  }
  // Exactly two: the first with the offer and the answer that cannot be used, the second without
  // an offer.
  ASSERT_EQ(opens.size(), 2u) << testing::PrintToString(peer.Lines());
  EXPECT_NE(opens[0].find("x-vantrel-unheard-of"), std::string::npos) << opens[0];
  EXPECT_EQ(opens[1], "open - | -") << "no offer the second time";
  std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(LogHas(lines, "not compressing: websocketpp cannot take the answer"))
      << testing::PrintToString(lines);
  EXPECT_FALSE(LogHas(lines, "next connection attempt")) << "no wait between the two";
  EXPECT_TRUE(LogHas(lines, "connected to " + peer.address() + "/, not compressed"));
  EXPECT_EQ(recorder.Count("room_info"), 1) << "the program only saw the socket that stayed";
  EXPECT_EQ(recorder.Count("socket_disconnected"), 0);
}

TEST(CompressionTest, AMessageThatInflatesPast16MiBEndsTheSocket) {
  START_PEER(peer, "bomb");
  LogCapture log;
  APClient client(kUuid, "Lingo", peer.address(), "", FastTimings());
  Recorder recorder;
  recorder.Attach(client);
  // Waits up to 10 s, as the peer has to produce the oversized message and the client has to
  // inflate it up to the limit before the socket ends.
  ASSERT_TRUE(PollUntil(
      client, [&] { return recorder.Count("socket_disconnected") == 1; }, 10s));
  // Compares the whole list, so a room_info or any other event before the disconnect would fail
  // the test as well.
  EXPECT_EQ(recorder.events, std::vector<std::string>{"socket_disconnected"})
      << "the message never reached the program";
  EXPECT_TRUE(LogHas(log.Lines(), "the server sent a message larger than 16 MiB"))
      << testing::PrintToString(log.Lines());
}

}  // namespace
}  // namespace ap_client_test
