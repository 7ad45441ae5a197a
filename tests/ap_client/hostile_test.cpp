// Frames a broken or hostile server might send, as a table: each is dropped with a line in
// debug.log, no handler sees it, and the session goes on (a marker packet sent after it still
// arrives on the same socket). Oversized messages, which the WebSocket layer refuses, end the
// socket and the client comes back. Peers that no library plays: compressed messages written in
// each way the extension allows, text that is no UTF-8, a flood of large compressed messages read
// while pausing and resuming, one that pings without ever reading, one that closes with a reason
// that is no UTF-8.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/socket.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_SANITIZED_ALLOCATOR
// From the sanitizer's runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <memory>
#include <string>

#include "connection/ap_client/address.h"
#include "connection/ap_client/ap_client.h"
#include "connection/ap_client/event_loop.h"
#include "connection/ap_client/transport.h"
#include "tests/ap_client/client_fixture.h"
#include "tests/ap_client/raw_peer.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/log_capture.h"

namespace ap_client_test {
namespace {

using ap_test::APTestServer;

constexpr const char* kUuid = "ffeeddccbbaa99887766554433221100";

// Looks for the text anywhere in a line, so the expected strings in the tables below are
// fragments: time stamps or wording around them do not matter.
bool LogHas(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Opening and then closing brackets, which is valid JSON of exactly this depth. Nested(129) is
// therefore refused for its depth alone, one level past the 128 that the expected log line names.
std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A RoomUpdate whose "players" are 100,000 numbers instead of objects.
std::string BigBadRoomUpdate() {
  // The frame opens with the first 1 and the loop, starting at 1, adds 99,999 more, which makes
  // the 100,000.
  std::string frame = R"([{"cmd": "RoomUpdate", "players": [1)";
  for (int i = 1; i < 100000; ++i) frame += ",1";
  return frame + "]}]";
}

// Each test starts with a client already in its slot on the server's first socket. Later checks
// count from there: one connection accepted, one slot_connected recorded, no disconnect.
class HostileFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<APTestServer>();
    client_ = std::make_unique<APClient>(kUuid, "Lingo", server_->address(), "", FastTimings());
    // Attached before the first poll, so that the events of the handshake are recorded as well.
    recorder_.Attach(*client_);
    ASSERT_TRUE(
        PollUntil(*client_, [&] { return client_->state() == APClientState::kSlotConnected; }));
  }

  // Sends a RoomUpdate with this id and waits for it; true when it came on the same socket.
  bool MarkerArrives(int64_t marker) {
    // The marker must differ from the last list of checked locations already recorded. With the
    // same number again the wait below would end at once, on the old packet.
    server_->SendPacket({{"cmd", "RoomUpdate"}, {"checked_locations", {marker}}});
    bool arrived = PollUntil(*client_, [&] {
      return !recorder_.checked.empty() && recorder_.checked.back() == std::vector<int64_t>{marker};
    });
    // Arrival alone would not do, since a client that had lost its socket could reconnect and
    // still get a marker. One accepted connection and no disconnect show that it came on the first
    // socket.
    return arrived && server_->connections_accepted() == 1 &&
           recorder_.Count("socket_disconnected") == 0;
  }

