// vantrel-dump ASSETS_DIR: the world read from ASSETS_DIR's LL1.yaml, ids.yaml and areas.yaml,
// printed as one JSON object on standard output. Lists are in id order, enumerations are their
// int values and an absent optional id is null. Worlds of either format of the game's files print
// the same keys; a world without panel doors has an empty list of them.

#include <exception>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "game_data/world.h"
#include "util/command_line.h"
#include "util/log.h"

namespace {

using Json = nlohmann::ordered_json;

// Goes to standard error when the command line is wrong. The exit statuses listed here must agree
// with what main returns.
constexpr const char* kUsage =
    "Usage: vantrel-dump ASSETS_DIR\n"
    "\n"
    "Prints the world read from ASSETS_DIR/LL1.yaml, ids.yaml and areas.yaml as one JSON\n"
    "object on standard output, for checking a world against other readings of the same\n"
    "files. Lists are in id order, enumerations are their int values and an absent optional\n"
    "id is null. Worlds of either format of the game's files print the same keys.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0 when the world was printed, 1 when it cannot be loaded or printed, 2 for a wrong\n"
    "  command line.\n";

// Tests whether an id is present, not its value, so an id of 0 prints as 0 and only an absent one
// as null.
Json OptionalId(const std::optional<int>& id) { return id ? Json(*id) : Json(nullptr); }

// Json is the ordered variant, so keys print in the order written here; moving a line changes the
// output. A braced list whose elements are all pairs starting with a string becomes an object.
Json RoomJson(const Room& room) {
  // Starts as an array because a default Json is null: a room without exits must print [] and not
  // null.
  Json exits = Json::array();
  for (const RoomExit& exit : room.exits) {
    exits.push_back({{"destination", exit.destination_room},
                     {"door", OptionalId(exit.door)},
                     {"type", static_cast<int>(exit.type)}});
  }
  Json paintings = Json::array();
  for (const Painting& painting : room.paintings) {
    paintings.push_back(
        {{"id", painting.id}, {"required_door", OptionalId(painting.required_door)}});
  }
  return {{"name", room.name},
          {"exits", std::move(exits)},
          {"paintings", std::move(paintings)},
          {"sunwarps", room.sunwarps},
          {"panels", room.panels}};
}

// Shared by doors and panel doors, so both print their progressive items with the same keys. No
// items gives an empty array.
Json ProgressivesJson(const std::vector<ProgressionItem>& items) {
  Json progressives = Json::array();
  for (const ProgressionItem& item : items) {
    progressives.push_back(
        {{"item_name", item.item_name}, {"item_id", item.item_id}, {"quantity", item.quantity}});
  }
  return progressives;
}

// Strings, flags and lists are converted by the JSON library; only the nested progressives and the
// enumeration need a conversion of their own.
Json DoorJson(const Door& door) {
  return {{"room", door.room},
          {"name", door.name},
          {"location_name", door.location_name},
          {"item_name", door.item_name},
          {"group_name", door.group_name},
          {"skip_location", door.skip_location},
          {"skip_item", door.skip_item},
          {"is_event", door.is_event},
          {"panels", door.panels},
          {"exclude_reduce", door.exclude_reduce},
          {"progressives", ProgressivesJson(door.progressives)},
          {"item_id", door.item_id},
          {"group_item_id", door.group_item_id},
          {"location_id", door.location_id},
          {"type", static_cast<int>(door.type)}};
}

// The colors are converted one by one to their int values, keeping their order and any repeats.
Json PanelJson(const Panel& panel) {
  Json colors = Json::array();
  for (PanelColor color : panel.colors) colors.push_back(static_cast<int>(color));
  return {{"room", panel.room},
          {"name", panel.name},
          {"colors", std::move(colors)},
          {"required_rooms", panel.required_rooms},
          {"required_doors", panel.required_doors},
          {"required_panels", panel.required_panels},
          {"check", panel.check},
          {"exclude_reduce", panel.exclude_reduce},
          {"achievement", panel.achievement},
          {"achievement_name", panel.achievement_name},
          {"non_counting", panel.non_counting},
          {"location_id", panel.location_id},
          {"hunt", panel.hunt},
          {"panel_doors", panel.panel_doors}};
}

Json PanelDoorJson(const PanelDoor& panel_door) {
  return {{"room", panel_door.room},
          {"name", panel_door.name},
          {"panels", panel_door.panels},
          {"item_name", panel_door.item_name},
          {"group_name", panel_door.group_name},
          {"progressives", ProgressivesJson(panel_door.progressives)},
          {"item_id", panel_door.item_id},
          {"group_item_id", panel_door.group_item_id}};
}

// Locations are nested inside their area, in the order the area holds them, and are moved into the
// result once the list is built.
Json AreaJson(const Area& area) {
  Json locations = Json::array();
  for (const AreaLocation& location : area.locations) {
    locations.push_back({{"name", location.name},
                         {"server_location_name", location.server_location_name},
                         {"location_id", location.location_id},
                         {"room", location.room},
                         {"panels", location.panels},
                         {"classification", location.classification},
                         {"hunt", location.hunt}});
  }
  return {{"name", area.name},   {"map_x", area.map_x},
          {"map_y", area.map_y}, {"classification", area.classification},
          {"hunt", area.hunt},   {"locations", std::move(locations)}};
}

// Applies to_json to each record in turn and does not sort, so the id order of the output rests on
// the order of the world's own vectors. An empty vector gives [], which is how a world without
// panel doors still prints that key.
template <typename Record, typename ToJson>
Json ListJson(const std::vector<Record>& records, ToJson to_json) {
  Json list = Json::array();
  for (const Record& record : records) list.push_back(to_json(record));
  return list;
}

// Builds the whole document. The three maps are copied by hand into objects, whose keys follow the
// order in which each map is iterated.
Json WorldJson(const WorldData& world) {
  Json painting_rooms = Json::object();
  for (const auto& [painting, room] : world.painting_rooms) painting_rooms[painting] = room;
  Json sunwarp_rooms = Json::object();
  // JSON object keys are strings, so a numeric index is turned into text: index 3 becomes the key
  // "3".
  for (const auto& [index, room] : world.sunwarp_rooms) sunwarp_rooms[std::to_string(index)] = room;
  Json color_item_ids = Json::object();
  for (const auto& [color, id] : world.color_item_ids) {
    // The key is the color's int value as text, the same number that the panels print in their
    // "colors" lists, so the two can be matched.
    color_item_ids[std::to_string(static_cast<int>(color))] = id;
  }
  // Every key is written whatever the world holds, so that two dumps can be compared key by key.
  return {{"rooms", ListJson(world.rooms, RoomJson)},
          {"doors", ListJson(world.doors, DoorJson)},
          {"panels", ListJson(world.panels, PanelJson)},
          {"areas", ListJson(world.areas, AreaJson)},
          {"defined_doors", world.defined_doors},
          {"painting_rooms", std::move(painting_rooms)},
          {"sunwarp_rooms", std::move(sunwarp_rooms)},
          {"achievement_panels", world.achievement_panels},
          {"color_item_ids", std::move(color_item_ids)},
          {"sunwarp_doors", world.sunwarp_doors},
          {"panel_doors", ListJson(world.panel_doors, PanelDoorJson)},
          {"painting_display_names", world.painting_display_names}};
}

}  // namespace

