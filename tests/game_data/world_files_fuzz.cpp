// libFuzzer target: any bytes as the three game-data files must load or throw the YAML library's
// exception, never crash. The input is split at \x01 bytes into LL1.yaml, ids.yaml and
// areas.yaml, in that order.

#include <stdlib.h>
#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "game_data/world_loader.h"

namespace {

// Created on the first input and removed at exit; never destroyed, so the exit handler can still
// read it.
const std::string& Directory() {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"LL1.yaml", "ids.yaml", "areas.yaml"}) {
    const size_t end = std::min(input.find('\x01'), input.size());
    std::ofstream(Directory() + "/" + name, std::ios::binary | std::ios::trunc)
        << input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
  }
  try {
    const WorldData world = LoadWorldData(Directory());
  } catch (const YAML::Exception&) {
    // A file of the wrong shape: the one failure the loader lets through.
  }
  return 0;
}
