// config.yaml: the written format, the reading rules, the recording rule, the atomic save, and
// the behaviour without any Secret Service. This program runs with no D-Bus session at all, so
// no password can be kept and none of the developer's own keyrings is touched.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/secret_store.h"
#include "tests/config/config_test_util.h"
#include "tests/support/log_capture.h"
#include "util/atomic_file.h"
#include "util/paths.h"

namespace fs = std::filesystem;

namespace {

// Gives the defaults with only file_path set; nothing is read from disk until Load is called. The
// tests also use it as the expected result for a file that could not be read, since it holds plain
// defaults.
AppConfig ConfigAt(const fs::path& path) {
  AppConfig config;
  config.file_path = path.string();
  return config;
}

// Reads through the path kept in the returned record, so a later Save on that record writes back
// to the same file. What went wrong while reading is found in its load_problem.
AppConfig LoadFrom(const fs::path& path) {
  AppConfig config = ConfigAt(path);
  config.Load();
  return config;
}

// Puts `yaml` into a real config.yaml and loads that, so a case passes through the same file
// reading as the program and not just through a parser.
AppConfig LoadText(const std::string& name, const std::string& yaml) {
  fs::path path = ScratchDirectory(name) / "config.yaml";
  WriteWholeFile(path, yaml);
  return LoadFrom(path);
}

// Compares field by field, so a failure names the setting that differs, and the checks go on after
// the first difference. file_path and load_problem are left out on purpose: a loaded record can
// then be held against plain defaults. A new setting has to be added here too, or the round trip
// test would not notice that it is lost.
void ExpectSameSettings(const AppConfig& actual, const AppConfig& expected) {
  EXPECT_EQ(actual.connection_details, expected.connection_details);
  EXPECT_EQ(actual.asked_to_check_for_updates, expected.asked_to_check_for_updates);
  EXPECT_EQ(actual.should_check_for_updates, expected.should_check_for_updates);
  EXPECT_EQ(actual.hybrid_areas, expected.hybrid_areas);
  EXPECT_EQ(actual.show_hunt_panels, expected.show_hunt_panels);
  EXPECT_EQ(actual.connection_history, expected.connection_history);
  EXPECT_EQ(actual.show_legend, expected.show_legend);
  EXPECT_EQ(actual.window, expected.window);
  EXPECT_EQ(actual.live_page, expected.live_page);
  EXPECT_EQ(actual.live_page_port, expected.live_page_port);
  EXPECT_EQ(actual.stream_shows_connection, expected.stream_shows_connection);
  EXPECT_EQ(actual.broadcast, expected.broadcast);
  EXPECT_EQ(actual.tracker_only, expected.tracker_only);
  EXPECT_EQ(actual.hide_done_areas, expected.hide_done_areas);
  EXPECT_EQ(actual.locations_order, expected.locations_order);
}

// Raises the soft file-size limit back when it goes out of scope.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered. The hard limit stays as it was, because a process without
  // privileges may raise its soft limit again only up to the hard one. SIGXFSZ has to be ignored
  // as well: its default action kills the process, while with the signal ignored the write that
  // goes past the limit fails with EFBIG ("File too large"), which the code under test can handle.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
  }
  // The limit goes back up before the signal regains its old handling, so no write in between can
  // meet the limit with the deadly default in force.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  // Both limits as they were before, soft and hard, so the destructor can restore them in one
  // call.
  rlimit old_{};
  sighandler_t old_handler_;
};

// Lists every entry, hidden ones too, so a temporary file left behind by a save shows up in the
// comparison. The order is whatever the directory gives: callers expecting more than one name sort
// the result or only count it.
std::vector<std::string> FileNamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace

// Holds the whole file against a literal text, so a renamed key, a changed order or a different
// quoting fails here. Both the current connection and the history carry passwords, and neither may
// appear in the output.
TEST(ConfigFile, WritesTheKeysInOrderWithoutPasswords) {
  fs::path path = ScratchDirectory("format") / "config.yaml";
  AppConfig config = ConfigAt(path);
  config.connection_details = {"archipelago.gg:38281", "Player1", "hunter2"};
  config.asked_to_check_for_updates = true;
  config.show_hunt_panels = true;
  // The first entry equals the current connection, as it does after RecordConnection. It is still
  // written out in full under connection_history.
  config.connection_history = {{"archipelago.gg:38281", "Player1", "hunter2"},
                               {"localhost", "Other", "secret-too"}};
  config.show_legend = false;
  config.window = {
      .x = -1200, .y = 40, .width = 1000, .height = 700, .maximized = true, .side_pane_width = 250};
  config.live_page = true;
  config.live_page_port = 40000;
  // The broadcast window shares the type of the main window but has no side pane: with
  // side_pane_width unset, no key for it is written. The background comes out as six digits with
  // the leading zeros kept, 0x00ff00 as "#00ff00", and in quotes, because a bare # would start a
  // YAML comment.
  config.broadcast = {.open = true,
                      .window = {.x = 10,
                                 .y = -20,
                                 .width = 960,
                                 .height = 540,
                                 .maximized = false,
                                 .side_pane_width = std::nullopt},
                      .zoom_percent = 250,
                      .zoom_x = 1200,
                      .zoom_y = 900,
                      .strip = false,
                      .background = 0x00ff00};
  config.tracker_only = true;
  config.hide_done_areas = true;
  config.locations_order = "most_in_reach";
  config.Save();

  // The keys newer than the first format come after the older ones.
  EXPECT_EQ(ReadWholeFile(path),
            "ap_server: archipelago.gg:38281\n"
            "ap_player: Player1\n"
            "asked_to_check_for_updates: true\n"
            "should_check_for_updates: false\n"
            "hybrid_areas: false\n"
            "show_hunt_panels: true\n"
            "connection_history:\n"
            "  - ap_server: archipelago.gg:38281\n"
            "    ap_player: Player1\n"
            "  - ap_server: localhost\n"
            "    ap_player: Other\n"
            "show_legend: false\n"
            "window_x: -1200\n"
            "window_y: 40\n"
            "window_width: 1000\n"
            "window_height: 700\n"
            "window_maximized: true\n"
            "side_pane_width: 250\n"
            "live_page: true\n"
            "live_page_port: 40000\n"
            "stream_shows_connection: false\n"
            "broadcast_window: true\n"
            "broadcast_x: 10\n"
            "broadcast_y: -20\n"
            "broadcast_width: 960\n"
            "broadcast_height: 540\n"
            "broadcast_maximized: false\n"
            "broadcast_zoom: 250\n"
            "broadcast_zoom_x: 1200\n"
            "broadcast_zoom_y: 900\n"
            "broadcast_strip: false\n"
            "broadcast_background: \"#00ff00\"\n"
            "tracker_only: true\n"
            "hide_done_areas: true\n"
            "locations_order: most_in_reach\n");
}

