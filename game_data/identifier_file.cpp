/*
 * Answers id questions by walking a key path through a YAML document, one mapping per key. Each
 * mapping passed through is indexed once into levels_, a flat list whose hash maps hold positions
 * in that same list, so a repeated question costs one hash lookup per key. The named questions go
 * through Find and turn an absent id into a log line and -1. Lookups are const yet grow levels_
 * without a lock, so calls on one instance must not overlap.
 */
#include "game_data/identifier_file.h"

#include <cctype>
#include <utility>

#include "game_data/world_loader.h"
#include "util/log.h"

IdentifierFile::IdentifierFile(const YAML::Node& root, const std::string& path,
                               FileInProgress* progress)
    : path_(path), progress_(progress) {
  // Position 0 is the root, where each lookup starts.
  levels_.push_back({root, false, {}});
}

// The caller has checked that the node is a mapping not yet indexed; a second run would append its
// children again.
void IdentifierFile::IndexChildren(size_t position) const {
  // A copy: appending below may move the level this node belongs to.
  const YAML::Node node = levels_[position].node;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> children;
  for (const auto& entry : node) {
    // The library matches a string key only against scalar keys, and the first match wins.
    if (entry.first.IsScalar() &&
        children.try_emplace(entry.first.Scalar(), levels_.size()).second) {
      // The position stored just before this is the one the new level takes: with 5 levels in the
      // list, the key maps to 5. A repeated key adds no level.
      levels_.push_back({entry.second, false, {}});
    }
  }
  levels_[position].children = std::move(children);
  levels_[position].indexed = true;
}

std::optional<int> IdentifierFile::Find(std::initializer_list<std::string_view> path) const {
  const std::string* reading = nullptr;
  // When a lookup throws, the restoring line at the end is skipped, so progress_ still names this
  // file for whoever reports the failure.
  if (progress_ != nullptr) reading = std::exchange(progress_->path, &path_);

  std::optional<size_t> position = 0;
  for (std::string_view key : path) {
    if (!levels_[*position].node.IsMap()) {
      // A null or a sequence has no entry for a string key; a scalar makes the library throw
      // its subscript error, which is what this lookup is for.
      (void)std::as_const(levels_[*position].node)[std::string(key)];
      position.reset();
      break;
    }
    if (!levels_[*position].indexed) IndexChildren(*position);
    // Taken only after IndexChildren, whose appends can move the levels and leave an earlier
    // reference dangling.
    const auto& children = levels_[*position].children;
    auto child = children.find(key);
    if (child == children.end()) {
      position.reset();
      break;
    }
    position = child->second;
  }
  std::optional<int> id;
  // An empty path would ask for the root itself, as position starts at 0.
  if (position) id = levels_[*position].node.as<int>();

  if (progress_ != nullptr) progress_->path = reading;
  return id;
}

int IdentifierFile::PanelLocationId(const std::string& room, const std::string& panel) const {
  if (auto id = Find({"panels", room, panel})) return *id;
  WriteLog("Missing AP location ID for panel " + room + " - " + panel);
  return -1;
}

int IdentifierFile::DoorItemId(const std::string& room, const std::string& door) const {
  if (auto id = Find({"doors", room, door, "item"})) return *id;
  WriteLog("Missing AP item ID for door " + room + " - " + door);
  return -1;
}

int IdentifierFile::DoorLocationId(const std::string& room, const std::string& door) const {
  if (auto id = Find({"doors", room, door, "location"})) return *id;
  WriteLog("Missing AP location ID for door " + room + " - " + door);
  return -1;
}

int IdentifierFile::DoorGroupItemId(const std::string& group) const {
  if (auto id = Find({"door_groups", group})) return *id;
  WriteLog("Missing AP item ID for door group " + group);
  return -1;
}

int IdentifierFile::ProgressiveItemId(const std::string& item) const {
  if (auto id = Find({"progression", item})) return *id;
  WriteLog("Missing AP item ID for progressive item " + item);
  return -1;
}

int IdentifierFile::PanelDoorItemId(const std::string& room, const std::string& panel_door) const {
  if (auto id = Find({"panel_doors", room, panel_door})) return *id;
  WriteLog("Missing AP item ID for panel door " + room + " - " + panel_door);
  return -1;
}

int IdentifierFile::PanelGroupItemId(const std::string& group) const {
  if (auto id = Find({"panel_groups", group})) return *id;
  WriteLog("Missing AP item ID for panel group " + group);
  return -1;
}

void IdentifierFile::ReadColorItemIds(WorldData& world) const {
  static const char* const kColorNames[] = {"Black",  "Red",    "Blue",  "Yellow", "Green",
                                            "Orange", "Purple", "Brown", "Gray"};
  for (const std::string name : kColorNames) {
    if (auto id = Find({"special_items", name})) {
      std::string word = name;
      // ParsePanelColor knows lower-case words only: "Black" has to become "black", or the id
      // would be filed under PanelColor::None.
      word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
      world.color_item_ids[ParsePanelColor(word)] = *id;
    } else {
      WriteLog("Missing AP item ID for color " + name);
    }
  }
  const YAML::Node& specials = levels_.front().node["special_items"];
  if (!specials.IsMap()) return;
  for (const auto& entry : specials) {
    int id = 0;
    // decode reports failure by returning false, so a special item without an integer id is
    // skipped here, while the same fault in one of the nine colors has already thrown in Find.
    if (entry.first.IsScalar() && YAML::convert<int>::decode(entry.second, id)) {
      // emplace keeps the first name when two items share an id.
      world.item_names.emplace(id, entry.first.Scalar());
    }
  }
}
