// The vantrel program started as a user starts it, from a copy laid out like an installation
// (bin/vantrel with assets/ and config.yaml beside it, tracking the tests' sample world) and from
// another working directory, which holds files of the same names that must not be read. Also the
// main window's place and size kept from one start to the next, as the X server shows them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// The main window as the X server shows it: its outer rectangle, the window manager's frame
// included, and whether it is maximised.
struct OnScreen {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;
  bool operator==(const OnScreen&) const = default;
};

void PrintTo(const OnScreen& window, std::ostream* out) {
  *out << window.x << "," << window.y << " " << window.width << "x" << window.height
       << (window.maximized ? " maximised" : "");
}

// The value after "NAME:" in xwininfo's output; 0 when it is not there.
int XwininfoValue(const std::string& output, const std::string& name) {
  const size_t at = output.find("  " + name + ":");
  return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + name.size() + 3);
}

OnScreen WindowOnScreen(const std::string& window) {
  const std::string info = RunProcess({"xwininfo", "-id", window}, seconds(10)).output;
  const std::string properties =
      RunProcess({"xprop", "-id", window, "_NET_FRAME_EXTENTS", "_NET_WM_STATE"}, seconds(10))
          .output;
  // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
  int left = 0, right = 0, top = 0, bottom = 0;
  const size_t extents = properties.find("_NET_FRAME_EXTENTS(CARDINAL) = ");
  if (extents != std::string::npos) {
    std::istringstream numbers(properties.substr(extents + 31));
    char comma = 0;
    numbers >> left >> comma >> right >> comma >> top >> comma >> bottom;
  }
  return {.x = XwininfoValue(info, "Absolute upper-left X") - left,
          .y = XwininfoValue(info, "Absolute upper-left Y") - top,
          .width = XwininfoValue(info, "Width") + left + right,
          .height = XwininfoValue(info, "Height") + top + bottom,
          .maximized = properties.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos};
}

// Where the window is once the condition holds, or after ten seconds of waiting for it.
OnScreen WindowOnceIt(const std::string& window,
                      const std::function<bool(const OnScreen&)>& holds) {
  OnScreen seen = WindowOnScreen(window);
  for (int i = 0; i < 200 && !holds(seen); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = WindowOnScreen(window);
  }
  return seen;
}

OnScreen WindowAt(const std::string& window, const OnScreen& expected) {
  return WindowOnceIt(window, [&](const OnScreen& seen) { return seen == expected; });
}

// The root window's size: the one screen of the test's display.
OnScreen Screen() {
  const std::string info = RunProcess({"xwininfo", "-root"}, seconds(10)).output;
  return {.width = XwininfoValue(info, "Width"), .height = XwininfoValue(info, "Height")};
}

// Double-clicks the window's title bar, which toggles maximised under openbox.
void DoubleClickTitle(const OnScreen& window) {
  ASSERT_EQ(
      RunXdotool({"mousemove", std::to_string(window.x + window.width / 2),
                  std::to_string(window.y + 8), "click", "--repeat", "2", "--delay", "80", "1"})
          .exit_code,
      0);
}

class Program : public testing::Test {
 protected:
  void SetUp() override {
    root_ = ScratchDirectory(testing::UnitTest::GetInstance()->current_test_info()->name());
    bin_ = root_ / "bin";
    elsewhere_ = root_ / "elsewhere";
    fs::create_directories(bin_);
    fs::create_directories(elsewhere_);
    fs::copy_file(VANTREL_PROGRAM, bin_ / "vantrel");
    fs::copy(VANTREL_PROGRAM_ASSETS, bin_ / "assets", fs::copy_options::recursive);
    CopySampleWorld(bin_ / "assets");
    WriteWholeFile(bin_ / "config.yaml", kConfig);
  }

  void TearDown() override {
    // Whatever happened, no file of the program's may land in the working directory.
    EXPECT_FALSE(fs::exists(elsewhere_ / "debug.log"));
    EXPECT_EQ(ReadWholeFile(elsewhere_ / "config.yaml"), kDecoyConfig);
  }

