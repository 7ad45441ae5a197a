// The vantrel-reach tool, run as a separate process on fixture worlds and files of our own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reachability/reachability_test.h"

// POSIX leaves this declaration to the program. Run() passes it on so that the tool inherits the
// test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What one run of the tool left behind. An exit_code of -1 means that the tool did not start or
// did not exit normally, which keeps a crash apart from the tool's own codes 0 and 1.
struct ToolResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, so a run that never started shows up as
// empty output and not as an exception.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a directory of its own for the tool's input files and captured output. The tool
// loads the world in its own process, so these tests neither need nor change the game data and
// slot state of the test process.
class VantrelReachTest : public ::testing::Test {
 protected:
  // The process id and the test's name together keep tests that run at the same time in separate
  // processes out of each other's files.
  void SetUp() override {
    directory_ = fs::temp_directory_path() /
                 ("vantrel_reach_test_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(directory_);
  }
  // Runs after a failed ASSERT too, so the directory does not outlive the test.
  void TearDown() override { fs::remove_all(directory_); }

  // Returns the full path, ready to be used as an argument. The name may contain a subdirectory,
  // but that must exist already, since opening a stream creates no directories. A second call with
  // the same name replaces the content.
  std::string WriteFile(const std::string& name, const std::string& text) {
    fs::path path = directory_ / name;
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // tool started afterwards reads it.
    std::ofstream(path) << text;
    return path.string();
  }

  // Starts the tool without a shell, so arguments need no quoting and paths with spaces arrive
  // whole. It waits for the end and then reads both output streams from files.
  ToolResult Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {VANTREL_REACH_TOOL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of command, which must therefore not change or go away
    // until the spawn. Taking a reference matters: a copy would leave the pointer dangling.
    for (std::string& argument : command) argv.push_back(argument.data());
    // The argument list has no length of its own; the null pointer ends it.
    argv.push_back(nullptr);

    const std::string out_path = (directory_ / "stdout").string();
    const std::string err_path = (directory_ / "stderr").string();
    // Files instead of pipes mean that the tool can write any amount without blocking while the
    // test only waits. O_TRUNC clears what an earlier run in the same test wrote.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    ToolResult result;
    // posix_spawn returns an error number directly, with 0 for success. On failure there is no
    // child to wait for and exit_code keeps its -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      // The output files are complete only once the child has ended, so the wait has to come
      // before they are read.
      waitpid(pid, &status, 0);
      // The exit code has a meaning only after a normal exit; a tool killed by a signal is
      // reported as -1.
      result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFile(out_path);
    result.err = ReadFile(err_path);
    return result;
  }

  // The same fixture directories that LoadFixtureWorld uses, here as a path for the command line.
  std::string Fixture(const std::string& name) {
    return std::string(VANTREL_TEST_DATA_DIR "/reachability/") + name;
  }

  fs::path directory_;
};

TEST_F(VantrelReachTest, PrintsTheReachableIdsSorted) {
  std::string slot_data = WriteFile("slot.json", SlotData().dump());
  std::string items = WriteFile("items.json", "[]");
  ToolResult result = Run({Fixture("options"), "--slot-data", slot_data, "--items", items});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The order is numeric: sorted as text, 10 would stand before 2. The whole output is compared,
  // so an extra line fails the test as well.
  EXPECT_EQ(result.out, "1\n2\n3\n4\n10\n11\n12\n13\n14\n16\n17\n23\n24\n");
}

TEST_F(VantrelReachTest, JsonCoversEveryLocationAndRepeatedItemsCount) {
  std::string slot_data = WriteFile("slot.json", SlotData({{"shuffle_doors", 2}}).dump());
  // Two copies of the progressive item open both steps; the checked list changes nothing here.
  std::string items = WriteFile("items.json", "[160, 160]");
  std::string checked = WriteFile("checked.json", "[1, 13]");
  // The options stand before and after the world's directory and in another order than in the test
  // above, so the tool must not depend on their positions.
  ToolResult result = Run({"--json", Fixture("options"), "--items", items, "--slot-data", slot_data,
                           "--checked", checked});
  // A failed run has to stop here, because parsing empty output would throw and hide the message
  // on standard error.
  ASSERT_EQ(result.exit_code, 0) << result.err;
  json output = json::parse(result.out);
  // Together the two lists hold each of the 22 locations once, 9 in reach and 13 not. Compared
  // with the run without door shuffle, 4, 10, 11 and 24 have moved out of reach.
  EXPECT_EQ(output["reachable"], json({1, 2, 3, 12, 13, 14, 16, 17, 23}));
  EXPECT_EQ(output["unreachable"], json({4, 5, 6, 10, 11, 15, 18, 19, 20, 21, 22, 24, 25}));
}

// The report is a warning, not an error: the tool still prints its list and exits with 0.
TEST_F(VantrelReachTest, PanelShuffleOnAWorldWithoutPanelDoorsIsReported) {
  const std::string items = WriteFile("items.json", "[]");
  const std::string message = "vantrel-reach: This game uses panel shuffle";
  for (const char* world : {"options", "panel_doors"}) {
    SCOPED_TRACE(world);
    const std::string slot_data =
        WriteFile("slot.json", SlotData({{"shuffle_doors", 1}, {"group_doors", 0}}).dump());
    ToolResult result = Run({Fixture(world), "--slot-data", slot_data, "--items", items});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out, "");
    // Compares two truth values, so this also fails when the message appears for the world that
    // does have panel doors.
    EXPECT_EQ(result.err.find(message) != std::string::npos, std::string(world) == "options")
        << result.err;
  }
}