// Besides the history, the window's place, the side pane width and the broadcast window's place,
// zoom and background have no key either while nothing has set them. ToYaml builds the text
// without a file, so no file_path is needed.
TEST(ConfigFile, EmptyHistoryWritesNoHistoryKey) {
  AppConfig config;
  EXPECT_EQ(config.ToYaml(),
            "ap_server: \"\"\n"
            "ap_player: \"\"\n"
            "asked_to_check_for_updates: false\n"
            "should_check_for_updates: false\n"
            "hybrid_areas: false\n"
            "show_hunt_panels: false\n"
            "show_legend: true\n"
            "live_page: false\n"
            "live_page_port: 38290\n"
            "stream_shows_connection: false\n"
            "broadcast_window: false\n"
            "broadcast_strip: true\n"
            "tracker_only: false\n"
            "hide_done_areas: false\n"
            "locations_order: map\n");
}

TEST(ConfigFile, EveryFieldSurvivesARoundTrip) {
  // Texts that YAML would read as something else unless the writer quotes them.
  const std::vector<std::string> awkward = {"null", "~",    "",     "true",        "123",
                                            "a: b", "#x",   " pad", "multi\nline", "Jörg 🙂",
                                            "- x",  "'q\"", "[1]",  "{a: 1}"};
  // Fourteen rounds, one per text. Besides the text, the index drives the other settings, so they
  // take varying combinations without a table of their own.
  for (size_t i = 0; i < awkward.size(); ++i) {
    SCOPED_TRACE("text: " + awkward[i]);
    fs::path path = ScratchDirectory("round_trip") / "config.yaml";
    AppConfig config = ConfigAt(path);
    // Server and player take neighbouring texts, so each text is tried in both places; the last
    // round, i = 13, wraps around to "null" for the player. The password stays empty because a
    // save would not write it and the comparison would then fail.
    config.connection_details = {awkward[i], awkward[(i + 1) % awkward.size()], ""};
    // The differing divisors give the switches different patterns over the rounds, so a value
    // written under another's key would be noticed in some round. asked_to_check_for_updates and
    // live_page do share a pattern, as do hybrid_areas and hide_done_areas.
    config.asked_to_check_for_updates = i % 2 == 0;
    config.should_check_for_updates = i % 3 == 0;
    config.hybrid_areas = i % 2 == 1;
    config.show_hunt_panels = i % 3 != 0;
    config.show_legend = i % 4 != 1;
    config.live_page = i % 2 == 0;
    // Round 0 uses the lowest port the reader accepts, and the later rounds count up from it. A
    // port below it would be ignored on reading and the round trip would fail.
    config.live_page_port = AppConfig::kLowestLivePagePort + static_cast<int>(i);
    config.stream_shows_connection = i % 3 == 1;
    config.tracker_only = i % 5 == 2;
    config.hide_done_areas = i % 2 == 1;
    config.locations_order = i % 3 == 2 ? "most_in_reach" : "map";
    // The odd rounds leave both windows at their defaults, so the absence of these settings has to
    // survive a round trip as well as their values.
    if (i % 2 == 0) {
      const int n = static_cast<int>(i);
      // For n = 12 this gives x = -1200, y = 12, a size of 812 by 612, maximized, and a side pane
      // of 112. The positions go negative while the sizes stay positive, which is what the reader
      // accepts.
      config.window = {.x = -n * 100,
                       .y = n,
                       .width = 800 + n,
                       .height = 600 + n,
                       .maximized = i % 4 == 0,
                       .side_pane_width = 100 + n};
      // For n = 12 the zoom is 544, its point (36, 60) and the background 0x0c1824. n = 0 gives a
      // zoom of 100, the lowest the reader takes. The mask changes nothing for these values, but
      // it keeps the colour within six hex digits should the list of texts grow.
      config.broadcast = {.open = i % 4 == 0,
                          .window = {.x = n,
                                     .y = -n,
                                     .width = 500 + n,
                                     .height = 400 + n,
                                     .maximized = i % 4 == 2,
                                     .side_pane_width = std::nullopt},
                          .zoom_percent = 100 + 37 * n,
                          .zoom_x = 3 * n,
                          .zoom_y = 5 * n,
                          .strip = i % 3 == 0,
                          .background = static_cast<uint32_t>(0x10203 * n) & 0xffffff};
    }
    // Makes 0 to 5 entries, never more than the five a load keeps. The players differ within a
    // round, since each is "p" with another text behind it, so no entry is dropped as a repetition
    // of an earlier one.
    for (size_t j = 0; j < i % 6; ++j) {
      config.connection_history.push_back(
          {awkward[(i + j) % awkward.size()], "p" + awkward[j], ""});
    }
    config.Save();
    // Loads into a fresh record, so a setting that was not written falls back to its default and
    // shows as a difference.
    ExpectSameSettings(LoadFrom(path), config);
  }
}