  // Declared before the client, so it is destroyed after it: members go in reverse order.
  std::unique_ptr<APTestServer> server_;
  std::unique_ptr<APClient> client_;
  Recorder recorder_;
};

// The marker is what makes this test free of sleeps. It follows the bad frame on the same ordered
// stream, so once it has been handled the bad frame has been dealt with too, and both the events
// and the log can be checked.
TEST_F(HostileFrameTest, BadFramesAreDroppedAndLoggedAndTheSessionGoesOn) {
  struct Case {
    const char* what;
    std::string frame;
    std::string log_line;
  };
  // The log fragments tell two levels apart. Text that cannot be parsed loses the whole frame
  // ("dropped a frame"), while a parsed element that fails its checks is dropped as a packet, with
  // "?" where no usable cmd names it. The ids probe the limits: 9007199254740992 is 2^53 itself
  // and already refused, -9007199254740993 is one below -2^53, and 18446744073709551615 is 2^64 -
  // 1, which fits only an unsigned 64-bit integer. 1e400 is too large for a double, so it fails as
  // a frame and not as an id.
  const std::vector<Case> cases = {
      {"invalid JSON", R"([{"cmd": "RoomUpdate", "checked_locations": [1)", "dropped a frame"},
      {"an object, not an array", R"({"cmd": "RoomUpdate", "checked_locations": [1]})",
       "the frame is a JSON object, not an array"},
      {"a bare number", "42", "not an array"},
      {"an element that is not an object", "[1]", "dropped a ? packet"},
      {"a packet without cmd", R"([{"checked_locations": [1]}])", "dropped a ? packet"},
      {"cmd not a string", R"([{"cmd": 5}])", "dropped a ? packet"},
      {"id given as a string", R"([{"cmd": "RoomUpdate", "checked_locations": ["5"]}])",
       "checked_locations[0] is not an integer id"},
      {"id beyond 2^53", R"([{"cmd": "RoomUpdate", "checked_locations": [9007199254740992]}])",
       "checked_locations[0]"},
      {"id below -2^53", R"([{"cmd": "RoomUpdate", "checked_locations": [-9007199254740993]}])",
       "checked_locations[0]"},
      {"id beyond 64 bits",
       R"([{"cmd": "RoomUpdate", "checked_locations": [18446744073709551615]}])",
       "checked_locations[0]"},
      {"id far beyond 64 bits", R"([{"cmd": "RoomUpdate", "checked_locations": [1e400]}])",
       "dropped a frame"},
      {"id as a fraction", R"([{"cmd": "RoomUpdate", "checked_locations": [5.5]}])",
       "checked_locations[0]"},
      {"NaN", R"([{"cmd": "RoomUpdate", "checked_locations": [NaN]}])", "dropped a frame"},
      {"Infinity", R"([{"cmd": "SetReply", "key": "k", "value": Infinity}])", "dropped a frame"},
      {"nesting too deep", Nested(129), "nested deeper than 128 levels"},
      {"nesting very deep", Nested(200000), "nested deeper than 128 levels"},
      {"a big packet that fails: named, not searched for every fault", BigBadRoomUpdate(),
       "dropped a RoomUpdate packet from the server: does not match its schema"},
      {"a small one that fails says where", R"([{"cmd": "RoomUpdate", "players": [1]}])",
       "dropped a RoomUpdate packet from the server: [players][0]"},
      {"ReceivedItems with wrong types", R"([{"cmd": "ReceivedItems", "index": "0", "items": {}}])",
       "dropped a ReceivedItems packet"},
      {"ReceivedItems with a negative index",
       R"([{"cmd": "ReceivedItems", "index": -1, "items": []}])", "dropped a ReceivedItems packet"},
      {"NetworkItem missing a field",
       R"([{"cmd": "ReceivedItems", "index": 0, "items": [{"item": 1, "location": 2, "player": 3}]}])",
       "items[0] is not a valid NetworkItem"},
      {"Connected with a string slot", R"([{"cmd": "Connected", "team": 0, "slot": "1"}])",
       "dropped a Connected packet"},
      {"Connected that answers nothing",
       R"([{"cmd": "Connected", "team": 0, "slot": 1, "missing_locations": [],
            "checked_locations": []}])",
       "answers no Connect"},
      {"a second RoomInfo", R"([{"cmd": "RoomInfo", "password": false}])",
       "not the first on its socket"},
      {"ConnectionRefused that answers nothing", R"([{"cmd": "ConnectionRefused"}])",
       "answers no Connect"},
      {"Retrieved keys not an object", R"([{"cmd": "Retrieved", "keys": ["a"]}])",
       "dropped a Retrieved packet"},
      {"SetReply without a value", R"([{"cmd": "SetReply", "key": "k"}])",
       "dropped a SetReply packet"},
      {"DataPackage without games", R"([{"cmd": "DataPackage", "data": {}}])",
       "dropped a DataPackage packet"},
      {"DataPackage with a game that is no object",
       R"([{"cmd": "DataPackage", "data": {"games": {"Lingo": [1]}}}])",
       "dropped a DataPackage packet"},
      {"a cmd with control characters", "[{\"cmd\": \"Evil\\n[2024-01-01] forged line\"}]",
       "unknown type Evil\\n[2024-01-01] forged line"},
      {"the server's own complaint", R"([{"cmd": "InvalidPacket", "type": "cmd", "text": "bad"}])",
       "the server reported an invalid packet: bad"},
  };
  // Raised before each use, so the first marker is 1001 and no case can be satisfied by the marker
  // of the case before it.
  int64_t marker = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto events_before = recorder_.events.size();
    // A new capture for each case, set up before the frame is sent, because several cases expect
    // the same fragment, such as "dropped a ? packet".
    LogCapture log;
    server_->SendRaw(c.frame);
    // Fatal on purpose: if the socket was lost here, every later case would fail for that reason
    // and not for its own.
    ASSERT_TRUE(MarkerArrives(++marker));
    // The count grows by exactly one, for the marker. A handler called for the bad frame, even
    // with empty data, would make it two.
    EXPECT_EQ(recorder_.events.size(), events_before + 1) << "only the marker reached a handler";
    EXPECT_TRUE(LogHas(log.Lines(), c.log_line)) << testing::PrintToString(log.Lines());
  }
}

