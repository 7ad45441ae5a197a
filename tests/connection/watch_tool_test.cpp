// vantrel-watch run as a program against vantrel-test-server, also a program of its own, on the
// small world of tests/connection/world (locations 100 and 102 in the standard location checks,
// 102 out of reach without the level 2 requirement).

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ap_server/test_server_process.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;
using ap_test::TestServerProcess;
using nlohmann::json;

// The macro has to expand to a string literal, because the rest of the path is joined to it by the
// compiler. Both vantrel-watch and vantrel-reach get this folder as their first argument, so the
// two work on the same world.
const std::string kWorld = VANTREL_TEST_DATA_DIR "/connection/world";

// A newline ends a line and is dropped, so "a\nb\n" gives {"a", "b"} with no empty entry at the
// end, and back() is the last line printed. Blank lines in between are kept. Empty text gives an
// empty list, on which back() must not be called.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The comparison is for the whole line, so text that merely contains `wanted` does not count, and
// `wanted` must come without its newline. Each comparison adds 0 or 1.
int CountLines(const std::string& text, const std::string& wanted) {
  int count = 0;
  for (const std::string& line : SplitLines(text)) count += line == wanted;
  return count;
}

// Waits until the program has printed `text`, at most `timeout` or until it ends.
bool WaitForText(ChildProcess& process, const std::string& text,
                 std::chrono::milliseconds timeout = 10s) {
  // A steady clock keeps the limit right even if the system time is changed during the test.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (process.Output(10ms).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline || !process.Running()) {
      // The output is searched once more before giving up: the program may have printed the text
      // and ended between the search above and the check that it is still running.
      return process.Output().find(text) != std::string::npos;
    }
  }
  return true;
}

// `input` is what the program reads from its standard input; with --password-stdin the callers
// pass the password and a newline there. The caller owns the process and has to keep the pointer
// for as long as it wants to read output or send a signal.
std::unique_ptr<ChildProcess> StartWatch(const std::vector<std::string>& arguments,
                                         const std::string& input = "") {
  std::vector<std::string> command = {VANTREL_WATCH_TOOL};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProcessOptions options;
  options.input = input;
  return std::make_unique<ChildProcess>(command, options);
}

// SIGTERM, then the program's own way out, at most five seconds.
ProcessResult Interrupt(ChildProcess& process) {
  // Callers first wait for text the program prints while it works. A signal sent right after the
  // start could arrive before the program has its handler in place, and SIGTERM would then simply
  // end it.
  kill(process.Pid(), SIGTERM);
  return process.Wait(5s);
}

