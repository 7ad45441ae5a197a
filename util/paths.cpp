#include "util/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "util/errno_text.h"

#ifndef VANTREL_INSTALLED_DATA_DIR
#error \
    "VANTREL_INSTALLED_DATA_DIR names the shared data relative to bin/; util/CMakeLists.txt sets it"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramName = "vantrel";

fs::path ReadExecutablePath() {
  // readlink does not say whether it truncated, so a reply that fills the buffer is retried with
  // a buffer twice as large until it fits.
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return fs::current_path();
    if (static_cast<size_t>(length) < buffer.size()) {
      return fs::path(std::string(buffer.data(), static_cast<size_t>(length)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string Environment(const char* name) {
  // The program never changes its own environment, so reading it is safe on any thread.
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  return value == nullptr ? std::string() : std::string(value);
}

std::string HomeFromPasswordDatabase() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

// Why nothing can be made or written in `directory`: the reason given for the nearest directory
// above it that exists (or itself). Empty when it can.
std::string UnwritableReason(const fs::path& directory) {
  for (fs::path at = directory;; at = at.parent_path()) {
    struct stat status {};
    if (stat(at.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return at.string() + ": " + ErrnoText(ENOTDIR);
      if (access(at.c_str(), W_OK | X_OK) != 0) return at.string() + ": " + ErrnoText(errno);
      return "";
    }
    // Under a plain file the answer is "not a directory": the walk goes on up to that file.
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    if (!missing || at == at.parent_path()) return at.string() + ": " + ErrnoText(errno);
  }
}

// The program's directory in an XDG base directory: under the variable when it holds an absolute
// path (relative ones are to be ignored), else under the default in the home directory when that
// is absolute; else empty.
std::string XdgDirectory(const std::string& variable, const std::string& home,
                         const char* default_under_home) {
  if (!variable.empty() && fs::path(variable).is_absolute()) {
    return (fs::path(variable) / kProgramName).string();
  }
  if (!home.empty() && fs::path(home).is_absolute()) {
    return (fs::path(home) / default_under_home / kProgramName).string();
  }
  return "";
}

// The same for a directory the program writes into: empty also when the home directory would
// give it but nothing can be written there, and then home_problem says why the home directory
// cannot serve (the first reason found is kept).
std::string WritableUserDirectory(const std::string& variable, const std::string& home,
                                  const char* default_under_home, std::string& home_problem) {
  std::string directory = XdgDirectory(variable, home, default_under_home);
  const bool from_variable = !variable.empty() && fs::path(variable).is_absolute();
  std::string problem;
  if (home.empty() && !from_variable) {
    problem = "HOME is not set and the user has no home directory";
  } else if (directory.empty()) {
    problem = "HOME is \"" + home + "\", not an absolute path";
  } else if (!from_variable) {
    if (std::string why = UnwritableReason(directory); !why.empty()) {
      problem = "The home directory " + home + " cannot be written (" + why + ")";
    }
  }
  if (problem.empty()) return directory;
  if (home_problem.empty()) home_problem = std::move(problem);
  return "";
}

// "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::string Join(const std::string& directory, const std::string& relative) {
  return (fs::path(directory) / relative).string();
}

// A file in a directory that may have no place (empty): then no path at all, never one relative
// to the working directory. An absolute argument is returned as given.
std::string JoinIfPlaced(const std::string& directory, const std::string& relative) {
  if (directory.empty() && !fs::path(relative).is_absolute()) return "";
  return Join(directory, relative);
}

}  // namespace

PathEnvironment ReadPathEnvironment() {
  PathEnvironment environment;
  environment.home = Environment("HOME");
  if (environment.home.empty()) environment.home = HomeFromPasswordDatabase();
  environment.xdg_config_home = Environment("XDG_CONFIG_HOME");
  environment.xdg_state_home = Environment("XDG_STATE_HOME");
  environment.xdg_cache_home = Environment("XDG_CACHE_HOME");
  environment.xdg_data_home = Environment("XDG_DATA_HOME");
  return environment;
}

ProgramPaths ResolveProgramPaths(const std::string& executable_directory,
                                 const PathEnvironment& environment) {
  ProgramPaths paths;
  paths.executable_directory = executable_directory;
  std::error_code error;
  if (fs::is_directory(fs::path(executable_directory) / "assets", error)) {
    paths.layout = ProgramLayout::kPortable;
    paths.data_directory = executable_directory;
    paths.config_directory = executable_directory;
    paths.state_directory = executable_directory;
    paths.cache_directory = executable_directory;
    paths.user_data_directory = executable_directory;
    return paths;
  }

  paths.layout = ProgramLayout::kInstalled;
  const fs::path bin(executable_directory);
  paths.data_directory = (bin / VANTREL_INSTALLED_DATA_DIR).lexically_normal().string();
  // Without a usable home directory the user's files are not kept: beside the executable (in
  // /usr/bin, say) they would be written where they do not belong, even by root.
  const std::string& home = environment.home;
  std::string home_problem;
  std::vector<std::string> not_kept;
  paths.config_directory =
      WritableUserDirectory(environment.xdg_config_home, home, ".config", home_problem);
  if (paths.config_directory.empty()) not_kept.emplace_back("settings");
  paths.state_directory =
      WritableUserDirectory(environment.xdg_state_home, home, ".local/state", home_problem);
  if (paths.state_directory.empty()) not_kept.emplace_back("debug.log");
  paths.cache_directory =
      WritableUserDirectory(environment.xdg_cache_home, home, ".cache", home_problem);
  if (paths.cache_directory.empty()) not_kept.emplace_back("downloaded data packages");
  if (!not_kept.empty()) {
    paths.storage_problem = home_problem + ", so " + ListOf(not_kept) + " cannot be kept";
  }
  // Only read by the tracker: a home directory that cannot be written still serves.
  paths.user_data_directory = XdgDirectory(environment.xdg_data_home, home, ".local/share");
  return paths;
}

const ProgramPaths& GetProgramPaths() {
  static const ProgramPaths paths = [] {
    ProgramPaths resolved = ResolveProgramPaths(GetExecutableDirectory(), ReadPathEnvironment());
    // The log may be one of the files without a place, so this is said where it is always seen.
    if (!resolved.storage_problem.empty()) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                   resolved.storage_problem.c_str());
    }
    return resolved;
  }();
  return paths;
}

std::string GetDataPath(const std::string& relative) {
  return Join(GetProgramPaths().data_directory, relative);
}

std::string GetWorldDataPath(const std::string& name, bool* users_own) {
  const std::string& user_directory = GetProgramPaths().user_data_directory;
  // Anything of the name counts, a broken link too, so that a user's file that cannot be read is
  // reported as such instead of being passed over for the shipped one.
  std::error_code error;
  const bool found =
      !user_directory.empty() &&
      fs::symlink_status(Join(user_directory, name), error).type() != fs::file_type::not_found;
  if (users_own != nullptr) *users_own = found;
  return found ? Join(user_directory, name) : GetDataPath("assets/" + name);
}

std::string GetConfigPath(const std::string& name) {
  return JoinIfPlaced(GetProgramPaths().config_directory, name);
}

std::string GetStatePath(const std::string& name) {
  return JoinIfPlaced(GetProgramPaths().state_directory, name);
}

std::string GetCachePath(const std::string& relative) {
  return JoinIfPlaced(GetProgramPaths().cache_directory, relative);
}

bool CreatePrivateDirectories(const std::string& directory, std::string* reason) {
  const fs::path target = fs::path(directory).lexically_normal();
  // The missing directories, from the deepest up to the first that exists.
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = target; !at.empty(); at = at.parent_path()) {
    if (fs::exists(at, error)) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another process may create the same directory meanwhile; that is no failure.
    if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      if (reason != nullptr) *reason = it->string() + ": " + ErrnoText(errno);
      return false;
    }
  }
  if (!fs::is_directory(target, error)) {
    if (reason != nullptr) *reason = target.string() + ": " + ErrnoText(ENOTDIR);
    return false;
  }
  return true;
}

const std::string& GetExecutableDirectory() {
  static const std::string directory = [] {
    fs::path executable = fs::absolute(ReadExecutablePath()).lexically_normal();
    return executable.parent_path().string();
  }();
  return directory;
}

std::string GetAbsolutePath(const std::string& relative) {
  return Join(GetExecutableDirectory(), relative);
}
