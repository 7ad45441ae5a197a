/*
 * Saves the tracker's state as a folder of JSON and text files, reads such a folder back, and
 * compares the areas of two such states. GatherDiagnostics collects what the view does not hold,
 * and WriteDiagnosticsBundle turns the result into one text per file and writes them in turn.
 * Writing reports failure as a returned message, empty on success, whereas reading throws
 * std::runtime_error with the file's name. ParseDiagnosticsBundle gets its texts through a reader
 * function, which ReadDiagnosticsBundle supplies for a folder. AreaDifferences works on documents
 * of the shape AreasJson makes, so keys changed there must be changed in both.
 */
#include "diagnostics/diagnostics_bundle.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "connection/ap_state.h"
#include "game_data/world.h"
#include "game_data/world_origin.h"
#include "slot_state/slot_snapshot.h"
#include "util/command_line.h"
#include "util/errno_text.h"
#include "util/log.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The largest file of a bundle that is read back; a real one's largest is far below.
constexpr std::uintmax_t kMostBytesRead = std::uintmax_t{64} << 20;

// Keeps the kind of each value, since a stored 1 and a stored true are different answers to
// questions such as HasAchievement. Starting from json::object() makes an empty store "{}" and not
// "null", which ParseDiagnosticsBundle would refuse.
json DataStorageJson(const SlotSnapshot& slot) {
  json values = json::object();
  for (const auto& [key, value] : slot.DataStorageValues()) {
    values[key] = std::holds_alternative<bool>(value) ? json(std::get<bool>(value))
                                                      : json(std::get<int>(value));
  }
  return values;
}

json BundleJson(const DiagnosticsSource& source) {
  const SlotSnapshot& slot = *source.view->slot;
  const SlotGame& game = slot.Game();
  // Without a slot this stays null. On reading, Member then finds no "slot" in it and the bundle's
  // slot becomes -1.
  json game_json = nullptr;
  if (source.view->has_slot) {
    game_json = {{"server", game.server},
                 {"server_version", game.server_version},
                 {"generator_version", source.generator_version},
                 {"seed_name", game.seed_name},
                 {"slot_name", game.slot_name},
                 {"slot", game.slot}};
  }
  return {{"format", kDiagnosticsFormat},
          {"format_version", kDiagnosticsFormatVersion},
          {"program_version", std::string(ProgramVersion())},
          {"world_data",
           {{"version", source.world_data_version},
            {"archipelago_version", source.world_archipelago_version}}},
          {"game", game_json},
          {"settings", {{"show_hunt_panels", source.view->settings.show_hunt_panels}}},
          {"data_storage_keys",
           {{"prefix", slot.DataStoragePrefix()}, {"victory", slot.VictoryKey()}}}};
}

// The hints as the server lists them, so that they read back the same.
json HintsJson(const SlotSnapshot& slot) {
  // An explicit array, so that no hints are written as "[]"; a default json would be written as
  // null, which fails the list check on reading.
  json list = json::array();
  for (const Hint& hint : slot.Hints()) {
    json entry = {{"receiving_player", hint.receiving_player},
                  {"finding_player", hint.finding_player},
                  {"location", hint.location},
                  {"item", hint.item},
                  {"found", hint.found},
                  {"entrance", hint.entrance},
                  {"item_flags", hint.item_flags}};
    // A negative status is left out of the entry altogether, so a reader sees no "status" key
    // instead of a number below zero.
    if (hint.status >= 0) entry["status"] = hint.status;
    list.push_back(std::move(entry));
  }
  return list;
}

// Keeps the index, location and sender of each item, which ItemIds drops. ParseDiagnosticsBundle
// takes its items from items.json, not from this list.
json ReceivedItemsJson(const SlotSnapshot& slot) {
  json list = json::array();
  for (const ReceivedItem& item : slot.ReceivedItems()) {
    list.push_back({{"index", item.index},
                    {"item", item.item_id},
                    {"location", item.location_id},
                    {"player", item.sender}});
  }
  return list;
}

// Writes an id once per copy: two copies of item 5 and one of item 9 give 5 twice and 9 once. A
// count of zero adds nothing.
json ItemIds(const SlotSnapshot& slot) {
  json ids = json::array();
  for (const auto& [id, copies] : slot.Inventory()) {
    for (int i = 0; i < copies; ++i) ids.push_back(id);
  }
  return ids;
}

// The missing locations are worked out here as the slot's locations that are not checked: with 1,
// 2 and 3 in the slot and 2 checked, they are 1 and 3. The "slot_locations_known" flag tells an
// empty list from one that was not known, and ParseDiagnosticsBundle reads the list only when it
// is true.
json LocationsJson(const SlotSnapshot& slot) {
  json missing = json::array();
  for (int64_t id : slot.SlotLocations()) {
    if (!slot.IsLocationChecked(id)) missing.push_back(id);
  }
  return {{"slot_locations", slot.SlotLocations()},
          {"slot_locations_known", slot.HasSlotLocationList()},
          {"missing_locations", missing},
          {"checked_locations", slot.CheckedLocations()}};
}