TEST(VantrelWatch, FollowsTheSlotAndPrintsALineAfterEveryRefresh) {
  // One checked and one missing location make up the "of 2" in the lines below, and the two items
  // make "items 2". The client status is kept in the data storage under a key ending in the slot
  // number 2, so "goal yes" can be printed only once that storage has been read.
  TestServerProcess server(VANTREL_TEST_SERVER,
                           json{{"name", "Player"},
                                {"password", "s3cret-watch"},
                                {"slot", 2},
                                {"items", {444, 445}},
                                {"checked_locations", {100}},
                                {"missing_locations", {102}},
                                {"data_storage", {{"_read_client_status_0_2", 30}}}});
  ASSERT_TRUE(server.started());
  auto watch =
      StartWatch({kWorld, server.address(), "Player", "--password-stdin", "--seconds", "2.5"},
                 "s3cret-watch\n");
  ASSERT_FALSE(server.WaitForLine("recv SetNotify ", 10s).empty());
  // Changes that come together are shown together: the next ones wait for the slot's first line.
  ASSERT_TRUE(WaitForText(*watch, "reachable 0 of 2, checked 1, items 2, goal yes\n"));
  // These two commands take the counts from items 2 to 3 and from checked 1 to 2, which is what
  // the last line has to show. Reachable stays 0: location 102 was out of reach before and is
  // checked now.
  ASSERT_TRUE(server.Command("items 446"));
  ASSERT_TRUE(server.Command("checked 102"));
  // The watch ends by itself after its 2.5 seconds; the 15 seconds are just the limit for a
  // program that hangs.
  ProcessResult result = watch->Wait(15s);

  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  std::vector<std::string> lines = SplitLines(result.output);
  // Four opening lines and at least one "reachable" line. The check has to stop the test, since
  // begin() + 4 and back() below rely on it.
  ASSERT_GE(lines.size(), 5u) << result.output;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{
                "Connecting to " + server.address() + "\u2026",
                "Connected to Archipelago server. Authenticating...",
                "Connected to Archipelago! \u2014 Player on " + server.address(),
                "server 0.5.0, game vantrel-test-seed, slot Player (2), locations 2"}));
  // How many refreshes there are depends on how the packets arrive, so the lines after the opening
  // four are checked by their beginning and not by their number.
  for (size_t i = 4; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with("reachable ")) << lines[i];
  }
  EXPECT_GE(CountLines(result.output, "reachable 0 of 2, checked 1, items 2, goal yes"), 1)
      << "once the Retrieved packet is in\n"
      << result.output;
  EXPECT_EQ(lines.back(), "reachable 0 of 2, checked 2, items 3, goal yes") << result.output;

  // The tool's log lies beside its executable. The login line is looked for first, because an
  // empty or absent log would also be free of the password.
  std::string log = ReadWholeFile(std::string(VANTREL_WATCH_TOOL) + ".log");
  EXPECT_NE(log.find("Authenticating as Player with password"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << "the password stays out of the log";
}

// The bundle a watch writes: every file, no password anywhere in it, and vantrel-reach works the
// same states out of it again; a bundle whose map says otherwise, or a folder that is none, is
// told so.
TEST(VantrelWatch, WritesADiagnosticsBundleThatVantrelReachReproduces) {
  // Every file of the bundle is searched for this text, so it must not be a word that could turn
  // up there for another reason.
  const std::string password = "s3cret-bundle-Pw";
  // Item 445 is there twice so that a list that drops duplicates is noticed. The extra pair of
  // braces around the hint makes the stored value an array with one object; without it the JSON
  // library would build a plain object.
  TestServerProcess server(VANTREL_TEST_SERVER,
                           json{{"name", "Player"},
                                {"password", password},
                                {"slot", 2},
                                {"slot_data", {{"level_2_requirement", 2}, {"seed", 7}}},
                                {"items", {444, 445, 445}},
                                {"checked_locations", {100}},
                                {"missing_locations", {102}},
                                {"data_storage",
                                 {{"_read_client_status_0_2", 20},
                                  {"_read_hints_0_2",
                                   {{{"receiving_player", 2},
                                     {"finding_player", 2},
                                     {"location", 102},
                                     {"item", 446},
                                     {"found", false},
                                     {"entrance", ""},
                                     {"item_flags", 0},
                                     {"class", "Hint"}}}}}}});
  ASSERT_TRUE(server.started());
  const std::filesystem::path bundle = ScratchDirectory("watch_bundle") / "bundle";
  auto watch = StartWatch({kWorld, server.address(), "Player", "--password-stdin", "--seconds",
                           "2.5", "--diagnostics", bundle.string()},
                          password + "\n");
  ProcessResult result = watch->Wait(15s);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // This is the last line, so the bundle is reported after the final "reachable" line.
  EXPECT_EQ(SplitLines(result.output).back(), "diagnostics written to " + bundle.string());

  for (const char* name : {"bundle.json", "slot_data.json", "items.json", "received_items.json",
                           "checked_locations.json", "locations.json", "data_storage.json",
                           "hints.json", "areas.json", "data_check.txt", "debug.log"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle / name)) << name;
  }
  // The assertion also rules out subfolders, so each entry met here can be read and searched as a
  // file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bundle)) {
    ASSERT_TRUE(entry.is_regular_file()) << entry.path();
    EXPECT_EQ(ReadWholeFile(entry.path()).find(password), std::string::npos) << entry.path();
  }
  // Arrays compare by order and length, so both copies of 445 have to be there, after 444.
  EXPECT_EQ(json::parse(ReadWholeFile(bundle / "items.json")), json({444, 445, 445}));
  EXPECT_EQ(json::parse(ReadWholeFile(bundle / "slot_data.json"))["level_2_requirement"], 2);
  // The comparison is exact: the server's storage also held the hints, and their key must not
  // appear in this file.
  EXPECT_EQ(json::parse(ReadWholeFile(bundle / "data_storage.json")),
            json({{"_read_client_status_0_2", 20}}));
  const json areas = json::parse(ReadWholeFile(bundle / "areas.json"));
  // Checked is location 100; in reach is location 102, the one still open. Together they make the
  // total of 2.
  EXPECT_EQ(areas["progress"], json({{"checked", 1}, {"total", 2}, {"in_reach", 1}}));
  // The hint at the second room's location puts a dot on its marker.
  EXPECT_EQ(areas["areas"][1]["hinted"], true) << areas;

  // The exit code tells the three outcomes below apart: 0 when the states agree, 2 when they
  // differ, 1 when the folder cannot be used as a bundle.
  auto reach = [&](const std::filesystem::path& folder) {
    return RunProcess({VANTREL_REACH_TOOL, kWorld, "--bundle", folder.string()}, 10s);
  };
  ProcessResult same = reach(bundle);
  EXPECT_EQ(same.exit_code, 0) << same.output;
  EXPECT_EQ(SplitLines(same.output).back(), "The states are the bundle's.") << same.output;

  // The map of the bundle showed the second room's location out of reach: not what its slot
  // state gives.
  json changed = areas;
  // The loop goes by reference so that the edits land in `changed`. One area is expected to match,
  // hence "1 area differs" below. Its single location moves from in reach to out of reach, so the
  // area's sum stays 1 and just the state differs.
  for (json& area : changed["areas"]) {
    if (area["in_reach"] == 1) {
      area["state"] = "none in reach";
      area["in_reach"] = 0;
      area["out_of_reach"] = 1;
    }
  }
  WriteWholeFile(bundle / "areas.json", changed.dump());
  ProcessResult differs = reach(bundle);
  EXPECT_EQ(differs.exit_code, 2) << differs.output;
  EXPECT_NE(differs.output.find("1 area differs from the bundle:\n"), std::string::npos)
      << differs.output;
  // The pairs are in reach/out of reach: 0/1 is what was written into areas.json above, 1/0 what
  // vantrel-reach works out from the slot state. "hinted" stands on both sides because the edit
  // left it alone.
  EXPECT_NE(
      differs.output.find(": none in reach 0/1 hinted in the bundle, all in reach 1/0 hinted now"),
      std::string::npos)
      << differs.output;

  // This comes last because it spoils the bundle for the runs above. The other files stay, so the
  // missing bundle.json alone makes the folder unusable.
  std::filesystem::remove(bundle / "bundle.json");
  ProcessResult none = reach(bundle);
  EXPECT_EQ(none.exit_code, 1) << none.output;
  EXPECT_NE(none.output.find("bundle.json is missing"), std::string::npos) << none.output;
}