  void StartFromElsewhere() {
    WriteWholeFile(elsewhere_ / "config.yaml", kDecoyConfig);
    ProcessOptions options;
    options.working_directory = elsewhere_.string();
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{(bin_ / "vantrel").string()},
                                              options);
    ASSERT_TRUE(program_->Started());
  }

  // Starts the program and waits for its main window; empty when none came up.
  std::string StartAndFindWindow() {
    StartFromElsewhere();
    const std::string window = FindWindow("Vantrel", seconds(20));
    if (window.empty()) ADD_FAILURE() << program_->Stop().output;
    return window;
  }

  // Closes the window through File > Exit's key and expects a clean end, with nothing printed by
  // GTK or GLib on the way (a critical or a warning is a widget given a size it cannot take).
  void Quit(const std::string& window) {
    ASSERT_EQ(RunXdotool({"windowactivate", "--sync", window}).exit_code, 0);
    ASSERT_EQ(RunXdotool({"key", "ctrl+q"}).exit_code, 0);
    ProcessResult result = program_->Wait(seconds(15));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output.find("-CRITICAL **"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("-WARNING **"), std::string::npos) << result.output;
  }

  static constexpr const char* kConfig =
      "ap_server: localhost:38281\nap_player: Tester\nasked_to_check_for_updates: true\n"
      "should_check_for_updates: false\nhybrid_areas: false\nshow_hunt_panels: false\n";
  static constexpr const char* kDecoyConfig = "not: [the tracker's configuration\n";

  fs::path root_, bin_, elsewhere_;
  std::unique_ptr<ChildProcess> program_;
};

}  // namespace

TEST_F(Program, RunsFromAnotherWorkingDirectoryAndExitsCleanly) {
  // Broken data files of the same names in the working directory: reading them would fail.
  fs::create_directories(elsewhere_ / "assets");
  WriteWholeFile(elsewhere_ / "assets" / "LL1.yaml", "Starting Room: [");
  StartFromElsewhere();

  std::string window = FindWindow("Vantrel", seconds(20));
  ASSERT_FALSE(window.empty()) << program_->Stop().output;
  Quit(window);
  // Read, and at exit only the window's place added after what was there.
  const std::string saved = ReadWholeFile(bin_ / "config.yaml");
  EXPECT_EQ(saved.rfind(kConfig, 0), 0u) << saved;
  EXPECT_EQ(saved.find("show_legend: true\nwindow_x: "), std::string_view(kConfig).size()) << saved;
  EXPECT_NE(saved.find("\nwindow_width: 1280\nwindow_height: 728\nwindow_maximized: false\n"),
            std::string::npos)
      << saved;
}