std::string DataCheckText(const DiagnosticsSource& source) {
  std::string text;
  if (!source.drift) return "The game's data has not been checked against the tracker's.\n";
  for (const std::string& line : DriftReport(*source.drift)) text += line + "\n";
  return text;
}

// Writes `text` to `path` by way of a file beside it, so that no half-written file is left.
std::string WriteText(const fs::path& path, const std::string& text) {
  // The partial file lies in the target's own folder, so the rename does not have to cross file
  // systems.
  const fs::path partial = path.string() + ".partial";
  {
    // The stream lives in a block of its own so that the file is closed before the rename; Windows
    // can refuse to rename an open file.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    // Pushes the buffered text out now, so that a failed write, such as on a full disk, shows in
    // the stream state tested next.
    out.flush();
    if (!out) return "cannot write " + partial.string() + ": " + ErrnoText(errno);
  }
  std::error_code error;
  // Replaces a file of that name left by an earlier bundle in the same folder.
  fs::rename(partial, path, error);
  if (error) {
    fs::remove(partial, error);
    return "cannot write " + path.string() + ": " + error.message();
  }
  return "";
}

std::string ReadText(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw std::runtime_error(path.string() + " is missing");
  // The limit is 64 << 20, or 67108864 bytes. When the size cannot be read, file_size returns the
  // largest uintmax_t, so that file is refused here too.
  if (fs::file_size(path, error) > kMostBytesRead) {
    throw std::runtime_error(path.string() + " is too large");
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The test is on `in`, which a failed open marks as failed. An empty file marks only `text`, so
  // it passes and gives an empty string, which ReadJson then refuses.
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
  return text.str();
}

using FileReader = std::function<std::string(const std::string& name)>;

json ReadJson(const FileReader& read, const std::string& where, const char* name) {
  // With exceptions off, bad text gives a discarded value instead of a parse error, and the next
  // line turns that into a message naming the file. What `read` throws passes through unchanged.
  json value = json::parse(read(name), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw std::runtime_error(where + "/" + name + " is no JSON");
  return value;
}

[[noreturn]] void Wrong(const std::string& where, const char* name, const std::string& what) {
  throw std::runtime_error(where + "/" + name + ": " + what);
}

// All or nothing: the first bad id refuses the whole list, as skipping it would quietly change the
// state being read back.
std::vector<int64_t> Ids(const json& list, const std::string& where, const char* name) {
  if (!list.is_array()) Wrong(where, name, "a list of ids is expected");
  std::vector<int64_t> ids;
  for (const json& id : list) {
    // The parser stores non-negative whole numbers as unsigned, so 9223372036854775808 counts as
    // an integer but does not fit int64_t; without the second test it would turn negative. Strings
    // and fractions such as 1.5 fail the first test.
    if (!id.is_number_integer() || (id.is_number_unsigned() && id.get<uint64_t>() > INT64_MAX)) {
      Wrong(where, name, "an id is no whole number");
    }
    ids.push_back(id.get<int64_t>());
  }
  return ids;
}

// A member of an object of the kind wanted, else `fallback`; never throws.
const json& Member(const json& object, const char* key) {
  // Static, so that the returned reference stays valid, and null, so that it fails the kind tests
  // of the callers. A member that is found is returned by reference into `object`, which must
  // therefore outlive the result.
  static const json kNothing;
  if (!object.is_object()) return kNothing;
  auto found = object.find(key);
  return found == object.end() ? kNothing : *found;
}
std::string TextOf(const json& object, const char* key, const std::string& fallback = "") {
  const json& value = Member(object, key);
  return value.is_string() ? value.get<std::string>() : fallback;
}
int64_t NumberOf(const json& object, const char* key, int64_t fallback) {
  const json& value = Member(object, key);
  if (!value.is_number_integer()) return fallback;
  // The same upper bound as in Ids, but here a number that is too large gives the fallback instead
  // of an error.
  if (value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX) return fallback;
  return value.get<int64_t>();
}
bool FlagOf(const json& object, const char* key) {
  const json& value = Member(object, key);
  return value.is_boolean() && value.get<bool>();
}

// "_read_client_status_<team>_<slot>": the team; 0 when the key is not of that shape.
int TeamOf(const std::string& victory_key) {
  constexpr std::string_view kPrefix = "_read_client_status_";
  if (!victory_key.starts_with(kPrefix)) return 0;
  try {
    // stoi stops at the first character that is no digit, so "2_5" gives team 2 and the slot is
    // ignored. It throws when there is no number or when it does not fit an int, and both end as
    // 0.
    return std::stoi(victory_key.substr(kPrefix.size()));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

DiagnosticsSource GatherDiagnostics(std::shared_ptr<const TrackerView> view) {
  DiagnosticsSource source;
  // The source shares ownership of the view, so the view stays alive until the bundle is written.
  // The other values are fetched at the time of this call.
  source.view = std::move(view);
  APState& state = GetAPState();
  source.slot_data = state.GetSlotData();
  source.drift = state.GetDriftFindings();
  // Without a data check there are no findings to take the version from, and it keeps its initial
  // value.
  if (source.drift) source.generator_version = source.drift->generator_version;
  const WorldDataOrigin origin = ReadWorldDataOrigin(WorldDescriptionPath());
  source.world_data_version = origin.version;
  source.world_archipelago_version = origin.archipelago_version;
  source.log_path = GetLogFilePath();
  return source;
}

json AreasJson(const TrackerView& view) {
  json areas = json::array();
  for (const AreaView& area : view.areas) {
    const Area* world_area = nullptr;
    // An id outside the world's list, or a view without a world, leaves the name empty; the area
    // is still listed under its id.
    if (view.world != nullptr && area.area_id >= 0 &&
        static_cast<size_t>(area.area_id) < view.world->areas.size()) {
      world_area = &view.world->areas[static_cast<size_t>(area.area_id)];
    }
    areas.push_back({{"id", area.area_id},
                     {"name", world_area ? world_area->name : std::string()},
                     {"shown", area.shown},
                     {"state", AreaStateName(area.state)},
                     {"in_reach", area.in_reach},
                     {"out_of_reach", area.out_of_reach},
                     {"hinted", area.hinted}});
  }
  return {{"has_slot", view.has_slot},
          {"progress",
           {{"checked", view.progress.checked},
            {"total", view.progress.total},
            {"in_reach", view.progress.in_reach}}},
          {"slot_counts",
           {{"locations", view.slot_counts.locations},
            {"checked", view.slot_counts.checked},
            {"in_reach", view.slot_counts.in_reach}}},
          {"goal_reached", view.goal_reached},
          {"areas", areas}};
}

// Needs source.view and the view's slot to be set, as both are dereferenced without a test. Stops
// at the first file that fails and returns its message; files written before it stay in the
// folder.
std::string WriteDiagnosticsBundle(const fs::path& directory, const DiagnosticsSource& source) {
  std::error_code error;
  fs::create_directories(directory, error);
  // create_directories returns false for a folder that already exists, so success is judged by the
  // error code and by the folder being there.
  if (error || !fs::is_directory(directory)) {
    return "cannot make the folder " + directory.string() +
           (error ? ": " + error.message() : std::string());
  }
  const SlotSnapshot& slot = *source.view->slot;
  // All texts are made before the first write, so an exception while building one, such as dump()
  // meeting invalid UTF-8, leaves the files in the folder untouched.
  const std::pair<const char*, std::string> files[] = {
      {"bundle.json", BundleJson(source).dump(2) + "\n"},
      {"slot_data.json", source.slot_data.dump(2) + "\n"},
      {"items.json", ItemIds(slot).dump() + "\n"},
      {"received_items.json", ReceivedItemsJson(slot).dump(1) + "\n"},
      {"checked_locations.json", json(slot.CheckedLocations()).dump() + "\n"},
      {"locations.json", LocationsJson(slot).dump(1) + "\n"},
      {"data_storage.json", DataStorageJson(slot).dump(2) + "\n"},
      {"hints.json", HintsJson(slot).dump(1) + "\n"},
      {"areas.json", AreasJson(*source.view).dump(1) + "\n"},
      {"data_check.txt", DataCheckText(source)},
  };
  for (const auto& [name, text] : files) {
    if (std::string failed = WriteText(directory / name, text); !failed.empty()) return failed;
  }
  // The log is optional: with no path, or no file there, it is skipped and the bundle still counts
  // as written.
  if (!source.log_path.empty() && fs::is_regular_file(source.log_path, error)) {
    fs::copy_file(source.log_path, directory / "debug.log", fs::copy_options::overwrite_existing,
                  error);
    if (error) return "cannot copy " + source.log_path + ": " + error.message();
  }
  return "";
}

// Strict about files and their outer shape, lenient about single fields of bundle.json. A missing
// file, bad JSON or a wrong kind of document throws, while an absent slot, team or setting gets a
// default.
DiagnosticsBundle ParseDiagnosticsBundle(const FileReader& read, const std::string& where) {
  DiagnosticsBundle bundle;
  const json description = ReadJson(read, where, "bundle.json");
  if (TextOf(description, "format") != kDiagnosticsFormat) {
    Wrong(where, "bundle.json", "this is no diagnostics bundle");
  }
  // A missing version counts as 0 and passes, as do older ones; only a higher number than this
  // program writes is refused.
  if (NumberOf(description, "format_version", 0) > kDiagnosticsFormatVersion) {
    Wrong(where, "bundle.json", "the bundle is of a newer format");
  }
  const int64_t slot = NumberOf(Member(description, "game"), "slot", -1);
  // The range is tested before the cast to int: a slot of 3000000000 becomes -1, the same as no
  // slot.
  bundle.slot = slot >= 0 && slot <= INT32_MAX ? static_cast<int>(slot) : -1;
  bundle.team = TeamOf(TextOf(Member(description, "data_storage_keys"), "victory"));
  bundle.show_hunt_panels = FlagOf(Member(description, "settings"), "show_hunt_panels");
  bundle.slot_data = ReadJson(read, where, "slot_data.json");
  // A json value that was never filled is written as "null", so null is read as an empty object
  // and not refused.
  if (bundle.slot_data.is_null()) bundle.slot_data = json::object();
  if (!bundle.slot_data.is_object()) Wrong(where, "slot_data.json", "an object is expected");
  bundle.items = Ids(ReadJson(read, where, "items.json"), where, "items.json");
  bundle.checked_locations =
      Ids(ReadJson(read, where, "checked_locations.json"), where, "checked_locations.json");
  const json locations = ReadJson(read, where, "locations.json");
  if (!locations.is_object()) Wrong(where, "locations.json", "an object is expected");
  if (FlagOf(locations, "slot_locations_known")) {
    bundle.slot_locations = Ids(Member(locations, "slot_locations"), where, "locations.json");
  }
  const json storage = ReadJson(read, where, "data_storage.json");
  if (!storage.is_object()) Wrong(where, "data_storage.json", "an object is expected");
  // Values are taken over as they stand, with no test that they are a bool or a number.
  for (const auto& [key, value] : storage.items()) bundle.data_storage[key] = value;
  bundle.hints = ReadJson(read, where, "hints.json");
  if (!bundle.hints.is_array()) Wrong(where, "hints.json", "a list of hints is expected");
  bundle.areas = ReadJson(read, where, "areas.json");
  if (!Member(bundle.areas, "areas").is_array()) {
    Wrong(where, "areas.json", "an object with a list of areas is expected");
  }
  return bundle;
}

DiagnosticsBundle ReadDiagnosticsBundle(const fs::path& directory) {
  // The lambda refers to `directory` by reference, which holds because parsing is finished before
  // this function returns.
  return ParseDiagnosticsBundle([&](const std::string& name) { return ReadText(directory / name); },
                                directory.string());
}

std::vector<std::string> AreaDifferences(const json& bundle, const json& now) {
  auto by_id = [](const json& document) {
    std::map<int64_t, json> areas;
    const json& list = Member(document, "areas");
    if (!list.is_array()) return areas;
    for (const json& area : list) {
      // emplace keeps the first area of a repeated id. Areas without a usable id all go under -1,
      // so only the first of those is compared.
      if (area.is_object()) areas.emplace(NumberOf(area, "id", -1), area);
    }
    return areas;
  };
  // Builds the text that is both compared and printed: a state name followed by "2/1 hinted" means
  // 2 in reach, 1 out of reach and a hint.
  auto shown = [](const json& area) {
    return TextOf(area, "state", "?") + " " + std::to_string(NumberOf(area, "in_reach", 0)) + "/" +
           std::to_string(NumberOf(area, "out_of_reach", 0)) +
           (FlagOf(area, "hinted") ? " hinted" : "");
  };
  const std::map<int64_t, json> before = by_id(bundle);
  const std::map<int64_t, json> after = by_id(now);
  // The union of both sides, so that an area found in only one is reported as "absent" in the
  // other. The set also puts the lines in ascending order of id.
  std::set<int64_t> ids;
  for (const auto& [id, area] : before) ids.insert(id);
  for (const auto& [id, area] : after) ids.insert(id);
  std::vector<std::string> lines;
  for (int64_t id : ids) {
    auto was = before.find(id);
    auto is = after.find(id);
    // The id came from one of the two maps, so when the bundle lacks it `is` points at an area and
    // may be dereferenced.
    const json& named = was != before.end() ? was->second : is->second;
    const std::string in_bundle = was == before.end() ? "absent" : shown(was->second);
    const std::string in_view = is == after.end() ? "absent" : shown(is->second);
    // Only the state, the two counts and the hint flag decide; areas that differ just in name or
    // in "shown" give no line.
    if (in_bundle == in_view) continue;
    lines.push_back(TextOf(named, "name", "area " + std::to_string(id)) + ": " + in_bundle +
                    " in the bundle, " + in_view + " now");
  }
  return lines;
}