// One bad or missing key must cost that key alone. Each case gives a file, the settings expected
// from it and the exact log lines in their order; an empty list means that reading has to stay
// silent.
TEST(ConfigFile, EachKeyIsReadOnItsOwn) {
  AppConfig defaults;
  struct Case {
    std::string name;
    std::string yaml;
    AppConfig expected;
    std::vector<std::string> log;
  };
  // Builds the expected settings by changing a copy, so a case names just what differs from the
  // defaults and no case can alter them for the next one.
  auto with = [&defaults](auto change) {
    AppConfig config = defaults;
    change(config);
    return config;
  };
  // The keys of the first format, for the cases about other keys. A missing hybrid_areas is
  // logged, so a case that left these out could get log lines that have nothing to do with its
  // subject. Change it together with `full`, which holds the settings it stands for.
  const std::string head =
      "ap_server: host\nap_player: me\nasked_to_check_for_updates: true\n"
      "should_check_for_updates: true\nhybrid_areas: false\nshow_hunt_panels: true\n";
  auto full = [](AppConfig& c) {
    c.connection_details = {"host", "me", ""};
    c.asked_to_check_for_updates = c.should_check_for_updates = c.show_hunt_panels = true;
  };
  // Writes the entries p0, p1 and so on, starting again at p0 after p6. The header line is exactly
  // 20 characters long with its line break: the case about usable entries cuts it off with
  // substr(20) to put a bad entry in front of the five good ones.
  auto history_of = [](int entries) {
    std::string text = "connection_history:\n";
    for (int i = 0; i < entries; ++i) {
      text += "  - {ap_server: s, ap_player: p" + std::to_string(i % 7) + "}\n";
    }
    return text;
  };
  // The end of the message for a key that falls back to its default. Numbers and colours out of
  // their range end in "it is ignored" instead, so those messages are spelled out.
  const std::string kept = "; its default is used";
  std::vector<Case> cases = {
      {"lacks hybrid_areas",
       "ap_server: host\nap_player: me\nasked_to_check_for_updates: yes\n"
       "should_check_for_updates: on\nshow_hunt_panels: true\n"
       "connection_history:\n  - {ap_server: a, ap_player: b}\n",
       with([](AppConfig& c) {
         // `yes` and `on` count as true, and the keys after the gap are read just like those
         // before it.
         c.connection_details = {"host", "me", ""};
         c.asked_to_check_for_updates = c.should_check_for_updates = c.show_hunt_panels = true;
         c.connection_history = {{"a", "b", ""}};
       }),
       {"config.yaml: hybrid_areas is missing" + kept}},
      {"empty server reads as null",
       "ap_server:\nap_player: ''\nasked_to_check_for_updates: false\n"
       "should_check_for_updates: false\nhybrid_areas: false\nshow_hunt_panels: false\n",
       with([](AppConfig& c) { c.connection_details.ap_server = "null"; }),
       {}},
      {"other boolean words",
       "ap_server: 1\nap_player: 2\nasked_to_check_for_updates: Yes\n"
       "should_check_for_updates: off\nhybrid_areas: TRUE\nshow_hunt_panels: n\n",
       with([](AppConfig& c) {
         // Unquoted numbers are taken as texts here, "1" and "2". `Yes` and `TRUE` read as true,
         // `off` and `n` as false, none of them with a word in the log.
         c.connection_details = {"1", "2", ""};
         c.asked_to_check_for_updates = c.hybrid_areas = true;
       }),
       {}},
      // A wrong type early and late: every other key and the history are still read.
      {"bad keys early and late",
       "ap_server: host\nap_player: {x: 1}\nasked_to_check_for_updates: maybe\n"
       "should_check_for_updates: true\nhybrid_areas: [true]\nshow_hunt_panels: 7\n" +
           history_of(2),
       with([](AppConfig& c) {
         // ap_server is kept although ap_player beside it is unusable: the two are judged
         // separately here, unlike in a history entry, which needs both.
         c.connection_details.ap_server = "host";
         c.should_check_for_updates = true;
         c.connection_history = {{"s", "p0", ""}, {"s", "p1", ""}};
       }),
       {"config.yaml: ap_player is not a text" + kept,
        "config.yaml: asked_to_check_for_updates is neither true nor false" + kept,
        "config.yaml: hybrid_areas is neither true nor false" + kept,
        "config.yaml: show_hunt_panels is neither true nor false" + kept}},
      {"password from an older file",
       head + "ap_password: pw\n",
       with([&](AppConfig& c) {
         // Passwords are no longer written, but one found in the file is still taken into the
         // record, and silently.
         full(c);
         c.connection_details.ap_password = "pw";
       }),
       {}},
      {"ill-typed password is ignored",
       head + "ap_password: [x]\n",
       with(full),
       {"config.yaml: ap_password is not a text; it is ignored"}},
      {"bad history entries are left out, the good ones kept",
       head + "connection_history:\n"
              "  - {ap_server: a, ap_player: b, ap_password: c}\n  - {ap_server: x}\n"
              "  - just text\n  - {ap_server: [1], ap_player: q}\n"
              "  - {ap_server: y, ap_player: z, ap_password: {p: 1}}\n",
       with([&](AppConfig& c) {
         // Of five entries two remain. A missing or ill-typed server or player costs the whole
         // entry, while an ill-typed password costs only the password, so the fifth stays with an
         // empty one. The numbers in the messages count from 1 over the entries as they stand in
         // the file, including those left out.
         full(c);
         c.connection_history = {{"a", "b", "c"}, {"y", "z", ""}};
       }),
       {"config.yaml: connection_history entry 2: ap_player is missing; the entry is left out",
        "config.yaml: connection_history entry 3: it is not a mapping; it is left out",
        "config.yaml: connection_history entry 4: ap_server is not a text; the entry is left out",
        "config.yaml: connection_history entry 5: ap_password is not a text; it is ignored"}},
      {"the same server and player again: the first entry is kept",
       head + "connection_history:\n"
              "  - {ap_server: s, ap_player: p}\n  - {ap_server: s, ap_player: q}\n"
              "  - {ap_server: s, ap_player: p, ap_password: other}\n"
              "  - {ap_server: S, ap_player: p}\n",
       with([&](AppConfig& c) {
         // Server and player alone decide whether an entry is a repetition: the password "other"
         // does not make the third one new, and it is lost with the entry. Case does count, so "S"
         // beside "s" is a different server.
         full(c);
         c.connection_history = {{"s", "p", ""}, {"s", "q", ""}, {"S", "p", ""}};
       }),
       {"config.yaml: connection_history entry 3: the server and player of an earlier entry "
        "again; it is left out"}},
      {"a history that is no list",
       head + "connection_history: {ap_server: a}\n",
       with(full),
       {"config.yaml: connection_history is not a list; no recent connections are read"}},
      // A hand-edited history longer than the dialog ever keeps: only the first five are read.
      {"history capped at five",
       head + history_of(8),
       with([&](AppConfig& c) {
         // The file holds eight entries, p0 to p6 and p0 again. The first five are kept, and the
         // single message about the cap is all that is said about the rest, the repeated p0
         // included.
         full(c);
         for (int i = 0; i < 5; ++i)
           c.connection_history.push_back({"s", "p" + std::to_string(i), ""});
       }),
       {"config.yaml: connection_history holds more than 5 entries; only the first 5 usable ones "
        "are read"}},
      {"the cap counts usable entries",
       head + "connection_history:\n  - {ap_server: bad}\n" + history_of(5).substr(20),
       with([&](AppConfig& c) {
         // Six entries, of which the first is unusable. Had it counted towards the five, p4 would
         // be missing here and the message about the cap would appear in the log.
         full(c);
         for (int i = 0; i < 5; ++i)
           c.connection_history.push_back({"s", "p" + std::to_string(i), ""});
       }),
       {"config.yaml: connection_history entry 1: ap_player is missing; the entry is left out"}},
      // The window's keys are optional: a file from before them reads without a word, and a bad
      // one keeps its default alone.
      {"window and legend keys",
       head + "show_legend: false\nwindow_x: -300\nwindow_y: 20\nwindow_width: 900\n"
              "window_height: 650\nwindow_maximized: yes\nside_pane_width: 240\n",
       with([&](AppConfig& c) {
         // Negative positions are valid, as on a screen to the left of the main one.
         full(c);
         c.show_legend = false;
         c.window = {.x = -300,
                     .y = 20,
                     .width = 900,
                     .height = 650,
                     .maximized = true,
                     .side_pane_width = 240};
       }),
       {}},
      {"bad window keys",
       head + "show_legend: sometimes\nwindow_x: left\nwindow_y: 20\nwindow_width: 0\n"
              "window_height: 1e9\nwindow_maximized: [1]\nside_pane_width: {a: 1}\n",
       with([&](AppConfig& c) {
         // window_y is the only usable key here and is taken even though window_x beside it is
         // not. A width of 0 lies just below the lowest allowed value of 1; a side pane may be 0,
         // but not a mapping.
         full(c);
         c.window.y = 20;
       }),
       {"config.yaml: show_legend is neither true nor false" + kept,
        "config.yaml: window_x is not a whole number from -100000 to 100000; it is ignored",
        "config.yaml: window_width is not a whole number from 1 to 100000; it is ignored",
        "config.yaml: window_height is not a whole number from 1 to 100000; it is ignored",
        "config.yaml: window_maximized is neither true nor false" + kept,
        "config.yaml: side_pane_width is not a whole number from 0 to 100000; it is ignored"}},
      {"live page keys",
       head + "live_page: yes\nlive_page_port: 1024\nstream_shows_connection: true\n",
       with([&](AppConfig& c) {
         // 1024 is the lowest port allowed, so this case also fixes the lower end of the range as
         // included.
         full(c);
         c.live_page = true;
         c.live_page_port = 1024;
         c.stream_shows_connection = true;
       }),
       {}},
      // A port the dialog could not have chosen is no port at all: the default is used.
      {"bad live page keys",
       head + "live_page: maybe\nlive_page_port: 80\nstream_shows_connection: [x]\n",
       with(full),
       {"config.yaml: live_page is neither true nor false" + kept,
        "config.yaml: live_page_port is not a whole number from 1024 to 65535; it is ignored",
        "config.yaml: stream_shows_connection is neither true nor false" + kept}},
      {"broadcast keys",
       head + "broadcast_window: yes\nbroadcast_x: -40\nbroadcast_y: 30\nbroadcast_width: 700\n"
              "broadcast_height: 500\nbroadcast_maximized: no\nbroadcast_zoom: 300\n"
              "broadcast_zoom_x: 2000\nbroadcast_zoom_y: 1500\nbroadcast_strip: off\n"
              "broadcast_background: '#FF00aa'\n",
       with([&](AppConfig& c) {
         // The hex digits may be in either case: '#FF00aa' reads as 0xff00aa.
         full(c);
         c.broadcast = {.open = true,
                        .window = {.x = -40,
                                   .y = 30,
                                   .width = 700,
                                   .height = 500,
                                   .maximized = false,
                                   .side_pane_width = std::nullopt},
                        .zoom_percent = 300,
                        .zoom_x = 2000,
                        .zoom_y = 1500,
                        .strip = false,
                        .background = 0xff00aa};
       }),
       {}},
      // A zoom below the whole map, a point off any map, a colour not written as one: each
      // keeps its default alone.
      {"bad broadcast keys",
       head + "broadcast_window: [1]\nbroadcast_width: 600\nbroadcast_zoom: 50\n"
              "broadcast_zoom_x: -1\nbroadcast_zoom_y: 7\nbroadcast_strip: 2\n"
              "broadcast_background: green\n",
       with([&](AppConfig& c) {
         // The zoom point is not treated as a pair: zoom_y is kept although zoom_x is refused. The
         // same holds for a width without a height or a position.
         full(c);
         c.broadcast.window.width = 600;
         c.broadcast.zoom_y = 7;
       }),
       {"config.yaml: broadcast_window is neither true nor false" + kept,
        "config.yaml: broadcast_zoom is not a whole number from 100 to 100000; it is ignored",
        "config.yaml: broadcast_zoom_x is not a whole number from 0 to 100000; it is ignored",
        "config.yaml: broadcast_strip is neither true nor false" + kept,
        "config.yaml: broadcast_background is not a colour written as #rrggbb; it is ignored"}},
      {"colours that only look like one",
       head + "broadcast_background: '#12345'\n",
       with(full),
       {"config.yaml: broadcast_background is not a colour written as #rrggbb; it is ignored"}},
      {"map keys",
       head + "hide_done_areas: true\nlocations_order: most_in_reach\n",
       with([&](AppConfig& c) {
         full(c);
         c.hide_done_areas = true;
         c.locations_order = "most_in_reach";
       }),
       {}},
      {"bad map keys",
       head + "hide_done_areas: 2\nlocations_order: alphabetical\n",
       with(full),
       {"config.yaml: hide_done_areas is neither true nor false" + kept,
        "config.yaml: locations_order is neither map nor most_in_reach" + kept}},
      {"empty file", "", defaults, {}},
      {"comments only", "# nothing yet\n", defaults, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, made before the load, so the lines compared below belong to
    // this case alone.
    LogCapture log;
    const AppConfig loaded = LoadText("partial", c.yaml);
    ExpectSameSettings(loaded, c.expected);
    // Unusable keys go to the log only. load_problem stays empty, since it speaks of a file that
    // could not be read as a whole.
    EXPECT_EQ(loaded.load_problem, "");
    EXPECT_EQ(log.Lines(), c.log);
  }
}

// A file that does not parse, or whose top level is no mapping, cannot be read key by key: it
// is kept as config.yaml.broken before anything writes config.yaml anew.
TEST(ConfigFile, AnUnreadableFileIsKeptBesideTheNewOne) {
  // These lines are valid and come before the typo, yet none of their values may reach the
  // settings: a file that does not parse gives pure defaults, not the part before the error.
  const std::string good_start =
      "ap_server: host\nap_player: me\nasked_to_check_for_updates: true\n"
      "should_check_for_updates: true\n";
  const std::string history =
      "show_hunt_panels: false\nconnection_history:\n  - {ap_server: a, ap_player: b}\n";
  // The last text contains a zero byte, so its length is given explicitly; built from the literal
  // alone, the string would end after two bytes.
  const std::string cases[] = {
      good_start + "hybrid_areas: [true\n" + history,  // one typo: the file no longer parses
      "- ap_server: h\n",                              // top level is a sequence
      "just text\n",                                   // top level is a scalar
      std::string("\xff\xfe\x00\x01", 4),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    fs::path directory = ScratchDirectory("broken");
    fs::path path = directory / "config.yaml";
    WriteWholeFile(path, text);
    // A copy from an earlier accident is already there. It has to give way to the file that is
    // broken now, and must not keep the new copy from being made.
    WriteWholeFile(directory / "config.yaml.broken", "an older copy\n");
    LogCapture log;
    AppConfig config = LoadFrom(path);
    ExpectSameSettings(config, ConfigAt(path));
    EXPECT_EQ(config.load_problem,
              "config.yaml could not be read; the old file is kept as config.yaml.broken");
    // An ASSERT, because the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(log.Lines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks how the line
    // begins. The reason inside the brackets is left open.
    EXPECT_EQ(log.Lines()[0].rfind("config.yaml could not be read (", 0), 0u) << log.Lines()[0];
    EXPECT_EQ(ReadWholeFile(directory / "config.yaml.broken"), text);
    EXPECT_EQ(ReadWholeFile(path), text);  // reading wrote nothing over it

    // With the copy made, saving is allowed again. Where no copy can be made, the save is refused
    // instead; AnUnreadableFileThatCannotBeCopiedIsNeverReplaced covers that.
    config.RecordConnection({"new", "one", ""});
    EXPECT_TRUE(config.Save());
    EXPECT_EQ(LoadFrom(path).connection_history.front(), (ConnectionDetails{"new", "one", ""}));
    // Neither the save nor the load of the new, readable file may touch the copy: it is now the
    // only place where the user's old text remains.
    EXPECT_EQ(ReadWholeFile(directory / "config.yaml.broken"), text);
  }
}

// A config.yaml that is no plain file of settings cannot be read at all: it would throw (a
// directory), hang (a pipe) or fill the memory (a link to an endless device) before any window.
// It reads as the defaults, says why once, and nothing is ever written over or beside it.
TEST(ConfigFile, ANameThatIsNoPlainFileOfSettingsIsLeftAlone) {
  // `make` creates the unusable thing at the given path, and `why` is the part in brackets of the
  // message that the load has to give.
  struct Case {
    const char* name;
    std::function<void(const fs::path& config)> make;
    const char* why;
    const char* writer_refusal;  // what ReplaceFileContents says of it; null for a plain file
  };
  const char* const kNotRegular = "it is not a regular file";
  const std::vector<Case> cases = {
      {"a directory", [](const fs::path& at) { fs::create_directories(at / "inside"); },
       "it is a directory, not a file", "Is a directory"},
      {"a named pipe", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); },
       kNotRegular, "Not a regular file"},
      {"a link to an endless device",
       [](const fs::path& at) {
         // A device of the scratch directory's own, with /dev/zero's numbers; a pipe where no
         // device can be made.
         const fs::path device = at.parent_path() / "zero";
         // Making a device takes privileges that an ordinary user lacks. The named pipe in its
         // place is no regular file either, so the expected messages hold for both.
         if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
           ASSERT_EQ(mkfifo(device.c_str(), 0666), 0);
         }
         // The target is relative and so resolves beside the link, inside the scratch directory.
         // The load has to judge what the link leads to, not the link itself.
         fs::create_symlink("zero", at);
       },
       kNotRegular, "Not a regular file"},
      {"a file far larger than any settings",
       [](const fs::path& at) {
         // The file starts with a valid setting and is then stretched to 16 MiB, well past the
         // limit of 1 MiB. Its host must not show up in the settings: the file is refused whole
         // instead of being read up to the limit.
         WriteWholeFile(at, "ap_server: host\n");
         fs::resize_file(at, std::uintmax_t{16} << 20);
       },
       "it is larger than 1 MiB, far more than settings take", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path directory = ScratchDirectory("no_plain_file");
    const fs::path path = directory / "config.yaml";
    c.make(path);
    // Taken after `make` and before the load, so the comparison at the end covers reading, the
    // refused save and the direct call of the file writer together.
    const auto before = DirectorySnapshot(directory);
    LogCapture log;
    AppConfig config = LoadFrom(path);
    ExpectSameSettings(config, ConfigAt(path));
    const std::string told = std::string("config.yaml could not be read (") + c.why +
                             "); it is left as it is and settings are not saved";
    EXPECT_EQ(config.load_problem, told);
    // Comparing the whole list also proves that the message came once and that nothing else was
    // logged.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{told});

    // Gives the record something worth saving, so the refusal below cannot come from there being
    // nothing to change.
    config.RecordConnection({"host", "player", ""});
    std::string reason;
    EXPECT_FALSE(config.SaveFile(&reason));
    EXPECT_EQ(reason, "config.yaml could not be read and is left as it is");
    // Nor does the file writer itself replace what is no plain file, should it appear after the
    // settings were read.
    if (c.writer_refusal != nullptr) {
      // The oversized file has no refusal to check: it is a regular file, which the writer does
      // replace, and the snapshot would then differ. What protects it is the refusal in SaveFile.
      // The reason is cleared so that the text from SaveFile cannot be taken for the writer's.
      reason.clear();
      EXPECT_FALSE(ReplaceFileContents(path.string(), "ap_server: host\n", &reason));
      EXPECT_EQ(reason, c.writer_refusal);
    }
    EXPECT_EQ(DirectorySnapshot(directory), before);
  }
}

