// The program as scripts/run.sh leaves it on a fresh clone: bin/vantrel with the assets the build
// lays out beside it (the shipped world, and the map and map-area file made from it), copied
// elsewhere and started from another working directory. Its window shows the shipped world's map
// with the markers of the areas that have a location of the default location set, none with a
// reach state before any connection; connected through File > Connect to vantrel-test-server
// playing a slot of that world, every area's marker shows what is in reach. Counted on the X
// server's pixels.

#include <gtest/gtest.h>
#include <wx/image.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "game_data/world_loader.h"
#include "tests/support/ap_server/test_server_process.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/process.h"
#include "ui/marker_style.h"

namespace fs = std::filesystem;
using gui::milliseconds;
using std::chrono::seconds;

namespace {

// The markers of a colour in a picture, told apart as connected areas of it of a marker's part or
// more: a marker is at least 14 pixels a side, and shows its state's colour as a filled square
// (all in reach), a triangle (some) or a frame around an empty middle (none); a marker without a
// slot is the empty colour around a dot.
int Markers(const wxImage& shot, const wxColour& colour) {
  const int width = shot.GetWidth();
  const int height = shot.GetHeight();
  std::vector<char> seen(static_cast<size_t>(width) * height, 0);
  auto in_colour = [&](int x, int y) {
    return shot.GetRed(x, y) == colour.Red() && shot.GetGreen(x, y) == colour.Green() &&
           shot.GetBlue(x, y) == colour.Blue();
  };
  int squares = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (seen[y * width + x] || !in_colour(x, y)) continue;
      int size = 0;
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[y * width + x] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        ++size;
        for (auto [nx, ny] : {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          if (seen[ny * width + nx] || !in_colour(nx, ny)) continue;
          seen[ny * width + nx] = 1;
          stack.push_back({nx, ny});
        }
      }
      squares += size >= 40 ? 1 : 0;
    }
  }
  return squares;
}

}  // namespace

TEST(ShippedWorld, TheBuiltProgramShowsItsMapWithAMarkerForEveryArea) {
  wxInitAllImageHandlers();
  const fs::path root = ScratchDirectory("fresh_clone");
  const fs::path bin = root / "bin";
  fs::create_directories(bin);
  fs::create_directories(root / "elsewhere");
  fs::copy_file(VANTREL_PROGRAM, bin / "vantrel");
  fs::copy(VANTREL_PROGRAM_ASSETS, bin / "assets", fs::copy_options::recursive);
  WriteWholeFile(bin / "config.yaml",
                 "ap_server: ''\nap_player: ''\nasked_to_check_for_updates: true\n"
                 "should_check_for_updates: false\nhybrid_areas: false\nshow_hunt_panels: false\n"
                 "show_legend: false\n");

  // The areas the window shows before a slot names its locations: those with a location of the
  // standard set.
  const WorldData world = LoadWorldData((bin / "assets").string());
  EXPECT_TRUE(world.missing_area_names.empty());
  int expected = 0;
  std::set<int64_t> slot_locations;
  for (const Area& area : world.areas) {
    expected += (area.classification & LocationClassification::Standard) ? 1 : 0;
    for (const AreaLocation& location : area.locations) {
      if (location.classification & LocationClassification::Standard) {
        slot_locations.insert(location.location_id);
      }
    }
  }
  ASSERT_GT(expected, 50);
  const nlohmann::json slot = {
      {"name", "Tester"},
      {"password", ""},
      {"slot_data", {{"shuffle_colors", false}, {"location_checks", 0}}},
      {"missing_locations", std::vector<int64_t>(slot_locations.begin(), slot_locations.end())}};
  ap_test::TestServerProcess server(VANTREL_TEST_SERVER, slot);
  ASSERT_TRUE(server.started());

  ProcessOptions options;
  options.working_directory = (root / "elsewhere").string();
  ChildProcess program({(bin / "vantrel").string()}, options);
  ASSERT_TRUE(program.Started());
  const std::string window = FindWindow("Vantrel", seconds(30));
  ASSERT_FALSE(window.empty()) << program.Stop().output;
  const wxRect rect = gui::OtherWindowRect(window);
  ASSERT_FALSE(rect.IsEmpty());

  // The map takes the right three quarters. Before a connection its markers only show where the
  // areas are (the note in the middle hides a few of them).
  const wxRect map_side(rect.x + rect.width * 3 / 10, rect.y, rect.width * 7 / 10, rect.height);
  int placed = 0;
  EXPECT_TRUE(gui::PumpUntil(
      [&] {
        placed = Markers(gui::GrabScreen(map_side), EmptyMarkerColour());
        return placed >= expected * 3 / 4 && placed <= expected;
      },
      milliseconds(15000)))
      << placed << " markers without a slot, of " << expected << ": "
      << gui::SaveImage(gui::GrabScreen(rect), "shipped_world");
  const wxImage unconnected = gui::GrabScreen(map_side);
  for (MarkerState state : {MarkerState::kAllInReach, MarkerState::kSomeInReach,
                            MarkerState::kNoneInReach, MarkerState::kDone}) {
    EXPECT_EQ(Markers(unconnected, MarkerColour(state)), 0) << static_cast<int>(state);
  }

  // Connected: the areas in reach with no item yet have all their locations in reach, the rest
  // some or none.
  ASSERT_TRUE(ConnectThroughFileMenu(window, {server.address(), "Tester", ""}));
  int all = 0, some = 0, none = 0;
  EXPECT_TRUE(gui::PumpUntil(
      [&] {
        const wxImage shot = gui::GrabScreen(map_side);
        all = Markers(shot, MarkerColour(MarkerState::kAllInReach));
        some = Markers(shot, MarkerColour(MarkerState::kSomeInReach));
        none = Markers(shot, MarkerColour(MarkerState::kNoneInReach));
        return all > 0 && all + some + none == expected;
      },
      milliseconds(15000)))
      << all << " all, " << some << " some and " << none << " none in reach of " << expected << ": "
      << gui::SaveImage(gui::GrabScreen(rect), "shipped_world_connected") << "\n"
      << ReadWholeFile(bin / "debug.log");
  gui::SaveImage(gui::GrabScreen(rect), "shipped_world_connected");
  program.Stop();
}