// What real servers sent for two games generated with today's randomizer, on today's world: the
// whole Connected packet. The locations are the server's, not the ones the location checks would
// pick (166 without postgame, for instance). The bundle written at the interruption gives
// vantrel-reach the same states on the same world.
TEST(VantrelWatch, NamesTheServerAndTheGameAndCountsTheSlotsOwnLocations) {
  const std::filesystem::path samples = VANTREL_REAL_GAMEDATA_2025_DIR "/samples";
  // Both the world and the samples are needed. GTEST_SKIP leaves the test at once, so a checkout
  // without them reports it as skipped and not as failed.
  if (!std::filesystem::exists(VANTREL_REAL_WORLD_2025_DIR "/LL1.yaml") ||
      !std::filesystem::exists(samples)) {
    GTEST_SKIP() << "the real game data and its samples are not beside this checkout";
  }
  // `sample` names both the folder of the recorded packet and the bundle's folder, which keeps the
  // two cases' bundles apart. The versions need three numbers each, as they are read by index
  // below.
  struct Case {
    const char* sample;
    std::vector<int> server_version;
    std::vector<int> minimum_version;
    int locations;
  };
  for (const Case& c : {Case{"today_panels_grouped", {0, 6, 2}, {0, 5, 0}, 155},
                        Case{"today_doors", {0, 5, 0}, {0, 1, 6}, 167}}) {
    SCOPED_TRACE(c.sample);
    json connected = json::parse(ReadWholeFile(samples / c.sample / "connected.json"));
    TestServerProcess server(VANTREL_TEST_SERVER, json{{"name", "Tracker1"},
                                                       {"seed_name", "71523498235"},
                                                       {"server_version", c.server_version},
                                                       {"minimum_version", c.minimum_version},
                                                       {"connected", connected}});
    ASSERT_TRUE(server.started());
    const std::filesystem::path bundle = ScratchDirectory("real_bundle") / c.sample;
    auto watch = StartWatch({VANTREL_REAL_WORLD_2025_DIR, server.address(), "Tracker1",
                             "--diagnostics", bundle.string()});
    // For the first case this is "server 0.6.2, game 71523498235, slot Tracker1 (1), locations
    // 155". The minimum version, 0.5.0 there, differs from the server's, so printing the wrong one
    // of the two would show.
    const std::string game_line =
        "server " + std::to_string(c.server_version[0]) + "." +
        std::to_string(c.server_version[1]) + "." + std::to_string(c.server_version[2]) +
        ", game 71523498235, slot Tracker1 (1), locations " + std::to_string(c.locations);
    // Searching for both lines in one text makes sure that a refresh has followed the game line
    // before the signal is sent. Without --seconds, the signal is what ends this watch.
    ASSERT_TRUE(WaitForText(*watch, game_line + "\nreachable ")) << watch->Output();
    ProcessResult result = Interrupt(*watch);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::string of = " of " + std::to_string(c.locations) + ", checked 0, items 0, goal no";
    std::vector<std::string> lines = SplitLines(result.output);
    // Four opening lines, at least one "reachable" line and the line about the diagnostics.
    // Without this minimum the range below could be empty, and all_of is true for an empty range.
    ASSERT_GE(lines.size(), 6u) << result.output;
    EXPECT_EQ(lines.back(), "diagnostics written to " + bundle.string());
    // The range leaves out the opening four lines and the closing one. The reachable count itself
    // is left open; the total and the other counts are fixed.
    EXPECT_TRUE(std::all_of(lines.begin() + 4, lines.end() - 1, [&](const std::string& line) {
      return line.starts_with("reachable ") && line.ends_with(of);
    })) << result.output;
    EXPECT_EQ(json::parse(ReadWholeFile(bundle / "slot_data.json")), connected["slot_data"]);
    ProcessResult reach = RunProcess(
        {VANTREL_REACH_TOOL, VANTREL_REAL_WORLD_2025_DIR, "--bundle", bundle.string()}, 20s);
    EXPECT_EQ(reach.exit_code, 0) << reach.output;
    EXPECT_EQ(SplitLines(reach.output).back(), "The states are the bundle's.") << reach.output;
  }
}

