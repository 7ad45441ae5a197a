#pragma once

// The tracker's settings and its recent connections, kept in config.yaml in the program's config
// directory (beside the executable in the portable layout, util/paths.h).
// Read once at start and rewritten whole whenever the window changes something; passwords never
// go into the file but into the desktop's secret store (config/secret_store.h). Used on the
// user-interface thread only, apart from StorePasswords.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// The three values that identify one connection to an Archipelago server.
struct ConnectionDetails {
  std::string ap_server;    // as the user typed it: host, optionally with ":port"
  std::string ap_player;    // the slot's player name
  std::string ap_password;  // the room's password; empty when none

  bool operator==(const ConnectionDetails&) const = default;
};

// Where the main window was when it last closed. Absent values were never saved.
struct WindowGeometry {
  std::optional<int> x;
  std::optional<int> y;
  std::optional<int> width;
  std::optional<int> height;
  bool maximized = false;
  std::optional<int> side_pane_width;
  bool operator==(const WindowGeometry&) const = default;
};

// The broadcast window: the map alone in a window of its own, for a streaming program to show.
struct BroadcastSettings {
  // Open when the tracker last closed, so it opens again with it.
  bool open = false;
  // Its size and place, as the main window's (side_pane_width unused).
  WindowGeometry window;
  // How far its map is zoomed: in percent of the size that fits the window (100 the whole map),
  // with the map's point at the middle of the window, in the map's own units. Absent: fitted.
  std::optional<int> zoom_percent;
  std::optional<int> zoom_x;
  std::optional<int> zoom_y;
  // The strip under the map with the counts and the last items received.
  bool strip = true;
  // The flat colour behind the map, 0xRRGGBB; absent, the map's own ground.
  std::optional<uint32_t> background;
  bool operator==(const BroadcastSettings&) const = default;
};

struct AppConfig {
  // How many recent connections the recording rule keeps, and reading takes.
  static constexpr size_t kMaxHistory = 5;
  // The live page's port unless the player chooses another, and the ports that may be chosen.
  static constexpr int kDefaultLivePagePort = 38290;
  static constexpr int kLowestLivePagePort = 1024;
  static constexpr int kHighestLivePagePort = 65535;

  ConnectionDetails connection_details;
  bool asked_to_check_for_updates = false;
  bool should_check_for_updates = false;
  bool hybrid_areas = false;
  bool show_hunt_panels = false;
  std::deque<ConnectionDetails> connection_history;  // most recent first
  // Keys newer than the ones above, after them in the file; a file without them reads as it did
  // before they existed.
  bool show_legend = true;
  WindowGeometry window;
  // The live page for a streaming program's browser source: served on 127.0.0.1 at the port
  // while switched on. The views for streaming show the slot's name and the server's address
  // only when stream_shows_connection is set.
  bool live_page = false;
  int live_page_port = kDefaultLivePagePort;
  bool stream_shows_connection = false;
  BroadcastSettings broadcast;
  // The tracker sends the server nothing beyond what following the slot needs: no hint requests.
  bool tracker_only = false;
  // The map leaves out the markers of areas with nothing left to do; the Locations page lists its
  // areas in this order ("map" for the map's reading order, or "most_in_reach").
  bool hide_done_areas = false;
  std::string locations_order = "map";
  std::string file_path;  // absolute path of config.yaml; empty when it has no place to be

  // Set by Load when config.yaml was there but could not be read, or has no place to be kept:
  // what the status bar says about it. Empty when the file was read or there was none.
  std::string load_problem;
  // Load found config.yaml unreadable and could not keep a copy of it: saving would destroy the
  // only copy, so Save leaves the file alone.
  bool keep_unreadable_file = false;

  // The defaults, with file_path on config.yaml in the config directory.
  AppConfig();

  // Reads file_path into the record. Each key is read on its own: one that is missing or of the
  // wrong kind keeps its default and is logged, and the others are still read; a history entry
  // that is unusable or repeats an earlier entry's server and player is logged and left out, and
  // at most kMaxHistory entries are read. A file that does not parse, or whose top level is no
  // mapping, leaves every default; it is first copied to config.yaml.broken (replacing an older
  // copy) and load_problem says so. One that cannot be read at all (a directory, a pipe or
  // device, a file larger than 1 MiB, one that cannot be opened) leaves every default too, and is
  // never saved over; load_problem says why. History entries are appended to
  // connection_history, so this is called once. Passwords come from the secret store, else from
  // an ap_password key that an older file may still hold.
  void Load();

  // Writes the whole record to file_path (SaveFile) and then the passwords to the secret store
  // (StorePasswords). False, with the reason in *reason when that is given, when the file could
  // not be written; the record stays as it is in memory.
  bool Save(std::string* reason = nullptr) const;

  // Writes the document to file_path, making its directory first when it is missing, replacing
  // the file in one step, so a failed write leaves the old file whole. False, with the reason,
  // when it could not.
  bool SaveFile(std::string* reason = nullptr) const;

  // The passwords Save stores: one entry per server and player, the most recent entry for them
  // deciding (connection_details first, then the history in order).
  std::vector<ConnectionDetails> PasswordsToStore() const;

  // A connection the server accepted: it becomes connection_details and moves to the front of
  // the history, which drops the entries of the same server and player (whatever their password:
  // the store keeps one for both) and keeps at most kMaxHistory entries.
  void RecordConnection(const ConnectionDetails& details);

  // The document Save writes (without passwords); empty if the YAML emitter failed.
  std::string ToYaml() const;
};

// Stores each entry's password in the secret store under its server and player; an empty one
// deletes the stored secret. Blocks while the store answers (at most its time-out per entry), so
// the window calls it off the user-interface thread. Any thread.
void StorePasswords(const std::vector<ConnectionDetails>& entries);

// The process's one configuration record, created with the defaults on first use.
AppConfig& GetTrackerConfig();
