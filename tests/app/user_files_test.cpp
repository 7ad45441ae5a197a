// The vantrel program laid out as an installation (PREFIX/bin/vantrel, its data in
// PREFIX/share/vantrel/assets/, tracking the tests' sample world) and started from another working
// directory, with the user's own files where the environment puts them, or nowhere.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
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