TEST_F(HostileFrameTest, KnownPacketsTheTrackerDoesNotUseAreIgnoredQuietly) {
  LogCapture log;
  // Three packets in one frame, joined from two literals. Being ignored must not look like a
  // failure in the log, hence the check that no "AP: dropped" line appears.
  server_->SendRaw(
      R"([{"cmd": "PrintJSON", "data": [{"text": "hello"}], "type": "Chat"},)"
      R"({"cmd": "Bounced", "slots": [1]}, {"cmd": "LocationInfo", "locations": []}])");
  ASSERT_TRUE(MarkerArrives(7));
  EXPECT_FALSE(LogHas(log.Lines(), "AP: dropped"));
}

TEST_F(HostileFrameTest, OneBadElementDoesNotSinkTheRestOfItsFrame) {
  // Bad elements stand on both sides of the good packet: a cmd that is a number and a bare 17
  // before it, a RoomUpdate with a string id after it.
  server_->SendRaw(R"([{"cmd": 5}, 17, {"cmd": "RoomUpdate", "checked_locations": [3]},)"
                   R"({"cmd": "RoomUpdate", "checked_locations": ["x"]}])");
  // The good packet has to be seen before the marker is sent, as only the last recorded list is
  // compared and the marker would take its place.
  ASSERT_TRUE(PollUntil(*client_, [&] {
    return !recorder_.checked.empty() && recorder_.checked.back() == std::vector<int64_t>{3};
  }));
  ASSERT_TRUE(MarkerArrives(4));
}

TEST_F(HostileFrameTest, UnknownCommandsAreLoggedOnce) {
  LogCapture log;
  server_->SendRaw(R"([{"cmd": "Shiny"}, {"cmd": "Shiny"}, {"cmd": "Shiny", "x": [1, 2]}])");
  ASSERT_TRUE(MarkerArrives(8));
  auto lines = log.Lines();
  // Counted, not just searched for, since a line for each of the three packets would pass LogHas
  // too. The third carries an extra field, which must not make it count as another command.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("unknown type Shiny") != std::string::npos;
                          }),
            1);
}

TEST_F(HostileFrameTest, BinaryFramesAreIgnored) {
  LogCapture log;
  // The length is given because the data starts with a zero byte, at which a string built from the
  // bare literal would end, leaving it empty.
  server_->SendBinary(std::string("\x00\x01\x02\xff", 4));
  ASSERT_TRUE(MarkerArrives(9));
  EXPECT_TRUE(LogHas(log.Lines(), "ignored a binary frame of 4 bytes"));
}

