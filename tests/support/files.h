#pragma once

// Files in tests: a fresh scratch directory beside the test program (each test program has a
// directory of its own) and whole-file reads and writes.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "util/paths.h"

// A fresh, empty directory beside the test program: scratch/<name>.
inline std::filesystem::path ScratchDirectory(const std::string& name) {
  std::filesystem::path directory = GetAbsolutePath("scratch/" + name);
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  return directory;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry of `directory` but those named in `except`, as a text that changes whenever the
// entry does: its kind, owner, links, device number, inode, size and time of change, and its text
// (of a small file) or where it links to.
// Two snapshots are equal when nothing in the directory was written, moved, made or removed.
inline std::map<std::string, std::string> DirectorySnapshot(
    const std::filesystem::path& directory, const std::set<std::string>& except = {}) {
  std::map<std::string, std::string> entries;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (except.count(name) != 0) continue;
    struct stat status {};
    if (lstat(entry.path().c_str(), &status) != 0) continue;
    std::string& seen = entries[name];
    seen = std::to_string(status.st_mode) + " uid " + std::to_string(status.st_uid) + " links " +
           std::to_string(status.st_nlink) + " device " + std::to_string(status.st_rdev) +
           " inode " + std::to_string(status.st_ino) + " size " + std::to_string(status.st_size) +
           " modified " + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
    if (S_ISLNK(status.st_mode)) {
      seen += " -> " + std::filesystem::read_symlink(entry.path()).string();
    }
    if (S_ISREG(status.st_mode) && status.st_size <= (1 << 20)) {
      seen += ": " + ReadWholeFile(entry.path());
    }
  }
  return entries;
}

#ifdef VANTREL_TEST_DATA_DIR
// The tests' small sample world (tests/support/sample_world/: the three data files and its map)
// copied over what an assets directory holds, so that a program laid out like an installation
// tracks the sample world instead of the shipped one.
inline void CopySampleWorld(const std::filesystem::path& assets_dir) {
  std::filesystem::create_directories(assets_dir);
  std::filesystem::copy(
      VANTREL_TEST_DATA_DIR "/support/sample_world", assets_dir,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}
#endif
