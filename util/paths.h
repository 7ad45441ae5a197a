#pragma once

// Where the tracker's files live. The layout is chosen once per process from the executable's
// own directory:
//   - portable: that directory holds assets/ (the build tree's bin/, an unpacked folder). The
//     shared data, config.yaml, debug.log, the data-package cache and the user's own world data
//     all live beside the executable, as they always have, so such a folder keeps its settings.
//   - installed: any other directory, such as PREFIX/bin of a package. The shared data is read
//     from PREFIX/share/vantrel/, found from the executable's directory so that a relocated or
//     unpacked installation works too; config.yaml goes to $XDG_CONFIG_HOME/vantrel/, debug.log
//     to $XDG_STATE_HOME/vantrel/ and the cache to $XDG_CACHE_HOME/vantrel/ (the XDG defaults
//     under the home directory when a variable is unset, empty or not absolute), and the user's
//     own world data is read from $XDG_DATA_HOME/vantrel/. Without a
//     usable home directory (none, a relative one, or one where nothing can be written) the
//     files that would live under it are not kept at all, rather than beside the executable.
// This is the one place that knows the two layouts; every file is found through it. All of it
// is callable from any thread.

#include <string>

enum class ProgramLayout { kPortable, kInstalled };

struct ProgramPaths {
  ProgramLayout layout = ProgramLayout::kPortable;
  std::string executable_directory;
  std::string data_directory;    // holds assets/ (the world files and pictures)
  std::string config_directory;  // config.yaml
  std::string state_directory;   // debug.log and the tools' logs
  std::string cache_directory;   // data packages fetched from servers
  // The user's own world files and map, each used where present instead of the shipped one
  // (GetWorldDataPath), so that no one edits the files a package manager owns. Empty without a
  // home directory.
  std::string user_data_directory;
  // In the installed layout, why some of the user's files cannot be kept ("HOME is not set, so
  // settings cannot be kept"): the directories the home directory would have given are empty
  // then. Empty when every file has its place.
  std::string storage_problem;
};

// What the installed layout reads from the environment; an empty string stands for unset.
struct PathEnvironment {
  std::string home;  // $HOME, else the user's home directory from the password database
  std::string xdg_config_home;
  std::string xdg_state_home;
  std::string xdg_cache_home;
  std::string xdg_data_home;
};

// The process's environment, read now.
PathEnvironment ReadPathEnvironment();

// The layout for an executable in `executable_directory` (absolute): portable when that
// directory holds assets/, else installed.
ProgramPaths ResolveProgramPaths(const std::string& executable_directory,
                                 const PathEnvironment& environment);

// The paths of this process, worked out on first use from the executable's directory and the
// environment at that moment, then kept. A storage_problem is then printed on standard error,
// once.
const ProgramPaths& GetProgramPaths();

// `relative` inside the shared data ("assets/LL1.yaml"); an absolute argument is returned as
// given.
std::string GetDataPath(const std::string& relative);
// A file of the world data, by name ("LL1.yaml", "ids.yaml", "areas.yaml", "lingo_map.json",
// "lingo_map.png", "world-data.yaml"): the user's own in the user data directory when there is
// anything of that name, else the shipped one in assets/. *users_own, when given, says which.
std::string GetWorldDataPath(const std::string& name, bool* users_own = nullptr);

// A file of the user's settings ("config.yaml"). These three are empty when their directory is
// (storage_problem).
std::string GetConfigPath(const std::string& name);
// A file of the program's state ("debug.log").
std::string GetStatePath(const std::string& name);
// A file of the data-package cache.
std::string GetCachePath(const std::string& relative);

// Creates `directory` and every missing directory above it, each with mode 0700 (the user's own
// files). Directories that exist are left as they are. False, with the reason in *reason when it
// is given, when the directory does not exist afterwards.
bool CreatePrivateDirectories(const std::string& directory, std::string* reason = nullptr);

// `relative` beside the executable, whatever the layout (the tools' and the tests' own files).
// An absolute argument is returned as given.
std::string GetAbsolutePath(const std::string& relative);

// The directory of the running executable, worked out once per process.
const std::string& GetExecutableDirectory();
