// The shared world: lookups, switching directories, failed loads and concurrent first use.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <filesystem>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game_data/world_loader.h"
#include "tests/game_data/fixture.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;

// One room with one of each thing the lookups serve, so that expected ids and counts stay small.
// The special items leave out Gray on purpose: each load of this world logs one line about it, and
// the tests below count those lines to count loads.
const WorldFiles kSmallWorld = {
    .world = R"(
Hall:
  entrances:
    Menu: True
  panels:
    HI: {check: true, achievement: Greeting}
  doors:
    1 Sunwarp: {panels: [HI]}
  paintings:
    - id: owl
  sunwarps:
    - {dots: 1, direction: enter}
)",
    .ids = R"(
special_items: {Black: 1, Red: 2, Blue: 3, Yellow: 4, Green: 5, Orange: 6, Purple: 7, Brown: 8}
panels: {Hall: {HI: 10}}
doors: {Hall: {1 Sunwarp: {item: 20, location: 21}}}
)",
    .areas = "Hall: {map: [3, 4]}",
};

// Runs the lookup and compares the whole what() text. Standard libraries word their own at()
// failures differently, so these tests pin one wording for every lookup. An exception of another
// type is not caught here and fails the calling test.
template <typename Lookup>
void ExpectOutOfRange(Lookup lookup, const char* message) {
  try {
    lookup();
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), message);
  }
}

// Gives each test its own copy of the small world as the shared game data directory. SetUp merely
// selects the directory; the first lookup does the loading, so a test may still rewrite the files
// before it looks anything up.
class WorldLookupTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteWorldFiles(directory_, kSmallWorld);
    SetGameDataDirectory(directory_.path());
  }
  // The directory setting outlives the test, so it is put back to the default while directory_
  // still exists. Otherwise a later test could look for its world in a directory that is gone.
  void TearDown() override { SetGameDataDirectory(""); }

  TemporaryDirectory directory_;
};

TEST_F(WorldLookupTest, LookupsAnswerFromTheLoadedWorld) {
  const int hall = WorldRoomId("Hall");
  EXPECT_EQ(WorldRoom(hall).name, "Hall");
  // Menu has no entry of its own in the world file. It becomes a room because Hall lists it as an
  // entrance, and that entrance is stored as an exit of Menu leading to Hall.
  EXPECT_EQ(WorldRoom(WorldRoomId("Menu")).exits.at(0).destination_room, hall);
  // Doors are found by room and door name joined with " - "; the bare door name is not a key, as
  // the next test checks.
  const int door = WorldDoorId("Hall - 1 Sunwarp");
  EXPECT_EQ(WorldDoor(door).item_id, 20);
  EXPECT_EQ(WorldSunwarpDoors(), std::vector<int>{door});
  EXPECT_EQ(WorldPanel(WorldAchievementPanels().at(0)).achievement_name, "Greeting");
  EXPECT_EQ(WorldPaintingRoom("owl"), hall);
  // Sunwarps are numbered from zero here: the entering one with dots: 1 in the file answers to
  // index 0.
  EXPECT_EQ(WorldSunwarpRoom(0), hall);
  EXPECT_EQ(WorldColorItemId(PanelColor::Brown), 8);
  ASSERT_EQ(WorldAreas().size(), 1u);
  // Addresses are compared, not values: the lookup must return a reference into the shared world
  // rather than to a copy. The last check does the same for rooms.
  EXPECT_EQ(&WorldArea(0), &WorldAreas()[0]);
  EXPECT_EQ(WorldArea(0).map_x, 3);
  EXPECT_EQ(&WorldRoom(hall), &GetWorldData().rooms[static_cast<size_t>(hall)]);
}

