#include "config/app_config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "config/secret_store.h"
#include "util/atomic_file.h"
#include "util/bounded_file.h"
#include "util/log.h"
#include "util/paths.h"

namespace {

// Window positions and sizes beyond this are no screen's.
constexpr int kLargestCoordinate = 100000;

constexpr const char* kUnreadableKept = "config.yaml could not be read and is left as it is";

// A few hundred bytes of settings and five connections; anything near this is no config.yaml.
constexpr std::uintmax_t kMaxConfigFileSize = std::uintmax_t{1} << 20;

// Each reader takes one key of a mapping into `out`, or returns why it cannot: the key is
// missing or its value is of the wrong kind. `out` is untouched then.

// A text key reads any scalar as its text and a present but empty value as "null".
std::optional<std::string> ReadText(const YAML::Node& map, const char* key, std::string& out) {
  const YAML::Node value = map[key];
  if (!value.IsDefined()) return std::string(key) + " is missing";
  if (!value.IsScalar() && !value.IsNull()) return std::string(key) + " is not a text";
  out = value.as<std::string>();
  return std::nullopt;
}

std::optional<std::string> ReadFlag(const YAML::Node& map, const char* key, bool& out) {
  const YAML::Node value = map[key];
  if (!value.IsDefined()) return std::string(key) + " is missing";
  bool flag = false;
  if (!value.IsScalar() || !YAML::convert<bool>::decode(value, flag)) {
    return std::string(key) + " is neither true nor false";
  }
  out = flag;
  return std::nullopt;
}

// The keys newer than the first file format are optional: absent, they keep their defaults
// silently; present but of the wrong kind, they are logged and keep them too.
void ReadOptionalFlag(const YAML::Node& map, const char* key, bool& out) {
  if (!map[key].IsDefined()) return;
  if (auto problem = ReadFlag(map, key, out)) {
    WriteLog("config.yaml: " + *problem + "; its default is used");
  }
}

// A whole number within [lowest, highest].
void ReadOptionalNumber(const YAML::Node& map, const char* key, int lowest, int highest,
                        std::optional<int>& out) {
  const YAML::Node value = map[key];
  if (!value.IsDefined()) return;
  int number = 0;
  if (!value.IsScalar() || !YAML::convert<int>::decode(value, number) || number < lowest ||
      number > highest) {
    WriteLog("config.yaml: " + std::string(key) + " is not a whole number from " +
             std::to_string(lowest) + " to " + std::to_string(highest) + "; it is ignored");
    return;
  }
  out = number;
}

// A colour written as #rrggbb.
void ReadOptionalColour(const YAML::Node& map, const char* key, std::optional<uint32_t>& out) {
  const YAML::Node value = map[key];
  if (!value.IsDefined()) return;
  const std::string text = value.IsScalar() ? value.Scalar() : std::string();
  const bool well_formed =
      text.size() == 7 && text[0] == '#' &&
      std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c); });
  if (!well_formed) {
    WriteLog("config.yaml: " + std::string(key) +
             " is not a colour written as #rrggbb; it is ignored");
    return;
  }
  out = static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
}

std::string ColourText(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xffffff));
  return text;
}

// ap_password is optional: absent, it is simply not there; present but not a text, it is
// ignored and logged.
void ReadOptionalPassword(const YAML::Node& map, const std::string& place, std::string& out) {
  if (!map["ap_password"].IsDefined()) return;
  if (auto problem = ReadText(map, "ap_password", out)) {
    WriteLog("config.yaml: " + place + *problem + "; it is ignored");
  }
}

bool SameSlot(const ConnectionDetails& a, const ConnectionDetails& b) {
  return a.ap_server == b.ap_server && a.ap_player == b.ap_player;
}

