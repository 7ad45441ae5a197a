// A diagnostics bundle read back from the texts of its files: a good one gives the slot state it
// holds, and each file of the wrong shape is refused naming the file and what is wrong.

#include "diagnostics/diagnostics_bundle.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace {

using nlohmann::json;

// Texts that together make a bundle the parser accepts; the refusal cases change one entry at a
// time. No field is called team: the team of 1 the first test expects matches the number before
// the slot in the victory key, _read_client_status_1_3.
std::map<std::string, std::string> GoodBundle() {
  return {
      {"bundle.json", R"({"format": "vantrel-diagnostics", "format_version": 1,
                         "game": {"slot": 3}, "settings": {"show_hunt_panels": true},
                         "data_storage_keys": {"prefix": "Lingo_3_",
                                               "victory": "_read_client_status_1_3"}})"},
      {"slot_data.json", R"({"shuffle_colors": true})"},
      {"items.json", "[444, 445, 445]"},
      {"checked_locations.json", "[100]"},
      {"locations.json", R"({"slot_locations_known": true, "slot_locations": [100, 102]})"},
      {"data_storage.json", R"({"Lingo_3_Achievement|The Welcome": true})"},
      {"hints.json", "[]"},
      {"areas.json", R"({"areas": [{"id": 0, "name": "Starting Room", "state": "done"}]})"},
  };
}

// Hands the parser a reader over the map in place of a folder. The label "b" is what the parser
// puts before a file's name in its messages, as in "b/items.json is no JSON".
DiagnosticsBundle Parse(const std::map<std::string, std::string>& files) {
  return ParseDiagnosticsBundle(
      [&](const std::string& name) {
        auto found = files.find(name);
        // Worded with the same "b/" as the parser's own messages. The case of the missing
        // bundle.json expects this text unchanged, so the parser has to let the reader's exception
        // through.
        if (found == files.end()) throw std::runtime_error("b/" + name + " is missing");
        return found->second;
      },
      "b");
}

TEST(DiagnosticsBundle, AGoodBundleGivesItsSlotState) {
  const DiagnosticsBundle bundle = Parse(GoodBundle());
  EXPECT_EQ(bundle.slot, 3);
  EXPECT_EQ(bundle.team, 1);
  EXPECT_TRUE(bundle.show_hunt_panels);
  EXPECT_EQ(bundle.slot_data, json({{"shuffle_colors", true}}));
  // 445 stands twice in items.json and has to stay twice, in the file's order: items are a list,
  // not a set.
  EXPECT_EQ(bundle.items, (std::vector<int64_t>{444, 445, 445}));
  EXPECT_EQ(bundle.checked_locations, (std::vector<int64_t>{100}));
  EXPECT_EQ(bundle.slot_locations, (std::vector<int64_t>{100, 102}));
  EXPECT_EQ(bundle.data_storage.at("Lingo_3_Achievement|The Welcome"), true);
  EXPECT_TRUE(AreaDifferences(bundle.areas, bundle.areas).empty());
}

// Each case spoils a single file of a good bundle, so the refusal can come from that file alone.
// The id 18446744073709551615 is 2^64 - 1, a whole number in JSON but too large for the int64_t
// the ids are kept in, so it is refused like the text "445".
TEST(DiagnosticsBundle, AFileOfTheWrongShapeIsRefusedWithItsName) {
  const struct {
    const char* file;
    const char* text;  // nullptr: the file is missing
    const char* message;
  } cases[] = {
      {"bundle.json", nullptr, "b/bundle.json is missing"},
      {"bundle.json", R"({"format": 7})", "b/bundle.json: this is no diagnostics bundle"},
      {"bundle.json", R"({"format": "vantrel-diagnostics", "format_version": 2})",
       "b/bundle.json: the bundle is of a newer format"},
      {"slot_data.json", "[1]", "b/slot_data.json: an object is expected"},
      {"items.json", "{not json", "b/items.json is no JSON"},
      {"items.json", R"([444, "445"])", "b/items.json: an id is no whole number"},
      {"checked_locations.json", "[18446744073709551615]",
       "b/checked_locations.json: an id is no whole number"},
      {"locations.json", R"({"slot_locations_known": true})",
       "b/locations.json: a list of ids is expected"},
      {"data_storage.json", "3", "b/data_storage.json: an object is expected"},
      {"hints.json", "{}", "b/hints.json: a list of hints is expected"},
      {"areas.json", R"({"areas": 1})", "b/areas.json: an object with a list of areas is expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh copy for each case; otherwise the fault of one case would still be there in the next
    // and could be reported first.
    std::map<std::string, std::string> files = GoodBundle();
    if (c.text == nullptr) {
      files.erase(c.file);
    } else {
      files[c.file] = c.text;
    }
    try {
      Parse(files);
      // Reached when Parse returns, which means that a spoiled file was accepted. The failure is
      // recorded and the loop goes on to the other cases.
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& failure) {
      // The whole message is compared, so a change of wording in the parser has to be made in the
      // table too.
      EXPECT_EQ(std::string(failure.what()), c.message);
    }
  }
}

// Areas come in the order of the lists, each with its state, in reach/out of reach counts and a
// hinted mark, the bundle's side before today's.
TEST(DiagnosticsBundle, AreasThatDifferAreNamedWithBothStates) {
  const json bundle = json::parse(R"({"areas": [
      {"id": 0, "name": "Starting Room", "state": "all in reach", "in_reach": 2, "out_of_reach": 0},
      {"id": 1, "name": "Second Room", "state": "done"}]})");
  // Second Room differs by its hint alone, and its absent counts read as 0/0. Hub is in this list
  // only: its missing state shows as "?" and its count "three" as 0.
  const json now = json::parse(R"({"areas": [
      {"id": 0, "name": "Starting Room", "state": "some in reach", "in_reach": 1, "out_of_reach": 1},
      {"id": 1, "name": "Second Room", "state": "done", "hinted": true},
      {"id": 2, "name": "Hub", "in_reach": "three"}]})");
  // Values of the wrong kind count as none.
  EXPECT_EQ(AreaDifferences(bundle, now),
            (std::vector<std::string>{
                "Starting Room: all in reach 2/0 in the bundle, some in reach 1/1 now",
                "Second Room: done 0/0 in the bundle, done 0/0 hinted now",
                "Hub: absent in the bundle, ? 0/0 now"}));
}

}  // namespace