TEST_F(HostileFrameTest, MessagesUpTo16MiBAreReadAndLargerOnesEndTheSocket) {
  // 16 shifted left by 20 bits is 16,777,216 bytes.
  const std::size_t limit = std::size_t{16} << 20;
  const std::string head = R"([{"cmd": "RoomUpdate", "checked_locations": [55], "pad": ")";
  const std::string tail = R"("}])";
  // The padding is what remains of the limit after head and tail, so the message is exactly 16 MiB
  // long, the largest size that must still be read.
  server_->SendRaw(head + std::string(limit - head.size() - tail.size(), 'x') + tail);
  ASSERT_TRUE(PollUntil(
      *client_,
      [&] {
        return !recorder_.checked.empty() && recorder_.checked.back() == std::vector<int64_t>{55};
      },
      20000ms));
  EXPECT_EQ(recorder_.Count("socket_disconnected"), 0);

  LogCapture log;
  // One byte over the limit. The content does not matter, as the message is refused for its length
  // before any packet is read from it.
  server_->SendRaw(std::string(limit + 1, ' '));
  // The first slot_connected came from SetUp, so the second means that the client lost the socket,
  // came back and joined its slot again.
  ASSERT_TRUE(PollUntil(
      *client_, [&] { return recorder_.Count("slot_connected") == 2; }, 20000ms));
  EXPECT_EQ(recorder_.Count("socket_disconnected"), 1);
  EXPECT_TRUE(LogHas(log.Lines(), "larger than 16 MiB")) << testing::PrintToString(log.Lines());
}

// The greeting that the RawPeer scripts facing an APClient send first. The flood test drives the
// bare transport and goes without it.
const std::string kRoomInfo = R"([{"cmd":"RoomInfo","password":false,"tags":["AP"],)"
                              R"("seed_name":"raw","version":{"major":0,"minor":6,"build":2}}])";

