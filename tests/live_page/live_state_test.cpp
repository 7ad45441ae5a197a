// The live page's messages, and the files its server is started with.

#include "live_page/live_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "live_page/live_server.h"
#include "map_file/map_file.h"
#include "tests/support/files.h"

using nlohmann::json;

namespace {

// Builds one sample state and checks what the live page is sent: the message text is parsed again
// as JSON and compared field by field. SomeState returns a fresh value on each call, so a case can
// change its copy without touching another. The second test writes files to a scratch directory
// and checks what ReadLivePageFiles puts into the options the server is started with.
LiveState SomeState() {
  LiveState state;
  state.has_slot = true;
  state.checked = 3;
  state.total = 10;
  state.in_reach = 4;
  state.slot_name = "Tester";
  state.server = "localhost:38281";
  state.areas = {{"Starting Room", true, LiveMarker::kSomeInReach, 2, 1500, true},
                 {"Hidden Room", false, LiveMarker::kDone, 0, 0, false}};
  return state;
}

}  // namespace

TEST(LiveStateMessage, CarriesTheAreasAndCountsAndTheConnectionOnlyWhenItIsToBeShown) {
  const json message = json::parse(LiveStateMessage(SomeState()));
  EXPECT_EQ(message["type"], "state");
  EXPECT_EQ(message["has_slot"], true);
  EXPECT_EQ(message["counts"], (json{{"checked", 3}, {"total", 10}, {"in_reach", 4}}));
  // Comparing the whole object also fails on an extra or missing key, which single lookups would
  // let through.
  EXPECT_EQ(message["areas"][0], (json{{"name", "Starting Room"},
                                       {"shown", true},
                                       {"state", "some-in-reach"},
                                       {"in_reach", 2},
                                       {"ring_ms", 1500},
                                       {"hinted", true}}));
  EXPECT_EQ(message["areas"][1]["state"], "done");
  // The sample has a slot name and a server but leaves show_connection at its default, so having
  // the values is not enough to send them.
  EXPECT_FALSE(message.contains("connection"));

  struct Case {
    const char* name;
    bool has_slot;
    bool show_connection;
    std::string slot_name;
    bool counts;
    bool connection;
  };
  // The counts follow has_slot alone. The connection needs show_connection and a slot name that is
  // not empty, whether or not there is a slot.
  for (const Case& c : {Case{"shown", true, true, "Tester", true, true},
                        Case{"not online", true, true, "", true, false},
                        Case{"no slot", false, true, "Tester", false, true},
                        Case{"not chosen, no slot", false, false, "Tester", false, false}}) {
    SCOPED_TRACE(c.name);
    LiveState state = SomeState();
    state.has_slot = c.has_slot;
    state.show_connection = c.show_connection;
    state.slot_name = c.slot_name;
    const std::string text = LiveStateMessage(state);
    const json parsed = json::parse(text);
    EXPECT_EQ(parsed.contains("counts"), c.counts);
    EXPECT_EQ(parsed.contains("connection"), c.connection);
    // Searching the raw text catches the server's address under any key, not just under
    // "connection".
    EXPECT_EQ(text.find("localhost:38281") != std::string::npos, c.connection);
  }

  // A name that is not UTF-8 still makes a message the page can read.
  LiveState odd = SomeState();
  odd.areas[0].name = "Room \xff";
  // The lone byte ff comes back as U+FFFD, which is ef bf bd in UTF-8.
  EXPECT_EQ(json::parse(LiveStateMessage(odd))["areas"][0]["name"], "Room \xef\xbf\xbd");
}

TEST(LivePageFiles, ThePageIsNeededAndAMapThatCannotBeReadIsToldToThePage) {
  const std::filesystem::path dir = ScratchDirectory("files");
  WriteWholeFile(dir / "page.html", "<!DOCTYPE html>");
  MapFile map;
  map.width = 200;
  map.height = 100;
  map.font = "DejaVu Sans";
  map.name_size = 10;
  map.waypoint_name_size = 8;
  map.title_size = 12;
  map.stub_length = 20;
  WriteWholeFile(dir / "map.json", MapFileText(map));
  WriteWholeFile(dir / "broken.json", "{\"format\":");
  // 140 is 8 * 16 + 12, hence the "8c" expected three times in the message below.
  const std::map<std::string, std::string> style = {{"done", LiveColour(140, 140, 140)}};

  LiveServerOptions options;
  std::string error;
  ASSERT_TRUE(ReadLivePageFiles((dir / "page.html").string(), (dir / "map.json").string(), style,
                                options, &error))
      << error;
  EXPECT_EQ(options.page, "<!DOCTYPE html>");
  const json message = json::parse(options.map_message);
  EXPECT_EQ(message.value("problem", ""), "");
  EXPECT_EQ(message["map"], json::parse(MapFileText(map)));
  EXPECT_EQ(message["style"], (json{{"done", "#8c8c8c"}}));

  // One file is cut off in the middle of its JSON, the other was never written. Both still count
  // as success, with the reason carried in the map message.
  for (const char* name : {"broken.json", "missing.json"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ReadLivePageFiles((dir / "page.html").string(), (dir / name).string(), style,
                                  options, &error));
    const json told = json::parse(options.map_message);
    EXPECT_TRUE(told["map"].is_null());
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the reason after it open.
    EXPECT_EQ(told["problem"].get<std::string>().rfind(
                  "The map cannot be drawn: " + (dir / name).string() + ": ", 0),
              0u)
        << told["problem"];
  }

  // The map here is the good one, so only the absent page can cause the failure.
  EXPECT_FALSE(ReadLivePageFiles((dir / "none.html").string(), (dir / "map.json").string(), style,
                                 options, &error));
  EXPECT_EQ(error, (dir / "none.html").string() + " cannot be read");
}
