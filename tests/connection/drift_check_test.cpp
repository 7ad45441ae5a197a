// The drift check on real data: the slot data and location lists a 0.6.2 server sent for two
// games made with today's Lingo world, checked against the world of 2024 and the shipped one, with
// the Lingo data package such a server sends for today's world (its names and ids, built here from
// today's world files) or for none; and the same games with an option or a location the world
// does not know, or an item it does not know received.

#include "connection/drift_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "connection_texts/connection_texts.h"
#include "game_data/world_loader.h"
#include "tests/support/files.h"

namespace {

using nlohmann::json;

const std::string kSamples = VANTREL_REAL_GAMEDATA_2025_DIR "/samples";

bool RealDataPresent() {
  return std::filesystem::exists(VANTREL_REAL_GAMEDATA_DIR "/LL1.yaml") &&
         std::filesystem::exists(VANTREL_REAL_GAMEDATA_2025_DIR "/LL1.yaml") &&
         std::filesystem::exists(kSamples);
}

// The worlds as the tracker loads them; every location sits in an area named after its room.
const WorldData& World2024() {
  static const WorldData world = LoadWorldDataWithoutAreas(VANTREL_REAL_GAMEDATA_DIR);
  return world;
}
const WorldData& ShippedWorld() {
  static const WorldData world = LoadWorldDataWithoutAreas(VANTREL_TEST_DATA_DIR "/../assets");
  return world;
}

// What a server sends as the Lingo data package of a game made with this world: its items and
// locations by the names the server knows them by.
std::shared_ptr<const GameNames> PackageOf(const WorldData& world) {
  auto names = std::make_shared<GameNames>();
  names->game = "Lingo";
  names->checksum = "0123abcd";
  for (const auto& [id, name] : world.item_names) names->items.emplace(id, name);
  for (const Area& area : world.areas) {
    for (const AreaLocation& location : area.locations) {
      names->locations.emplace(location.location_id, location.server_location_name);
    }
  }
  return names;
}

// The sample's Connected packet as the drift check gets it, generated with 0.6.2.
DriftInputs Sample(const std::string& name) {
  DriftInputs inputs;
  const std::filesystem::path folder = kSamples + "/" + name;
  inputs.slot_locations =
      json::parse(ReadWholeFile(folder / "location_ids.json")).get<std::vector<int64_t>>();
  const json slot_data = json::parse(ReadWholeFile(folder / "slot_data.json"));
  for (const auto& [key, value] : slot_data.items()) inputs.slot_data_keys.push_back(key);
  inputs.generator_version = "0.6.2";
  inputs.lingo_checksum = "0123abcd";
  return inputs;
}

WorldDataOrigin Origin(const std::string& version) { return {version, {}, ""}; }

// The notice the window shows, or empty when none comes.
std::string Notice(const DriftFindings& findings) {
  if (!findings.ChangesMap()) return "";
  return DriftNotice({findings.MapLocations().size(), findings.MapItems().size(),
                      findings.unknown_options.size()});
}

class DriftCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RealDataPresent()) GTEST_SKIP() << "the real game data is not beside the checkout";
  }
};

