#pragma once

// The diagnostics bundle: one folder of plain files that says what the tracker knew of a game
// and what its map showed, so that whoever looks into a report sees the same facts and can work
// the same states out again (vantrel-reach --bundle). Never the password: nothing written comes
// from the connection's details but the server's address and the slot's name.
//
//   bundle.json             what the bundle is: format, program and world-data versions, the game
//                           (server, seed, slot, versions), the settings the map counted with and
//                           the data-storage keys of the slot
//   slot_data.json          the slot_data object as the server sent it (null: none)
//   items.json              the item ids received, a JSON list, a repeated id once per copy
//   received_items.json     the slot's item list: index, item, location and sender of each
//   checked_locations.json  the checked location ids, a JSON list
//   locations.json          the slot's locations: all, missing and checked
//   data_storage.json       the data-storage values read, key to value
//   hints.json              the slot's hints, as the server listed them
//   areas.json              the map's counts and, for every area, its state and counts
//   data_check.txt          the data check's findings, a line each
//   debug.log               the log, as it was when the bundle was written
//
// items.json, checked_locations.json and slot_data.json are what vantrel-reach reads with
// --items, --checked and --slot-data.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "connection/drift_check.h"
#include "tracker/tracker_view.h"

inline constexpr const char* kDiagnosticsFormat = "vantrel-diagnostics";
inline constexpr int kDiagnosticsFormatVersion = 1;

// What goes into a bundle besides the view.
struct DiagnosticsSource {
  std::shared_ptr<const TrackerView> view;  // what the map shows; never null
  nlohmann::json slot_data;                 // as the server sent it; null when none came
  std::optional<DriftFindings> drift;       // nothing while the game has not been checked
  std::string generator_version;            // of the game; empty when unknown
  std::string world_data_version;           // world-data.yaml's "version"; may be empty
  std::string world_archipelago_version;    // world-data.yaml's "archipelago_version"
  std::string log_path;                     // the log to copy; empty for none
};

// What the program knows now: the view given, and APState's slot_data and findings, the world's
// description and the program's log. Any thread.
DiagnosticsSource GatherDiagnostics(std::shared_ptr<const TrackerView> view);

// The state and counts of every area of the view, as areas.json holds them.
nlohmann::json AreasJson(const TrackerView& view);

// Writes the bundle's files into `directory`, made when missing (files of the same names in it
// are replaced). Empty on success, else what went wrong, a sentence for the user.
std::string WriteDiagnosticsBundle(const std::filesystem::path& directory,
                                   const DiagnosticsSource& source);

// A bundle read back: what vantrel-reach needs to work the states out again.
struct DiagnosticsBundle {
  nlohmann::json slot_data;  // an object
  std::vector<int64_t> items;
  std::vector<int64_t> slot_locations;
  std::vector<int64_t> checked_locations;
  std::map<std::string, nlohmann::json> data_storage;
  nlohmann::json hints;  // a list
  int team = 0;
  int slot = -1;  // -1: no slot was followed
  bool show_hunt_panels = false;
  nlohmann::json areas;  // areas.json as written
};

// Reads the bundle in `directory`. Throws std::runtime_error naming the file and what is wrong
// with it when a file is missing or of the wrong shape; nothing else.
DiagnosticsBundle ReadDiagnosticsBundle(const std::filesystem::path& directory);
// The same from the files' texts, as `read` gives each by its name (it throws std::runtime_error
// for one that is missing); `where` names the bundle in the messages.
DiagnosticsBundle ParseDiagnosticsBundle(const std::function<std::string(const std::string&)>& read,
                                         const std::string& where);

// The areas whose state or counts differ between two areas.json documents, one line each
// ("Starting Room: all in reach 3/0 in the bundle, some in reach 2/1 hinted now"); empty when
// the same.
std::vector<std::string> AreaDifferences(const nlohmann::json& bundle, const nlohmann::json& now);
