// vantrel-dump, run as its own process on small worlds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game_data/fixture.h"

// Starts the built dump tool as a child process on small or real worlds and checks its exit
// status, its JSON and its error text. A test with a world puts the input files into a temporary
// directory and hands the arguments to RunDump, which waits for the child and returns what it left
// in two output files. The JSON is compared whole where the world is small, and by sizes alone for
// the real data. The child gets the environment of the test process through environ.
extern char** environ;

namespace {

// exit_code stays -1 when the child could not be started or was ended by a signal. A real exit
// status lies between 0 and 255, so it is never mistaken for one.
struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, so a run that failed before creating its
// output files shows up as empty text and not as an exception.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the tool with `arguments` in `working_directory`, its output going to files there.
RunResult RunDump(const TemporaryDirectory& output, const std::string& working_directory,
                  std::vector<std::string> arguments) {
  // The path goes in first because the pointers collected below point into these strings;
  // inserting after that could move them. For {"."} the child sees the tool's path, then ".", then
  // the closing null.
  arguments.insert(arguments.begin(), VANTREL_DUMP_TOOL);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added, so both opens come before the change
  // of directory. O_TRUNC drops the text of an earlier run, as one output directory may serve
  // several runs. Files take output of any length, so the parent can wait first and read
  // afterwards.
  posix_spawn_file_actions_addopen(&actions, 1, output.File("out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, output.File("err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Only the child changes directory; the test process stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, VANTREL_DUMP_TOOL, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // Waiting also makes sure that the child has finished writing before its files are read.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      result.exit_code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFile(output.File("out"));
  result.err = ReadFile(output.File("err"));
  return result;
}

// Ids in the dump are positions in its arrays. Hall is read first and is room 0; Start and Yard
// become 1 and 2 when they are named as sources of entrances. An entrance under Hall comes out as
// an exit of its source room, so Hall itself has no exits.
TEST(DumpToolTest, PrintsTheWholeWorldAsJson) {
  TemporaryDirectory world;
  WriteWorldFiles(world, {.world = R"(
Hall:
  entrances:
    Start: True
    Yard: {door: Gate, painting: true}
  panels:
    HI: {colors: [red, blue], required_room: Yard, check: true, achievement: Hello}
  doors:
    Gate: {panels: [HI], door_group: Gates}
  paintings:
    - id: owl
    - id: cat
      required_door: {door: Gate}
  sunwarps:
    - {dots: 2, direction: exit}
  progression:
    Progressive Gate: [Gate]
)",
                          .ids = std::string(kAllColorIds) + R"(
panels: {Hall: {HI: 10}}
doors: {Hall: {Gate: {item: 20, location: 21}}}
door_groups: {Gates: 30}
progression: {Progressive Gate: 40}
)",
                          .areas = "Hall: {map: [5, 6]}"});
  TemporaryDirectory output;
  // A relative directory is taken from the working directory.
  const RunResult run = RunDump(output, world.path(), {"."});
  // ASSERT ends the test here with the tool's own message; parsing the output of a failed run
  // would only throw.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // Parsed and not compared as text, so the tool's spacing and line breaks do not matter.
  const auto expected = nlohmann::ordered_json::parse(R"({
    "rooms": [
      {"name": "Hall", "exits": [],
       "paintings": [{"id": "owl", "required_door": null}, {"id": "cat", "required_door": 0}],
       "sunwarps": [7], "panels": [0]},
      {"name": "Start", "exits": [{"destination": 0, "door": null, "type": 0}],
       "paintings": [], "sunwarps": [], "panels": []},
      {"name": "Yard", "exits": [{"destination": 0, "door": 0, "type": 1}],
       "paintings": [], "sunwarps": [], "panels": []}],
    "doors": [
      {"room": 0, "name": "Gate", "location_name": "Hall - HI", "item_name": "Hall - Gate",
       "group_name": "Gates", "skip_location": false, "skip_item": false, "is_event": false,
       "panels": [0], "exclude_reduce": true,
       "progressives": [{"item_name": "Progressive Gate", "item_id": 40, "quantity": 1}],
       "item_id": 20, "group_item_id": 30, "location_id": 21, "type": 0}],
    "panels": [
      {"room": 0, "name": "HI", "colors": [2, 3], "required_rooms": [2], "required_doors": [],
       "required_panels": [], "check": true, "exclude_reduce": false, "achievement": true,
       "achievement_name": "Hello", "non_counting": false, "location_id": 10, "hunt": false,
       "panel_doors": []}],
    "areas": [
      {"name": "Hall", "map_x": 5, "map_y": 6, "classification": 7, "hunt": false,
       "locations": [{"name": "HI", "server_location_name": "Hall - HI", "location_id": 10,
                      "room": 0, "panels": [0], "classification": 7, "hunt": false}]}],
    "defined_doors": [0],
    "painting_rooms": {"cat": 0, "owl": 0},
    "sunwarp_rooms": {"7": 0},
    "achievement_panels": [0],
    "color_item_ids": {"1": 1, "2": 2, "3": 3, "4": 4, "5": 5, "6": 6, "7": 7, "8": 8, "9": 9},
    "sunwarp_doors": [],
    "panel_doors": [],
    "painting_display_names": {}
  })");
  // Ordered: the keys must also come in this order.
  EXPECT_EQ(nlohmann::ordered_json::parse(run.out), expected) << run.out;
}