// The history's entries in order, each read on its own; at most AppConfig::kMaxHistory good ones,
// and one for each server and player.
std::deque<ConnectionDetails> ReadHistory(const YAML::Node& history) {
  std::deque<ConnectionDetails> entries;
  if (!history.IsDefined() || history.IsNull()) return entries;  // not written when empty
  if (!history.IsSequence()) {
    WriteLog("config.yaml: connection_history is not a list; no recent connections are read");
    return entries;
  }
  size_t number = 0;
  for (const YAML::Node& element : history) {
    ++number;
    if (entries.size() == AppConfig::kMaxHistory) {
      WriteLog("config.yaml: connection_history holds more than " +
               std::to_string(AppConfig::kMaxHistory) + " entries; only the first " +
               std::to_string(AppConfig::kMaxHistory) + " usable ones are read");
      break;
    }
    const std::string place = "connection_history entry " + std::to_string(number) + ": ";
    if (!element.IsMap()) {
      WriteLog("config.yaml: " + place + "it is not a mapping; it is left out");
      continue;
    }
    ConnectionDetails entry;
    std::optional<std::string> problem = ReadText(element, "ap_server", entry.ap_server);
    if (!problem) problem = ReadText(element, "ap_player", entry.ap_player);
    if (problem) {
      WriteLog("config.yaml: " + place + *problem + "; the entry is left out");
      continue;
    }
    ReadOptionalPassword(element, place, entry.ap_password);
    // One server and player share one stored password: a second entry for them could only
    // look like the first and fill in the same.
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const ConnectionDetails& earlier) { return SameSlot(earlier, entry); })) {
      WriteLog("config.yaml: " + place + "the server and player of an earlier entry again; " +
               "it is left out");
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The file's bytes and the parsed document, or why it cannot be read.
struct FileRead {
  bool exists = false;
  bool bytes_read = false;
  std::string bytes;
  YAML::Node document;
  std::optional<std::string> problem;
};

FileRead ReadFile(const std::string& path) {
  FileRead read;
  std::error_code error;
  read.exists = std::filesystem::exists(path, error) || error;
  if (!read.exists) return read;
  // Read as the data files are: a directory, a pipe that never ends or a link to an endless
  // device would otherwise throw, hang or fill the memory before any window is up.
  switch (ReadBoundedFile(path, kMaxConfigFileSize, read.bytes)) {
    case BoundedRead::kRead:
      break;
    case BoundedRead::kCannotOpen:
      read.problem = "it cannot be opened";
      return read;
    case BoundedRead::kDirectory:
      read.problem = "it is a directory, not a file";
      return read;
    case BoundedRead::kNotRegular:
      read.problem = "it is not a regular file";
      return read;
    case BoundedRead::kTooLarge:
      read.problem = "it is larger than " + std::to_string(kMaxConfigFileSize >> 20) +
                     " MiB, far more than settings take";
      return read;
    case BoundedRead::kCannotRead:
      read.problem = "it cannot be read";
      return read;
  }
  read.bytes_read = true;
  try {
    read.document = YAML::Load(read.bytes);
  } catch (const YAML::Exception& failure) {
    read.problem = failure.what();
    return read;
  }
  if (!read.document.IsNull() && !read.document.IsMap()) {
    read.problem = "its top level is not a mapping of settings";
  }
  return read;
}

}  // namespace

AppConfig::AppConfig() : file_path(GetConfigPath("config.yaml")) {}

