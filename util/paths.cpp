#include "util/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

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
  const char* value = std::getenv(name);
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

// The program's directory in an XDG base directory: under the variable when it holds an absolute
// path (relative ones are to be ignored), else under the default in the home directory, else
// `fallback` itself.
std::string UserDirectory(const std::string& variable, const std::string& home,
                          const char* default_under_home, const std::string& fallback) {
  if (!variable.empty() && fs::path(variable).is_absolute()) {
    return (fs::path(variable) / kProgramName).string();
  }
  if (!home.empty() && fs::path(home).is_absolute()) {
    return (fs::path(home) / default_under_home / kProgramName).string();
  }
  return fallback;
}

std::string Join(const std::string& directory, const std::string& relative) {
  return (fs::path(directory) / relative).string();
}

}  // namespace

PathEnvironment ReadPathEnvironment() {
  PathEnvironment environment;
  environment.home = Environment("HOME");
  if (environment.home.empty()) environment.home = HomeFromPasswordDatabase();
  environment.xdg_config_home = Environment("XDG_CONFIG_HOME");
  environment.xdg_state_home = Environment("XDG_STATE_HOME");
  environment.xdg_cache_home = Environment("XDG_CACHE_HOME");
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
    return paths;
  }

  paths.layout = ProgramLayout::kInstalled;
  const fs::path bin(executable_directory);
  paths.data_directory = (bin / VANTREL_INSTALLED_DATA_DIR).lexically_normal().string();
  // Without a home directory the user's files stay beside the executable, where a write may
  // fail; the failure is then reported where it happens, as for any unwritable directory.
  const std::string& home = environment.home;
  paths.config_directory =
      UserDirectory(environment.xdg_config_home, home, ".config", executable_directory);
  paths.state_directory =
      UserDirectory(environment.xdg_state_home, home, ".local/state", executable_directory);
  paths.cache_directory =
      UserDirectory(environment.xdg_cache_home, home, ".cache", executable_directory);
  return paths;
}

const ProgramPaths& GetProgramPaths() {
  static const ProgramPaths paths =
      ResolveProgramPaths(GetExecutableDirectory(), ReadPathEnvironment());
  return paths;
}

std::string GetDataPath(const std::string& relative) {
  return Join(GetProgramPaths().data_directory, relative);
}

std::string GetConfigPath(const std::string& name) {
  return Join(GetProgramPaths().config_directory, name);
}

std::string GetStatePath(const std::string& name) {
  return Join(GetProgramPaths().state_directory, name);
}

std::string GetCachePath(const std::string& relative) {
  return Join(GetProgramPaths().cache_directory, relative);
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
      if (reason != nullptr) *reason = it->string() + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!fs::is_directory(target, error)) {
    if (reason != nullptr) *reason = target.string() + ": " + std::strerror(ENOTDIR);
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
