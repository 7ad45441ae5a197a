#pragma once

// The loader behind the world lookups: the registry through which the readers create records, and
// the readers of the world, identifier and map-area files. Used by world.cpp, the tools and the
// tests; the rest of the program only sees world.h.

#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "game_data/world.h"

class IdentifierFile;

// Registry. Each returns the id for a name, appending a fresh record (at the defaults of world.h)
// when the name is new. Appending may move the records of that list, so callers hold ids, never
// references, across these calls.
int GetOrCreateRoom(WorldData& world, const std::string& room_name);
int GetOrCreateDoor(WorldData& world, const std::string& room_name, const std::string& door_name);
int GetOrCreatePanel(WorldData& world, const std::string& room_name, const std::string& panel_name);
int GetOrCreatePanelDoor(WorldData& world, const std::string& room_name,
                         const std::string& panel_door_name);
// A name first asked for after area_data_complete is set is also recorded as missing.
int GetOrCreateArea(WorldData& world, const std::string& area_name);

// The lower-case color words of the world file; any other word is logged ("Invalid color: ")
// and yields PanelColor::None.
PanelColor ParsePanelColor(const std::string& word);

// The rooms of the world file: one call per top-level entry, in document order, with the id
// that GetOrCreateRoom gave for its key. Reads entrances, panels, doors, panel doors, paintings,
// sunwarps and progression, looking server ids up in `ids` as it goes.
void ReadRoom(WorldData& world, const IdentifierFile& ids, int room_id, const YAML::Node& room);

// One entrance description of room `destination` from room `source`: appends one exit to the
// source room.
void ParseEntrance(WorldData& world, const YAML::Node& description, int source, int destination);

// The map-area file, then every panel and door location placed into its area; ends the load by
// logging the area names the file lacks. Without `report_missing`, names the file lacks are
// neither recorded nor logged (a world read to make a map, which has no map-area file yet).
void ReadMapAreas(WorldData& world, const YAML::Node& areas, bool report_missing = true);

// What loading passes over, logged once each: rooms, doors, panels and panel doors that are
// referred to but never defined (`defined_rooms`, by room id, marks the rooms that the world
// file's top level defines), and a server location id that two locations of their own carry.
void ReportUndefinedNames(const WorldData& world, const std::vector<bool>& defined_rooms);
void ReportSharedLocationIds(const WorldData& world);

// The three files of a world, as absolute paths inside `directory`.
struct GameDataFiles {
  std::string world;  // LL1.yaml
  std::string ids;    // ids.yaml
  std::string areas;  // areas.yaml
};
GameDataFiles GameDataFilesIn(const std::string& directory);
// The files the tracker reads: each the user's own where the user data directory has one, else
// the shipped one (GetWorldDataPath, util/paths.h). Logs which are the user's, if any, and when
// the map-area file may not go with the world files.
GameDataFiles UserOrShippedGameDataFiles();

// Builds a fresh world from the three files in `directory`, without touching the one the lookups
// share. The YAML library's exceptions propagate unchanged, and so does DataFileRefused
// (game_data/data_file.h) for a file that is no plain file, is too large, or whose top level is
// wrong: a world file that is no mapping of rooms (or an empty one), an identifier file that is
// no mapping. Before an exception leaves, the path of the file being read is stored in
// *failure_file when that is given.
WorldData LoadWorldData(const std::string& directory, std::string* failure_file = nullptr);
WorldData LoadWorldData(const GameDataFiles& files, std::string* failure_file = nullptr);

// The same from the world file and identifier file alone, as a world is read to make its map: no
// map-area file is read, so every location is in the area named after its room (or after the
// part of a door's location name before " - "), and no area is reported missing.
WorldData LoadWorldDataWithoutAreas(const std::string& directory,
                                    std::string* failure_file = nullptr);
