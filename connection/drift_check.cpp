/*
 * Compares the loaded world with what a game reports of itself, and words the differences for the
 * log. CheckDrift gathers the findings: first the slot's locations, received items and slot_data
 * keys, then the package's names, table by table, unless its checksum is one of the world's or no
 * names were given. MapLocations and MapItems narrow these to the ids that can change the map,
 * which DriftReport counts in its summary before it lists the details. These three work from the
 * findings alone, without the world or the inputs.
 */
#include "connection/drift_check.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "connection/ap_client/packets.h"
#include "slot_state/slot_state.h"

namespace {

// What comes before " - " in a location's or door item's name: its room. An item without a room
// (a colour, a progressive item) is its whole name.
std::string_view RoomOf(std::string_view name) {
  // The first " - " decides: "A - B - C" has the room "A".
  const size_t dash = name.find(" - ");
  return dash == std::string_view::npos ? name : name.substr(0, dash);
}

// Every location id of the world's areas to its name as the server knows it; the first location
// where two carry the same id.
std::map<int64_t, std::string_view> WorldLocationNames(const WorldData& world) {
  // The names are views into `world`, which must outlive the map and stay unchanged meanwhile.
  std::map<int64_t, std::string_view> names;
  for (const Area& area : world.areas) {
    for (const AreaLocation& location : area.locations) {
      // A negative id is skipped, so such a location is neither matched nor counted as missing
      // from the package.
      if (location.location_id >= 0) {
        names.emplace(location.location_id, location.server_location_name);
      }
    }
  }
  return names;
}

const std::string* WorldItemNameOf(const WorldData& world, int64_t id) {
  // The world's table is keyed by int. Without this test the cast would fold a large id onto a
  // small one, 4294967301 onto 5, and an unknown item would pass as known.
  if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()) return nullptr;
  auto found = world.item_names.find(static_cast<int>(id));
  return found == world.item_names.end() ? nullptr : &found->second;
}

// Compares one table of the package (id to name) with the world's, in id order.
template <typename WorldLookup>
void CompareTable(const std::unordered_map<int64_t, std::string>& package, WorldLookup world_name,
                  std::vector<std::pair<int64_t, std::string>>& unknown,
                  std::vector<DriftRename>& renamed) {
  // The package's table is unordered; sorting pointers to its names gives findings in the same
  // order each time without copying the strings.
  std::map<int64_t, const std::string*> sorted;
  for (const auto& [id, name] : package) sorted.emplace(id, &name);
  for (const auto& [id, name] : sorted) {
    const std::optional<std::string_view> ours = world_name(id);
    if (!ours) {
      unknown.emplace_back(id, *name);
    } else if (*ours != *name) {
      // The last field, `moved`, says whether the room differs: "Hall - Door" to "Hall - Gate" is
      // false, "Hall - Door" to "Yard - Door" true. A name without a room is compared whole, so
      // "Red" to "Blue" counts as moved.
      renamed.push_back({id, std::string(*ours), *name, RoomOf(*ours) != RoomOf(*name)});
    }
  }
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Up to `most` entries of a list, each as `show` makes it, then how many more there are.
template <typename List, typename Show>
std::string Listed(const List& list, size_t most, Show show) {
  std::string text;
  size_t shown = 0;
  for (const auto& entry : list) {
    // Five entries with `most` 2 give " a, b and 3 more". The leading space is wanted, as the text
    // follows a colon.
    if (shown == most) {
      text += " and " + std::to_string(list.size() - most) + " more";
      break;
    }
    text += (shown == 0 ? " " : ", ") + show(entry);
    ++shown;
  }
  return text;
}

std::string Quoted(const std::string& name) { return "\"" + ap::ForLog(name, 120) + "\""; }

}  // namespace

