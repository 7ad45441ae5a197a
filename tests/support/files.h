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