// A first start, with no file yet, is an ordinary case: the defaults apply and, unlike after a
// file that cannot be read, the next save goes through.
TEST(ConfigFile, MissingFileKeepsDefaultsAndSaveCreatesIt) {
  fs::path path = ScratchDirectory("missing") / "config.yaml";
  AppConfig config = LoadFrom(path);
  ExpectSameSettings(config, AppConfig());
  config.hybrid_areas = true;
  config.Save();
  EXPECT_TRUE(LoadFrom(path).hybrid_areas);
}

// A save writes the known settings from the record instead of editing the old text. So unknown_key
// disappears, the words for booleans become true and false, and keys the file did not have appear
// with their defaults.
TEST(ConfigFile, BooleansAreRewrittenAsTrueAndFalse) {
  fs::path path = ScratchDirectory("booleans") / "config.yaml";
  WriteWholeFile(path,
                 "ap_server: h\nap_player: p\nasked_to_check_for_updates: yes\n"
                 "should_check_for_updates: no\nhybrid_areas: on\nshow_hunt_panels: off\n"
                 "unknown_key: dropped\n");
  LoadFrom(path).Save();
  EXPECT_EQ(ReadWholeFile(path),
            "ap_server: h\nap_player: p\nasked_to_check_for_updates: true\n"
            "should_check_for_updates: false\nhybrid_areas: true\nshow_hunt_panels: false\n"
            "show_legend: true\nlive_page: false\nlive_page_port: 38290\n"
            "stream_shows_connection: false\nbroadcast_window: false\nbroadcast_strip: true\n"
            "tracker_only: false\nhide_done_areas: false\nlocations_order: map\n");
}

