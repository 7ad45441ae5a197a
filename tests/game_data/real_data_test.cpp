// The game's real world and identifier files, in both of their formats, with a map-area file made
// here: one marker per room.

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_data/world_loader.h"
#include "tests/game_data/fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Runs the loader over the real game files and compares the result with what the tests read from
// the same YAML themselves, so most expectations come from the data and not from fixed lists.
// RealData parses the files and builds a directory for the loader, LoadedRealData loads it and
// keeps the log lines, and Loaded caches one such object per source directory. Each test runs once
// per format. SetUp checks through this function that both files exist and skips the test
// otherwise; that has to come before anything calls Loaded, because parsing an absent file throws.
bool HasRealData(const std::string& directory) {
  return std::filesystem::exists(directory + "/LL1.yaml") &&
         std::filesystem::exists(directory + "/ids.yaml");
}

// The real files linked into a temporary directory beside an areas.yaml with a `map` entry for
// every top-level room of the world file, laid out on a grid.
struct RealData {
  TemporaryDirectory directory;
  YAML::Node world_file;
  YAML::Node ids_file;
  std::set<std::string> room_names;

  // Both files are parsed before the directory is filled. The nodes serve the tests' own
  // expectations, while the loader reads the files again through the links.
  explicit RealData(const std::string& source)
      : world_file(YAML::LoadFile(source + "/LL1.yaml")),
        ids_file(YAML::LoadFile(source + "/ids.yaml")) {
    // Links put the real files beside the generated areas.yaml without copying them or writing
    // into the source directory.
    std::filesystem::create_symlink(source + "/LL1.yaml", directory.File("LL1.yaml"));
    std::filesystem::create_symlink(source + "/ids.yaml", directory.File("ids.yaml"));
    YAML::Emitter areas;
    areas << YAML::BeginMap;
    int position = 0;
    for (const auto& room : world_file) {
      room_names.insert(room.first.as<std::string>());
      // Sixteen rooms to a row, 100 apart: position 17 gives 17 % 16 = 1 and 17 / 16 = 1, so its
      // marker is at [100, 100]. Distinct positions give distinct markers.
      areas << YAML::Key << room.first.as<std::string>() << YAML::Value << YAML::BeginMap
            << YAML::Key << "map" << YAML::Value << YAML::Flow << YAML::BeginSeq
            << (position % 16) * 100 << (position / 16) * 100 << YAML::EndSeq << YAML::EndMap;
      ++position;
    }
    areas << YAML::EndMap;
    directory.Write("areas.yaml", areas.c_str());
  }
};

struct LoadedRealData {
  RealData data;
  WorldData world;
  std::vector<std::string> log;

  // `data` is built in the initializer list, so the directory is complete before the body loads
  // from it. The capture covers only the load, and its lines are copied because it ends with the
  // constructor.
  explicit LoadedRealData(const std::string& source) : data(source) {
    LogCapture capture;
    world = LoadWorldData(data.directory.path());
    log = capture.Lines();
  }
};

// Each format loaded once for the whole program; the directories go at exit.
const LoadedRealData& Loaded(const std::string& source) {
  static std::map<std::string, std::unique_ptr<LoadedRealData>> loaded;
  // operator[] inserts a null pointer for a new source, and null means not loaded yet. If loading
  // throws, the entry stays null and the next call tries again.
  std::unique_ptr<LoadedRealData>& entry = loaded[source];
  if (!entry) entry = std::make_unique<LoadedRealData>(source);
  return *entry;
}

// The parameter is the directory of one format of the game's files.
class RealDataTest : public testing::TestWithParam<std::string> {
 protected:
  // A skip in SetUp also keeps the test body from running, so a machine without the game's files
  // reports skipped tests instead of failures.
  void SetUp() override {
    if (!HasRealData(GetParam())) GTEST_SKIP() << "no real game data in " << GetParam();
  }
  // GetParam is only valid while a parameterized test is running, so these accessors cannot be
  // used from static initializers. The first call for a directory triggers its load.
  static const WorldData& world() { return Loaded(GetParam()).world; }
  static const RealData& data() { return Loaded(GetParam()).data; }
  // The format is told by the directory the parameter names, not by the content of the files.
  static bool IsNewerFormat() { return GetParam() == VANTREL_REAL_GAMEDATA_2025_DIR; }

  static const Door& DoorNamed(const std::string& room, const std::string& door) {
    return world().doors.at(static_cast<size_t>(world().door_ids_by_name.at(room + " - " + door)));
  }
  static const PanelDoor& PanelDoorNamed(const std::string& qualified_name) {
    return world().panel_doors.at(
        static_cast<size_t>(world().panel_door_ids_by_name.at(qualified_name)));
  }
};