// Compares only the fields that the first world leaves out or has empty, so changes elsewhere in
// the dump do not fail this test.
TEST(DumpToolTest, PrintsTheRecordsOfTheNewerFormat) {
  TemporaryDirectory world;
  WriteWorldFiles(world, {.world = R"(
Hall:
  entrances:
    Start: {static_painting: true}
  panels:
    HI: {}
  panel_doors:
    HI: {panels: [HI], panel_group: Greetings}
  paintings:
    - {id: owl, display_name: Owl Painting, exit_only: true}
  progression:
    Progressive Hall: {panel_doors: [HI]}
)",
                          .ids = std::string(kAllColorIds) + R"(
panels: {Hall: {HI: 10}}
panel_doors: {Hall: {HI: 20}}
panel_groups: {Greetings: 30}
progression: {Progressive Hall: 40}
)",
                          .areas = "Hall: {map: [5, 6]}"});
  TemporaryDirectory output;
  const RunResult run = RunDump(output, output.path(), {world.path()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto dump = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(dump["rooms"][1]["exits"],
            nlohmann::ordered_json::parse(R"([{"destination": 0, "door": null, "type": 6}])"));
  EXPECT_EQ(dump["panels"][0]["panel_doors"], nlohmann::ordered_json::parse("[0]"));
  // The raw string needs the delimiter json: the text contains (Panel) followed by a quote, which
  // would end a plain raw string.
  const auto panel_doors = nlohmann::ordered_json::parse(R"json([
    {"room": 0, "name": "HI", "panels": [0], "item_name": "Hall - HI (Panel)",
     "group_name": "Greetings",
     "progressives": [{"item_name": "Progressive Hall", "item_id": 40, "quantity": 1}],
     "item_id": 20, "group_item_id": 30}])json");
  EXPECT_EQ(dump["panel_doors"], panel_doors);
  EXPECT_EQ(dump["painting_display_names"],
            nlohmann::ordered_json::parse(R"({"owl": "Owl Painting"})"));
}

// The game's own files of both formats, with a map-area file of one marker.
TEST(DumpToolTest, DumpsTheRealFilesOfBothFormats) {
  struct Format {
    std::string directory;
    size_t panel_doors;
  };
  for (const Format& format :
       {Format{VANTREL_REAL_GAMEDATA_DIR, 0}, Format{VANTREL_REAL_GAMEDATA_2025_DIR, 80}}) {
    SCOPED_TRACE(format.directory);
    // Goes on to the next format when the data is absent. GTEST_SKIP would return from the test
    // and leave the second format unrun.
    if (!std::filesystem::exists(format.directory + "/LL1.yaml")) {
      std::cout << "no real game data in " << format.directory << "; skipped\n";
      continue;
    }
    TemporaryDirectory world;
    // A link keeps its target as written, so format.directory has to be an absolute path. Removing
    // the temporary directory removes the links and leaves the real files in place.
    std::filesystem::create_symlink(format.directory + "/LL1.yaml", world.File("LL1.yaml"));
    std::filesystem::create_symlink(format.directory + "/ids.yaml", world.File("ids.yaml"));
    world.Write("areas.yaml", "Starting Room: {map: [1, 1]}\n");
    TemporaryDirectory output;
    const RunResult run = RunDump(output, output.path(), {world.path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto dump = nlohmann::json::parse(run.out);
    // Rooms and panels have lower bounds only, while the number of panel doors is exact and tells
    // the two formats apart: 0 and 80.
    EXPECT_GT(dump["rooms"].size(), 100u);
    EXPECT_GT(dump["panels"].size(), 700u);
    EXPECT_EQ(dump["panel_doors"].size(), format.panel_doors);
  }
}

TEST(DumpToolTest, BrokenFileIsReportedAndExitsWithOne) {
  TemporaryDirectory world;
  WriteWorldFiles(world, {.world = "Hall: [unclosed", .ids = "", .areas = ""});
  TemporaryDirectory output;
  const RunResult run = RunDump(output, output.path(), {world.path()});
  EXPECT_EQ(run.exit_code, 1);
  // A failed run prints nothing to standard output, so a reader of the JSON never gets half a
  // document.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(world.File("LL1.yaml") + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("end of sequence"), std::string::npos) << run.err;

  // A world file cut to nothing is no empty world.
  world.Write("LL1.yaml", "");
  const RunResult empty = RunDump(output, output.path(), {world.path()});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.err, "vantrel-dump: " + world.File("LL1.yaml") + ": it holds no rooms\n");

  const RunResult missing = RunDump(output, output.path(), {world.File("nowhere")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("bad file"), std::string::npos) << missing.err;
}

// Status 2 keeps wrong usage apart from status 1, which a world that cannot be loaded gives.
TEST(DumpToolTest, WithoutADirectoryPrintsUsage) {
  TemporaryDirectory output;
  const RunResult run = RunDump(output, output.path(), {});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("Usage: vantrel-dump ASSETS_DIR"), std::string::npos) << run.err;
}

}  // namespace
