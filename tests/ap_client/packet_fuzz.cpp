// libFuzzer target: any bytes as frames from the server to a session whose slot is connected.
// Nothing may crash, hang or break the item count. The input is split at 0xFF bytes (never part
// of UTF-8 text) into frames; a frame that is the single byte 0xFE closes the socket and opens a
// new one, so that reconnects are explored too. The handlers log in again, ask for data storage
// and check that items always arrive at the next index of their socket's list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "connection/ap_client/session.h"
#include "util/log.h"

namespace {

using nlohmann::json;

constexpr std::string_view kRoomInfo =
    R"([{"cmd":"RoomInfo","password":false,"tags":["AP"],"seed_name":"fuzz",)"
    R"("version":{"major":0,"minor":5,"build":0,"class":"Version"}}])";
constexpr std::string_view kConnected =
    R"([{"cmd":"Connected","team":0,"slot":1,"missing_locations":[],"checked_locations":[]}])";

class Link : public ap::SessionLink {
 public:
  bool SendText(const std::string& text) override {
    // What the client sends must always be a JSON array.
    if (!json::accept(text)) abort();
    return open;
  }
  void CloseSocket() override { open = false; }
  void SocketEnded(bool) override {}
  bool open = true;
};

void Drain(ap::APSession& session) {
  // Bounded, so that a session that never went idle would show up as a hang, not loop forever.
  for (int round = 0; round < 1000 && !session.idle(); ++round) {
    session.Dispatch(std::numeric_limits<std::size_t>::max(), std::chrono::seconds(10));
  }
  if (!session.idle()) abort();
}

void OpenSocket(ap::APSession& session, Link& link) {
  link.open = true;
  session.QueueOpened();
  session.QueueText(std::string(kRoomInfo));
  Drain(session);
  session.QueueText(std::string(kConnected));
  Drain(session);
}

}  // namespace

// Millions of dropped packets would fill the disk, and writing their log lines would take most of
// the time: this target keeps no log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetLogFileName("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Link link;
  ap::APSession session("fuzz", "Lingo", link, APClientTimings{});
  int64_t next_index = 0;
  session.handlers.room_info = [&] {
    next_index = 0;
    session.ConnectSlot("Player", "", 7, {"Tracker"}, {0, 4, 0});
  };
  session.handlers.slot_connected = [&](const json& slot_data) {
    if (!slot_data.is_null() && !slot_data.is_object()) abort();
    session.SetNotify({"Lingo_1_Hunt|1"});
    session.Get({"Lingo_1_Hunt|1", "_read_client_status_0_1"});
    session.GetDataPackage({"Lingo"});
  };
  session.handlers.items_received = [&](const std::vector<NetworkItem>& items) {
    for (const NetworkItem& item : items) {
      if (item.index != next_index++) abort();
    }
  };
  session.handlers.retrieved = [](const std::map<std::string, json>& values) {
    for (const auto& entry : values) (void)entry.second.dump();
  };
  session.handlers.set_reply = [](const std::string&, const json& value, const json& original) {
    (void)value.dump();
    (void)original.dump();
  };
  session.handlers.data_package = [](const std::string& game, const json& package) {
    if (!package.is_object()) abort();
    (void)game.size();
  };
  session.handlers.slot_refused = [](const std::vector<std::string>& errors) {
    for (const auto& error : errors) (void)error.size();
  };
  OpenSocket(session, link);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (true) {
    size_t end = std::min(input.find('\xff'), input.size());
    std::string_view piece = input.substr(0, end);
    if (piece == "\xfe") {
      session.QueueClosed("fuzz");
      Drain(session);
      OpenSocket(session, link);
    } else {
      session.QueueText(std::string(piece));
      session.Tick();
      Drain(session);
    }
    if (end >= input.size()) break;
    input.remove_prefix(end + 1);
  }
  return 0;
}
