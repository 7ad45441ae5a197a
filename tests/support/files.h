#pragma once

// Files in tests: a fresh scratch directory beside the test program (each test program has a
// directory of its own) and whole-file reads and writes.

#include <filesystem>
#include <fstream>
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
