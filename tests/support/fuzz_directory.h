#pragma once

// A scratch directory for a libFuzzer target's files: made under the system's temporary
// directory on the first input and removed at exit. Never destroyed, so that the exit handler can
// still read its name.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

inline const std::string& FuzzDirectory() {
  static const std::string* const directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return new std::string(pattern);
  }();
  static const bool removed_at_exit = atexit([] {
                                        std::error_code ignored;
                                        std::filesystem::remove_all(*directory, ignored);
                                      }) == 0;
  (void)removed_at_exit;
  return *directory;
}