// A DataPackage of one game with one item, the names as raw bytes.
std::string DataPackageText(const std::string& game, const std::string& item) {
  // The names go in without escaping, which lets a case place broken bytes inside a JSON string. A
  // quote or backslash in a name would change the JSON itself.
  return R"([{"cmd":"DataPackage","data":{"games":{")" + game + R"(":{"item_name_to_id":{")" +
         item + R"(":444400001},"location_name_to_id":{"A Place":444400002},"checksum":"c"}}}}])";
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Each case is a socket of its own: RoomInfo, the case's messages, and last a compressed marker
// that refers back into all of them, so that an inflater that lost its window or its place in the
// stream garbles it. Every package reaches the program, on the one socket.
TEST(ServerFrameTest, EveryMessageIsReadWhateverWayItWasCompressedAndTextNeedNotBeUtf8) {
  using Ending = PeerDeflate::Ending;
  // kPlain skips the deflater altogether, so such a message never enters the compression window.
  // The others correspond to the endings of PeerDeflate.
  enum class Send { kPlain, kFlush, kFinalBlock, kFinalBlockThenEmpty };
  struct Message {
    std::string text;
    Send send;
    bool takeover = true;  // primed with what came before
    bool split = false;    // in two frames
  };
  struct Case {
    const char* what;
    // Empty when the peer accepts no compression. The messages of such a case, and its marker,
    // must then be plain.
    std::string answer;  // the peer's answer to the client's offer of compression
    std::vector<Message> messages;
    // What the program is handed, game and item name, before the marker.
    std::vector<std::pair<std::string, std::string>> packages;
    std::string log_line = "";  // expected in debug.log when set
  };
  // The three texts differ only in the item's name, so nearly all of a later one can be written as
  // references into an earlier one when the window is kept.
  const std::string a = DataPackageText("Lingo", "Alpha");
  const std::string b = DataPackageText("Lingo", "Beta");
  const std::string c = DataPackageText("Lingo", "Gamma");
  const std::string compress = "permessage-deflate";
  const std::string no_takeover = "permessage-deflate; server_no_context_takeover";
  // In the cases with broken text each bad byte becomes one U+FFFD: 2 for the overlong form, 3 for
  // the surrogate and 4 for the value beyond U+10FFFF make the 9 in the log line. After "cut \xc3"
  // comes the closing quote, which must survive as the end of the string and not be swallowed as
  // part of the character. In the last case the bad byte lies after the closing bracket, where a
  // replacement character is no valid JSON either, so that frame is lost and the next one is read.
  const std::vector<Case> cases = {
      {"a final block, each message on a window of its own",
       no_takeover,
       {{a, Send::kFinalBlock, false}, {b, Send::kFinalBlock, false}},
       {{"Lingo", "Alpha"}, {"Lingo", "Beta"}}},
      {"final blocks that refer back into the messages before them",
       compress,
       {{a, Send::kFlush}, {b, Send::kFinalBlock}, {c, Send::kFinalBlock}},
       {{"Lingo", "Alpha"}, {"Lingo", "Beta"}, {"Lingo", "Gamma"}}},
      {"a final block with the start of an empty block after it",
       compress,
       {{a, Send::kFinalBlockThenEmpty}, {b, Send::kFinalBlockThenEmpty}},
       {{"Lingo", "Alpha"}, {"Lingo", "Beta"}}},
      {"a final block in a message of two frames",
       compress,
       {{a, Send::kFinalBlock, true, true}, {b, Send::kFinalBlockThenEmpty, true, true}},
       {{"Lingo", "Alpha"}, {"Lingo", "Beta"}}},
      {"an uncompressed message between compressed ones",
       compress,
       {{a, Send::kFinalBlock}, {b, Send::kPlain}, {c, Send::kFlush}},
       {{"Lingo", "Alpha"}, {"Lingo", "Beta"}, {"Lingo", "Gamma"}}},
      {"a name with a byte that is no UTF-8",
       "",
       {{DataPackageText("Lingo", "Bad \xff name"), Send::kPlain}},
       {{"Lingo", std::string("Bad ") + kReplacement + " name"}},
       "read a frame from the server with 1 bytes that are not UTF-8, each as U+FFFD"},
      {"names cut within a character, overlong, a surrogate, beyond U+10FFFF, compressed",
       compress,
       {{DataPackageText("Lingo", "cut \xc3"), Send::kFlush},
        {DataPackageText("Lingo", "\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80"), Send::kFinalBlock}},
       {{"Lingo", std::string("cut ") + kReplacement},
        {"Lingo", std::string(kReplacement) + kReplacement + "|" + kReplacement + kReplacement +
                      kReplacement + "|" + kReplacement + kReplacement + kReplacement +
                      kReplacement}},
       "with 9 bytes that are not UTF-8"},
      {"a game's name that is no UTF-8, in two frames",
       "",
       {{DataPackageText("Lin\xfe\xffgo", "Alpha"), Send::kPlain, true, true}},
       {{std::string("Lin") + kReplacement + kReplacement + "go", "Alpha"}}},
      {"a byte that is no UTF-8 outside any string: only that frame is dropped",
       "",
       {{a + "\x80", Send::kPlain}, {b, Send::kPlain}},
       {{"Lingo", "Beta"}},
       "dropped a frame from the server"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // One deflater for each case, as each case is a new connection and both ends start with an
    // empty window.
    PeerDeflate deflate;
    std::vector<std::string> frames;
    std::vector<Message> messages = test.messages;
    messages.push_back({DataPackageText("Marker", "Alpha Beta Gamma"),
                        test.answer.empty() ? Send::kPlain : Send::kFlush});
    // The frames are all built before the peer exists, so its script only has to send them.
    for (const Message& message : messages) {
      std::string payload = message.text;
      uint8_t opcode = 1;
      if (message.send != Send::kPlain) {
        const Ending ending = message.send == Send::kFlush        ? Ending::kFlush
                              : message.send == Send::kFinalBlock ? Ending::kFinalBlock
                                                                  : Ending::kFinalBlockThenEmpty;
        payload = deflate.Compress(message.text, ending, message.takeover);
        // The bit is set on the opcode of the first frame only. A continuation frame, opcode 0
        // below, must not carry it, as the extension marks a message and not its frames.
        opcode |= 0x40;  // RSV1: compressed
      }
      if (message.split) {
        // The cut is made in the payload as sent, after compression, so it pays no heed to where a
        // block or a character ends.
        const std::size_t half = payload.size() / 2;
        frames.push_back(RawPeer::Frame(opcode, payload.substr(0, half), false));
        frames.push_back(RawPeer::Frame(0, payload.substr(half)));
      } else {
        frames.push_back(RawPeer::Frame(opcode, payload));
      }
    }
    // The script holds a reference to frames, which is declared earlier in the loop body and so
    // outlives the peer.
    RawPeer peer(
        [&frames](RawPeer& self, int socket) {
          if (!self.Send(socket, RawPeer::Frame(1, kRoomInfo))) return;
          for (const std::string& frame : frames) {
            if (!self.Send(socket, frame)) return;
          }
          self.WaitForHangUp(socket);
        },
        0, test.answer);
    LogCapture log;
    APClientTimings timings = FastTimings();
    timings.connect_reply_timeout = 60s;  // the peer reads nothing
    APClient client(kUuid, "Lingo", peer.address(), "", timings);
    Recorder recorder;
    recorder.Attach(client);
    std::vector<std::pair<std::string, std::string>> handed;
    client.set_data_package_handler([&](const std::string& game, const json& package) {
      // Each package holds a single item, so the first key is the whole of it.
      handed.emplace_back(game, package["item_name_to_id"].begin().key());
    });
    auto expected = test.packages;
    expected.emplace_back("Marker", "Alpha Beta Gamma");
    // The result is not checked here. After a timeout or a lost socket the comparison below fails
    // and prints the packages that did arrive, which says more.
    PollUntil(client, [&] {
      return handed.size() >= expected.size() || recorder.Count("socket_disconnected") > 0;
    });
    // Comparing the whole list catches a lost, repeated or reordered package as well as a garbled
    // name.
    EXPECT_EQ(handed, expected);
    EXPECT_EQ(recorder.Count("socket_disconnected"), 0);
    EXPECT_EQ(peer.connections(), 1);
    if (!test.log_line.empty()) {
      EXPECT_TRUE(LogHas(log.Lines(), test.log_line)) << testing::PrintToString(log.Lines());
    }
  }
}

// What the transport reports: the number that starts each text message, and the messages whose
// length or filling was wrong.
struct FloodRecorder : ap::TransportEvents {
  void OnOpen() override { opened = true; }
  void OnFail(std::string reason, bool) override { ended = "failed: " + reason; }
  void OnText(std::string text) override {
    // atoi stops at the space after the number, so "17 xxx" gives 17.
    numbers.push_back(std::atoi(text.c_str()));
    // Everything after the first space must be x. An inflater that lost its place would show up
    // here as a wrong length or a foreign character.
    if (text.size() != expected_size ||
        text.find_first_not_of('x', text.find(' ') + 1) != std::string::npos) {
      ++damaged;
    }
  }
  void OnBinary(std::size_t) override { ++damaged; }
  void OnClose(std::string reason) override { ended = "closed: " + reason; }

  std::size_t expected_size = 0;
  bool opened = false;
  // Stays empty while the socket lives. The test's loop stops as soon as it is set, instead of
  // waiting for its deadline.
  std::string ended;
  std::vector<int> numbers;
  int damaged = 0;
};

// Driven without an APClient, so that pausing can be timed freely against the polls. In all 128
// messages of 512 KiB, 64 MiB once inflated, must come through whole.
TEST(ServerFrameTest, AFloodOfLargeCompressedMessagesIsReadWholeWhilePausedAndResumed) {
  // Each message inflates from under a kilobyte to half a mebibyte; all are sent at once, faster
  // than they can be read.
  constexpr int kMessages = 128;
  constexpr std::size_t kSize = std::size_t{512} << 10;
  RawPeer peer(
      [](RawPeer& self, int socket) {
        PeerDeflate deflate;
        std::string flood;
        for (int i = 0; i < kMessages; ++i) {
          std::string text = std::to_string(i) + " ";
          // The size includes the number and the space, so every message has the same length,
          // whether its number has one digit or three.
          text.resize(kSize, 'x');
          // 0x41 is the text opcode 1 with the RSV1 bit, 0x40, which marks the message as
          // compressed.
          flood += RawPeer::Frame(0x41, deflate.Compress(text, PeerDeflate::Ending::kFlush));
        }
        if (!self.Send(socket, flood)) return;
        self.WaitForHangUp(socket);
      },
      0, "permessage-deflate");
  FloodRecorder events;
  events.expected_size = kSize;
  ap::EventLoop loop;
  // Declared after events and loop, which it works with, so that it is destroyed before them.
  auto transport = ap::MakeWebSocketTransport(events, loop, "");
  std::string error;
  auto address = ap::ParseServerAddress(peer.address(), error);
  ASSERT_TRUE(address) << error;
  transport->Open(*address, false);
  auto deadline = std::chrono::steady_clock::now() + 60s;
  // The deadline inside turns a reader that never resumes into a failed test instead of a hang.
  for (int round = 0; events.numbers.size() < kMessages && events.ended.empty(); ++round) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    loop.Poll(4096, 20ms);
    // As the client does when received text piles up and is then handled: paused and resumed
    // within one poll, or paused for a poll and resumed at the next.
    if (round % 3 == 0) {
      transport->SetReadingPaused(true);
      transport->SetReadingPaused(false);
    } else {
      // Round 1 pauses after its poll, so the poll of round 2 runs paused and reading resumes
      // after it. The polls of rounds 0, 1 and 3 run with reading on.
      transport->SetReadingPaused(round % 3 == 1);
    }
  }
  EXPECT_TRUE(events.opened);
  EXPECT_EQ(events.ended, "");
  EXPECT_EQ(events.damaged, 0);
  std::vector<int> all(kMessages);
  for (int i = 0; i < kMessages; ++i) all[i] = i;
  // The numbers must be 0 to 127 in order, so a message lost, repeated or overtaken while paused
  // fails the test.
  EXPECT_EQ(events.numbers, all);
  // Without this the test could pass on a connection where compression was never agreed.
  EXPECT_TRUE(transport->compressed());
}

