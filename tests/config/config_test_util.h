#pragma once

// Helpers shared by the configuration test programs: a scratch directory beside the test
// program and whole-file reads and writes.

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "config/app_config.h"
#include "util/paths.h"

inline void PrintTo(const ConnectionDetails& details, std::ostream* out) {
  *out << "{" << details.ap_server << ", " << details.ap_player << ", " << details.ap_password
       << "}";
}

// A fresh, empty directory beside the test program, named after the test.
inline std::filesystem::path ScratchDirectory(const std::string& name) {
  std::filesystem::path directory = GetAbsolutePath("scratch/" + name);
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  return directory;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