TEST_P(RealDataTest, EveryRoomOfTheFileExists) {
  for (const std::string& name : data().room_names) {
    // This has to be an ASSERT: after a failed check the at() below would throw, and the room's
    // name would be lost from the report.
    ASSERT_TRUE(world().room_ids_by_name.contains(name)) << name;
    EXPECT_EQ(world().rooms.at(static_cast<size_t>(world().room_ids_by_name.at(name))).name, name);
  }
  // "Menu" is only ever an entrance source.
  EXPECT_EQ(world().rooms.size(), data().room_names.size() + 1);
  // The world file lists entrances under their destination, while the loader stores them as exits
  // of the source, so a room that is only a source still has exits.
  EXPECT_FALSE(
      world().rooms.at(static_cast<size_t>(world().room_ids_by_name.at("Menu"))).exits.empty());
  EXPECT_EQ(world().sunwarp_doors.size(), 6u);
  EXPECT_EQ(world().sunwarp_rooms.size(), 12u);
  EXPECT_FALSE(world().achievement_panels.empty());
}

TEST_P(RealDataTest, EveryIdOfTheIdentifierFileReachesItsRecord) {
  // The walk goes from the file to the world, so it finds ids the loader dropped or gave to the
  // wrong record. It does not look for records whose id the file lacks.
  const YAML::Node& ids = data().ids_file;
  // Counts the entries visited, so that the final check fails if the loops had little or nothing
  // to iterate over.
  int checked = 0;
  for (const auto& room : ids["panels"]) {
    for (const auto& panel : room.second) {
      const std::string name = room.first.as<std::string>() + " - " + panel.first.as<std::string>();
      ASSERT_TRUE(world().panel_ids_by_name.contains(name)) << name;
      EXPECT_EQ(
          world().panels.at(static_cast<size_t>(world().panel_ids_by_name.at(name))).location_id,
          panel.second.as<int>())
          << name;
      ++checked;
    }
  }
  for (const auto& room : ids["doors"]) {
    for (const auto& door : room.second) {
      const Door& record = DoorNamed(room.first.as<std::string>(), door.first.as<std::string>());
      // A door may have an item, a location or both. Looking up an absent key gives an undefined
      // node, which tests false.
      if (door.second["item"]) {
        EXPECT_EQ(record.item_id, door.second["item"].as<int>()) << record.name;
      }
      if (door.second["location"]) {
        EXPECT_EQ(record.location_id, door.second["location"].as<int>()) << record.name;
      }
      ++checked;
    }
  }
  // Every group of the identifier file has members, which all carry its id.
  auto check_groups = [&](const YAML::Node& groups, const auto& records) {
    // `records` is generic because doors and panel doors are different types that share
    // group_name, group_item_id and name. A section absent from the file iterates as empty, so the
    // check passes for a format without it.
    for (const auto& group : groups) {
      // Without this count, a group that no record names would pass unnoticed, since the
      // comparison below would never run.
      int members = 0;
      for (const auto& record : records) {
        if (record.group_name != group.first.as<std::string>()) continue;
        EXPECT_EQ(record.group_item_id, group.second.as<int>()) << record.name;
        ++members;
      }
      EXPECT_GT(members, 0) << group.first.as<std::string>();
      ++checked;
    }
  };
  check_groups(ids["door_groups"], world().doors);
  check_groups(ids["panel_groups"], world().panel_doors);
  for (const auto& item : ids["progression"]) {
    int steps = 0;
    // One progressive item can have steps among doors and among panel doors, so both lists add to
    // the same counter.
    auto count_steps = [&](const std::vector<ProgressionItem>& progressives) {
      for (const ProgressionItem& progressive : progressives) {
        if (progressive.item_name != item.first.as<std::string>()) continue;
        EXPECT_EQ(progressive.item_id, item.second.as<int>());
        ++steps;
      }
    };
    for (const Door& door : world().doors) count_steps(door.progressives);
    for (const PanelDoor& panel_door : world().panel_doors) count_steps(panel_door.progressives);
    // An item that no door or panel door refers to would leave the counter at zero.
    EXPECT_GT(steps, 0) << item.first.as<std::string>();
    ++checked;
  }
  for (const auto& room : ids["panel_doors"]) {
    for (const auto& panel_door : room.second) {
      EXPECT_EQ(
          PanelDoorNamed(room.first.as<std::string>() + " - " + panel_door.first.as<std::string>())
              .item_id,
          panel_door.second.as<int>());
      ++checked;
    }
  }
  EXPECT_EQ(world().color_item_ids.size(), 9u);
  EXPECT_EQ(world().color_item_ids.at(PanelColor::Purple),
            ids["special_items"]["Purple"].as<int>());
  // A lower bound and not an exact number, because the two formats need not hold the same number
  // of entries.
  EXPECT_GT(checked, 900);
}

