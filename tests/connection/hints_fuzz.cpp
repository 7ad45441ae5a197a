// libFuzzer target: any bytes as the server's hints value, as one game's data package (parsed, and
// as the text of a cached one), as a game's name for the cache, and as a name to show. Nothing may
// crash, every list read stays within its bounds, a name always becomes one safe file name, and a
// name shown holds nothing left to escape.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "connection/data_packages.h"
#include "slot_state/hints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string name = SafeFileName(text);
  if (name.empty() || name == "." || name == ".." || name.size() > 100 ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    abort();
  }

  const std::string shown = ShownName(text);
  if (ShownName(shown) != shown) abort();

  // As a cached package: bounded as a frame is.
  if (std::optional<GameNames> names = ReadDataPackageText("game", text)) {
    if (names->items.size() > kMostNamesPerGame || names->locations.size() > kMostNamesPerGame) {
      abort();
    }
  }

  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  size_t skipped = 0;
  const std::vector<Hint> hints = ReadHints(value, &skipped);
  if (hints.size() > kMostHints) abort();
  if (value.is_array() && hints.size() + skipped != value.size()) abort();
  for (const Hint& hint : hints) {
    if (hint.entrance.size() > kLongestName) abort();
  }

  if (std::optional<GameNames> names = ReadGameNames("game", value)) {
    if (names->items.size() > kMostNamesPerGame || names->locations.size() > kMostNamesPerGame) {
      abort();
    }
    for (const auto& [id, item] : names->items) {
      if (item.size() > kLongestName) abort();
    }
  }
  return 0;
}