TEST(VantrelWatch, WrongPasswordPrintsTheRefusalAndExitsWithOne) {
  TestServerProcess server(VANTREL_TEST_SERVER, json{{"password", "right"}});
  ASSERT_TRUE(server.started());
  // The 30 seconds are longer than the 15 the test waits, so a watch that stayed on after the
  // refusal would show up as timed out.
  auto watch = StartWatch(
      {kWorld, server.address(), "Player", "--password-stdin", "--seconds", "30"}, "wrong\n");
  ProcessResult result = watch->Wait(15s);
  ASSERT_FALSE(result.timed_out) << "a refusal ends the watch at once";
  EXPECT_EQ(result.exit_code, 1);
  // Exactly once: the refusal must not be printed a second time as a status text.
  EXPECT_EQ(CountLines(result.output, "Could not connect to Archipelago. Incorrect password."), 1)
      << result.output;
}

TEST(VantrelWatch, InterruptionStopsItCleanlyWhileFollowingAndWhileConnecting) {
  TestServerProcess server(VANTREL_TEST_SERVER, json::object());
  ASSERT_TRUE(server.started());
  auto following = StartWatch({kWorld, server.address(), "Player"});
  ASSERT_TRUE(WaitForText(*following, "reachable "));
  ProcessResult result = Interrupt(*following);
  // A program ended by the signal's default action would have the signal's number here and no exit
  // code of its own.
  EXPECT_EQ(result.signal, 0) << "it handles the signal itself";
  EXPECT_EQ(result.exit_code, 0) << result.output;

  // Port 1 on 127.0.0.1: nothing answers, so Connect is still waiting when the signal comes.
  auto connecting = StartWatch({kWorld, "127.0.0.1:1", "Player"});
  ASSERT_TRUE(WaitForText(*connecting, "Connecting to 127.0.0.1:1\u2026"));
  // Taken after the connecting text has appeared, so that it measures the way out alone and not
  // the start of the program.
  auto start = std::chrono::steady_clock::now();
  result = Interrupt(*connecting);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no need to sit out the wait";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0) << result.output;
}

TEST(VantrelWatch, CommandLineMistakesAreReported) {
  // Exit code 2 stands for a command line that cannot be understood, 1 for a well-formed one whose
  // assets folder does not exist. No server is started, so each mistake has to be found without an
  // answer from one.
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string message;
  } cases[] = {
      {{kWorld, "127.0.0.1:1"}, 2, "ASSETS_DIR, SERVER and PLAYER are needed"},
      {{kWorld, "127.0.0.1:1", "Player", "--seconds", "soon"}, 2, "--seconds needs a positive"},
      {{kWorld, "127.0.0.1:1", "Player", "--password", "x"}, 2, "unknown option --password"},
      {{kWorld + "/missing", "127.0.0.1:1", "Player"}, 1, "is not a directory"},
  };
  for (const auto& mistake : cases) {
    SCOPED_TRACE(mistake.message);
    // The process object is a temporary that lives until the end of this statement, long enough
    // for Wait; the result is kept by value.
    ProcessResult result = StartWatch(mistake.arguments)->Wait(10s);
    EXPECT_EQ(result.exit_code, mistake.exit_code);
    EXPECT_NE(result.output.find(mistake.message), std::string::npos) << result.output;
  }
}

}  // namespace