TEST_F(VantrelReachTest, BenchEndsWithTheMedian) {
  std::string slot_data = WriteFile("slot.json", SlotData().dump());
  std::string items = WriteFile("items.json", "[]");
  ToolResult result =
      Run({Fixture("pilgrimage"), "--slot-data", slot_data, "--items", items, "--bench", "7"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string prefix = "1\n2\nmedian_us ";
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  ASSERT_EQ(result.out.rfind(prefix, 0), 0u) << result.out;
  ASSERT_TRUE(result.out.ends_with("\n")) << result.out;
  // Cuts out what lies between the prefix and the final newline: "1\n2\nmedian_us 12.5\n" has 19
  // characters, the prefix 14, which leaves 4 for "12.5". The two assertions above keep the length
  // from wrapping below zero.
  std::string median = result.out.substr(prefix.size(), result.out.size() - prefix.size() - 1);
  size_t used = 0;
  EXPECT_GT(std::stod(median, &used), 0.0) << median;
  // stod stops at the first character that is not part of a number; only a full count shows that
  // nothing, such as a unit, follows.
  EXPECT_EQ(used, median.size()) << median;
}

TEST_F(VantrelReachTest, ExplainsLocationsAndListsTheNextItems) {
  std::string slot_data =
      WriteFile("slot.json", SlotData({{"shuffle_doors", 2}, {"shuffle_colors", 1}}).dump());
  std::string items = WriteFile("items.json", "[]");
  ToolResult result = Run({Fixture("explain"), "--slot-data", slot_data, "--items", items,
                           "--explain", "11", "--explain", "2", "--next-items"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Explanations come first, in the order asked for. The next items follow as a count, a tab and a
  // name, highest count first and equal counts by name.
  EXPECT_EQ(result.out,
            "11: Needs several items; the nearest: Starting Room - Plain Door\n"
            "2: Needs any one of: Red\n"
            "2\tStarting Room - Plain Door\n"
            "1\tRed\n"
            "1\tStarting Room - East Door\n"
            "1\tStarting Room - Second Step\n"
            "1\tStarting Room - West Door\n");

  // Checked locations are no longer worth an item.
  std::string checked = WriteFile("checked.json", "[4, 10]");
  // Plain Door counted 2 in the first run. With 4 and 10 checked it has nothing left to gain and
  // drops off the list altogether.
  result = Run({Fixture("explain"), "--slot-data", slot_data, "--items", items, "--checked",
                checked, "--next-items"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out.find("Plain Door"), std::string::npos) << result.out;
}

TEST_F(VantrelReachTest, ExplainsLocationsOfTheRealWorld) {
  if (!fs::exists(VANTREL_REAL_WORLD_DIR "/LL1.yaml")) {
    GTEST_SKIP() << "the real game data is not beside this checkout (" VANTREL_REAL_WORLD_DIR ")";
  }
  std::string doors = WriteFile("doors.json", SlotData({{"shuffle_doors", 2}}).dump());
  std::string colors = WriteFile("colors.json", SlotData({{"shuffle_colors", 1}}).dump());
  std::string no_items = WriteFile("items.json", "[]");
  // Hidden Room lies behind one door of Starting Room, The Seeker one door further; the
  // color-shuffled world keeps LEVEL 2 behind its count.
  ToolResult result = Run({VANTREL_REAL_WORLD_DIR, "--slot-data", doors, "--items", no_items,
                           "--explain", "444400", "--explain", "444406", "--explain", "444410"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The same door is named twice with different meaning: for 444406 it is enough by itself, for
  // 444410 it is only the first of several.
  EXPECT_EQ(result.out,
            "444400: In reach\n"
            "444406: Needs any one of: Starting Room - Back Right Door\n"
            "444410: Needs several items; the nearest: Starting Room - Back Right Door\n");
  result = Run({VANTREL_REAL_WORLD_DIR, "--slot-data", colors, "--items", no_items, "--explain",
                "444430", "--explain", "444498", "--explain", "444899"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The 222 follows from SlotData's level_2_requirement of 223, less the panel itself.
  EXPECT_EQ(result.out,
            "444430: Needs several items; the nearest: 222 other solved panels (82 in reach)\n"
            "444498: Needs any one of: Black\n"
            "444899: Needs several items; the nearest: Blue, Red\n");
}

// The way to a location, one step a line: in reach with the item that opened each door, and out
// of reach as far as the logic allows, with what blocks it.
TEST_F(VantrelReachTest, PrintsTheRouteOfTheRealWorld) {
  if (!fs::exists(VANTREL_REAL_WORLD_DIR "/LL1.yaml")) {
    GTEST_SKIP() << "the real game data is not beside this checkout (" VANTREL_REAL_WORLD_DIR ")";
  }
  std::string doors = WriteFile("doors.json", SlotData({{"shuffle_doors", 2}}).dump());
  std::string no_items = WriteFile("none.json", "[]");
  ToolResult result = Run({VANTREL_REAL_WORLD_DIR, "--slot-data", doors, "--items", no_items,
                           "--route", "444410", "--route", "444400"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // A blocked route is a normal answer, so the exit code stays 0. Routes come in the order of the
  // arguments, and the text after "Blocked: " is the one --explain gives for 444410 with the same
  // slot data and items.
  EXPECT_EQ(result.out,
            "The way to The Seeker - BEAR (1)\n"
            "1. Start in Starting Room\n"
            "2. Starting Room \u2192 Hidden Room: door Starting Room - Back Right Door (closed)\n"
            "Blocked: Needs several items; the nearest: Starting Room - Back Right Door\n"
            "The way to Starting Room - HI\n"
            "1. Start in Starting Room\n"
            "Arrived: Starting Room - HI is in reach\n");
  // With the first door's item the route goes one room further.
  std::string back_right_door = WriteFile("items.json", "[444416]");
  result = Run({VANTREL_REAL_WORLD_DIR, "--slot-data", doors, "--items", back_right_door, "--route",
                "444410"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // With one item left to find, the blocker changes from "several items" to "any one of", and the
  // door now passed names what opened it.
  EXPECT_EQ(result.out,
            "The way to The Seeker - BEAR (1)\n"
            "1. Start in Starting Room\n"
            "2. Starting Room \u2192 Hidden Room: door Starting Room - Back Right Door, opened by "
            "its item\n"
            "3. Hidden Room \u2192 The Seeker: door Hidden Room - Seeker Entrance (closed)\n"
            "Blocked: Needs any one of: The Seeker - Entrance\n");
}

// Each case spoils one thing and keeps the rest valid, so the expected message can come only from
// that one fault.
TEST_F(VantrelReachTest, BadInputGivesAMessageAndExitCode1) {
  const std::string slot_data = WriteFile("slot.json", SlotData().dump());
  const std::string items = WriteFile("items.json", "[1, 2]");
  const std::string world = Fixture("options");
  // This path is never created, unlike the files below, which exist but hold the wrong content.
  const std::string missing = (directory_ / "missing.json").string();
  const std::string broken = WriteFile("broken.json", "{\"shuffle_doors\": ");
  const std::string list = WriteFile("list.json", "[1]");
  // A proper list whose second element has the wrong type: the tool has to look at the elements,
  // not just at the outer brackets.
  const std::string text_items = WriteFile("text_items.json", "[1, \"2\"]");
  const std::string float_items = WriteFile("float_items.json", "[1.5]");
  const std::string object_items = WriteFile("object_items.json", "{\"1\": 2}");
  // An existing directory without any files passes the directory check and fails only on loading,
  // whereas "nowhere" already fails the check.
  fs::create_directories(directory_ / "empty_world");
  const std::string bad_world = (directory_ / "bad_world").string();
  // Has to come before the three files, since WriteFile does not create the subdirectory.
  fs::create_directories(bad_world);
  // The bracket is never closed, so this is not valid YAML. The other two files are well formed,
  // which leaves this one as the cause of the failure.
  WriteFile("bad_world/LL1.yaml", "Starting Room:\n  panels:\n    HI: [unclosed\n");
  WriteFile("bad_world/ids.yaml", "{}\n");
  WriteFile("bad_world/areas.yaml", "{}\n");

  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // part of the line on standard error
  };
  // Neighboring cases differ in detail: "--items" left out is missing, while "--items" at the end
  // lacks its value; "HI" is no number, while 9999 is one that the world does not know; "3x"
  // starts as a number but does not end as one.
  const Case cases[] = {
      {{world, "--slot-data", missing, "--items", items}, "cannot read " + missing},
      {{world, "--slot-data", broken, "--items", items}, broken + " is not valid JSON"},
      {{world, "--slot-data", list, "--items", items}, list + " must hold a JSON object"},
      {{world, "--slot-data", slot_data, "--items", missing}, "cannot read " + missing},
      {{world, "--slot-data", slot_data, "--items", text_items}, "must hold a JSON list"},
      {{world, "--slot-data", slot_data, "--items", float_items}, "must hold a JSON list"},
      {{world, "--slot-data", slot_data, "--items", object_items}, "must hold a JSON list"},
      {{world, "--slot-data", slot_data, "--items", items, "--checked", broken},
       "is not valid JSON"},
      {{world, "--slot-data", slot_data}, "--items is missing"},
      {{world, "--items", items}, "--slot-data is missing"},
      {{"--slot-data", slot_data, "--items", items}, "ASSETS_DIR is missing"},
      {{world, "--slot-data", slot_data, "--items", items, "--verbose"}, "unknown option"},
      {{world, "--slot-data", slot_data, "--items", items, "--bench", "0"}, "--bench needs"},
      {{world, "--slot-data", slot_data, "--items", items, "--bench", "3x"}, "--bench needs"},
      {{world, "--slot-data", slot_data, "--items"}, "--items needs a value"},
      {{world, "--slot-data", slot_data, "--items", items, "--explain", "HI"},
       "--explain needs a location id"},
      {{world, "--slot-data", slot_data, "--items", items, "--explain"}, "--explain needs a value"},
      {{world, "--slot-data", slot_data, "--items", items, "--route", "HI"},
       "--route needs a location id"},
      {{world, "--slot-data", slot_data, "--items", items, "--route", "9999"},
       "the world has no location 9999"},
      {{(directory_ / "nowhere").string(), "--slot-data", slot_data, "--items", items},
       "is not a directory"},
      {{(directory_ / "empty_world").string(), "--slot-data", slot_data, "--items", items},
       "cannot load the world"},
      {{bad_world, "--slot-data", slot_data, "--items", items}, "cannot load the world"},
  };
  for (const Case& c : cases) {
    // Joined only to label a failure; the tool receives the separate arguments.
    std::string command;
    for (const std::string& argument : c.arguments) command += argument + " ";
    SCOPED_TRACE(command);
    ToolResult result = Run(c.arguments);
    // Exactly 1, so a crash, which Run() reports as -1, does not pass for a handled error.
    EXPECT_EQ(result.exit_code, 1);
    // Nothing may be printed before the input has been checked, or a caller could take a partial
    // list for a result.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("vantrel-reach: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