// Every item the identifier file gives an id has the name the server knows it by, for the list of
// received items.
TEST_P(RealDataTest, EveryItemOfTheIdentifierFileHasItsName) {
  const YAML::Node& ids = data().ids_file;
  const std::map<int, std::string>& names = world().item_names;
  // The ids are gathered from all sections first; the set makes an id that occurs more than once
  // count once.
  std::set<int> item_ids;
  for (const auto& item : ids["special_items"]) item_ids.insert(item.second.as<int>());
  for (const auto& room : ids["doors"]) {
    for (const auto& door : room.second) {
      // Only the item id is taken: a door's location id names a place to check, not something that
      // can be received.
      if (door.second["item"]) item_ids.insert(door.second["item"].as<int>());
    }
  }
  // These sections map a name straight to an id, whereas doors and panel_doors are nested by room
  // and need their own loops.
  for (const char* section : {"door_groups", "progression", "panel_groups"}) {
    for (const auto& item : ids[section]) item_ids.insert(item.second.as<int>());
  }
  for (const auto& room : ids["panel_doors"]) {
    for (const auto& panel_door : room.second) item_ids.insert(panel_door.second.as<int>());
  }
  for (int id : item_ids) {
    // contains() comes first because at() would throw for an absent id, ending the test before the
    // remaining ids are reported.
    EXPECT_TRUE(names.contains(id) && !names.at(id).empty()) << id;
  }
  // The loop above only proves that names are not empty; these samples check the text itself for
  // special items, a progressive item and a door.
  EXPECT_EQ(names.at(ids["special_items"]["Black"].as<int>()), "Black");
  EXPECT_EQ(names.at(ids["special_items"]["Slowness Trap"].as<int>()), "Slowness Trap");
  EXPECT_EQ(names.at(ids["progression"]["Progressive Colorful"].as<int>()), "Progressive Colorful");
  EXPECT_EQ(names.at(ids["doors"]["Starting Room"]["Back Right Door"]["item"].as<int>()),
            DoorNamed("Starting Room", "Back Right Door").item_name);
  EXPECT_FALSE(names.contains(ids["panels"]["Starting Room"]["HI"].as<int>() - 1000000))
      << "no name for what is no item";
}

TEST_P(RealDataTest, EveryDoorGroupOfTheWorldFileIsRead) {
  int grouped = 0;
  for (const auto& room : data().world_file) {
    // A room without doors yields an undefined node, which iterates as empty.
    for (const auto& door : room.second["doors"]) {
      const YAML::Node group = door.second["door_group"];
      if (!group) continue;
      const Door& record = DoorNamed(room.first.as<std::string>(), door.first.as<std::string>());
      EXPECT_EQ(record.group_name, group.as<std::string>());
      // The group's name comes from the world file but its id from the identifier file, so a name
      // that reads correctly can still lack an id.
      EXPECT_NE(record.group_item_id, -1) << record.name;
      ++grouped;
    }
  }
  EXPECT_GT(grouped, 50);
}

// The file names every id the loader asks for and one area per room, so the only lines are the
// areas of explicit door location names that start with something other than a room's name.
TEST_P(RealDataTest, LogHoldsOnlyTheLinesTheDataExplains) {
  // Works out from the YAML alone which areas the loader should report, repeating its rules for
  // which doors get a location.
  std::set<std::string> missing_areas;
  for (const auto& room : data().world_file) {
    for (const auto& door : room.second["doors"]) {
      const YAML::Node location_name = door.second["location_name"];
      const YAML::Node event = door.second["event"];
      const YAML::Node skip = door.second["skip_location"];
      // When `event` is present it decides alone: with event: false and skip_location: true the
      // door is still counted. skip_location matters only for a door without an `event` key.
      if (!location_name || (event ? event.as<bool>() : skip && skip.as<bool>())) continue;
      const std::string name = location_name.as<std::string>();
      if (world().panel_ids_by_name.contains(name)) continue;  // joins that panel's location
      // The first " - " separates the area from the rest, as in "Bay - Thing"; a name without one
      // stays in the door's own room.
      const size_t split = name.find(" - ");
      const std::string area =
          split == std::string::npos ? room.first.as<std::string>() : name.substr(0, split);
      if (!data().room_names.contains(area)) missing_areas.insert(area);
    }
  }
  // The set iterates in sorted order, which is also the order of the log lines, so the vectors can
  // be compared directly.
  std::vector<std::string> expected;
  for (const std::string& area : missing_areas)
    expected.push_back("Area data not found for: " + area);
  // Keeps the next comparison from passing merely because both sides are empty.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(Loaded(GetParam()).log, expected);
  EXPECT_EQ(world().missing_area_names, missing_areas);
}