void AppConfig::Load() {
  if (file_path.empty()) {
    // The installed layout found no place for the settings; it says why.
    load_problem = GetProgramPaths().storage_problem;
    return;
  }
  FileRead file = ReadFile(file_path);
  if (file.problem) {
    // The next save would replace the file with defaults: keep what the user had first.
    std::string reason;
    if (!file.bytes_read) {
      // Nothing of it could be read, so no copy can be kept, and a save would replace (or fail
      // on) whatever the user has there.
      keep_unreadable_file = true;
      load_problem = "config.yaml could not be read (" + *file.problem +
                     "); it is left as it is and settings are not saved";
      WriteLog(load_problem);
    } else if (ReplaceFileContents(file_path + ".broken", file.bytes, &reason)) {
      load_problem = "config.yaml could not be read; the old file is kept as config.yaml.broken";
      WriteLog("config.yaml could not be read (" + *file.problem +
               "); the old file is kept as config.yaml.broken");
    } else {
      keep_unreadable_file = true;
      load_problem =
          "config.yaml could not be read; it is left as it is and settings are not saved";
      WriteLog("config.yaml could not be read (" + *file.problem +
               ") and no copy of it could be "
               "made" +
               (reason.empty() ? "" : " (" + reason + ")") + "; it is left as it is");
    }
    return;
  }
  if (!file.exists || file.document.IsNull()) return;

  const YAML::Node& document = file.document;
  auto note = [](std::optional<std::string> problem) {
    if (problem) WriteLog("config.yaml: " + *problem + "; its default is used");
  };
  note(ReadText(document, "ap_server", connection_details.ap_server));
  note(ReadText(document, "ap_player", connection_details.ap_player));
  ReadOptionalPassword(document, "", connection_details.ap_password);
  note(ReadFlag(document, "asked_to_check_for_updates", asked_to_check_for_updates));
  note(ReadFlag(document, "should_check_for_updates", should_check_for_updates));
  note(ReadFlag(document, "hybrid_areas", hybrid_areas));
  note(ReadFlag(document, "show_hunt_panels", show_hunt_panels));
  const size_t first_new_entry = connection_history.size();
  for (ConnectionDetails& entry : ReadHistory(document["connection_history"])) {
    connection_history.push_back(std::move(entry));
  }
  ReadOptionalFlag(document, "show_legend", show_legend);
  ReadOptionalNumber(document, "window_x", -kLargestCoordinate, kLargestCoordinate, window.x);
  ReadOptionalNumber(document, "window_y", -kLargestCoordinate, kLargestCoordinate, window.y);
  ReadOptionalNumber(document, "window_width", 1, kLargestCoordinate, window.width);
  ReadOptionalNumber(document, "window_height", 1, kLargestCoordinate, window.height);
  ReadOptionalFlag(document, "window_maximized", window.maximized);
  ReadOptionalNumber(document, "side_pane_width", 0, kLargestCoordinate, window.side_pane_width);
  ReadOptionalFlag(document, "live_page", live_page);
  std::optional<int> port;
  ReadOptionalNumber(document, "live_page_port", kLowestLivePagePort, kHighestLivePagePort, port);
  live_page_port = port.value_or(kDefaultLivePagePort);
  ReadOptionalFlag(document, "stream_shows_connection", stream_shows_connection);
  ReadOptionalFlag(document, "broadcast_window", broadcast.open);
  WindowGeometry& broadcast_window = broadcast.window;
  ReadOptionalNumber(document, "broadcast_x", -kLargestCoordinate, kLargestCoordinate,
                     broadcast_window.x);
  ReadOptionalNumber(document, "broadcast_y", -kLargestCoordinate, kLargestCoordinate,
                     broadcast_window.y);
  ReadOptionalNumber(document, "broadcast_width", 1, kLargestCoordinate, broadcast_window.width);
  ReadOptionalNumber(document, "broadcast_height", 1, kLargestCoordinate, broadcast_window.height);
  ReadOptionalFlag(document, "broadcast_maximized", broadcast_window.maximized);
  ReadOptionalNumber(document, "broadcast_zoom", 100, kLargestCoordinate, broadcast.zoom_percent);
  ReadOptionalNumber(document, "broadcast_zoom_x", 0, kLargestCoordinate, broadcast.zoom_x);
  ReadOptionalNumber(document, "broadcast_zoom_y", 0, kLargestCoordinate, broadcast.zoom_y);
  ReadOptionalFlag(document, "broadcast_strip", broadcast.strip);
  ReadOptionalColour(document, "broadcast_background", broadcast.background);
  ReadOptionalFlag(document, "tracker_only", tracker_only);
  ReadOptionalFlag(document, "hide_done_areas", hide_done_areas);
  if (document["locations_order"].IsDefined()) {
    std::string order;
    if (auto problem = ReadText(document, "locations_order", order)) {
      note(problem);
    } else if (order == "map" || order == "most_in_reach") {
      locations_order = order;
    } else {
      note("locations_order is neither map nor most_in_reach");
    }
  }

  // Entries sharing a server and player share one stored secret: ask the store once for each.
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> stored;
  auto apply_stored_password = [&stored](ConnectionDetails& entry) {
    auto key = std::make_pair(entry.ap_server, entry.ap_player);
    auto found = stored.find(key);
    if (found == stored.end()) {
      found = stored.emplace(key, GetStoredPassword(entry.ap_server, entry.ap_player)).first;
    }
    if (found->second) entry.ap_password = *found->second;
  };
  apply_stored_password(connection_details);
  for (size_t i = first_new_entry; i < connection_history.size(); ++i) {
    apply_stored_password(connection_history[i]);
  }
}