TEST_F(DriftCheck, TodaysGamesMatchTheShippedWorldAndDifferFromThe2024One) {
  const std::shared_ptr<const GameNames> todays_package = PackageOf(ShippedWorld());
  // The 2024 world lacks the panel doors and their groups, Speed Boost and three progressive
  // items of today's data.
  const std::string other_items =
      "This game was made with other Lingo data than the tracker's: 91 items are unknown to it; "
      "the map may be wrong. See Help > Diagnostics.";
  // Art Gallery - EON is in a room of its own today, "Art Gallery (First Floor)".
  constexpr int64_t kEon = 444977;
  const struct {
    const char* what;
    const WorldData& world;
    std::string sample;
    std::vector<int64_t> more_locations;
    std::shared_ptr<const GameNames> package;
    std::string notice;
  } cases[] = {
      {"doors, shipped world", ShippedWorld(), "today_doors", {}, todays_package, ""},
      {"panels, shipped world", ShippedWorld(), "today_panels_grouped", {}, todays_package, ""},
      {"doors, shipped world, no package", ShippedWorld(), "today_doors", {}, nullptr, ""},
      {"doors, 2024 world", World2024(), "today_doors", {}, todays_package, other_items},
      {"panels, 2024 world", World2024(), "today_panels_grouped", {}, todays_package, other_items},
      {"doors with a moved location of the slot, 2024 world",
       World2024(),
       "today_doors",
       {kEon},
       todays_package,
       "This game was made with other Lingo data than the tracker's: 1 location and 91 items are "
       "unknown to it; the map may be wrong. See Help > Diagnostics."},
      // The moved locations are no locations of these slots, so only the package tells; without
      // it the ids of the slot's lists are all the 2024 world's own.
      {"doors, 2024 world, no package", World2024(), "today_doors", {}, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriftInputs inputs = Sample(c.sample);
    inputs.slot_locations.insert(inputs.slot_locations.end(), c.more_locations.begin(),
                                 c.more_locations.end());
    inputs.lingo_names = c.package;
    const DriftFindings findings = CheckDrift(c.world, Origin("0.6.2"), inputs);
    EXPECT_EQ(Notice(findings), c.notice);
    EXPECT_TRUE(findings.unknown_options.empty());
    // The game's own seed, death link and panel rearranging have no bearing on the map.
    EXPECT_EQ(findings.unused_options,
              (std::vector<std::string>{"death_link", "seed", "shuffle_panels"}));
    EXPECT_EQ(findings.package_compared, c.package != nullptr);
  }

  DriftInputs inputs = Sample("today_doors");
  inputs.lingo_names = todays_package;
  EXPECT_TRUE(CheckDrift(ShippedWorld(), Origin("0.6.2"), inputs).PackageIsWorlds());
  const std::vector<std::string> report =
      DriftReport(CheckDrift(World2024(), Origin("0.5.0"), inputs), 1);
  const std::vector<std::string> expected = {
      "Data check: the game was generated with Archipelago 0.6.2, the tracker's world data is of "
      "0.5.0; the game's Lingo data package (checksum 0123abcd) was compared name by name: 91 "
      "items that the map depends on differ from the tracker's world",
      "Data check: slot_data keys the map does not depend on: \"death_link\" and 2 more",
      "Data check: 91 items of the game's data unknown to the world: 444589 \"Starting Room - "
      "HIDDEN (Panel)\" and 90 more",
      "Data check: 4 locations named otherwise: 444977 \"Art Gallery - EON\" in the world, "
      "\"Art Gallery (First Floor) - EON\" in the game (elsewhere) and 3 more",
  };
  EXPECT_EQ(report, expected);
}

TEST_F(DriftCheck, AnOptionALocationOrAnItemTheWorldLacksChangesTheMap) {
  const struct {
    const char* what;
    void (*change)(DriftInputs&);
    std::string notice;
  } cases[] = {
      {"an option of a newer game",
       [](DriftInputs& inputs) { inputs.slot_data_keys.push_back("shuffle_gallery"); },
       "This game was made with other Lingo data than the tracker's: 1 option is unknown to it; "
       "the map may be wrong. See Help > Diagnostics."},
      {"a location of the slot the world lacks",
       [](DriftInputs& inputs) { inputs.slot_locations.push_back(445999); },
       "This game was made with other Lingo data than the tracker's: 1 location is unknown to "
       "it; the map may be wrong. See Help > Diagnostics."},
      {"two items received that the world lacks",
       [](DriftInputs& inputs) {
         inputs.received_items = {444999, 445998};
       },
       "This game was made with other Lingo data than the tracker's: 2 items are unknown to it; "
       "the map may be wrong. See Help > Diagnostics."},
      {"an item received the world has",
       [](DriftInputs& inputs) { inputs.received_items = {444400}; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriftInputs inputs = Sample("today_doors");
    inputs.lingo_names = PackageOf(ShippedWorld());
    c.change(inputs);
    EXPECT_EQ(Notice(CheckDrift(ShippedWorld(), Origin("0.6.2"), inputs)), c.notice);
  }
}

TEST_F(DriftCheck, APackageOfAChecksumTheWorldListsIsNotComparedAgain) {
  DriftInputs inputs = Sample("today_doors");
  inputs.lingo_names = PackageOf(ShippedWorld());
  const WorldDataOrigin origin{"0.5.0", {"0123abcd"}, ""};
  const DriftFindings findings = CheckDrift(World2024(), origin, inputs);
  EXPECT_TRUE(findings.checksum_is_worlds);
  EXPECT_FALSE(findings.package_compared);
  EXPECT_FALSE(findings.ChangesMap());
}

TEST(WorldDataOrigin, TheShippedDescriptionNamesTheReleaseItsWorldIsOf) {
  const WorldDataOrigin origin =
      ReadWorldDataOrigin(VANTREL_TEST_DATA_DIR "/../assets/world-data.yaml");
  EXPECT_EQ(origin.archipelago_version, "0.6.2");
  // One that cannot be read, or is no mapping, says nothing.
  const std::filesystem::path broken = ScratchDirectory("origin") / "world-data.yaml";
  WriteWholeFile(broken, "- a list\n");
  for (const std::string& path : {broken.string(), std::string("/nonexistent/world-data.yaml")}) {
    const WorldDataOrigin nothing = ReadWorldDataOrigin(path);
    EXPECT_TRUE(nothing.archipelago_version.empty());
    EXPECT_TRUE(nothing.lingo_datapackage_checksums.empty());
  }
}

}  // namespace
