#pragma once

// The game world of Lingo: rooms joined by one-way exits, doors, panels, paintings, sunwarps and
// the map areas that group checkable locations. Built once from the three files in assets/ on the
// first lookup (from any thread) and read-only afterwards, so it is shared without locks.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

enum class EntranceType : int32_t {
  Normal = 0,
  Painting = 1,
  Sunwarp = 2,
  Warp = 3,
  Pilgrimage = 4,  // never read from the files; added by the reachability computation
  CrossroadsRoofAccess = 5,
  StaticPainting = 6,  // a painting passage that stays connected when paintings are shuffled
};

enum class DoorType : int32_t {
  Normal = 0,
  Sunwarp = 1,      // a door whose name ends in " Sunwarp"
  SunPainting = 2,  // a door whose item is "Pilgrim Room - Sun Painting"
};

enum class PanelColor : int32_t {
  None = 0,  // only the result of an unrecognised color word
  Black = 1,
  Red = 2,
  Blue = 3,
  Yellow = 4,
  Green = 5,
  Orange = 6,
  Purple = 7,
  Brown = 8,
  Gray = 9,
};

// Bits of AreaLocation::classification and Area::classification: in which location sets (the
// slot option location_checks 0, 1, 2) a location exists.
namespace LocationClassification {
inline constexpr int Standard = 1;
inline constexpr int Reduced = 2;
inline constexpr int AllPanels = 4;
}  // namespace LocationClassification

struct RoomExit {
  int destination_room = -1;
  std::optional<int> door;  // must be open to use the exit
  EntranceType type = EntranceType::Normal;
};

struct Painting {
  std::string id;
  std::optional<int> required_door;
};

struct Room {
  std::string name;
  std::vector<RoomExit> exits;
  std::vector<Painting> paintings;  // enterable paintings only
  std::vector<int> sunwarps;        // sunwarp indices 0-11
  std::vector<int> panels;
};

struct ProgressionItem {
  std::string item_name;
  int item_id = -1;
  int quantity = 0;  // copies of the item that open this door
};

struct Door {
  int room = -1;
  std::string name;
  std::string location_name;
  std::string item_name;
  std::string group_name;
  bool skip_location = false;
  bool skip_item = false;
  bool is_event = false;
  std::vector<int> panels;
  bool exclude_reduce = true;
  std::vector<ProgressionItem> progressives;
  int item_id = -1;
  int group_item_id = -1;
  int location_id = -1;
  DoorType type = DoorType::Normal;
};

// Panels that, when the slot shuffles panels, also need an item: the panel door's own, its panel
// group's or a progressive one.
struct PanelDoor {
  int room = -1;
  std::string name;
  std::vector<int> panels;
  std::string item_name;
  std::string group_name;  // the panel group, or empty
  std::vector<ProgressionItem> progressives;
  int item_id = -1;
  int group_item_id = -1;
};

struct Panel {
  int id = -1;
  int room = -1;
  std::string name;
  std::vector<PanelColor> colors;
  std::vector<int> required_rooms;
  std::vector<int> required_doors;
  std::vector<int> required_panels;
  bool check = false;
  bool exclude_reduce = false;
  bool achievement = false;
  std::string achievement_name;
  bool non_counting = false;
  int location_id = -1;
  bool hunt = false;
  std::vector<int> panel_doors;  // the panel doors that cover it (at most one in the game's files)
};

struct AreaLocation {
  std::string name;                  // short name shown in the area's list
  std::string server_location_name;  // full name the server knows
  int location_id = -1;
  int room = -1;
  std::vector<int> panels;
  int classification = 0;
  bool hunt = false;
};

struct Area {
  int id = -1;
  std::string name;
  std::vector<AreaLocation> locations;
  int map_x = 0;  // marker centre in units of the map (pixels of a picture at its own size)
  int map_y = 0;
  int classification = 0;
  bool hunt = false;
};

struct WorldData {
  std::vector<Room> rooms;
  std::vector<Door> doors;
  std::vector<Panel> panels;
  std::vector<Area> areas;
  std::map<std::string, int> room_ids_by_name;
  std::map<std::string, int> door_ids_by_name;   // "Room - Door"
  std::map<std::string, int> panel_ids_by_name;  // "Room - Panel"
  std::map<std::string, int> area_ids_by_name;
  std::vector<int> defined_doors;
  std::map<std::string, int> painting_rooms;
  // Painting id to the name a tracker shows for it, for every painting that has one.
  std::map<std::string, std::string> painting_display_names;
  std::map<int, int> sunwarp_rooms;
  std::vector<int> achievement_panels;
  std::map<PanelColor, int> color_item_ids;
  std::vector<int> sunwarp_doors;
  bool area_data_complete = false;
  std::set<std::string> missing_area_names;
  std::vector<PanelDoor> panel_doors;
  std::map<std::string, int> panel_door_ids_by_name;  // "Room - Panel door"
  // Item id to the item's name as the server knows it: colors and the other special items, door,
  // door group, panel door, panel group and progressive items.
  std::map<int, std::string> item_names;
};

// Lookups. Each loads the world on first use; an id or name the world lacks throws
// std::out_of_range ("invalid vector subscript" / "invalid map<K, T> key").
const WorldData& GetWorldData();
const Room& WorldRoom(int room_id);
int WorldRoomId(const std::string& room_name);
const Door& WorldDoor(int door_id);
int WorldDoorId(const std::string& qualified_door_name);
const Panel& WorldPanel(int panel_id);
const Area& WorldArea(int area_id);
const std::vector<Area>& WorldAreas();
int WorldPaintingRoom(const std::string& painting_id);
int WorldSunwarpRoom(int sunwarp_index);
int WorldColorItemId(PanelColor color);
const std::vector<int>& WorldAchievementPanels();
const std::vector<int>& WorldSunwarpDoors();
// The name of an item of the game, or empty for an id the world does not know (another game's
// item, or one the identifier file lacks).
std::string WorldItemName(int64_t item_id);

// Points the loader at a directory holding LL1.yaml, ids.yaml and areas.yaml instead of the
// files it reads by default (the user's own world data, else the shipped assets/; a relative
// directory is taken from the shipped data's directory, an empty one restores the default), and
// discards a world loaded earlier so that the next lookup loads again
// from there. For tools and tests only: no lookup may run at the same time, and references that
// earlier lookups handed out become invalid.
void SetGameDataDirectory(const std::string& directory);
// The number of worlds loaded so far: read after a lookup, which load the lookups' world came from.
// What was built for one world tells it from the next by this, not by its address: a world loaded
// again may lie where the one before it did.
uint64_t LoadedWorldGeneration();

// Starts loading the shared world on a thread of its own, so that it is ready, or nearly, by the
// time the first lookup asks for it (which waits for that load); the caller joins the thread. A
// load that fails is left for that lookup to meet again, and to report.
std::thread PreloadWorldData();

// The world-data.yaml that describes the world files the lookups read: the one beside them in a
// directory given to SetGameDataDirectory; by default the user's own beside the user's world
// files, else the shipped one. Empty when the user's own world or identifier file is read and
// the user's data folder has no description of them.
std::string WorldDescriptionPath();

// The absolute path of the file the loader was reading when the most recent load threw; empty
// when no load has failed since the directory was set or the world was last loaded successfully.
// The exception itself reaches the caller of the lookup unchanged; this names the file for it.
std::string GetWorldLoadFailureFile();
