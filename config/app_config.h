#pragma once

// The tracker's settings and its recent connections, kept in config.yaml in the program's config
// directory (beside the executable in the portable layout, util/paths.h).
// Read once at start and rewritten whole whenever the window changes something; passwords never
// go into the file but into the desktop's secret store (config/secret_store.h). Used on the
// user-interface thread only.

#include <deque>
#include <string>

// The three values that identify one connection to an Archipelago server.
struct ConnectionDetails {
  std::string ap_server;    // as the user typed it: host, optionally with ":port"
  std::string ap_player;    // the slot's player name
  std::string ap_password;  // the room's password; empty when none

  bool operator==(const ConnectionDetails&) const = default;
};

struct AppConfig {
  // How many recent connections the recording rule keeps.
  static constexpr size_t kMaxHistory = 5;

  ConnectionDetails connection_details;
  bool asked_to_check_for_updates = false;
  bool should_check_for_updates = false;
  bool hybrid_areas = false;
  bool show_hunt_panels = false;
  std::deque<ConnectionDetails> connection_history;  // most recent first
  std::string file_path;                             // absolute path of config.yaml

  // The defaults, with file_path on config.yaml in the config directory.
  AppConfig();

  // Reads file_path into the record. A missing or unparsable file leaves every default; the first
  // missing or ill-typed key ends the reading silently, keeping what was read before it. History
  // entries are appended to connection_history, so this is called once. Passwords come from the
  // secret store, else from an ap_password key that an older file may still hold.
  void Load();

  // Writes the whole record to file_path (replacing it in one step, so an interrupted or failed
  // write leaves the previous file whole), making its directory first when it is missing, and the
  // passwords to the secret store. False, with the reason in *failure when it is given, when
  // config.yaml could not be written; the record stays as it is in memory.
  bool Save(std::string* failure = nullptr) const;

  // A confirmed connection: it becomes connection_details and moves to the front of the history,
  // which drops entries equal to it in all three values and keeps at most kMaxHistory entries.
  void RecordConnection(const ConnectionDetails& details);

  // The document Save writes (without passwords); empty if the YAML emitter failed.
  std::string ToYaml() const;
};

// The process's one configuration record, created with the defaults on first use.
AppConfig& GetTrackerConfig();
