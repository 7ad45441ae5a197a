// The vantrel program laid out as an installation (PREFIX/bin/vantrel, its data in
// PREFIX/share/vantrel/assets/, tracking the tests' sample world) and started from another working
// directory, with the user's own files where the environment puts them, or nowhere; and the map
// tool, which writes the user's own map.

#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

class InstalledProgram : public testing::Test {
 protected:
  void SetUp() override {
    root_ = ScratchDirectory(testing::UnitTest::GetInstance()->current_test_info()->name());
    bin_ = root_ / "prefix" / "bin";
    shared_ = root_ / "prefix" / "share" / "vantrel" / "assets";
    elsewhere_ = root_ / "elsewhere";
    fs::create_directories(bin_);
    fs::create_directories(shared_.parent_path());
    fs::create_directories(elsewhere_);
    fs::copy_file(VANTREL_PROGRAM, bin_ / "vantrel");
    fs::copy(VANTREL_PROGRAM_ASSETS, shared_, fs::copy_options::recursive);
    CopySampleWorld(shared_);
  }

  // Starts the program from elsewhere_ with only `environment` for the user's directories (the
  // test desktop's own XDG directories are unset).
  void Start(std::vector<std::string> environment) {
    ProcessOptions options;
    options.working_directory = elsewhere_.string();
    options.environment = {
        "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "XDG_CACHE_HOME=", "XDG_DATA_HOME="};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{(bin_ / "vantrel").string()},
                                              options);
    ASSERT_TRUE(program_->Started());
  }

  // Closes the window with Ctrl+Q: what the program printed until it exited.
  std::string Quit(const std::string& window) {
    EXPECT_EQ(RunXdotool({"windowactivate", "--sync", window}).exit_code, 0);
    EXPECT_EQ(RunXdotool({"key", "ctrl+q"}).exit_code, 0);
    ProcessResult result = program_->Wait(seconds(15));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
  }

  static std::vector<std::string> NamesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path root_, bin_, shared_, elsewhere_;
  std::unique_ptr<ChildProcess> program_;
};

}  // namespace

// A HOME that is no absolute path gives the user's files no place: the program says so once and
// keeps them nowhere, neither beside the executable (where, in /usr/bin, they do not belong) nor
// in the working directory (where the relative path would lead).
TEST_F(InstalledProgram, AnUnusableHomeIsSaidOnceAndNothingIsWritten) {
  Start({"HOME=player"});
  const std::string window = FindWindow("Vantrel", seconds(20));
  ASSERT_FALSE(window.empty()) << program_->Stop().output;
  const std::string output = Quit(window);

  const std::string told =
      "vantrel: HOME is \"player\", not an absolute path, so settings, debug.log and downloaded "
      "data packages cannot be kept\n";
  const size_t at = output.find(told);
  ASSERT_NE(at, std::string::npos) << output;
  EXPECT_EQ(output.find(told, at + 1), std::string::npos) << output;
  EXPECT_EQ(output.find("HOME", at + told.size()), std::string::npos) << output;
  EXPECT_EQ(NamesIn(bin_), std::vector<std::string>{"vantrel"});
  EXPECT_EQ(NamesIn(elsewhere_), std::vector<std::string>{});
}

// World files and a map of the user's own, in $XDG_DATA_HOME/vantrel/ (here its default under
// HOME), are what the program tracks and draws: the shipped world file is broken, so reading it
// would end in an error box, and the user's map is a picture of one colour.
TEST_F(InstalledProgram, TheUsersOwnWorldAndMapComeBeforeTheShippedOnes) {
  const fs::path home = root_ / "home";
  const fs::path user_data = home / ".local" / "share" / "vantrel";
  CopySampleWorld(user_data);
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxImage map(1600, 900);
  const wxColour kMapColour(200, 0, 200);
  map.SetRGB(wxRect(0, 0, 1600, 900), kMapColour.Red(), kMapColour.Green(), kMapColour.Blue());
  ASSERT_TRUE(map.SaveFile((user_data / "lingo_map.png").string(), wxBITMAP_TYPE_PNG));
  WriteWholeFile(shared_ / "LL1.yaml", "Starting Room: [");

  Start({"HOME=" + home.string()});
  const std::string window = FindWindow("Vantrel", seconds(20));
  ASSERT_FALSE(window.empty()) << program_->Stop().output;
  const wxRect rect = gui::OtherWindowRect(window);
  ASSERT_FALSE(rect.IsEmpty());
  EXPECT_TRUE(gui::PumpUntil(
      [&] {
        const wxImage shot = gui::GrabScreen(rect);
        return gui::CountPixels(shot, wxRect(shot.GetSize()), [&](const wxColour& c) {
                 return c == kMapColour;
               }) > rect.width * rect.height / 4;
      },
      gui::milliseconds(10000)))
      << gui::SaveImage(gui::GrabScreen(rect), "users_own_map");
  Quit(window);

  const std::string log = ReadWholeFile(home / ".local" / "state" / "vantrel" / "debug.log");
  EXPECT_NE(
      log.find("] World data: LL1.yaml, ids.yaml, areas.yaml, lingo_map.png from " +
               user_data.string() + " instead of the shipped files; lingo_map.json shipped\n"),
      std::string::npos)
      << log;
}

// Without an output directory the map tool writes into the user's data folder, where the tracker
// takes the map from; nothing goes beside the tool or into the working directory.
TEST_F(InstalledProgram, TheMapToolWritesIntoTheUsersDataFolder) {
  fs::copy_file(VANTREL_MAP_TOOL, bin_ / "vantrel-map");
  const fs::path data_home = root_ / "data";
  ProcessOptions options;
  options.working_directory = elsewhere_.string();
  // Graphviz's own leaks are not the tool's (an ASan build reports them otherwise).
  options.environment = {"XDG_DATA_HOME=" + data_home.string(), "HOME=" + root_.string(),
                         "LSAN_OPTIONS=suppressions=" VANTREL_TEST_DATA_DIR
                         "/support/lsan-graphviz.supp:print_suppressions=0"};
  const ProcessResult result =
      RunProcess({(bin_ / "vantrel-map").string(), VANTREL_TEST_DATA_DIR "/support/sample_world"},
                 seconds(60), options);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const fs::path user_data = data_home / "vantrel";
  EXPECT_NE(result.output.find(" in " + user_data.string() + "\n"), std::string::npos)
      << result.output;
  std::vector<std::string> written = NamesIn(user_data);
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"areas.yaml", "lingo_map.json"}));
  EXPECT_EQ(NamesIn(bin_), (std::vector<std::string>{"vantrel", "vantrel-map"}));
  EXPECT_EQ(NamesIn(elsewhere_), std::vector<std::string>{});
}