// Checks the command line first, then loads the world and turns it into text, and prints last.
// Returns 0, 1 or 2 as the usage text says.
int main(int argc, char** argv) {
  // A value means that the request was answered and is the exit status; no value means carry on.
  // It comes first, so help needs no directory.
  if (std::optional<int> status = AnswerHelpOrVersion(argc, argv, "vantrel-dump", kUsage)) {
    return *status;
  }
  SetLogFileName("vantrel-dump.log");
  for (int i = 1; i < argc; ++i) {
    // Runs before the argument count is checked, so a lone "-x" is reported as an unknown option
    // and not taken for the directory. A directory whose name starts with a dash has to be given
    // as "./-name".
    if (argv[i][0] == '-') {
      std::cerr << "vantrel-dump: unknown option " << argv[i] << '\n' << kUsage;
      return 2;
    }
  }
  // The program's name and one directory make 2; no directory, or more than one, is a wrong
  // command line.
  if (argc != 2) {
    std::cerr << kUsage;
    return 2;
  }
  // The full text is made before anything is printed, so a failure while loading or converting
  // leaves standard output empty.
  std::string json;
  // Covers making the path absolute, loading and conversion alike, since each may throw. The
  // indent of -1 passed to dump gives compact output on a single line.
  try {
    // The loader takes a relative directory from beside the executable; the user means the
    // working directory.
    SetGameDataDirectory(std::filesystem::absolute(argv[1]).string());
    // Names in the files need not be valid UTF-8; replace what is not rather than fail.
    json = WorldJson(GetWorldData()).dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& error) {
    // Names the file at fault where one is known, as in "vantrel-dump: FILE: reason"; when the
    // name is empty, the prefix and its colon are left out.
    const std::string file = GetWorldLoadFailureFile();
    std::cerr << "vantrel-dump: " << (file.empty() ? "" : file + ": ") << error.what() << '\n';
    return 1;
  }
  std::cout << json << '\n';
  // Output is buffered, so a failed write, such as on a full disk, may show only on flushing. The
  // stream then tests false and the status is 1.
  return std::cout.flush() ? 0 : 1;
}
