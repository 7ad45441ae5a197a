// libFuzzer target: any bytes as the three game-data files must load or throw the YAML library's
// exception, never crash. The input is split at \x01 bytes into LL1.yaml, ids.yaml and
// areas.yaml, in that order.

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "game_data/world_loader.h"
#include "tests/support/fuzz_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"LL1.yaml", "ids.yaml", "areas.yaml"}) {
    const size_t end = std::min(input.find('\x01'), input.size());
    std::ofstream(FuzzDirectory() + "/" + name, std::ios::binary | std::ios::trunc)
        << input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
  }
  try {
    const WorldData world = LoadWorldData(FuzzDirectory());
  } catch (const YAML::Exception&) {
    // A file of the wrong shape: the one failure the loader lets through.
  }
  return 0;
}
