// libFuzzer target: any bytes, cut at NUL bytes into the texts of a bundle's files (those past the
// input are missing), must be read or refused with a reason, never crash; the areas of what is
// read differ in nothing from themselves.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "diagnostics/diagnostics_bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {
      "bundle.json",    "slot_data.json",    "items.json", "checked_locations.json",
      "locations.json", "data_storage.json", "hints.json", "areas.json"};
  std::map<std::string, std::string> files;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (const char* name : kNames) {
    if (rest.empty()) break;
    const size_t end = rest.find('\0');
    files[name] = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  try {
    const DiagnosticsBundle bundle = ParseDiagnosticsBundle(
        [&](const std::string& name) {
          auto found = files.find(name);
          if (found == files.end()) throw std::runtime_error(name + " is missing");
          return found->second;
        },
        "fuzz");
    if (!AreaDifferences(bundle.areas, bundle.areas).empty()) std::abort();
    AreaDifferences(bundle.areas, nlohmann::json());
  } catch (const std::runtime_error& failure) {
    if (std::string(failure.what()).empty()) std::abort();
  }
  return 0;
}
