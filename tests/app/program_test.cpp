// The vantrel program started as a user starts it, from a copy laid out like an installation
// (bin/vantrel with assets/ and config.yaml beside it, tracking the tests' sample world) and from
// another working directory, which holds files of the same names that must not be read.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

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
  ASSERT_EQ(RunXdotool({"windowactivate", "--sync", window}).exit_code, 0);
  ASSERT_EQ(RunXdotool({"key", "ctrl+q"}).exit_code, 0);

  ProcessResult result = program_->Wait(seconds(15));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.output;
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
