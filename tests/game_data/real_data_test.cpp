// The game's real world and identifier files, with a map-area file made here: one marker per room.

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game_data/world_loader.h"
#include "tests/game_data/fixture.h"
#include "tests/support/log_capture.h"

namespace {

const std::string kRealData = VANTREL_REAL_GAMEDATA_DIR;

bool HasRealData() {
  return std::filesystem::exists(kRealData + "/LL1.yaml") &&
         std::filesystem::exists(kRealData + "/ids.yaml");
}

// The real files linked into a temporary directory beside an areas.yaml with a `map` entry for
// every top-level room of the world file, laid out on a grid.
struct RealData {
  TemporaryDirectory directory;
  YAML::Node world_file = YAML::LoadFile(kRealData + "/LL1.yaml");
  YAML::Node ids_file = YAML::LoadFile(kRealData + "/ids.yaml");
  std::set<std::string> room_names;

  RealData() {
    std::filesystem::create_symlink(kRealData + "/LL1.yaml", directory.File("LL1.yaml"));
    std::filesystem::create_symlink(kRealData + "/ids.yaml", directory.File("ids.yaml"));
    YAML::Emitter areas;
    areas << YAML::BeginMap;
    int position = 0;
    for (const auto& room : world_file) {
      room_names.insert(room.first.as<std::string>());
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

  LoadedRealData() {
    LogCapture capture;
    world = LoadWorldData(data.directory.path());
    log = capture.Lines();
  }
};

// Loaded once for the whole program; the directory goes at exit.
const LoadedRealData& Loaded() {
  static const LoadedRealData loaded;
  return loaded;
}

class RealDataTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasRealData()) GTEST_SKIP() << "no real game data in " << kRealData;
  }
  static const WorldData& world() { return Loaded().world; }
  static const RealData& data() { return Loaded().data; }

  static const Door& DoorNamed(const std::string& room, const std::string& door) {
    return world().doors.at(static_cast<size_t>(world().door_ids_by_name.at(room + " - " + door)));
  }
};

TEST_F(RealDataTest, EveryRoomOfTheFileExists) {
  for (const std::string& name : data().room_names) {
    ASSERT_TRUE(world().room_ids_by_name.contains(name)) << name;
    EXPECT_EQ(world().rooms.at(static_cast<size_t>(world().room_ids_by_name.at(name))).name, name);
  }
  // "Menu" is only ever an entrance source.
  EXPECT_EQ(world().rooms.size(), data().room_names.size() + 1);
  EXPECT_FALSE(
      world().rooms.at(static_cast<size_t>(world().room_ids_by_name.at("Menu"))).exits.empty());
  EXPECT_EQ(world().sunwarp_doors.size(), 6u);
  EXPECT_EQ(world().sunwarp_rooms.size(), 12u);
  EXPECT_FALSE(world().achievement_panels.empty());
}

TEST_F(RealDataTest, EveryIdOfTheIdentifierFileReachesItsRecord) {
  const YAML::Node& ids = data().ids_file;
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
      if (door.second["item"]) {
        EXPECT_EQ(record.item_id, door.second["item"].as<int>()) << record.name;
      }
      if (door.second["location"]) {
        EXPECT_EQ(record.location_id, door.second["location"].as<int>()) << record.name;
      }
      ++checked;
    }
  }
  for (const auto& group : ids["door_groups"]) {
    int members = 0;
    for (const Door& door : world().doors) {
      if (door.group_name != group.first.as<std::string>()) continue;
      EXPECT_EQ(door.group_item_id, group.second.as<int>()) << door.name;
      ++members;
    }
    EXPECT_GT(members, 0) << group.first.as<std::string>();
    ++checked;
  }
  for (const auto& item : ids["progression"]) {
    int doors = 0;
    for (const Door& door : world().doors) {
      for (const ProgressionItem& progressive : door.progressives) {
        if (progressive.item_name != item.first.as<std::string>()) continue;
        EXPECT_EQ(progressive.item_id, item.second.as<int>());
        ++doors;
      }
    }
    EXPECT_GT(doors, 0) << item.first.as<std::string>();
    ++checked;
  }
  EXPECT_EQ(world().color_item_ids.size(), 9u);
  EXPECT_EQ(world().color_item_ids.at(PanelColor::Purple),
            ids["special_items"]["Purple"].as<int>());
  EXPECT_GT(checked, 900);
}

TEST_F(RealDataTest, EveryDoorGroupOfTheWorldFileIsRead) {
  int grouped = 0;
  for (const auto& room : data().world_file) {
    for (const auto& door : room.second["doors"]) {
      const YAML::Node group = door.second["door_group"];
      if (!group) continue;
      const Door& record = DoorNamed(room.first.as<std::string>(), door.first.as<std::string>());
      EXPECT_EQ(record.group_name, group.as<std::string>());
      EXPECT_NE(record.group_item_id, -1) << record.name;
      ++grouped;
    }
  }
  EXPECT_GT(grouped, 50);
}

// The file names every id the loader asks for and one area per room, so the only lines are the
// areas of explicit door location names that start with something other than a room's name.
TEST_F(RealDataTest, LogHoldsOnlyTheLinesTheDataExplains) {
  std::set<std::string> missing_areas;
  for (const auto& room : data().world_file) {
    for (const auto& door : room.second["doors"]) {
      const YAML::Node location_name = door.second["location_name"];
      const YAML::Node event = door.second["event"];
      const YAML::Node skip = door.second["skip_location"];
      if (!location_name || (event ? event.as<bool>() : skip && skip.as<bool>())) continue;
      const std::string name = location_name.as<std::string>();
      if (world().panel_ids_by_name.contains(name)) continue;  // joins that panel's location
      const size_t split = name.find(" - ");
      const std::string area =
          split == std::string::npos ? room.first.as<std::string>() : name.substr(0, split);
      if (!data().room_names.contains(area)) missing_areas.insert(area);
    }
  }
  std::vector<std::string> expected;
  for (const std::string& area : missing_areas)
    expected.push_back("Area data not found for: " + area);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(Loaded().log, expected);
  EXPECT_EQ(world().missing_area_names, missing_areas);
}

TEST_F(RealDataTest, LoadsThroughTheSharedWorld) {
  SetGameDataDirectory(data().directory.path());
  EXPECT_EQ(GetWorldData().rooms.size(), world().rooms.size());
  EXPECT_EQ(WorldRoomId("Pilgrim Antechamber"), world().room_ids_by_name.at("Pilgrim Antechamber"));
  EXPECT_EQ(WorldDoor(WorldDoorId("Pilgrim Antechamber - Sun Painting")).type,
            DoorType::SunPainting);
  SetGameDataDirectory("");
}

}  // namespace
