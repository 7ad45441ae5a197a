// Server addresses as typed, frame parsing, and the packet checks: the hand-written checks of
// large arrays must give the schema's own verdict on every element.

#include "connection/ap_client/packets.h"

#include <gtest/gtest.h>

#include "connection/ap_client/address.h"

namespace {

using ap::ServerAddress;
using nlohmann::json;

// An address without a port gets 38281 and one without a path gets "/". The rows also show that
// blanks around the text are dropped, that the scheme is matched without regard to case, and that
// a fragment goes while the query stays.
TEST(ServerAddressTest, TypedAddressesAreTakenApart) {
  struct Case {
    std::string typed;
    // kEither is the result for an address typed without a scheme, which leaves the choice between
    // ws and wss open until a Uri is built.
    ServerAddress::Scheme scheme;
    std::string host;
    uint16_t port;
    std::string resource;
  };
  using S = ServerAddress::Scheme;
  // More than one colon without brackets makes the whole text an IPv6 host, so "::1" keeps the
  // default port. A port after such a host needs brackets, as in "[::1]:38282", and the brackets
  // are not part of the host. "host?query" gains the "/" that its resource lacks.
  const std::vector<Case> cases = {
      {"archipelago.gg:38281", S::kEither, "archipelago.gg", 38281, "/"},
      {"localhost", S::kEither, "localhost", 38281, "/"},
      {"  127.0.0.1:5000\t", S::kEither, "127.0.0.1", 5000, "/"},
      {"ws://example.org:1234", S::kPlain, "example.org", 1234, "/"},
      {"WSS://example.org", S::kSecure, "example.org", 38281, "/"},
      {"wss://example.org/room/path?x=1#frag", S::kSecure, "example.org", 38281, "/room/path?x=1"},
      {"archipelago://my_host:7", S::kPlain, "my_host", 7, "/"},
      {"[::1]:38282", S::kEither, "::1", 38282, "/"},
      {"ws://[fe80::1]", S::kPlain, "fe80::1", 38281, "/"},
      {"::1", S::kEither, "::1", 38281, "/"},
      {"host?query", S::kEither, "host", 38281, "/?query"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string error;
    auto address = ap::ParseServerAddress(c.typed, error);
    // This has to be an ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(address) << error;
    EXPECT_EQ(address->scheme, c.scheme);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->resource, c.resource);
  }
  std::string error;
  // Uri puts the brackets back around an IPv6 host. For an address without a scheme its argument
  // decides between wss (true) and ws (false).
  EXPECT_EQ(ap::ParseServerAddress("[::1]:5", error)->Uri(true), "wss://[::1]:5/");
  EXPECT_EQ(ap::ParseServerAddress("h", error)->Uri(false), "ws://h:38281/");
}

TEST(ServerAddressTest, AddressesThatCannotWorkAreRefused) {
  // Ports 0 and 65536 lie just outside the usable range of 1 to 65535. The rows with "\r\n" matter
  // because host and resource end up in an HTTP request, where a line break would start a header
  // of its own.
  for (const char* typed :
       {"", "   ", "ws://", "host:", "host:0", "host:65536", "host:12ab", "host:-1", "http://host",
        "user@host", "ho st", "host\r\nX: y", "host/\r\nX", "[::1", "[::1]x", "[nothost]:5",
        "1:2:3:zz", "h\xc3\xa9te"}) {
    // PrintToString shows control characters and other odd bytes as escapes, so the trace of the
    // failing row stays readable.
    SCOPED_TRACE(testing::PrintToString(std::string(typed)));
    // A fresh string for each row, so a message found afterwards must come from this call.
    std::string error;
    EXPECT_FALSE(ap::ParseServerAddress(typed, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(ParseFrameTest, FramesAreArraysOfBoundedDepthAndSize) {
  ap::Frame frame;
  std::string error;
  EXPECT_TRUE(ap::ParseFrame(R"([{"cmd": "Bounced"}, 1, "x"])", frame, error));
  EXPECT_EQ(frame.packets.size(), 3u);

  // The frame's own array counts as the first level: 128 nested brackets pass and 129 are refused,
  // which pins the limit from both sides.
  std::string deepest_allowed = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(ap::ParseFrame(deepest_allowed, frame, error)) << error;
  std::string too_deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_FALSE(ap::ParseFrame(too_deep, frame, error));
  EXPECT_EQ(error, "nested deeper than 128 levels");
  // The same Frame held the result of the successful parse before, so this shows that a failed
  // parse leaves no old packets behind.
  EXPECT_TRUE(frame.packets.is_null());

  // Objects count towards the depth like arrays: 130 of them inside the outer array make 131
  // levels.
  std::string objects;
  for (int i = 0; i < 130; ++i) objects += R"({"a":)";
  objects += "1" + std::string(130, '}');
  EXPECT_FALSE(ap::ParseFrame("[" + objects + "]", frame, error));

  // 16 << 20 is 16777216 bytes, and this text is one byte longer. It holds only blanks, so the
  // message below shows that the size was the reason for refusing it, not the syntax.
  EXPECT_FALSE(ap::ParseFrame(std::string((std::size_t{16} << 20) + 1, ' '), frame, error));
  EXPECT_NE(error.find("larger than 16 MiB"), std::string::npos);

  // Some of these are well-formed JSON ("{}", "null", a string) and fail only because a frame must
  // be an array; "[1] [2]" fails because text follows a complete array.
  for (const char* bad :
       {"", "[", "[1,]", "[NaN]", "[-Infinity]", "[1] [2]", "{}", "null", "\"[]\""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ap::ParseFrame(bad, frame, error));
  }
}

TEST(ParseFrameTest, IntegersBeyondInt64BecomeNonIntegers) {
  ap::Frame frame;
  std::string error;
  // The first number is 2^63 - 1, the largest int64, and the second is one more. The fourth is the
  // smallest int64, so both ends of the range are covered.
  ASSERT_TRUE(
      ap::ParseFrame("[9223372036854775807, 9223372036854775808, 18446744073709551615, "
                     "-9223372036854775808, 1e2]",
                     frame, error));
  const json& values = frame.packets;
  // is_number_integer() is also true for the library's unsigned kind. The checks for float on the
  // next two values therefore rule out that they were kept as unsigned integers.
  EXPECT_TRUE(values[0].is_number_integer());
  EXPECT_TRUE(values[1].is_number_float());
  EXPECT_TRUE(values[2].is_number_float());
  EXPECT_TRUE(values[3].is_number_integer());
  // The value is whole, but a number written with an exponent is a float to the parser, so it does
  // not count as an integer.
  EXPECT_TRUE(values[4].is_number_float());
}

// The document as a plain parse gives it, with the lists the reader took out put back (without
// their "class" markers, which say nothing).
json Expanded(const ap::Frame& frame) {
  json packets = frame.packets;
  // Each entry pairs a packet's position in the frame with the items taken out of that packet, so
  // the position can index the copied array directly.
  for (const auto& [position, items] : frame.items) {
    json list = json::array();
    for (const NetworkItem& item : items) {
      list.push_back({{"item", item.item},
                      {"location", item.location},
                      {"player", item.player},
                      {"flags", item.flags}});
    }
    packets[position]["items"] = std::move(list);
  }
  return packets;
}

// Works on its own copy and goes down through objects and arrays, so a marker is removed at
// whatever depth it stands. Both sides of a comparison pass through it, since Expanded cannot
// restore a marker that a plain parse keeps.
json WithoutClassMarkers(json value) {
  if (value.is_object()) {
    value.erase("class");
    for (auto& member : value) member = WithoutClassMarkers(member);
  } else if (value.is_array()) {
    for (auto& element : value) element = WithoutClassMarkers(element);
  }
  return value;
}

// Each frame is checked twice: which packets had their list read directly, and whether the frame
// with those lists put back equals what json::parse makes of the same text. The second check also
// covers the rows where nothing is read directly.
TEST(ParseFrameTest, ItemListsAreReadDirectlyOnlyWhenPlainAndAlwaysAsAPlainParseReadsThem) {
  struct Case {
    const char* what;
    std::string frame;
    std::vector<std::size_t> read_directly;  // packet positions
  };
  const std::string item =
      R"({"item":444400001,"location":-2,"player":0,"flags":7,"class":"NetworkItem"})";
  const std::string bare = R"({"item":5,"location":6,"player":7,"flags":0})";
  // Puts "cmd" before "items", the order in which a list can be read directly. Rows about another
  // order or about repeated members spell out the packet by hand.
  auto received = [](const std::string& items) {
    return R"({"cmd":"ReceivedItems","index":0,"items":[)" + items + "]}";
  };
  // One unfit element turns the whole list back into ordinary JSON: in "a string id after a good
  // one" the first item alone would qualify, yet no position is expected. A member that comes
  // after the list can undo the direct reading as well, as the rows with a second "cmd" and a
  // second "items" show.
  const std::vector<Case> cases = {
      {"plain items", "[" + received(item + "," + bare) + "]", {0}},
      {"an empty list", "[" + received("") + "]", {0}},
      {"two packets", "[" + received(item) + "," + received(bare) + "]", {0, 1}},
      {"an extra member",
       "[" + received(R"({"item":1,"location":2,"player":3,"flags":4,"x":1})") + "]",
       {}},
      {"a string id after a good one",
       "[" + received(item + R"(,{"item":"1","location":2,"player":3,"flags":4})") + "]",
       {}},
      {"a nested value",
       "[" + received(item + R"(,{"item":1,"location":{"a":[1]},"player":3,"flags":4})") + "]",
       {}},
      {"a repeated member",
       "[" + received(R"({"item":1,"item":2,"location":2,"player":3,"flags":4})") + "]",
       {}},
      {"a missing member", "[" + received(R"({"item":1,"location":2,"player":3})") + "]", {}},
      {"a player out of range",
       "[" + received(R"({"item":1,"location":2,"player":-1,"flags":4})") + "]",
       {}},
      {"an id beyond 2^53",
       "[" + received(R"({"item":9007199254740992,"location":2,"player":3,"flags":4})") + "]",
       {}},
      {"a fraction", "[" + received(R"({"item":1.0,"location":2,"player":3,"flags":4})") + "]", {}},
      {"another class",
       "[" + received(R"({"item":1,"location":2,"player":3,"flags":4,"class":"Hint"})") + "]",
       {}},
      {"a numeric class",
       "[" + received(R"({"item":1,"location":2,"player":3,"flags":4,"class":1})") + "]",
       {}},
      {"an element that is not an object", "[" + received(item + ",5") + "]", {}},
      {"an element that is an array", "[" + received("[1]," + item) + "]", {}},
      {"cmd after the list",
       R"([{"index":0,"items":[)" + item + R"(],"cmd":"ReceivedItems"}])",
       {}},
      {"a second cmd saying otherwise",
       R"([{"cmd":"ReceivedItems","index":0,"items":[)" + item + R"(],"cmd":"Bounced"}])",
       {}},
      {"a second list",
       R"([{"cmd":"ReceivedItems","index":0,"items":[)" + item + R"(],"items":[5]}])",
       {}},
      {"another packet's items", R"([{"cmd":"Bounced","items":[)" + item + "]}]", {}},
      {"a list deeper down",
       R"([{"cmd":"ReceivedItems","index":0,"data":{"items":[)" + item + "]}}]",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ap::Frame frame;
    std::string error;
    ASSERT_TRUE(ap::ParseFrame(c.frame, frame, error)) << error;
    std::vector<std::size_t> read;
    for (const auto& [position, items] : frame.items) read.push_back(position);
    // Comparing whole vectors checks the order of the positions too: two packets must give {0, 1}.
    EXPECT_EQ(read, c.read_directly);
    // When a member is repeated, json::parse keeps the last value, so the rows with a second
    // "cmd", "items" or "item" require the frame reader to end up with the last one too.
    EXPECT_EQ(WithoutClassMarkers(Expanded(frame)), WithoutClassMarkers(json::parse(c.frame)));
  }
}

// The command and the index are valid, so the verdict on the packet depends on the item alone.
json Received(json item) {
  return {{"cmd", "ReceivedItems"}, {"index", 0}, {"items", json::array({std::move(item)})}};
}

// Elements for the large arrays, valid and not, and each held to the schema's verdict.
TEST(CheckPacketTest, LargeArrayShortcutsAgreeWithTheSchema) {
  // A valid item from which the variants are made, each by changing, adding or removing one
  // member, so a differing verdict points to that member.
  const json item = {
      {"item", 1}, {"location", -2}, {"player", 0}, {"flags", 7}, {"class", "NetworkItem"}};
  // Adds the member when the item has none of that name, which is how the row with "extra" is
  // built.
  auto with = [&](const char* member, json value) {
    json changed = item;
    changed[member] = std::move(value);
    return changed;
  };
  auto without = [&](const char* member) {
    json changed = item;
    changed.erase(member);
    return changed;
  };
  // The numbers sit on both sides of the limits: 9007199254740991 is 2^53 - 1 and 9007199254740992
  // is 2^53, while 2147483647 is the largest 32-bit signed integer and 2147483648 is one more. The
  // last three rows are not objects at all.
  std::vector<json> items = {
      item,
      with("flags", 1 << 20),
      with("item", 9007199254740991LL),
      with("item", -9007199254740991LL),
      with("item", 9007199254740992LL),
      with("location", -9007199254740992LL),
      with("player", 2147483647),
      with("player", 2147483648LL),
      with("player", -1),
      with("flags", -1),
      with("item", "1"),
      with("item", 1.0),
      with("item", nullptr),
      with("location", true),
      with("player", json::array()),
      without("item"),
      without("flags"),
      with("extra", {{"nested", 1}}),
      json::array(),
      json(5),
      json("item"),
  };
  // The largest uint64 does not reach the check as an integer: the frame reader turns numbers
  // beyond int64 into floats, so this row tests a float far out of range.
  std::vector<json> ids = {json(0),
                           json(-1),
                           json(444400000),
                           json(9007199254740991LL),
                           json(9007199254740992LL),
                           json(-9007199254740992LL),
                           json(uint64_t{18446744073709551615ULL}),
                           json(1.5),
                           json("5"),
                           json(nullptr),
                           json::object(),
                           json::array(),
                           json(false)};

  std::vector<json> packets;
  for (const json& candidate : items) packets.push_back(Received(candidate));
  for (const json& id : ids) {
    // The id under test stands behind a good one, so a check that looked at the first element only
    // would be found out. The Connected packet below has it as the only element.
    packets.push_back({{"cmd", "RoomUpdate"}, {"checked_locations", {1, id}}});
    packets.push_back(
        {{"cmd", "Connected"}, {"team", 0}, {"slot", 1}, {"missing_locations", {id}}});
  }
  // Large arrays next to other faults: the rest of the packet still counts.
  packets.push_back({{"cmd", "ReceivedItems"}, {"index", -1}, {"items", {item}}});
  packets.push_back({{"cmd", "Connected"}, {"team", "0"}, {"slot", 1}, {"checked_locations", {1}}});
  // Here the list itself is of the wrong type, so there are no elements to look at.
  packets.push_back({{"cmd", "RoomUpdate"}, {"checked_locations", 5}});

  // Counts the packets that pass, for the two bounds after the loop.
  int accepted = 0;
  for (const json& built : packets) {
    SCOPED_TRACE(built.dump());
    // Through the frame reader, as packets from the server always come; the schema alone sees
    // the whole packet, item lists included.
    ap::Frame frame;
    std::string parse_error;
    // Each packet is turned into text and read back. That keeps 1.0 a float, since it is written
    // with its fraction, and moves plain item lists into frame.items.
    ASSERT_TRUE(ap::ParseFrame(json::array({built}).dump(), frame, parse_error)) << parse_error;
    // An untouched copy for the comparison after the check, because CheckPacket gets a packet that
    // it can modify.
    const json packet = frame.packets[0];
    json quick = packet;
    // Without the expansion the schema would judge a packet whose item list is missing, and the
    // two verdicts could not be compared.
    json slow = Expanded(frame)[0];
    std::string quick_error, slow_error;
    ap::PacketType quick_type = ap::CheckPacket(quick, quick_error);
    ap::PacketType slow_type = ap::CheckPacketBySchemaOnly(slow, slow_error);
    EXPECT_EQ(quick_type, slow_type);
    // Only whether there is an error is compared. The two ways of checking may word the same fault
    // differently.
    EXPECT_EQ(quick_error.empty(), slow_error.empty()) << quick_error << " / " << slow_error;
    EXPECT_EQ(quick, packet) << "the packet is put back as it was";
    accepted += quick_error.empty();
  }
  // Agreement would prove little if every packet were accepted or every one refused. There are 50
  // packets (21 items, 13 ids in two packets each, and 3 more), so between 6 and 39 of them have
  // to pass.
  EXPECT_GT(accepted, 5);
  EXPECT_LT(accepted, static_cast<int>(packets.size()) - 10);
}

TEST(CheckPacketTest, PacketsAreTypedByCommandAndCheckedByTheirSchema) {
  struct Case {
    json packet;
    ap::PacketType type;
    bool valid;
  };
  using T = ap::PacketType;
  // The type follows "cmd" even when the packet is invalid, so a RoomInfo with a bad password is
  // still kRoomInfo. kUnknown has two meanings that only the error tells apart: an unfamiliar
  // command is valid, while a missing "cmd", one that is not a string, or a packet that is no
  // object is not.
  const std::vector<Case> cases = {
      {{{"cmd", "RoomInfo"},
        {"password", false},
        {"tags", {"AP"}},
        {"seed_name", "s"},
        {"version", {{"major", 0}, {"minor", 5}, {"build", 0}, {"class", "Version"}}}},
       T::kRoomInfo,
       true},
      {{{"cmd", "RoomInfo"}, {"password", "no"}}, T::kRoomInfo, false},
      {{{"cmd", "RoomInfo"}, {"version", {{"major", 0}}}}, T::kRoomInfo, false},
      {{{"cmd", "Connected"},
        {"team", 0},
        {"slot", 1},
        {"missing_locations", json::array()},
        {"checked_locations", json::array()},
        {"slot_data", nullptr}},
       T::kConnected,
       true},
      // What the tracker does not read is not checked: slot_data goes to the program as it is.
      {{{"cmd", "Connected"},
        {"team", 0},
        {"slot", 1},
        {"missing_locations", json::array()},
        {"checked_locations", json::array()},
        {"slot_data", json::array()},
        {"slot_info", {{"1", 5}}},
        {"hint_points", "many"},
        {"players", 7}},
       T::kConnected,
       true},
      {{{"cmd", "Connected"}, {"team", 0}}, T::kConnected, false},
      {{{"cmd", "Connected"}, {"team", 0}, {"slot", 1}, {"checked_locations", json::array()}},
       T::kConnected,
       false},
      {{{"cmd", "ConnectionRefused"}}, T::kConnectionRefused, true},
      {{{"cmd", "ConnectionRefused"}, {"errors", {"InvalidSlot", 3}}}, T::kConnectionRefused, true},
      {{{"cmd", "ReceivedItems"}, {"index", 0}}, T::kReceivedItems, false},
      {{{"cmd", "RoomUpdate"}}, T::kRoomUpdate, true},
      {{{"cmd", "RoomUpdate"}, {"hint_points", "many"}}, T::kRoomUpdate, false},
      {{{"cmd", "Retrieved"}, {"keys", json::object()}, {"request", 7}}, T::kRetrieved, true},
      {{{"cmd", "Retrieved"}}, T::kRetrieved, false},
      {{{"cmd", "SetReply"}, {"key", "k"}, {"value", nullptr}}, T::kSetReply, true},
      {{{"cmd", "SetReply"}, {"key", 1}, {"value", 1}}, T::kSetReply, false},
      {{{"cmd", "PrintJSON"}, {"data", 5}}, T::kIgnored, true},
      {{{"cmd", "InvalidPacket"}}, T::kInvalidPacket, true},
      {{{"cmd", "SomethingNew"}, {"x", 1}}, T::kUnknown, true},
      {{{"cmd", 5}}, T::kUnknown, false},
      {json::object(), T::kUnknown, false},
      {json(3), T::kUnknown, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packet.dump());
    // The table is const and CheckPacket takes a packet it may change, so each row is checked on a
    // copy.
    json packet = c.packet;
    std::string error;
    EXPECT_EQ(ap::CheckPacket(packet, error), c.type);
    EXPECT_EQ(error.empty(), c.valid) << error;
  }
}

TEST(ForLogTest, ServerTextIsMadeSafeForOneLine) {
  EXPECT_EQ(ap::ForLog("a\nb\rc\td\x01"), "a\\nb\\rc\\td\\x01");
  // The limit counts the bytes kept from the text; the three dots come on top of it.
  EXPECT_EQ(ap::ForLog(std::string(10, 'x'), 4), "xxxx...");
  // "é" is two bytes; a cut inside it drops the half.
  EXPECT_EQ(ap::ForLog("ab\xc3\xa9", 3), "ab...");
  // The first four bytes hold "é" whole, so nothing of it is lost and only the "z" is cut off.
  EXPECT_EQ(ap::ForLog("ab\xc3\xa9z", 4), "ab\xc3\xa9...");
  // Bytes that are no well-formed UTF-8 are escaped one by one; the rest stays.
  EXPECT_EQ(ap::ForLog("\xff\xc3(\xe2\x82\xac\xed\xa0\x80\xf0\x9f\x98\x80\xc3"),
            "\\xff\\xc3(\xe2\x82\xac\\xed\\xa0\\x80\xf0\x9f\x98\x80\\xc3");
  // The bytes C0 AF would be "/" spelled in two bytes, a form UTF-8 forbids. DEL is well-formed
  // UTF-8 but a control character, so it is escaped too.
  EXPECT_EQ(ap::ForLog("\xc0\xaf\x7f"), "\\xc0\\xaf\\x7f") << "overlong, and DEL";
}

TEST(FramesTest, ConnectCarriesEveryFieldTheServerRequires) {
  ap::ConnectRequest request;
  // A lone FF byte can never occur in UTF-8, and the JSON library's default way of writing strings
  // throws on it.
  request.name = "Bad\xff name";
  request.game = "Lingo";
  request.uuid = "id";
  request.version_minor = 4;
  request.items_handling = 7;
  request.tags = {"Tracker"};
  json sent = json::parse(ap::ConnectFrame(request));
  ASSERT_TRUE(sent.is_array());
  // The request sets no password, and the field must be sent as an empty string rather than left
  // out.
  EXPECT_EQ(sent[0]["password"], "");
  // Only version_minor was set above, so major and build show their default of 0.
  EXPECT_EQ(sent[0]["version"],
            json::parse(R"({"major":0,"minor":4,"build":0,"class":"Version"})"));
  EXPECT_EQ(sent[0]["name"], "Bad\xef\xbf\xbd name") << "invalid UTF-8 is replaced, not thrown";
  // Both sides are parsed before they are compared, so spacing and the order of members do not
  // matter.
  EXPECT_EQ(json::parse(ap::KeysFrame("Get", {"a", "b"})),
            json::parse(R"([{"cmd":"Get","keys":["a","b"]}])"));
  EXPECT_EQ(json::parse(ap::SyncFrame()), json::parse(R"([{"cmd":"Sync"}])"));
}

}  // namespace