TEST_F(WorldLookupTest, AbsentIdsAndNamesThrowOutOfRange) {
  const char* kSubscript = "invalid vector subscript";
  const char* kKey = "invalid map<K, T> key";
  // The room count is the first id past the end, which makes it the tightest bound to test.
  // Negative ids must fail with the same message instead of reaching memory before the vector.
  const int rooms = static_cast<int>(GetWorldData().rooms.size());
  ExpectOutOfRange([&] { WorldRoom(rooms); }, kSubscript);
  ExpectOutOfRange([] { WorldRoom(-1); }, kSubscript);
  ExpectOutOfRange([] { WorldDoor(1); }, kSubscript);
  ExpectOutOfRange([] { WorldPanel(-5); }, kSubscript);
  ExpectOutOfRange([] { WorldArea(1); }, kSubscript);
  ExpectOutOfRange([] { WorldRoomId("Nowhere"); }, kKey);
  ExpectOutOfRange([] { WorldDoorId("Hall - Nothing"); }, kKey);
  ExpectOutOfRange([] { WorldDoorId("1 Sunwarp"); }, kKey);
  ExpectOutOfRange([] { WorldPaintingRoom("cat"); }, kKey);
  ExpectOutOfRange([] { WorldSunwarpRoom(6); }, kKey);
  ExpectOutOfRange([] { WorldColorItemId(PanelColor::Gray); }, kKey);  // missing from ids.yaml
  ExpectOutOfRange([] { WorldColorItemId(PanelColor::None); }, kKey);
}

// Each load counts as a world of its own, one of the same directory again too.
TEST_F(WorldLookupTest, SwitchingDirectoriesLoadsAgainEachTime) {
  TemporaryDirectory other;
  WriteWorldFiles(other, {.world = "Other Place: {}", .ids = kAllColorIds});
  // Forces the load of the directory chosen in SetUp, so that the generation read next already
  // counts it and the rounds start from a settled number.
  GetWorldData();
  uint64_t generation = LoadedWorldGeneration();
  for (int round = 0; round < 3; ++round) {
    SetGameDataDirectory(other.path());
    // This lookup is what triggers the load, so it has to come before the generation is compared.
    // Each round loads twice, once per directory, and the three rounds raise the number by six.
    EXPECT_EQ(WorldRoomId("Other Place"), 0);
    ExpectOutOfRange([] { WorldRoomId("Hall"); }, "invalid map<K, T> key");
    EXPECT_EQ(LoadedWorldGeneration(), ++generation);
    SetGameDataDirectory(directory_.path());
    EXPECT_EQ(WorldRoom(WorldRoomId("Hall")).panels.size(), 1u);
    EXPECT_EQ(LoadedWorldGeneration(), ++generation);
  }
  // Choosing the directory already in use still discards the loaded world. The number stays the
  // same until GetWorldData below loads again, then rises by one.
  SetGameDataDirectory(directory_.path());
  EXPECT_EQ(LoadedWorldGeneration(), generation) << "not before the next lookup loads";
  GetWorldData();
  EXPECT_EQ(LoadedWorldGeneration(), generation + 1);
}

// Relies on there being no world files beside the test executable or in its assets directory. That
// is why the next test, which writes some there, has to remove them again.
TEST_F(WorldLookupTest, DefaultDirectoryIsAssetsBesideTheExecutable) {
  SetGameDataDirectory("");
  EXPECT_THROW(GetWorldData(), YAML::BadFile);
  EXPECT_EQ(GetWorldLoadFailureFile(), GetAbsolutePath("assets/LL1.yaml"));
}