TEST(ConfigFile, RecordingMovesToTheFrontKeepsOneEntryPerServerAndPlayerAndKeepsFive) {
  using History = std::deque<ConnectionDetails>;
  // c3 carries a password so that the cases show it staying with its entry while others move
  // around it.
  const ConnectionDetails a{"s1", "p1", ""}, b{"s2", "p2", ""}, c3{"s3", "p3", "x"};
  // The same server and player as `a`, so it must take the place of `a` in the history, while
  // a_other_case below counts as another server.
  const ConnectionDetails a_other_password{"s1", "p1", "pw"};
  const ConnectionDetails a_other_case{"S1", "p1", ""};
  struct Case {
    const char* name;
    History before;
    ConnectionDetails recorded;
    History after;
  };
  // More entries than are kept. Recording a new one puts it in front of eight[0] to eight[3],
  // which makes five, and eight[4] to eight[7] fall off the end.
  History eight;
  for (int i = 0; i < 8; ++i) eight.push_back({"s", "p" + std::to_string(i), ""});
  const ConnectionDetails fresh{"new", "one", ""};
  std::vector<Case> cases = {
      {"first connection", {}, a, {a}},
      {"new entry goes first", {b, c3}, a, {a, b, c3}},
      {"equal entry moves to the front", {b, a, c3}, a, {a, b, c3}},
      {"repeating the newest changes nothing", {a, b}, a, {a, b}},
      // The store keeps one password for a server and player: one entry for them, the newest.
      {"a new password replaces the entry", {a, b}, a_other_password, {a_other_password, b}},
      {"an older entry with another password goes",
       {b, a},
       a_other_password,
       {a_other_password, b}},
      {"case matters", {a}, a_other_case, {a_other_case, a}},
      {"hand-edited long history is cut to five",
       eight,
       fresh,
       {fresh, eight[0], eight[1], eight[2], eight[3]}},
      {"duplicates in a hand-edited history all go", {a, b, a, a}, a, {a, b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppConfig config;
    config.connection_history = c.before;
    // Works in memory alone, so the record needs no file_path. Writing the result is left to Save.
    config.RecordConnection(c.recorded);
    // What is recorded also becomes the current connection, with its password as given.
    EXPECT_EQ(config.connection_details, c.recorded);
    EXPECT_EQ(config.connection_history, c.after);
  }
}

// Makes a save fail half-way and expects the old settings to survive it byte for byte, with no
// temporary file left over.
TEST(ConfigFile, AFailedSaveLeavesTheOldFileWhole) {
  fs::path directory = ScratchDirectory("interrupted");
  fs::path path = directory / "config.yaml";
  AppConfig old_config = ConfigAt(path);
  old_config.connection_details = {"old-host", "old-player", ""};
  old_config.Save();
  const std::string old_text = ReadWholeFile(path);

  AppConfig new_config = old_config;
  // Five entries of more than 400 characters each make the new text far longer than the old. The
  // digit at the end of the player keeps the entries distinct, and five is as many as a load
  // keeps, so the final comparison can find them all.
  for (int i = 0; i < 5; ++i) {
    new_config.connection_history.push_back(
        {std::string(200, 'h'), std::string(200, 'p') + std::to_string(i), ""});
  }
  {
    // The disk fills up part-way through the new document.
    FileSizeLimit limit(old_text.size() / 2);
    // The limit is half the size of the old text, so the new one cannot be written whole anywhere,
    // neither to a temporary file nor over the old file. The inner braces lift the limit again
    // before the checks.
    new_config.Save();
  }
  EXPECT_EQ(ReadWholeFile(path), old_text);
  EXPECT_EQ(FileNamesIn(directory), std::vector<std::string>{"config.yaml"});

  // The same record is saved again with the limit gone: one failed save must not keep later ones
  // from working.
  new_config.Save();
  ExpectSameSettings(LoadFrom(path), new_config);
}

TEST(AtomicFile, ReplacesKeepingModeAndFollowingALink) {
  fs::path directory = ScratchDirectory("atomic");
  fs::path real = directory / "real.yaml";
  fs::path link = directory / "config.yaml";
  WriteWholeFile(real, "old\n");
  // A mode tighter than the usual one for new files, so a replacement made with default
  // permissions would be noticed.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real.yaml", link);

  ASSERT_TRUE(ReplaceFileContents(link.string(), "new\n"));
  // A rename onto the link's own name would turn it into a plain file and leave real.yaml with the
  // old text. The link has to be followed first and its target replaced.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(real), "new\n");
  // The mask limits the comparison to the read, write and execute bits.
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The writer makes no missing directories; AppConfig::Save sees to that for config.yaml. The
  // reason may be left out of the call, as here.
  EXPECT_FALSE(ReplaceFileContents((directory / "no-such-dir" / "config.yaml").string(), "x"));
  // Two names, the file and the link: neither the successful call nor the failed one left a
  // temporary file behind.
  EXPECT_EQ(FileNamesIn(directory).size(), 2u);
}

namespace {

// What a step run as an ordinary user returned, and the reason it gave.
struct Outcome {
  bool succeeded = false;
  std::string reason;
};

// Runs `act` as an ordinary user, as the tracker runs: when the tests run as root (who may write
// anything), in a child process that gives root up first. Nothing when root could not be given up.
std::optional<Outcome> AsOrdinaryUser(const std::function<bool(std::string& reason)>& act) {
  // The child reports through two channels: its exit status says how `act` ended (0 it succeeded,
  // 1 it failed, 2 it could not be run as intended), and a pipe carries the reason. When forked,
  // `act` works on a copy of the memory, so whatever a caller wants to know must go through the
  // return value or `reason`; other variables it changes stay unchanged in the parent.
  Outcome outcome;
  // Without root there is nothing to give up, and `act` runs right here in the test's own process.
  // Callers have to be correct for both ways.
  if (geteuid() != 0) {
    outcome.succeeded = act(outcome.reason);
    return outcome;
  }
  int reason_pipe[2];
  if (pipe(reason_pipe) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(reason_pipe[0]);
    constexpr uid_t kNobody = 65534;
    // The order matters: setuid comes last, because once the user is no longer root the process
    // may not change its groups. Supplementary groups kept from root could still open files that
    // an ordinary user cannot.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    std::string reason;
    const bool succeeded = act(reason);
    // An empty reason writes 0 bytes, which is no failure; only a negative result is.
    if (write(reason_pipe[1], reason.data(), reason.size()) < 0) _exit(2);
    // _exit ends the child on the spot. Returning would let it run the rest of the tests a second
    // time, and its copy of the caller's SharedDirectory would clean up the directory while the
    // parent still uses it.
    _exit(succeeded ? 0 : 1);
  }
  // The parent must close its own writing end: while one is open anywhere, the read below never
  // sees the end of the pipe and would wait forever.
  close(reason_pipe[1]);
  char buffer[256];
  // Reads until the child's end closes, in pieces, so the reason may be longer than the buffer.
  // This comes before waitpid: a child with more to say than the pipe holds would otherwise block
  // in its write while the parent waits for it to exit.
  for (ssize_t got; (got = read(reason_pipe[0], buffer, sizeof buffer)) > 0;) {
    outcome.reason.append(buffer, static_cast<size_t>(got));
  }
  close(reason_pipe[0]);
  int status = 0;
  // A fork that failed, a child ended by a signal and exit status 2 all mean that `act` gave no
  // usable answer. That is kept apart from an `act` that ran and returned false.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 2) {
    return std::nullopt;
  }
  outcome.succeeded = WEXITSTATUS(status) == 0;
  return outcome;
}

// A directory under /tmp (which any user can reach; the build tree may sit where only its owner
// can), emptied when made and removed when gone. Lock() makes it read-only to everyone but root.
class SharedDirectory {
 public:
  // The process id keeps test programs running at the same time out of each other's directories.
  explicit SharedDirectory(const std::string& name)
      : path_(fs::temp_directory_path() / ("vantrel-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    // Set explicitly, because the mode of a directory just created is cut down by the umask, and
    // the other user must be able to write here.
    fs::permissions(path_, fs::perms::all);
  }
  ~SharedDirectory() {
    // Unmounted first: a disk made read-only takes no change of permissions.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    // Names cannot be removed from a directory without write permission, so a test that ended
    // while it was locked would leave it behind.
    Unlock();
    // Cleaning up is best effort: with an error code remove_all does not throw for a file it
    // cannot remove, which would end the program from within a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  // Puts a small disk of its own here, where mounting is allowed (as root, outside a locked-down
  // container); false where it is not.
  bool MountSmallDisk() {
    // Without root the mount is not even tried. The disk brings its own root directory, hence
    // mode=0777 for the ordinary user; 64k is small enough to fill at once. The result is
    // remembered, since the destructor may only unmount what was mounted here.
    mounted_ = geteuid() == 0 && mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                       "size=64k,mode=0777") == 0;
    return mounted_;
  }

  // Mounts the small disk again, read-only.
  bool MakeReadOnly() const {
    // A remount sets the flags anew, so those of the first mount are repeated; left out, they
    // would be dropped.
    return mounted_ && mount(nullptr, path_.c_str(), nullptr,
                             MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
  }

  // A file everyone may write.
  fs::path Write(const std::string& name, const std::string& text) const {
    // The mode is set after writing, as the umask would otherwise take the write permission from
    // the others. Call this before Lock(): without root, no new file can be made afterwards.
    WriteWholeFile(path_ / name, text);
    fs::permissions(path_ / name, kReadWrite);
    return path_ / name;
  }

  // Takes away the making, renaming and removing of names inside, while existing files can still
  // be opened and written as their own mode allows. Root is not held back by it, which is why the
  // tests act through AsOrdinaryUser.
  void Lock() const { fs::permissions(path_, kListable); }
  void Unlock() const { fs::permissions(path_, fs::perms::all); }
  const fs::path& path() const { return path_; }

  static constexpr fs::perms kReadOnly =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  static constexpr fs::perms kReadWrite =
      kReadOnly | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  static constexpr fs::perms kListable =
      kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

 private:
  fs::path path_;
  // Set by MountSmallDisk; it tells the destructor to unmount and MakeReadOnly that there is a
  // disk to remount.
  bool mounted_ = false;
};

// Fills the disk that `directory` is on, to its last byte.
void FillDisk(const fs::path& directory) {
  // The file is left in place on purpose, since it is what keeps the disk full. A test that lists
  // the directory has to expect its name.
  int fd = open((directory / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  // Writes blocks of 4096 bytes until one no longer goes in whole, then tries 2048, 1024 and so on
  // down to a single byte, so no gap remains that a small write could still use.
  for (size_t size = block.size(); size > 0; size /= 2) {
    while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  close(fd);
}

}  // namespace

TEST(AtomicFile, WritesWhatAPlainRewriteCouldAndNothingElse) {
  struct Case {
    const char* name;
    fs::perms file_mode;
    bool written;
    const char* reason;
  };
  const Case cases[] = {
      // The user made the file read-only: it stays, though the directory would allow a rename.
      {"read-only file", SharedDirectory::kReadOnly, false, "Permission denied"},
      // No temporary file can be made beside it, but the file itself may be written.
      {"read-only directory", SharedDirectory::kReadWrite, true, ""},
  };
  // Both cases must leave config.yaml alone in its directory, with either the old or the new text
  // whole.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedDirectory directory("permissions");
    fs::path path = directory.Write("config.yaml", "old\n");
    fs::permissions(path, c.file_mode);
    // `written` also tells the cases apart: the directory is locked only for the one that expects
    // success. For the read-only file it stays open, so the refusal can come from the file's mode
    // alone.
    if (c.written) directory.Lock();
    std::optional<Outcome> written = AsOrdinaryUser(
        [&](std::string& reason) { return ReplaceFileContents(path.string(), "new\n", &reason); });
    directory.Unlock();
    // An empty result means the step could not be run as an ordinary user, so there would be
    // nothing to judge; it also must not be dereferenced below.
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->succeeded, c.written);
    // The writer gives the bare text of the system's error and leaves the reason empty on success.
    // The path in front of it is added by SaveFile, as the tests below show.
    EXPECT_EQ(written->reason, c.reason);
    EXPECT_EQ(ReadWholeFile(path), c.written ? "new\n" : "old\n");
    EXPECT_EQ(FileNamesIn(directory.path()), std::vector<std::string>{"config.yaml"});
  }
}

// A directory the tracker may not write, on a disk with no room left: the file can only be
// rewritten in place, and a document that does not fit must leave the old text whole instead of
// cutting the file where the disk ran out.
TEST(ConfigFile, AFullDiskNeverCutsTheFileShort) {
  SharedDirectory directory("full-disk");
  // Where no disk can be mounted, a file-size limit makes the writes fail part-way instead.
  const bool mounted = directory.MountSmallDisk();
  const fs::path path = directory.path() / "config.yaml";
  // `length` sets the size of the document: five entries of twice that many characters each. 500
  // gives over 5000 bytes, 2000 over 20000 and 100 somewhat more than 1000. The digit behind the
  // server keeps the entries distinct.
  auto config_with_names = [&path](size_t length) {
    AppConfig config = ConfigAt(path);
    config.connection_details = {"old-host", "old-player", ""};
    for (int i = 0; i < 5; ++i) {
      config.connection_history.push_back(
          {std::string(length, 'h') + std::to_string(i), std::string(length, 'p'), ""});
    }
    return config;
  };
  // More than a page of the disk, and a document that needs several more.
  const std::string old_text = config_with_names(500).ToYaml();
  // Written after the mount, which would hide a file put there earlier, and before the disk is
  // filled, so that the old text has its room.
  directory.Write("config.yaml", old_text);
  // Has to come before Lock(), because it makes a file of its own in the directory.
  if (mounted) FillDisk(directory.path());
  directory.Lock();

  const AppConfig longer = config_with_names(2000);
  std::optional<Outcome> saved = AsOrdinaryUser([&](std::string& reason) {
    // The limit is set inside the step, so it applies to the save alone: in the child process, or
    // in this one until the optional goes out of scope.
    std::optional<FileSizeLimit> limit;
    // The old text and 1000 bytes more would fit, the longer document would not. A plain rewrite
    // would thus run past the whole old text before it failed, which is the case that could
    // destroy it.
    if (!mounted) limit.emplace(old_text.size() + 1000);
    return longer.SaveFile(&reason);
  });
  ASSERT_TRUE(saved.has_value());
  EXPECT_FALSE(saved->succeeded);
  // SaveFile puts the path before the system's text, so the user learns which file is meant. The
  // two ways of running out of room differ only in that text.
  EXPECT_EQ(saved->reason,
            path.string() + (mounted ? ": No space left on device" : ": File too large"));
  EXPECT_EQ(ReadWholeFile(path), old_text);

  // A document that fits in the old one's place is still written, whole.
  const AppConfig shorter = config_with_names(100);
  // The disk is still full and the directory still locked. The shorter document works because it
  // needs no more room than the file already has.
  saved = AsOrdinaryUser([&](std::string& reason) { return shorter.SaveFile(&reason); });
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->succeeded) << saved->reason;
  EXPECT_EQ(ReadWholeFile(path), shorter.ToYaml());
  directory.Unlock();
  // Sorted, because a directory lists its names in no fixed order. The filler is there only where
  // a disk could be mounted and filled.
  std::vector<std::string> names = FileNamesIn(directory.path());
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected_names =
      mounted ? std::vector<std::string>{"config.yaml", "filler"}
              : std::vector<std::string>{"config.yaml"};
  EXPECT_EQ(names, expected_names);
}

// On a disk mounted read-only the save says so, whether config.yaml is there or not yet: that is
// no matter of permission, which the user would look for in vain.
TEST(ConfigFile, ASaveOnAReadOnlyFileSystemSaysSo) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "config.yaml is there" : "config.yaml is not there yet");
    SharedDirectory directory("read-only");
    // Skips the whole test, not just this round. Getting past this line means running as root, and
    // a read-only file system refuses root as well, so the save needs no AsOrdinaryUser here.
    if (!directory.MountSmallDisk()) GTEST_SKIP() << "no disk can be mounted here";
    const fs::path path = directory.path() / "config.yaml";
    // The file has to be written before the disk turns read-only.
    if (existing) directory.Write("config.yaml", "ap_server: old\n");
    ASSERT_TRUE(directory.MakeReadOnly());
    AppConfig config = ConfigAt(path);
    config.hybrid_areas = true;
    std::string reason;
    EXPECT_FALSE(config.SaveFile(&reason));
    // The same text is expected in both rounds, although with no config.yaml the failure comes
    // from creating a file and not from replacing one.
    EXPECT_EQ(reason, path.string() + ": Read-only file system");
  }
}