TEST_P(RealDataTest, LoadsThroughTheSharedWorld) {
  // This goes through the shared world and not the copy that Loaded keeps. Two separate loads of
  // the same files have to give the same ids, so the results can be compared.
  SetGameDataDirectory(data().directory.path());
  EXPECT_EQ(GetWorldData().rooms.size(), world().rooms.size());
  EXPECT_EQ(WorldRoomId("Pilgrim Antechamber"), world().room_ids_by_name.at("Pilgrim Antechamber"));
  EXPECT_EQ(WorldDoor(WorldDoorId("Pilgrim Antechamber - Sun Painting")).type,
            DoorType::SunPainting);
  const int black = data().ids_file["special_items"]["Black"].as<int>();
  EXPECT_EQ(WorldItemName(black), "Black");
  // The shift is done in 64 bits because it would overflow an int. The low 32 bits are zero, so a
  // lookup that narrowed the id would search for 0 instead.
  EXPECT_EQ(WorldItemName(int64_t{1} << 40), "") << "an id beyond the file's, and beyond int";
  EXPECT_EQ(WorldItemName(-2), "");
  SetGameDataDirectory("");
}

TEST_P(RealDataTest, PanelDoorsPaintingsAndEntrancesOfTheNewerFormat) {
  // The older format gets its own assertions, that these features are absent, and then returns,
  // since the counts and names below hold only for the newer files.
  if (!IsNewerFormat()) {
    // The older files know none of it.
    EXPECT_TRUE(world().painting_display_names.empty());
    for (const Room& room : world().rooms) {
      for (const RoomExit& exit : room.exits) EXPECT_NE(exit.type, EntranceType::StaticPainting);
    }
    return;
  }
  EXPECT_EQ(world().panel_doors.size(), 80u);
  size_t covered = 0;
  for (const Panel& panel : world().panels) {
    // In this data no panel has two panel doors. The loop further down relies on it when it
    // expects exactly one id in each covered panel's list.
    EXPECT_LE(panel.panel_doors.size(), 1u) << panel.name;
    covered += panel.panel_doors.size();
  }
  EXPECT_EQ(covered, 152u);
  // The count above goes from the panels; this checks the same links from the panel doors, so a
  // link recorded on one side only is caught.
  for (size_t id = 0; id < world().panel_doors.size(); ++id) {
    for (int panel : world().panel_doors[id].panels) {
      EXPECT_EQ(world().panels.at(static_cast<size_t>(panel)).panel_doors,
                std::vector<int>{static_cast<int>(id)});
    }
  }
  // A panel door of Number Hunt covers a panel that the file defines earlier, in another room.
  const int five = world().panel_ids_by_name.at("Outside The Agreeable - FIVE (1)");
  bool five_covered = false;
  for (const PanelDoor& panel_door : world().panel_doors) {
    if (world().rooms.at(static_cast<size_t>(panel_door.room)).name != "Number Hunt") continue;
    // The `||` keeps the flag true once the panel is found, whatever follows it.
    for (int panel : panel_door.panels) five_covered = five_covered || panel == five;
  }
  EXPECT_TRUE(five_covered);

  EXPECT_EQ(PanelDoorNamed("Crossroads - WORDS SWORD").item_name,
            "Crossroads - WORDS, SWORD (Panels)");
  // The item name starts with a different room from the one that defines the panel door.
  EXPECT_EQ(PanelDoorNamed("Near Far Area - NEAR FAR").item_name,
            "Symmetry Room - NEAR, FAR (Panels)");
  EXPECT_EQ(PanelDoorNamed("Near Far Area - NEAR FAR").group_name, "Symmetry Room Panels");
  const std::vector<ProgressionItem>& lost = PanelDoorNamed("Lost Area - LOST").progressives;
  // lost[0] below is not range-checked, so the test has to stop here if the list is empty.
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].item_name, "Progressive Suits Area");
  // The quantity is the position in the item's list, so this panel door opens with the second copy
  // received.
  EXPECT_EQ(lost[0].quantity, 2);

  int static_paintings = 0;
  for (const Room& room : world().rooms) {
    for (const RoomExit& exit : room.exits) {
      static_paintings += exit.type == EntranceType::StaticPainting ? 1 : 0;
    }
  }
  EXPECT_EQ(static_paintings, 16);
  EXPECT_EQ(world().painting_display_names.at("owl_painting"), "Painting");
}

// Test names may contain only letters, digits and underscores, so the directory paths cannot serve
// as names. The suffix goes by position in Values: reordering the directories would swap the
// labels, and a third one would repeat the second name.
INSTANTIATE_TEST_SUITE_P(BothFormats, RealDataTest,
                         testing::Values(std::string(VANTREL_REAL_GAMEDATA_DIR),
                                         std::string(VANTREL_REAL_GAMEDATA_2025_DIR)),
                         [](const testing::TestParamInfo<std::string>& format) {
                           return format.index == 0 ? std::string("Format2024")
                                                    : std::string("Format2025");
                         });

}  // namespace