// The user's own world files (beside the executable in this portable layout) are read instead of
// the shipped ones in assets/, each where it is present; a map-area file left shipped is named
// in the log as one that may not go with them.
TEST_F(WorldLookupTest, TheUsersOwnFilesComeBeforeTheShippedOnes) {
  const fs::path beside = GetProgramPaths().user_data_directory;
  const fs::path shipped = GetAbsolutePath("assets");
  // The two LL1.yaml files define different rooms, so the room that can be looked up afterwards
  // tells which file was read.
  WriteWholeFile(beside / "LL1.yaml", kSmallWorld.world);
  WriteWholeFile(beside / "ids.yaml", kSmallWorld.ids);
  WriteWholeFile(shipped / "LL1.yaml", "Shipped Room: {}");
  WriteWholeFile(shipped / "areas.yaml", kSmallWorld.areas);
  LogCapture log;
  SetGameDataDirectory("");
  // An exception is recorded here instead of leaving the test, so that the removal below runs even
  // when the load fails.
  EXPECT_NO_THROW(GetWorldData());
  // These files lie in directories shared with other tests, so they go before any assertion that
  // could end the test early. The lookups that follow answer from the world already in memory.
  for (const fs::path& file :
       {beside / "LL1.yaml", beside / "ids.yaml", shipped / "LL1.yaml", shipped / "areas.yaml"}) {
    fs::remove(file);
  }
  EXPECT_EQ(WorldRoom(WorldRoomId("Hall")).panels.size(), 1u);
  ExpectOutOfRange([] { WorldRoomId("Shipped Room"); }, "invalid map<K, T> key");
  EXPECT_EQ(WorldArea(GetWorldData().area_ids_by_name.at("Hall")).map_x, 3);
  ASSERT_FALSE(log.Lines().empty());
  // Only the first line is compared, because this world also lacks the Gray item and its load logs
  // that too.
  EXPECT_EQ(log.Lines().front(), "World data: LL1.yaml, ids.yaml from " + beside.string() +
                                     " instead of the shipped files; areas.yaml, lingo_map.json, "
                                     "lingo_map.png shipped (vantrel-map "
                                     "makes the map and areas.yaml that go with the world files)");
}

// Walks one directory through a broken world file, a broken identifier file and a good pair.
// SetGameDataDirectory is not called in between, so each retry comes from the failed load alone.
TEST_F(WorldLookupTest, FailedLoadNamesTheFileAndTheNextLookupTriesAgain) {
  EXPECT_EQ(GetWorldLoadFailureFile(), "");
  directory_.Write("LL1.yaml", "Hall: [unclosed");
  EXPECT_THROW(WorldRoomId("Hall"), YAML::ParserException);
  EXPECT_EQ(GetWorldLoadFailureFile(), directory_.File("LL1.yaml"));
  // Still unloaded: the same failure again, not a half-built world.
  EXPECT_THROW(GetWorldData(), YAML::ParserException);

  directory_.Write("LL1.yaml", kSmallWorld.world);
  // With the world file mended, the load gets past it and stops at the next file. The reported
  // name must move on to ids.yaml rather than keep the earlier failure.
  directory_.Write("ids.yaml", "panels: {Hall: {HI: ten}}");
  EXPECT_THROW(WorldRoomId("Hall"), YAML::TypedBadConversion<int>);
  EXPECT_EQ(GetWorldLoadFailureFile(), directory_.File("ids.yaml"));

  directory_.Write("ids.yaml", kSmallWorld.ids);
  EXPECT_EQ(WorldPanel(0).location_id, 10);
  // A load that succeeds clears the name left by the failed one.
  EXPECT_EQ(GetWorldLoadFailureFile(), "");
}

// The world loaded ahead on a thread of its own is the one the lookups answer from, loaded once;
// a load that fails there is met again, and reported, by the lookup.
TEST_F(WorldLookupTest, APreloadedWorldIsTheOneTheLookupsSee) {
  LogCapture log;
  std::thread preload = PreloadWorldData();
  // Runs while the preload may still be under way, so either thread may be the one that loads.
  // Whichever it is, the address must be the same after the join.
  const WorldData* seen = &GetWorldData();
  preload.join();
  EXPECT_EQ(&GetWorldData(), seen);
  EXPECT_EQ(WorldPanel(0).location_id, 10);
  EXPECT_EQ(log.Lines().size(), 1u);  // the one load's note of the missing Gray item

  directory_.Write("LL1.yaml", "Hall: [unclosed");
  SetGameDataDirectory(directory_.path());
  // Joining first makes sure the failure has already happened on the other thread. It must be held
  // there, since an exception leaving a std::thread function ends the process; the lookup then
  // tries again and throws to its caller.
  PreloadWorldData().join();
  EXPECT_THROW(GetWorldData(), YAML::ParserException);
  EXPECT_EQ(GetWorldLoadFailureFile(), directory_.File("LL1.yaml"));
}