// Where config.yaml.broken cannot be made, the unreadable file is the only copy of what the user
// had: no save may replace it.
TEST(ConfigFile, AnUnreadableFileThatCannotBeCopiedIsNeverReplaced) {
  SharedDirectory directory("unreadable");
  const std::string broken = "ap_server: host\nhybrid_areas: [true\n";
  const fs::path path = directory.Write("config.yaml", broken);
  directory.Lock();
  // The load belongs inside the step too: it is the load that tries to make the copy, and as root
  // it would succeed in spite of the locked directory.
  std::optional<Outcome> outcome = AsOrdinaryUser([&](std::string& reason) {
    AppConfig config = ConfigAt(path);
    config.Load();
    config.hybrid_areas = true;
    const bool saved = config.SaveFile(&reason);
    // The record may live in a child process and vanish with it, so its load_problem is sent back
    // joined to the reason of the save, with a bar between them.
    reason = config.load_problem + "|" + reason;
    return saved;
  });
  directory.Unlock();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(outcome->reason,
            "config.yaml could not be read; it is left as it is and settings are not saved|"
            "config.yaml could not be read and is left as it is");
  // The broken text is still there whole, and no partial config.yaml.broken was left beside it.
  EXPECT_EQ(ReadWholeFile(path), broken);
  EXPECT_EQ(FileNamesIn(directory.path()), std::vector<std::string>{"config.yaml"});
}

