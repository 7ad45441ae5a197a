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

  // A home of the test's own, which it may write (it does not exist yet: its directories are made
  // on the first write).
  const fs::path home = root / "home" / "player";
  const std::string h = home.string();
  auto with_home = [](std::string home_directory, std::string config_home = "") {
    PathEnvironment environment;
    environment.home = std::move(home_directory);
    environment.xdg_config_home = std::move(config_home);
    return environment;
  };
  const PathEnvironment home_only = with_home(h);
  const PathEnvironment xdg{.home = h,
                            .xdg_config_home = "/xdg/config",
                            .xdg_state_home = "/xdg/state",
                            .xdg_cache_home = "/xdg/cache",
                            .xdg_data_home = "/xdg/data"};
  // Relative or empty values are not to be used; the defaults under the home directory apply.
  const PathEnvironment unusable{.home = h,
                                 .xdg_config_home = "relative/config",
                                 .xdg_state_home = "",
                                 .xdg_cache_home = "./cache",
                                 .xdg_data_home = "data"};
  // Homes where nothing can be kept. A plain file stands in the way even of root.
  WriteWholeFile(root / "file", "");
  const PathEnvironment homeless{};
  const PathEnvironment relative_home = with_home("player");
  const PathEnvironment file_home = with_home((root / "file").string());
  const PathEnvironment home_under_file = with_home((root / "file" / "player").string());
  // Only the files without a variable of their own are lost.
  const PathEnvironment relative_home_but_config = with_home("player", "/xdg/config");

  struct Case {
    const char* name;
    fs::path executable_directory;
    PathEnvironment environment;
    ProgramLayout layout;
    fs::path data, config, state, cache;
    std::string storage_problem;
    // Only read, so a home that cannot be written still has one.
    fs::path user_data;
  };
  const fs::path share = root / "prefix" / "share" / "vantrel";
  const std::string all_lost =
      ", so settings, debug.log and downloaded data packages cannot be kept";
  const std::vector<Case> cases = {
      {"portable ignores the environment", portable, xdg, ProgramLayout::kPortable, portable,
       portable, portable, portable, "", portable},
      {"installed with the XDG variables", installed, xdg, ProgramLayout::kInstalled, share,
       "/xdg/config/vantrel", "/xdg/state/vantrel", "/xdg/cache/vantrel", "", "/xdg/data/vantrel"},
      {"installed without them", installed, home_only, ProgramLayout::kInstalled, share,
       home / ".config/vantrel", home / ".local/state/vantrel", home / ".cache/vantrel", "",
       home / ".local/share/vantrel"},
      {"installed with unusable ones", installed, unusable, ProgramLayout::kInstalled, share,
       home / ".config/vantrel", home / ".local/state/vantrel", home / ".cache/vantrel", "",
       home / ".local/share/vantrel"},
      {"a plain file named assets", odd, home_only, ProgramLayout::kInstalled,
       root / "odd" / "share" / "vantrel", home / ".config/vantrel", home / ".local/state/vantrel",
       home / ".cache/vantrel", "", home / ".local/share/vantrel"},
      // Never beside the executable, where (in /usr/bin, say) the user's files do not belong.
      {"installed without a home", installed, homeless, ProgramLayout::kInstalled, share, "", "",
       "", "HOME is not set and the user has no home directory" + all_lost, ""},
      {"installed with a relative home", installed, relative_home, ProgramLayout::kInstalled, share,
       "", "", "", "HOME is \"player\", not an absolute path" + all_lost, ""},
      {"installed with a home that is a file", installed, file_home, ProgramLayout::kInstalled,
       share, "", "", "",
       "The home directory " + (root / "file").string() + " cannot be written (" +
           (root / "file").string() + ": Not a directory)" + all_lost,
       root / "file" / ".local/share/vantrel"},
      {"installed with a home under a file", installed, home_under_file, ProgramLayout::kInstalled,
       share, "", "", "",
       "The home directory " + (root / "file" / "player").string() + " cannot be written (" +
           (root / "file").string() + ": Not a directory)" + all_lost,
       root / "file" / "player" / ".local/share/vantrel"},
      {"installed with a relative home and a config variable", installed, relative_home_but_config,
       ProgramLayout::kInstalled, share, "/xdg/config/vantrel", "", "",
       "HOME is \"player\", not an absolute path, so debug.log and downloaded data packages "
       "cannot be kept",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramPaths paths = ResolveProgramPaths(c.executable_directory.string(), c.environment);
    EXPECT_EQ(paths.layout, c.layout);
    EXPECT_EQ(paths.executable_directory, c.executable_directory.string());
    EXPECT_EQ(paths.data_directory, c.data.string());
    EXPECT_EQ(paths.config_directory, c.config.string());
    EXPECT_EQ(paths.state_directory, c.state.string());
    EXPECT_EQ(paths.cache_directory, c.cache.string());
    EXPECT_EQ(paths.storage_problem, c.storage_problem);
    EXPECT_EQ(paths.user_data_directory, c.user_data.string());
  }
}

// Each world data file the user has (beside the executable in this portable layout) is taken
// instead of the shipped one; a link that leads nowhere is the user's too, so that its failure is
// reported rather than passed over for the shipped file.
TEST(PathsTest, TheUsersWorldDataComesBeforeTheShippedFiles) {
  const fs::path beside = GetExecutableDirectory();
  const fs::path shipped = beside / "assets";
  WriteWholeFile(beside / "areas.yaml", "");
  fs::create_symlink("nowhere", beside / "ids.yaml");
  struct Case {
    const char* name;
    fs::path expected;
    bool users_own;
  };
  const Case cases[] = {{"areas.yaml", beside / "areas.yaml", true},
                        {"ids.yaml", beside / "ids.yaml", true},
                        {"LL1.yaml", shipped / "LL1.yaml", false},
                        {"lingo_map.png", shipped / "lingo_map.png", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool users_own = !c.users_own;
    EXPECT_EQ(GetWorldDataPath(c.name, &users_own), c.expected.string());
    EXPECT_EQ(users_own, c.users_own);
  }
  fs::remove(beside / "areas.yaml");
  fs::remove(beside / "ids.yaml");
  EXPECT_EQ(GetWorldDataPath("areas.yaml"), (shipped / "areas.yaml").string());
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