// One row of the table below. The files are given in the order world, identifiers, map areas, and
// failing_file is the bare name that the test joins to its temporary directory.
struct MalformedCase {
  const char* name;
  WorldFiles files;
  const char* failing_file;
  const char* message;  // part of the library's what()
  // GoogleTest finds this by argument-dependent lookup and prints the row's name in failure output
  // instead of the bytes of the struct.
  friend void PrintTo(const MalformedCase& row, std::ostream* out) { *out << row.name; }
};

// Calls LoadWorldData directly, so the shared world and its directory setting are left alone and
// need no resetting.
class MalformedFileTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFileTest, ThrowsTheLibrarysExceptionAndNamesTheFile) {
  const MalformedCase& test = GetParam();
  TemporaryDirectory directory;
  WriteWorldFiles(directory, test.files);
  // Filled through a pointer because the load ends in an exception and can return nothing; it is
  // read after the catch.
  std::string failure_file;
  try {
    LoadWorldData(directory.path(), &failure_file);
    ADD_FAILURE() << "no exception";
  } catch (const YAML::Exception& error) {
    // A part is searched for because the library puts the position of the error in front of its
    // own message.
    EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
  }
  EXPECT_EQ(failure_file, directory.File(test.failing_file));
}

// The files are read in the order world, identifiers, areas, so the ones before the faulty file
// must be acceptable: "R: {}" is the least world that holds a room, and "{}" the least identifier
// mapping. Each row's name becomes part of a test name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MalformedFileTest,
    testing::Values(
        MalformedCase{"WorldNotYaml", {"R: {panels: [", "{}", ""}, "LL1.yaml", "end of sequence"},
        MalformedCase{"DoorReferenceWithoutDoor",
                      {"R: {panels: {P: {required_door: {room: A}}}}", "{}", ""},
                      "LL1.yaml",
                      "invalid node"},
        MalformedCase{"RequirementElementIsAScalar",
                      {"R: {panels: {P: {required_panel: [Q]}}}", "{}", ""},
                      "LL1.yaml",
                      "operator[] call on a scalar"},
        MalformedCase{"FlagNotABool",
                      {"R: {panels: {P: {check: maybe}}}", "{}", ""},
                      "LL1.yaml",
                      "bad conversion"},
        MalformedCase{"DoorPanelWithoutRoom",
                      {"R: {doors: {D: {panels: [{panel: P}]}}}", "{}", ""},
                      "LL1.yaml",
                      "invalid node"},
        MalformedCase{"PaintingWithoutId",
                      {"R: {paintings: [{exit_only: true}]}", "{}", ""},
                      "LL1.yaml",
                      "invalid node"},
        MalformedCase{"SunwarpWithoutDirection",
                      {"R: {sunwarps: [{dots: 2}]}", "{}", ""},
                      "LL1.yaml",
                      "invalid node"},
        MalformedCase{"SunwarpDotsNotAnInteger",
                      {"R: {sunwarps: [{dots: two, direction: exit}]}", "{}", ""},
                      "LL1.yaml",
                      "bad conversion"},
        MalformedCase{"ProgressionMappingWithoutDoor",
                      {"R: {progression: {Item: [{room: R}]}}", "{}", ""},
                      "LL1.yaml",
                      "invalid node"},
        MalformedCase{"PanelDoorWithoutPanels",
                      {"R: {panel_doors: {PD: {item_name: X}}}", "{}", ""},
                      "LL1.yaml",
                      "the panel door R - PD lists no panels"},
        MalformedCase{"PanelDoorEmpty",
                      {"R: {panel_doors: {PD: }}", "{}", ""},
                      "LL1.yaml",
                      "lists no panels"},
        MalformedCase{"PanelDoorIsAScalar",
                      {"R: {panel_doors: {PD: 3}}", "{}", ""},
                      "LL1.yaml",
                      "operator[] call on a scalar"},
        MalformedCase{"PanelDoorPanelWithoutPanel",
                      {"R: {panel_doors: {PD: {panels: [{room: Q}]}}}", "{}", ""},
                      "LL1.yaml",
                      "invalid node"},
        MalformedCase{"PanelDoorStepWithoutRoom",
                      {"R: {progression: {Item: {panel_doors: [{panel_door: PD}]}}}", "{}", ""},
                      "LL1.yaml",
                      "invalid node"},
        MalformedCase{"PanelDoorIdNotAnInteger",
                      {"R: {panel_doors: {PD: {panels: [P]}}}", "panel_doors: {R: {PD: {}}}", ""},
                      "ids.yaml",
                      "bad conversion"},
        MalformedCase{"IdNotAnInteger",
                      {"R: {panels: {P: {}}}", "panels: {R: {P: [1]}}", ""},
                      "ids.yaml",
                      "bad conversion"},
        MalformedCase{"IdLevelIsAScalar",
                      {"R: {doors: {D: {}}}", "doors: {R: 5}", ""},
                      "ids.yaml",
                      "operator[] call on a scalar"},
        MalformedCase{"ColorIdNotAnInteger",
                      {"R: {}", "special_items: {Black: x}", ""},
                      "ids.yaml",
                      "bad conversion"},
        MalformedCase{"IdsNotYaml", {"R: {}", "panels: {", ""}, "ids.yaml", "end of map"},
        MalformedCase{
            "MapWithOneElement", {"R: {}", "{}", "R: {map: [1]}"}, "areas.yaml", "invalid node"},
        MalformedCase{"FoldIntoNotAString",
                      {"R: {}", "{}", "R: {fold_into: {A: B}}"},
                      "areas.yaml",
                      "bad conversion"},
        MalformedCase{"AreaEntryIsAScalar",
                      {"R: {}", "{}", "R: 5"},
                      "areas.yaml",
                      "operator[] call on a scalar"}),
    [](const testing::TestParamInfo<MalformedCase>& row) { return row.param.name; });