// Bytes the program holds on the heap now. The sanitizers' allocators keep freed memory aside
// for a while, which a count of resident pages would take for growth.
std::size_t HeapInUse() {
#if defined(VANTREL_SANITIZED_ALLOCATOR)
  return __sanitizer_get_current_allocated_bytes();
#else
  // The peer runs in the same process, so its memory is counted too. The figure is of use only as
  // a difference between two moments.
  return mallinfo2().uordblks;
#endif
}

TEST(DeadPeerTest, AFloodOfPingsThatIsNeverReadLeavesMemoryAsItWas) {
  // RoomInfo, then empty pings as fast as the socket takes them; nothing is ever read.
  RawPeer peer(
      [](RawPeer& self, int socket) {
        if (!self.Send(socket, RawPeer::Frame(1, kRoomInfo))) return;
        std::string pings;
        for (int i = 0; i < 16384; ++i) pings += RawPeer::Frame(9, "");
        // Ends only when Send fails. The body is empty because sending is the whole work.
        while (self.Send(socket, pings)) {
        }
      },
      4096);
  APClientTimings timings = FastTimings();
  timings.connect_reply_timeout = 60s;  // the Connect is never read, let alone answered
  APClient client(kUuid, "Lingo", peer.address(), "", timings);
  Recorder recorder;
  recorder.Attach(client);
  // The baseline is taken after RoomInfo has been handled, so that what the connection itself
  // needs is not counted as growth.
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.Count("room_info") == 1; }));
  const std::size_t before = HeapInUse();
  std::size_t peak = before;
  // The comma expression takes a sample and then yields false, so the wait never succeeds early:
  // it polls for the full 1.5 s and keeps the highest value seen. As peak starts at before, the
  // unsigned subtraction below cannot wrap.
  PollUntil(
      client, [&] { return (peak = std::max(peak, HeapInUse())), false; }, 1500ms);
  RecordProperty("heap_growth_kib", std::to_string((peak - before) >> 10));
  EXPECT_LT(peak - before, std::size_t{4} << 20) << "bytes more on the heap after 1.5 s of pings";
  EXPECT_EQ(recorder.Count("socket_disconnected"), 0);
}