TEST(ConfigFile, FoundBesideTheExecutableWhateverTheWorkingDirectory) {
  fs::path beside = GetAbsolutePath("config.yaml");
  EXPECT_EQ(GetTrackerConfig().file_path, beside.string());

  fs::path elsewhere = ScratchDirectory("elsewhere");
  // A decoy: if the path were taken relative to the working directory, the load would find this
  // file and report "wrong".
  WriteWholeFile(elsewhere / "config.yaml", "ap_server: wrong\nap_player: wrong\n");
  WriteWholeFile(beside, "ap_server: right\nap_player: me\n");
  // The working directory belongs to the whole process, so it is put back right after the load,
  // before a check could end the test.
  fs::path old_directory = fs::current_path();
  fs::current_path(elsewhere);
  // No file_path is set here, unlike in the other tests: Load has to find the file by the default.
  AppConfig config;
  config.Load();
  fs::current_path(old_directory);
  // Removed before the check, since a file left beside the test program would be found by whatever
  // else loads the default configuration from there.
  fs::remove(beside);
  EXPECT_EQ(config.connection_details.ap_server, "right");
}

TEST(ConfigFile, ItsDirectoryIsMadeOnTheFirstSaveOrTheFailureIsSaid) {
  const fs::path root = ScratchDirectory("config_directory");
  // An installed program's first save: ~/.config/vantrel/ does not exist yet.
  const fs::path fresh = root / "config" / "vantrel" / "config.yaml";
  AppConfig config = ConfigAt(fresh);
  config.hybrid_areas = true;
  std::string reason;
  EXPECT_TRUE(config.Save(&reason)) << reason;
  EXPECT_EQ(LoadFrom(fresh).hybrid_areas, true);
  // The new directory is open to its owner alone, whatever the umask would have allowed.
  EXPECT_EQ(fs::status(fresh.parent_path()).permissions(), fs::perms::owner_all);

  // A directory that cannot be made (a plain file stands in its way, which holds as root too):
  // each save says why, and the record keeps the changes.
  WriteWholeFile(root / "blocked", "");
  AppConfig blocked = ConfigAt(root / "blocked" / "vantrel" / "config.yaml");
  blocked.RecordConnection({"host", "player", ""});
  // The second round shows that the failure is reported again and not only the first time. The
  // reason is cleared in between, so it cannot be left over from the round before.
  for (int attempt = 0; attempt < 2; ++attempt) {
    reason.clear();
    EXPECT_FALSE(blocked.Save(&reason));
    EXPECT_NE(reason.find((root / "blocked" / "vantrel").string() + ": Not a directory"),
              std::string::npos)
        << reason;
  }
  // The failed saves took nothing back: the connection stays usable for this run although it could
  // not be written.
  EXPECT_EQ(blocked.connection_details, (ConnectionDetails{"host", "player", ""}));
  EXPECT_EQ(blocked.connection_history.size(), 1u);
}

TEST(NoSecretService, PasswordsAreNeitherKeptNorWritten) {
  // Generous enough that running into it would show the store waited instead of failing fast.
  SetSecretStoreTimeout(std::chrono::seconds(20));
  fs::path path = ScratchDirectory("no_service") / "config.yaml";
  AppConfig config = ConfigAt(path);
  config.RecordConnection({"host", "player", "room-password"});
  // The clock covers the save, the load and both direct calls to the store. As the bound equals
  // the store's timeout, a single call that waited its timeout out would already break it.
  auto start = std::chrono::steady_clock::now();
  config.Save();
  AppConfig loaded = LoadFrom(path);
  StorePassword("host", "player", "");
  EXPECT_FALSE(GetStoredPassword("host", "player").has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // The password may not end up in the file as a substitute for the missing store. It is gone
  // after a reload, while server and player are kept.
  EXPECT_EQ(ReadWholeFile(path).find("room-password"), std::string::npos);
  EXPECT_EQ(loaded.connection_details, (ConnectionDetails{"host", "player", ""}));
  // The history entry lost its password in the same way, so it equals the current connection
  // again.
  EXPECT_EQ(loaded.connection_history.front(), loaded.connection_details);
}
