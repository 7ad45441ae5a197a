// libFuzzer target: any bytes as a map file must be read or refused with a reason, never crash;
// what is read is written and read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "map_file/map_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const std::optional<MapFile> map =
      ParseMapFile(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!map) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::optional<MapFile> again = ParseMapFile(MapFileText(*map), &error);
  if (!again || !(*again == *map)) std::abort();
  return 0;
}