TEST(DeadPeerTest, AServerThatReadsNothingMoreIsLeftOnceAMebibyteWaitsToBeSent) {
  // RoomInfo, and once the Connect is in, Connected; after that nothing is read.
  RawPeer peer(
      [](RawPeer& self, int socket) {
        if (!self.Send(socket, RawPeer::Frame(1, kRoomInfo))) return;
        char byte;
        // Waits for one byte from the client and leaves the rest unread. Connected must not go out
        // sooner, because one that answers no Connect is dropped.
        while (!self.stopping() && recv(socket, &byte, 1, 0) != 1) {
        }
        self.Send(socket, RawPeer::Frame(1, R"([{"cmd":"Connected","team":0,"slot":1,)"
                                            R"("missing_locations":[],"checked_locations":[]}])"));
        self.WaitForHangUp(socket);
      },
      4096);
  LogCapture log;
  APClient client(kUuid, "Lingo", peer.address(), "", FastTimings());
  Recorder recorder;
  recorder.Attach(client);
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.Count("slot_connected") == 1; }));
  // 30,000 keys of 48 characters are 1,440,000 bytes before any quotes or commas, which is more
  // than the 1,048,576 of a mebibyte.
  std::vector<std::string> keys(30000, std::string(48, 'k'));
  // The request itself is accepted. The client gives the socket up while it is polled afterwards.
  EXPECT_TRUE(client.Get(keys));
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.Count("socket_disconnected") == 1; }));
  EXPECT_TRUE(LogHas(log.Lines(), "bytes wait to be sent; leaving it as a dead peer"))
      << testing::PrintToString(log.Lines());
  EXPECT_TRUE(PollUntil(client, [&] { return peer.connections() == 2; })) << "and back again";
}

// The first two bytes of a close frame's payload are the code, high byte first: 0x0FA0 is 4000.
// The reason takes the other 9 of the 11 bytes.
TEST(DeadPeerTest, ACloseReasonThatIsNoUtf8IsLoggedEscapedWithThePeersCode) {
  RawPeer peer([](RawPeer& self, int socket) {
    if (!self.Send(socket, RawPeer::Frame(1, kRoomInfo))) return;
    // Then the socket closes, without waiting for the client's answer.
    self.Send(socket, RawPeer::Frame(8, std::string("\x0f\xa0go \xff away", 11)));
  });
  LogCapture log;
  APClient client(kUuid, "Lingo", peer.address(), "", FastTimings());
  Recorder recorder;
  recorder.Attach(client);
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.Count("socket_disconnected") == 1; }));
  // The doubled backslash means that the log holds the four characters \xff. A close reason is
  // escaped, unlike the text of a message, where such a byte becomes U+FFFD.
  EXPECT_TRUE(LogHas(log.Lines(), "closed by the server, code 4000: go \\xff away"))
      << testing::PrintToString(log.Lines());
}

}  // namespace
}  // namespace ap_client_test