// Kinds with a count of zero are left out, so three zeros give an empty text.
std::string DriftCounts(size_t locations, size_t items, size_t options) {
  std::vector<std::string> parts;
  if (locations > 0) parts.push_back(Plural(locations, "location", "locations"));
  if (items > 0) parts.push_back(Plural(items, "item", "items"));
  if (options > 0) parts.push_back(Plural(options, "option", "options"));
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The last part is joined by "and", those before it by commas: "2 locations, 1 item and 3
    // options".
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

// CheckDrift files a key found here under `unused_options`, which the report lists but does not
// count as a difference the map depends on. A key belongs here only if it cannot change what
// opens.
const std::set<std::string>& SlotDataKeysWithoutBearing() {
  // The seed of the game's own randomness, death link, and the game's rearranged panels, which
  // change what a panel looks like but not what opens it.
  static const std::set<std::string> keys = {"seed", "death_link", "shuffle_panels"};
  return keys;
}

std::set<int64_t> DriftFindings::MapLocations() const {
  std::set<int64_t> ids(unknown_slot_locations.begin(), unknown_slot_locations.end());
  // What the package has of locations that are not the slot's cannot show on the map.
  std::vector<int64_t> package_ids;
  for (const auto& [id, name] : package_locations_unknown) package_ids.push_back(id);
  for (const DriftRename& rename : locations_renamed) {
    // A rename within the same room leaves the location where the map shows it, so it does not
    // count.
    if (rename.moved) package_ids.push_back(rename.id);
  }
  for (int64_t id : package_ids) {
    // binary_search needs `slot_locations` sorted, as CheckDrift leaves it. When the slot's list
    // is not known, every id counts, since none can be ruled out.
    if (slot_locations_known ? std::binary_search(slot_locations.begin(), slot_locations.end(), id)
                             : true) {
      ids.insert(id);
    }
  }
  return ids;
}

std::set<int64_t> DriftFindings::MapItems() const {
  // An item of the game that the world lacks may open what the world opens otherwise, whether or
  // not the slot has it yet.
  std::set<int64_t> ids(unknown_received_items.begin(), unknown_received_items.end());
  // Unlike locations, items are not narrowed to what the slot has. The set folds an id that was
  // both received and found in the package into one.
  for (const auto& [id, name] : package_items_unknown) ids.insert(id);
  for (const DriftRename& rename : items_renamed) {
    if (rename.moved) ids.insert(rename.id);
  }
  return ids;
}

DriftFindings CheckDrift(const WorldData& world, const WorldDataOrigin& origin,
                         const DriftInputs& inputs) {
  DriftFindings findings;
  const std::map<int64_t, std::string_view> locations = WorldLocationNames(world);

  // Sorted and freed of repeats here for MapLocations' binary search; it also puts the unknown
  // locations found below in id order, each once.
  findings.slot_locations = inputs.slot_locations;
  std::sort(findings.slot_locations.begin(), findings.slot_locations.end());
  findings.slot_locations.erase(
      std::unique(findings.slot_locations.begin(), findings.slot_locations.end()),
      findings.slot_locations.end());
  // An empty list is taken as not known rather than as a slot without locations; otherwise
  // MapLocations would drop each finding from the package.
  findings.slot_locations_known = !inputs.slot_locations.empty();
  for (int64_t id : findings.slot_locations) {
    if (!locations.contains(id)) findings.unknown_slot_locations.push_back(id);
  }
  for (int64_t id : inputs.received_items) {
    if (WorldItemNameOf(world, id) == nullptr) findings.unknown_received_items.push_back(id);
  }

  const std::vector<std::string>& read = SlotDataKeysRead();
  // The set folds repeated keys and puts both option lists in alphabetical order.
  const std::set<std::string> keys(inputs.slot_data_keys.begin(), inputs.slot_data_keys.end());
  for (const std::string& key : keys) {
    // A key the tracker reads is no finding at all, so this comes before the choice between the
    // two lists.
    if (std::find(read.begin(), read.end(), key) != read.end()) continue;
    (SlotDataKeysWithoutBearing().contains(key) ? findings.unused_options
                                                : findings.unknown_options)
        .push_back(key);
  }

  findings.generator_version = inputs.generator_version;
  findings.world_version = origin.archipelago_version;
  findings.lingo_checksum = inputs.lingo_checksum;
  // An empty checksum never counts as a match, so a game that gave none is still compared by name
  // when its names are at hand.
  findings.checksum_is_worlds = !inputs.lingo_checksum.empty() &&
                                origin.lingo_datapackage_checksums.contains(inputs.lingo_checksum);
  // The findings on the slot itself are complete by now, so they are reported even when the
  // package is not compared.
  if (findings.checksum_is_worlds || inputs.lingo_names == nullptr) return findings;

  findings.package_compared = true;
  const GameNames& package = *inputs.lingo_names;
  CompareTable(
      package.items,
      [&](int64_t id) -> std::optional<std::string_view> {
        const std::string* name = WorldItemNameOf(world, id);
        return name ? std::optional<std::string_view>(*name) : std::nullopt;
      },
      findings.package_items_unknown, findings.items_renamed);
  CompareTable(
      package.locations,
      [&](int64_t id) -> std::optional<std::string_view> {
        auto found = locations.find(id);
        return found == locations.end() ? std::nullopt
                                        : std::optional<std::string_view>(found->second);
      },
      findings.package_locations_unknown, findings.locations_renamed);
  for (const auto& [id, name] : world.item_names) {
    // The bool adds 0 or 1. This is the opposite direction to CompareTable, which only walks the
    // package and so cannot notice what it lacks.
    findings.world_items_not_in_package += !package.items.contains(id);
  }
  for (const auto& [id, name] : locations) {
    findings.world_locations_not_in_package += !package.locations.contains(id);
  }
  return findings;
}

// The summary is always the first line, so the result is never empty; `most_ids` bounds the
// entries shown in each list, not the number of lines.
std::vector<std::string> DriftReport(const DriftFindings& findings, size_t most_ids) {
  auto id_text = [](int64_t id) { return std::to_string(id); };
  auto named = [](const std::pair<int64_t, std::string>& entry) {
    return std::to_string(entry.first) + " " + Quoted(entry.second);
  };
  auto rename = [](const DriftRename& entry) {
    return std::to_string(entry.id) + " " + Quoted(entry.world_name) + " in the world, " +
           Quoted(entry.game_name) + " in the game" + (entry.moved ? " (elsewhere)" : "");
  };

  std::string summary = "Data check: the game was generated with Archipelago " +
                        (findings.generator_version.empty() ? std::string("of a version not named")
                                                            : findings.generator_version) +
                        ", the tracker's world data is of " +
                        (findings.world_version.empty() ? std::string("a version not named")
                                                        : findings.world_version) +
                        "; the game's Lingo data package";
  if (!findings.lingo_checksum.empty()) {
    summary += " (checksum " + ap::ForLog(findings.lingo_checksum, 80) + ")";
  }
  // A matching checksum is tested first because CheckDrift then returns before setting
  // `package_compared`; the other way round, a match would read as a package that could not be
  // had.
  if (findings.checksum_is_worlds) {
    summary += " is the one the world data was made from";
  } else if (findings.package_compared) {
    summary += " was compared name by name";
  } else {
    summary += " could not be had, so only the slot's lists were compared";
  }
  // These are sets of ids, so the summary can count fewer than the lists below: a location unknown
  // both in the slot's list and in the package counts once here but appears in two lines.
  const std::set<int64_t> map_locations = findings.MapLocations();
  const std::set<int64_t> map_items = findings.MapItems();
  if (!findings.ChangesMap()) {
    summary += ": nothing differs that the map depends on";
  } else {
    summary +=
        ": " + DriftCounts(map_locations.size(), map_items.size(), findings.unknown_options.size());
    summary += " that the map depends on differ from the tracker's world";
  }
  std::vector<std::string> lines = {summary};
  auto line = [&](const std::string& text) { lines.push_back("Data check: " + text); };

  // A line naming the entries of a list, counted when `one` is given, none for an empty one.
  auto list = [&](const auto& entries, const char* one, const char* many, const char* what,
                  auto show) {
    if (entries.empty()) return;
    // With `most_ids` 2, three received ids 5, 9 and 12 give "3 items received unknown to the
    // world: 5, 9 and 1 more".
    line((one != nullptr ? Plural(entries.size(), one, many) + " " : std::string()) + what + ":" +
         Listed(entries, most_ids, show));
  };
  list(findings.unknown_slot_locations, "location", "locations", "of the slot unknown to the world",
       id_text);
  list(findings.unknown_received_items, "item", "items", "received unknown to the world", id_text);
  list(findings.unknown_options, nullptr, nullptr, "slot_data keys the tracker does not know",
       Quoted);
  list(findings.unused_options, nullptr, nullptr, "slot_data keys the map does not depend on",
       Quoted);
  list(findings.package_items_unknown, "item", "items", "of the game's data unknown to the world",
       named);
  list(findings.package_locations_unknown, "location", "locations",
       "of the game's data unknown to the world", named);
  list(findings.items_renamed, "item", "items", "named otherwise", rename);
  list(findings.locations_renamed, "location", "locations", "named otherwise", rename);
  // Only counts are given here, as CheckDrift does not keep the ids. Both stay out of the
  // summary's numbers.
  if (findings.world_items_not_in_package > 0 || findings.world_locations_not_in_package > 0) {
    line("the world has " + Plural(findings.world_items_not_in_package, "item", "items") + " and " +
         Plural(findings.world_locations_not_in_package, "location", "locations") +
         " that the game's data does not");
  }
  // The line quotes the checksum as the thing to list, so without one there is nothing to suggest.
  // Once listed there, the checksum matches in CheckDrift and the comparison by name is skipped.
  if (findings.PackageIsWorlds() && !findings.lingo_checksum.empty()) {
    line("the package of checksum " + ap::ForLog(findings.lingo_checksum, 80) +
         " carries the world's names and ids; it may be listed as the world data's own in "
         "world-data.yaml (lingo_datapackage_checksums)");
  }
  return lines;
}
