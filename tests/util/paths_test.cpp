/*
 * Checks where the program looks for its data, config, state and cache files, and how it makes
 * private directories. The first test asks the running test program for its own paths, while the
 * second hands made-up directories and environments to ResolveProgramPaths, so it depends on no
 * real variables. The working directory and the umask belong to the whole process, so the tests
 * that change them put them back at the end.
 */
#include "util/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace fs = std::filesystem;

TEST(PathsTest, ResolvesBesideTheExecutableWhateverTheWorkingDirectory) {
  // On Linux /proc/self/exe is a link to the running binary; canonical() follows it, which gives
  // the expected directory without using the path functions under test.
  const auto executable_dir = fs::canonical("/proc/self/exe").parent_path();
  const auto original = fs::current_path();
  // Moving elsewhere makes a path resolved against the working directory come out as
  // /tmp/assets/LL1.yaml and fail the comparison.
  fs::current_path("/tmp");
  EXPECT_EQ(GetAbsolutePath("assets/LL1.yaml"), (executable_dir / "assets/LL1.yaml").string());
  EXPECT_EQ(GetAbsolutePath("/etc/hosts"), "/etc/hosts");
  // The test program has assets/ beside it: the portable layout, everything beside it.
  EXPECT_EQ(GetProgramPaths().layout, ProgramLayout::kPortable);
  EXPECT_EQ(GetDataPath("assets/LL1.yaml"), (executable_dir / "assets/LL1.yaml").string());
  EXPECT_EQ(GetConfigPath("config.yaml"), (executable_dir / "config.yaml").string());
  EXPECT_EQ(GetStatePath("debug.log"), (executable_dir / "debug.log").string());
  EXPECT_EQ(GetCachePath("x.json"), (executable_dir / "x.json").string());
  fs::current_path(original);
}

TEST(PathsTest, LayoutFollowsWhatIsBesideTheExecutable) {
  const fs::path root = ScratchDirectory("layouts");
  const fs::path portable = root / "folder";
  fs::create_directories(portable / "assets");
  const fs::path installed = root / "prefix" / "bin";
  fs::create_directories(installed);
  // A file named assets is not a data folder.
  const fs::path odd = root / "odd" / "bin";
  fs::create_directories(odd);
  WriteWholeFile(odd / "assets", "");

  PathEnvironment home_only;
  home_only.home = "/home/player";
  const PathEnvironment xdg{.home = "/home/player",
                            .xdg_config_home = "/xdg/config",
                            .xdg_state_home = "/xdg/state",
                            .xdg_cache_home = "/xdg/cache"};
  // Relative or empty values are not to be used; the defaults under the home directory apply.
  const PathEnvironment unusable{.home = "/home/player",
                                 .xdg_config_home = "relative/config",
                                 .xdg_state_home = "",
                                 .xdg_cache_home = "./cache"};
  // With neither a home nor XDG variables, config, state and cache are expected in the
  // executable's own directory, while data still comes from share.
  const PathEnvironment homeless{};

  struct Case {
    const char* name;
    fs::path executable_directory;
    PathEnvironment environment;
    ProgramLayout layout;
    fs::path data, config, state, cache;
  };
  // The installed data directory is found from the executable's: from prefix/bin one step up and
  // into share/vantrel. The "odd" case expects the same step from odd/bin.
  const fs::path share = root / "prefix" / "share" / "vantrel";
  const std::vector<Case> cases = {
      {"portable ignores the environment", portable, xdg, ProgramLayout::kPortable, portable,
       portable, portable, portable},
      {"installed with the XDG variables", installed, xdg, ProgramLayout::kInstalled, share,
       "/xdg/config/vantrel", "/xdg/state/vantrel", "/xdg/cache/vantrel"},
      {"installed without them", installed, home_only, ProgramLayout::kInstalled, share,
       "/home/player/.config/vantrel", "/home/player/.local/state/vantrel",
       "/home/player/.cache/vantrel"},
      {"installed with unusable ones", installed, unusable, ProgramLayout::kInstalled, share,
       "/home/player/.config/vantrel", "/home/player/.local/state/vantrel",
       "/home/player/.cache/vantrel"},
      {"installed without a home", installed, homeless, ProgramLayout::kInstalled, share, installed,
       installed, installed},
      {"a plain file named assets", odd, home_only, ProgramLayout::kInstalled,
       root / "odd" / "share" / "vantrel", "/home/player/.config/vantrel",
       "/home/player/.local/state/vantrel", "/home/player/.cache/vantrel"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, since the checks below are the same lines for
    // every case.
    SCOPED_TRACE(c.name);
    const ProgramPaths paths = ResolveProgramPaths(c.executable_directory.string(), c.environment);
    EXPECT_EQ(paths.layout, c.layout);
    EXPECT_EQ(paths.executable_directory, c.executable_directory.string());
    EXPECT_EQ(paths.data_directory, c.data.string());
    EXPECT_EQ(paths.config_directory, c.config.string());
    EXPECT_EQ(paths.state_directory, c.state.string());
    EXPECT_EQ(paths.cache_directory, c.cache.string());
  }
}

TEST(PathsTest, PrivateDirectoriesAreMadeWithModeSevenHundred) {
  const fs::path root = ScratchDirectory("private");
  // Mode 0750 differs from the 0700 given to new directories, so the later check can tell whether
  // an existing directory was altered.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // Under this mask a directory made with the usual 0777 would end up as 0755, so a result of 0700
  // has to come from the function itself.
  const mode_t old_mask = umask(022);

  const fs::path deep = root / "home" / ".local" / "state" / "vantrel";
  std::string reason;
  EXPECT_TRUE(CreatePrivateDirectories(deep.string(), &reason)) << reason;
  // The parents made on the way must be private as well, not just the last directory.
  for (const fs::path& made : {root / "home", root / "home" / ".local", deep}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so these must be
    // clear too.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
  }
  // One that exists is left as it is, and asking again is no failure.
  EXPECT_TRUE(CreatePrivateDirectories(root.string()));
  EXPECT_EQ(fs::status(root).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_TRUE(CreatePrivateDirectories(deep.string()));

  // Under a plain file nothing can be made (as root too, unlike a read-only directory).
  WriteWholeFile(root / "file", "");
  // The plain file is first the target itself and then a parent of it; in both cases the reason
  // must name the file.
  for (const fs::path& impossible : {root / "file", root / "file" / "vantrel"}) {
    // Without this, the text from the first round could satisfy the checks of the second.
    reason.clear();
    EXPECT_FALSE(CreatePrivateDirectories(impossible.string(), &reason)) << impossible;
    EXPECT_NE(reason.find((root / "file").string()), std::string::npos) << reason;
    EXPECT_NE(reason.find("Not a directory"), std::string::npos) << reason;
  }
  umask(old_mask);
}