std::string AppConfig::ToYaml() const {
  YAML::Node document(YAML::NodeType::Map);
  document["ap_server"] = connection_details.ap_server;
  document["ap_player"] = connection_details.ap_player;
  document["asked_to_check_for_updates"] = asked_to_check_for_updates;
  document["should_check_for_updates"] = should_check_for_updates;
  document["hybrid_areas"] = hybrid_areas;
  document["show_hunt_panels"] = show_hunt_panels;
  if (!connection_history.empty()) {
    YAML::Node history(YAML::NodeType::Sequence);
    for (const ConnectionDetails& entry : connection_history) {
      YAML::Node element(YAML::NodeType::Map);
      element["ap_server"] = entry.ap_server;
      element["ap_player"] = entry.ap_player;
      history.push_back(element);
    }
    document["connection_history"] = history;
  }
  document["show_legend"] = show_legend;
  auto write_number = [&document](const char* key, const std::optional<int>& value) {
    if (value) document[key] = *value;
  };
  write_number("window_x", window.x);
  write_number("window_y", window.y);
  write_number("window_width", window.width);
  write_number("window_height", window.height);
  if (window.width && window.height) document["window_maximized"] = window.maximized;
  write_number("side_pane_width", window.side_pane_width);
  document["live_page"] = live_page;
  document["live_page_port"] = live_page_port;
  document["stream_shows_connection"] = stream_shows_connection;
  document["broadcast_window"] = broadcast.open;
  write_number("broadcast_x", broadcast.window.x);
  write_number("broadcast_y", broadcast.window.y);
  write_number("broadcast_width", broadcast.window.width);
  write_number("broadcast_height", broadcast.window.height);
  if (broadcast.window.width && broadcast.window.height) {
    document["broadcast_maximized"] = broadcast.window.maximized;
  }
  write_number("broadcast_zoom", broadcast.zoom_percent);
  write_number("broadcast_zoom_x", broadcast.zoom_x);
  write_number("broadcast_zoom_y", broadcast.zoom_y);
  document["broadcast_strip"] = broadcast.strip;
  if (broadcast.background) {
    document["broadcast_background"] = ColourText(*broadcast.background);
  }
  document["tracker_only"] = tracker_only;
  document["hide_done_areas"] = hide_done_areas;
  document["locations_order"] = locations_order;
  YAML::Emitter out;
  out << document;
  if (!out.good()) return "";
  return std::string(out.c_str(), out.size()) + "\n";
}

bool AppConfig::SaveFile(std::string* reason) const {
  auto fail = [reason](const std::string& text) {
    if (reason != nullptr) *reason = text;
    return false;
  };
  if (file_path.empty()) return fail(GetProgramPaths().storage_problem);
  if (keep_unreadable_file) return fail(kUnreadableKept);
  // An emitter failure gives no document; the file on disk is better kept than cut short.
  const std::string document = ToYaml();
  if (document.empty()) return fail("the settings could not be written as YAML");
  if (!CreatePrivateDirectories(std::filesystem::path(file_path).parent_path().string(), reason)) {
    return false;
  }
  std::string why;
  if (ReplaceFileContents(file_path, document, &why)) return true;
  if (reason != nullptr) *reason = file_path + ": " + why;
  return false;
}

std::vector<ConnectionDetails> AppConfig::PasswordsToStore() const {
  // Storing every entry in turn would let an older entry's password, or an older entry without
  // one, overwrite (or delete) the password just confirmed for the same server and player.
  std::vector<ConnectionDetails> entries;
  std::set<std::pair<std::string, std::string>> done;
  auto add = [&](const ConnectionDetails& entry) {
    if (done.emplace(entry.ap_server, entry.ap_player).second) entries.push_back(entry);
  };
  add(connection_details);
  for (const ConnectionDetails& entry : connection_history) add(entry);
  return entries;
}

bool AppConfig::Save(std::string* reason) const {
  const bool saved = SaveFile(reason);
  StorePasswords(PasswordsToStore());
  return saved;
}

void StorePasswords(const std::vector<ConnectionDetails>& entries) {
  for (const ConnectionDetails& entry : entries) {
    StorePassword(entry.ap_server, entry.ap_player, entry.ap_password);
  }
}

void AppConfig::RecordConnection(const ConnectionDetails& details) {
  connection_details = details;
  std::deque<ConnectionDetails> history{details};
  for (const ConnectionDetails& entry : connection_history) {
    if (!SameSlot(entry, details)) history.push_back(entry);
  }
  while (history.size() > kMaxHistory) history.pop_back();
  connection_history = std::move(history);
}

AppConfig& GetTrackerConfig() {
  static AppConfig config;
  return config;
}