// The world and identifier files are good, so the load has to reach the last file before it fails.
TEST(WorldLoadTest, MissingFileIsReportedWithItsName) {
  TemporaryDirectory directory;
  WriteWorldFiles(directory, {.world = "R: {}", .ids = "{}", .areas = ""});
  std::filesystem::remove(directory.File("areas.yaml"));
  std::string failure_file;
  EXPECT_THROW(LoadWorldData(directory.path(), &failure_file), YAML::BadFile);
  EXPECT_EQ(failure_file, directory.File("areas.yaml"));
}

// Data files that would load as an empty world, or that the parser should never see: each is a
// failed load naming the file and the reason, and nothing is parsed from a file that is too
// large, a directory or a pipe.
TEST(WorldLoadTest, FilesOfTheWrongKindSizeOrShapeAreRefused) {
  // How the file under test is put in place. The text of a case matters for kText alone; kSparse
  // gets its size without 32 MiB being written.
  enum class Make { kText, kDirectory, kPipe, kSparse };
  struct Case {
    const char* name;
    const char* file;
    Make make;
    std::string text;
    std::string reason;
  };
  const std::string no_rooms = "it holds no rooms";
  const std::string no_ids = "it is not a mapping of identifiers";
  const std::string too_large = "it is larger than 32 MiB, far more than any game data file holds";
  // The empty mapping has the right shape but no rooms, so checking the node's type alone would
  // not refuse it. The binary case is 1 MiB, well below the size limit, and so must be refused for
  // its content.
  const Case cases[] = {
      {"empty world", "LL1.yaml", Make::kText, "", no_rooms},
      {"world of comments only", "LL1.yaml", Make::kText, "# nothing\n", no_rooms},
      {"world that is a scalar", "LL1.yaml", Make::kText, "Hall\n", no_rooms},
      {"world that is a sequence", "LL1.yaml", Make::kText, "- Hall\n", no_rooms},
      {"world that is an empty mapping", "LL1.yaml", Make::kText, "{}\n", no_rooms},
      {"world of binary bytes", "LL1.yaml", Make::kText, std::string(1 << 20, '\xff'), no_rooms},
      {"identifiers that are a scalar", "ids.yaml", Make::kText, "12\n", no_ids},
      {"identifiers that are a sequence", "ids.yaml", Make::kText, "[1, 2]\n", no_ids},
      {"empty identifier file", "ids.yaml", Make::kText, "", no_ids},
      {"world too large", "LL1.yaml", Make::kSparse, "", too_large},
      {"map areas too large", "areas.yaml", Make::kSparse, "", too_large},
      {"world that is a directory", "LL1.yaml", Make::kDirectory, "",
       "it is a directory, not a file"},
      {"identifiers that are a pipe", "ids.yaml", Make::kPipe, "", "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    WriteWorldFiles(directory, kSmallWorld);
    const std::string path = directory.File(c.file);
    // The good file makes way first, since a directory or pipe cannot be created under a name that
    // is taken.
    std::filesystem::remove(path);
    switch (c.make) {
      case Make::kText:
        directory.Write(c.file, c.text);
        break;
      case Make::kDirectory:
        std::filesystem::create_directory(path);
        break;
      case Make::kPipe:
        // Opening a pipe for reading blocks until something opens it for writing, and nothing does
        // here. The loader must therefore check the kind of file before opening it, or this case
        // hangs.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case Make::kSparse:
        // Holes read as zero bytes, which the parser would take as one long scalar.
        directory.Write(c.file, "");
        // 32 MiB is 33554432 bytes; this makes the file 33554433, the smallest size that is over
        // the limit.
        std::filesystem::resize_file(path, (std::uintmax_t{32} << 20) + 1);
        break;
    }
    std::string failure_file;
    try {
      LoadWorldData(directory.path(), &failure_file);
      ADD_FAILURE() << "no exception";
    } catch (const YAML::Exception& error) {
      // Compares the whole message, unlike MalformedFileTest: these reasons carry no position in
      // the file.
      EXPECT_EQ(error.what(), c.reason);
    }
    EXPECT_EQ(failure_file, path);
  }
}

// Uses no fixture, so it selects the directory itself and must restore the default at the end,
// before the temporary directory is destroyed.
TEST(WorldLoadTest, ConcurrentFirstLookupsLoadOnceAndSeeTheWholeWorld) {
  TemporaryDirectory directory;
  WriteWorldFiles(directory, kSmallWorld);  // lacks the Gray item: one line per load
  SetGameDataDirectory(directory.path());
  LogCapture log;

  constexpr int kThreads = 8;
  // Holds every thread until all eight have started, so that their first lookups overlap. Without
  // it the first thread could finish loading before the last one exists.
  std::latch start(kThreads);
  // Sized in advance so that each thread writes its own element and no lock is needed; a vector
  // growing meanwhile would move the elements.
  std::vector<const WorldData*> seen(kThreads);
  std::vector<size_t> locations(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing its own i while the threads
    // run.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Different first lookups, all of which must wait for the one load.
      if (i % 3 == 0) locations[i] = WorldAreas().at(0).locations.size();
      if (i % 3 == 1) locations[i] = WorldArea(0).locations.size();
      if (i % 3 == 2) locations[i] = WorldRoom(WorldRoomId("Hall")).panels.size();
      seen[i] = &GetWorldData();
    });
  }
  // The results may be read only after every join, which also makes the threads' writes visible
  // here.
  for (std::thread& thread : threads) thread.join();

  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(locations[i], 1u) << "thread " << i;  // the panel, which the door joins
  }
  // Exactly one line means exactly one load; a second load of this world would have logged it
  // again.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Missing AP item ID for color Gray"});
  SetGameDataDirectory("");
}

}  // namespace
