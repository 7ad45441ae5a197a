#pragma once

// The identifier file (ids.yaml): the server's item and location ids of colors, panels, doors,
// door groups, progressive items, panel doors and panel groups, looked up by key path while the
// world file is read. Every section is optional; an id that is missing is logged where it is asked
// for.

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game_data/world.h"

// Which of the data files the loader is reading, so that a failed load can name it.
struct FileInProgress {
  const std::string* path = nullptr;
};

class IdentifierFile {
 public:
  // `path` names the file for FileInProgress while a lookup runs, and must outlive this.
  IdentifierFile(const YAML::Node& root, const std::string& path,
                 FileInProgress* progress = nullptr);

  // Each logs its "Missing AP ..." line and yields -1 when the id is missing.
  int PanelLocationId(const std::string& room, const std::string& panel) const;
  int DoorItemId(const std::string& room, const std::string& door) const;
  int DoorLocationId(const std::string& room, const std::string& door) const;
  int DoorGroupItemId(const std::string& group) const;
  int ProgressiveItemId(const std::string& item) const;
  int PanelDoorItemId(const std::string& room, const std::string& panel_door) const;
  int PanelGroupItemId(const std::string& group) const;

  // The item id of each of the nine colors found, into world.color_item_ids; each color that is
  // missing is logged, in the order Black to Gray. Every special item with an integer id goes
  // into world.item_names.
  void ReadColorItemIds(WorldData& world) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  // One node of the file with its mapping's entries indexed by key (positions in levels_). A
  // mapping lookup in the YAML library compares keys one by one, copying each, and the loader
  // asks thousands of paths.
  struct Level {
    YAML::Node node;
    bool indexed = false;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> children;
  };

  // Indexes the entries of the mapping at `position` the first time a lookup passes through it.
  // Only levels on a path that is asked for are indexed: through anchors and aliases a file of a
  // few kilobytes can reach the same mapping under millions of paths.
  void IndexChildren(size_t position) const;

  // The id at a key path from the document's root, or nothing when a level is absent. A level
  // that is a scalar, or a final value that is no integer, throws as the YAML library does.
  std::optional<int> Find(std::initializer_list<std::string_view> path) const;

  mutable std::vector<Level> levels_;  // the root first; grows as lookups index it
  const std::string& path_;
  FileInProgress* progress_;
};
