// The order of a load: parse the three files, read the color ids, visit every room of the world
// file, then build the map areas.

#include "game_data/world_loader.h"

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game_data/data_file.h"
#include "game_data/identifier_file.h"
#include "util/log.h"
#include "util/paths.h"

namespace {

// The item names of the doors, door groups, panel doors, panel groups and progressive items
// read, beside the special items already named. The first name given to an id is kept, and an id
// given to another item as well is logged.
void NameItems(WorldData& world) {
  std::set<std::pair<int, std::string>> reported;
  auto name = [&world, &reported](int id, const std::string& item_name) {
    if (id < 0 || item_name.empty()) return;
    auto [named, added] = world.item_names.emplace(id, item_name);
    if (!added && named->second != item_name && reported.emplace(id, item_name).second) {
      WriteLog("AP item ID " + std::to_string(id) + " is given to both " + named->second + " and " +
               item_name);
    }
  };
  auto name_progressives = [&name](const std::vector<ProgressionItem>& progressives) {
    for (const ProgressionItem& item : progressives) name(item.item_id, item.item_name);
  };
  for (const Door& door : world.doors) {
    name(door.item_id, door.item_name);
    name(door.group_item_id, door.group_name);
    name_progressives(door.progressives);
  }
  for (const PanelDoor& panel_door : world.panel_doors) {
    name(panel_door.item_id, panel_door.item_name);
    name(panel_door.group_item_id, panel_door.group_name);
    name_progressives(panel_door.progressives);
  }
}

}  // namespace

GameDataFiles GameDataFilesIn(const std::string& directory) {
  const std::filesystem::path base(GetDataPath(directory));
  return {.world = (base / "LL1.yaml").string(),
          .ids = (base / "ids.yaml").string(),
          .areas = (base / "areas.yaml").string()};
}

GameDataFiles UserOrShippedGameDataFiles() {
  // The map (drawn from its file, or a picture of the player's own) is no game data, but it
  // belongs with the map-area file, so it is named in the note on which files are the user's.
  const char* const names[] = {"LL1.yaml", "ids.yaml", "areas.yaml", "lingo_map.json",
                               "lingo_map.png"};
  constexpr int kNames = 5;
  std::string paths[kNames];
  bool users_own[kNames] = {};
  std::string users, shipped;
  for (int i = 0; i < kNames; ++i) {
    paths[i] = GetWorldDataPath(names[i], &users_own[i]);
    std::string& list = users_own[i] ? users : shipped;
    list += (list.empty() ? "" : ", ") + std::string(names[i]);
  }
  if (!users.empty()) {
    std::string note = "World data: " + users + " from " + GetProgramPaths().user_data_directory +
                       " instead of the shipped files";
    if (!shipped.empty()) note += "; " + shipped + " shipped";
    // A map made for another world puts markers in the wrong places or leaves areas out.
    const bool own_world = users_own[0] || users_own[1];
    const bool own_picture = users_own[3] || users_own[4];
    const bool own_map = users_own[2] && own_picture;
    if ((own_world && !own_map) || users_own[2] != own_picture) {
      note += " (vantrel-map makes the map and areas.yaml that go with the world files)";
    }
    WriteLog(note);
  }
  return {.world = paths[0], .ids = paths[1], .areas = paths[2]};
}

namespace {

WorldData Load(const GameDataFiles& files, bool with_areas, std::string* failure_file) {
  FileInProgress progress{&files.world};
  try {
    // A world file of the wrong shape, or cut to nothing, would load as an empty world.
    const YAML::Node world_file = LoadDataFile(files.world);
    if (!world_file.IsMap() || world_file.size() == 0) throw DataFileRefused("it holds no rooms");
    progress.path = &files.areas;
    const YAML::Node areas_file = with_areas ? LoadDataFile(files.areas) : YAML::Node();
    progress.path = &files.ids;
    const YAML::Node ids_file = LoadDataFile(files.ids);
    if (!ids_file.IsMap()) throw DataFileRefused("it is not a mapping of identifiers");
    const IdentifierFile ids(ids_file, files.ids, &progress);

    WorldData world;
    ids.ReadColorItemIds(world);

    progress.path = &files.world;
    world.rooms.reserve(2 * world_file.size());
    std::vector<bool> defined_rooms;
    for (const auto& entry : world_file) {
      const int room_id = GetOrCreateRoom(world, entry.first.as<std::string>());
      if (defined_rooms.size() <= static_cast<size_t>(room_id)) defined_rooms.resize(room_id + 1);
      defined_rooms[room_id] = true;
      ReadRoom(world, ids, room_id, entry.second);
    }
    NameItems(world);
    ReportUndefinedNames(world, defined_rooms);

    progress.path = &files.areas;
    ReadMapAreas(world, areas_file, with_areas);
    ReportSharedLocationIds(world);
    return world;
  } catch (...) {
    if (failure_file != nullptr) *failure_file = *progress.path;
    throw;
  }
}

}  // namespace

WorldData LoadWorldData(const std::string& directory, std::string* failure_file) {
  return Load(GameDataFilesIn(directory), true, failure_file);
}

WorldData LoadWorldData(const GameDataFiles& files, std::string* failure_file) {
  return Load(files, true, failure_file);
}

WorldData LoadWorldDataWithoutAreas(const std::string& directory, std::string* failure_file) {
  return Load(GameDataFilesIn(directory), false, failure_file);
}
