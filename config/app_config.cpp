#include "config/app_config.h"

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "config/atomic_file.h"
#include "config/secret_store.h"
#include "util/paths.h"

namespace {

// A string key reads any scalar as its text and a present but empty value as "null"; anything
// else (a missing key, a mapping or a sequence) throws and so ends the reading.
std::string ReadString(const YAML::Node& node, const char* key) {
  return node[key].as<std::string>();
}

bool ReadBool(const YAML::Node& node, const char* key) { return node[key].as<bool>(); }

// ap_password is optional and, when it is not a usable scalar, simply not there.
std::optional<std::string> ReadOptionalPassword(const YAML::Node& node) {
  try {
    const YAML::Node value = node["ap_password"];
    if (value.IsDefined() && (value.IsScalar() || value.IsNull())) {
      return value.as<std::string>();
    }
  } catch (const YAML::Exception&) {
  }
  return std::nullopt;
}

// Parses the document, or returns nothing for a missing, unreadable or malformed file.
std::optional<YAML::Node> ParseFile(const std::string& path) {
  try {
    return YAML::LoadFile(path);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

AppConfig::AppConfig() : file_path(GetConfigPath("config.yaml")) {}

void AppConfig::Load() {
  std::optional<YAML::Node> parsed = ParseFile(file_path);
  if (!parsed) return;
  const YAML::Node& document = *parsed;
  size_t first_new_entry = connection_history.size();
  bool details_read = false;

  try {
    connection_details.ap_server = ReadString(document, "ap_server");
    details_read = true;
    connection_details.ap_player = ReadString(document, "ap_player");
    if (auto password = ReadOptionalPassword(document)) connection_details.ap_password = *password;
    asked_to_check_for_updates = ReadBool(document, "asked_to_check_for_updates");
    should_check_for_updates = ReadBool(document, "should_check_for_updates");
    hybrid_areas = ReadBool(document, "hybrid_areas");
    show_hunt_panels = ReadBool(document, "show_hunt_panels");

    const YAML::Node history = document["connection_history"];
    for (const YAML::Node& element : history) {
      ConnectionDetails entry;
      entry.ap_server = ReadString(element, "ap_server");
      entry.ap_player = ReadString(element, "ap_player");
      if (auto password = ReadOptionalPassword(element)) entry.ap_password = *password;
      connection_history.push_back(std::move(entry));
    }
  } catch (...) {
    // The first bad key ends the reading; what was read before it stays.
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
  if (details_read) apply_stored_password(connection_details);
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
  YAML::Emitter out;
  out << document;
  if (!out.good()) return "";
  return std::string(out.c_str(), out.size()) + "\n";
}

bool AppConfig::Save(std::string* failure) const {
  // An emitter failure gives no document; the file on disk is better kept than cut short.
  std::string reason;
  const std::string document = ToYaml();
  if (document.empty()) {
    reason = "the settings could not be written as YAML";
  } else if (CreatePrivateDirectories(std::filesystem::path(file_path).parent_path().string(),
                                      &reason)) {
    if (!ReplaceFileContents(file_path, document)) reason = file_path + " could not be written";
  }

  // The most recent entry for a server and player decides what is stored for it. Storing every
  // entry in turn would let an older entry's password, or an older entry without one, overwrite
  // (or delete) the password just confirmed for the same server and player.
  std::set<std::pair<std::string, std::string>> done;
  auto store = [&done](const ConnectionDetails& entry) {
    if (done.emplace(entry.ap_server, entry.ap_player).second) {
      StorePassword(entry.ap_server, entry.ap_player, entry.ap_password);
    }
  };
  store(connection_details);
  for (const ConnectionDetails& entry : connection_history) store(entry);

  if (reason.empty()) return true;
  if (failure != nullptr) *failure = reason;
  return false;
}

void AppConfig::RecordConnection(const ConnectionDetails& details) {
  connection_details = details;
  std::deque<ConnectionDetails> history{details};
  for (const ConnectionDetails& entry : connection_history) {
    if (!(entry == details)) history.push_back(entry);
  }
  while (history.size() > kMaxHistory) history.pop_back();
  connection_history = std::move(history);
}

AppConfig& GetTrackerConfig() {
  static AppConfig config;
  return config;
}
