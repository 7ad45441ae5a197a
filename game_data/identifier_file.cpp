#include "game_data/identifier_file.h"

#include <cctype>
#include <stdexcept>
#include <utility>

#include "game_data/world_loader.h"
#include "util/log.h"

IdentifierFile::IdentifierFile(const YAML::Node& root, const std::string& path,
                               FileInProgress* progress)
    : path_(path), progress_(progress) {
  Index(root, kDeepestPath);
}

size_t IdentifierFile::Index(const YAML::Node& node, int depth) {
  const size_t position = levels_.size();
  levels_.push_back({node, {}});
  if (depth > 0 && node.IsMap()) {
    for (const auto& entry : node) {
      // The library matches a string key only against scalar keys, and the first match wins.
      if (entry.first.IsScalar()) {
        size_t child = Index(entry.second, depth - 1);
        levels_[position].children.try_emplace(entry.first.Scalar(), child);
      }
    }
  }
  return position;
}

std::optional<int> IdentifierFile::Find(std::initializer_list<std::string_view> path) const {
  if (path.size() > static_cast<size_t>(kDeepestPath)) {
    throw std::logic_error("identifier path deeper than the index");
  }
  const std::string* reading = nullptr;
  if (progress_ != nullptr) reading = std::exchange(progress_->path, &path_);

  const Level* level = &levels_.front();
  for (std::string_view key : path) {
    if (!level->node.IsMap()) {
      // A null or a sequence has no entry for a string key; a scalar makes the library throw
      // its subscript error, which is what this lookup is for.
      (void)std::as_const(level->node)[std::string(key)];
      level = nullptr;
      break;
    }
    auto child = level->children.find(key);
    if (child == level->children.end()) {
      level = nullptr;
      break;
    }
    level = &levels_[child->second];
  }
  std::optional<int> id;
  if (level != nullptr) id = level->node.as<int>();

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

void IdentifierFile::ReadColorItemIds(WorldData& world) const {
  static const char* const kColorNames[] = {"Black",  "Red",    "Blue",  "Yellow", "Green",
                                            "Orange", "Purple", "Brown", "Gray"};
  for (const std::string name : kColorNames) {
    if (auto id = Find({"special_items", name})) {
      std::string word = name;
      word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
      world.color_item_ids[ParsePanelColor(word)] = *id;
    } else {
      WriteLog("Missing AP item ID for color " + name);
    }
  }
}