TEST_F(Program, ABrokenDataFileIsReportedAndTheProgramExitsWithAnError) {
  struct Case {
    const char* file;
    const char* text;  // nullptr: the file is removed
    const char* expected_reason;
  };
  for (const Case& c : {Case{"LL1.yaml", nullptr, "bad file"},
                        Case{"ids.yaml", "panels: {unclosed: [\n", "yaml-cpp: error at line"},
                        Case{"LL1.yaml", "", ": it holds no rooms\n"}}) {
    SCOPED_TRACE(c.file);
    SetUp();
    fs::path broken = bin_ / "assets" / c.file;
    if (c.text == nullptr) {
      fs::remove(broken);
    } else {
      WriteWholeFile(broken, c.text);
    }
    // The working directory holds a good copy, which must not be used instead.
    fs::copy(VANTREL_PROGRAM_ASSETS, elsewhere_ / "assets",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    CopySampleWorld(elsewhere_ / "assets");
    StartFromElsewhere();

    std::string box = FindWindow("Error", seconds(20));
    ASSERT_FALSE(box.empty()) << program_->Stop().output;
    EXPECT_EQ(FindWindow("Vantrel", seconds(0)), "");  // no main window behind the box
    std::string log = ReadWholeFile(bin_ / "debug.log");
    EXPECT_NE(log.find("] Could not load the game data file " + broken.string() + ": "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(c.expected_reason), std::string::npos) << log;

    ASSERT_EQ(RunXdotool({"windowactivate", "--sync", box}).exit_code, 0);
    ASSERT_EQ(RunXdotool({"key", "Return"}).exit_code, 0);
    ProcessResult result = program_->Wait(seconds(15));
    EXPECT_FALSE(result.timed_out);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_EQ(result.signal, 0) << "the program crashed: " << result.output;
    TearDown();
  }
}

TEST_F(Program, TheWindowOpensWhereItWasLeftTheStartBefore) {
  const OnScreen screen = Screen();
  // Nothing saved: the default size in the middle of the screen.
  std::string window = StartAndFindWindow();
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(WindowAt(window, {.x = (screen.width - 1280) / 2,
                              .y = (screen.height - 728) / 2,
                              .width = 1280,
                              .height = 728}),
            (OnScreen{(screen.width - 1280) / 2, (screen.height - 728) / 2, 1280, 728}));
  // The user moves it and makes it smaller.
  ASSERT_EQ(RunXdotool({"windowsize", window, "900", "600"}).exit_code, 0);
  ASSERT_EQ(RunXdotool({"windowmove", window, "300", "200"}).exit_code, 0);
  const OnScreen left = WindowOnceIt(window, [](const OnScreen& seen) {
    return seen.x == 300 && seen.y == 200 && seen.width > 900 && seen.width < 1000;
  });
  ASSERT_EQ(left.x, 300);
  Quit(window);
  const std::string saved = ReadWholeFile(bin_ / "config.yaml");
  EXPECT_NE(
      saved.find("window_x: 300\nwindow_y: 200\nwindow_width: " + std::to_string(left.width) +
                 "\nwindow_height: " + std::to_string(left.height) + "\nwindow_maximized: false\n"),
      std::string::npos)
      << saved;

  // Started again: there, at that size. Then maximised.
  window = StartAndFindWindow();
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(WindowAt(window, left), left);
  DoubleClickTitle(left);
  EXPECT_TRUE(WindowOnceIt(window, [](const OnScreen& seen) { return seen.maximized; }).maximized);
  Quit(window);

  // Started again: maximised, and unmaximised it goes back to where it was left.
  window = StartAndFindWindow();
  ASSERT_FALSE(window.empty());
  const OnScreen maximized =
      WindowOnceIt(window, [&](const OnScreen& seen) { return seen.maximized; });
  EXPECT_TRUE(maximized.maximized);
  EXPECT_EQ(maximized.width, screen.width);
  DoubleClickTitle(maximized);
  EXPECT_EQ(WindowAt(window, left), left);
  Quit(window);
}

// The part of config.yaml that keeps the broadcast window.
static std::string BroadcastKeys(const std::string& saved) {
  const size_t at = saved.find("broadcast_window: ");
  return at == std::string::npos ? std::string() : saved.substr(at);
}

TEST_F(Program, TheBroadcastWindowOpensAgainWhereAndAsItWasLeft) {
  const OnScreen screen = Screen();
  std::string window = StartAndFindWindow();
  ASSERT_FALSE(window.empty());
  // Its key in the main window: the default size in the middle of the screen.
  ASSERT_EQ(RunXdotool({"windowactivate", "--sync", window}).exit_code, 0);
  ASSERT_EQ(RunXdotool({"key", "ctrl+b"}).exit_code, 0);
  std::string broadcast = FindWindow("Vantrel broadcast", seconds(10));
  ASSERT_FALSE(broadcast.empty());
  const OnScreen centred{(screen.width - 960) / 2, (screen.height - 600) / 2, 960, 600};
  EXPECT_EQ(WindowAt(broadcast, centred), centred);
  // Moved, made smaller and zoomed in three notches of the wheel.
  ASSERT_EQ(RunXdotool({"windowsize", broadcast, "800", "500"}).exit_code, 0);
  ASSERT_EQ(RunXdotool({"windowmove", broadcast, "100", "80"}).exit_code, 0);
  const OnScreen left = WindowOnceIt(broadcast, [](const OnScreen& seen) {
    return seen.x == 100 && seen.y == 80 && seen.width > 800 && seen.width < 900;
  });
  ASSERT_EQ(left.x, 100);
  ASSERT_EQ(RunXdotool({"mousemove", std::to_string(left.x + left.width / 2),
                        std::to_string(left.y + left.height / 2), "click", "--repeat", "3",
                        "--delay", "60", "4"})
                .exit_code,
            0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Quit(window);
  const std::string first = BroadcastKeys(ReadWholeFile(bin_ / "config.yaml"));
  EXPECT_EQ(
      first.find("broadcast_window: true\nbroadcast_x: 100\nbroadcast_y: 80\nbroadcast_width: " +
                 std::to_string(left.width) + "\nbroadcast_height: " + std::to_string(left.height) +
                 "\nbroadcast_maximized: false\nbroadcast_zoom: "),
      0u)
      << first;
  // Three notches of 1.25 from the fitted map.
  EXPECT_NE(first.find("broadcast_zoom: 195\n"), std::string::npos) << first;

  // Started again: open with the tracker, there, at that size and zoom; what is kept is the same.
  window = StartAndFindWindow();
  ASSERT_FALSE(window.empty());
  broadcast = FindWindow("Vantrel broadcast", seconds(10));
  ASSERT_FALSE(broadcast.empty());
  EXPECT_EQ(WindowAt(broadcast, left), left);
  // Closed through the window manager: the tracker goes on without it.
  ASSERT_EQ(RunXdotool({"windowactivate", "--sync", broadcast}).exit_code, 0);
  ASSERT_EQ(RunXdotool({"key", "alt+F4"}).exit_code, 0);
  for (int i = 0; i < 100 && !FindWindow("Vantrel broadcast", seconds(0)).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(FindWindow("Vantrel broadcast", seconds(0)).empty());
  EXPECT_TRUE(program_->Running());
  EXPECT_EQ(FindWindow("Vantrel", seconds(1)), window);
  Quit(window);
  std::string second = BroadcastKeys(ReadWholeFile(bin_ / "config.yaml"));
  ASSERT_EQ(second.rfind("broadcast_window: false\n", 0), 0u) << second;
  EXPECT_EQ(second.substr(second.find('\n')), first.substr(first.find('\n')));

  // And so the next start opens the tracker alone.
  window = StartAndFindWindow();
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(FindWindow("Vantrel broadcast", seconds(2)).empty());
  Quit(window);
}

// A saved geometry that cannot be used as it is: the window still opens whole on the screen.
TEST_F(Program, ASavedGeometryThatDoesNotFitOpensOnTheScreen) {
  const OnScreen screen = Screen();
  struct Case {
    const char* name;
    int x, y, width, height;
    OnScreen expected;
  };
  const Case cases[] = {
      {"cut down to a pixel: the default size", 300, 200, 1, 1, {300, 200, 1280, 728}},
      {"partly past the screen's corner: moved onto it",
       screen.width - 300,
       screen.height - 200,
       900,
       600,
       {screen.width - 900, screen.height - 600, 900, 600}},
      {"on a screen that is gone: centred",
       9000,
       -7000,
       900,
       600,
       {(screen.width - 900) / 2, (screen.height - 600) / 2, 900, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(bin_ / "config.yaml", std::string(kConfig) + "window_x: " + std::to_string(c.x) +
                                             "\nwindow_y: " + std::to_string(c.y) +
                                             "\nwindow_width: " + std::to_string(c.width) +
                                             "\nwindow_height: " + std::to_string(c.height) +
                                             "\nwindow_maximized: false\n");
    const std::string window = StartAndFindWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(WindowAt(window, c.expected), c.expected);
    Quit(window);
  }
}

// The order of the Locations page, chosen with the keyboard, is the one the next start has: saved
// when chosen, read at the start, and written back as it was read when the program closes.
TEST_F(Program, TheLocationsOrderChosenIsKeptForTheNextStart) {
  std::string window = StartAndFindWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(RunXdotool({"windowactivate", "--sync", window}).exit_code, 0);
  // Ctrl+F puts the cursor in the search field; Tab goes on to the order, whose list opens on
  // the space bar.
  for (const char* key : {"ctrl+f", "Tab", "space", "Down", "Return"}) {
    ASSERT_EQ(RunXdotool({"key", key}).exit_code, 0) << key;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const fs::path config = bin_ / "config.yaml";
  auto saved_order = [&] {
    const std::string saved = ReadWholeFile(config);
    const size_t at = saved.find("locations_order: ");
    return at == std::string::npos ? std::string() : saved.substr(at, saved.find('\n', at) - at);
  };
  EXPECT_EQ(saved_order(), "locations_order: most_in_reach");
  Quit(window);
  EXPECT_EQ(saved_order(), "locations_order: most_in_reach");

  window = StartAndFindWindow();
  ASSERT_FALSE(window.empty());
  Quit(window);
  EXPECT_EQ(saved_order(), "locations_order: most_in_reach");
}
