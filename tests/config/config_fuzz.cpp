// libFuzzer target: any bytes as config.yaml must load without a crash, keep at most five recent
// connections, and give a record that the written document reads back unchanged.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "config/app_config.h"
#include "tests/support/fuzz_directory.h"

namespace {

// The YAML emitter writes a byte that is not UTF-8 as U+FFFD, so such a text does not come back
// as it was; the dialogs only ever give UTF-8.
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const size_t length = byte < 0x80           ? 1
                          : (byte >> 5) == 0x6  ? 2
                          : (byte >> 4) == 0xe  ? 3
                          : (byte >> 3) == 0x1e ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

bool AllUtf8(const AppConfig& config) {
  if (!IsUtf8(config.connection_details.ap_server) ||
      !IsUtf8(config.connection_details.ap_player)) {
    return false;
  }
  for (const ConnectionDetails& entry : config.connection_history) {
    if (!IsUtf8(entry.ap_server) || !IsUtf8(entry.ap_player)) return false;
  }
  return true;
}

bool SameRecord(const AppConfig& a, const AppConfig& b) {
  return a.connection_details == b.connection_details &&
         a.asked_to_check_for_updates == b.asked_to_check_for_updates &&
         a.should_check_for_updates == b.should_check_for_updates &&
         a.hybrid_areas == b.hybrid_areas && a.show_hunt_panels == b.show_hunt_panels &&
         a.connection_history == b.connection_history;
}

AppConfig LoadBytes(const std::string& path, const char* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(data, static_cast<long>(size));
  AppConfig config;
  config.file_path = path;
  config.Load();
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzDirectory() + "/config.yaml";
  AppConfig config = LoadBytes(path, reinterpret_cast<const char*>(data), size);
  if (config.connection_history.size() > AppConfig::kMaxHistory) abort();

  // Passwords never go into the file, so the read-back record has none of the file's.
  config.connection_details.ap_password.clear();
  for (ConnectionDetails& entry : config.connection_history) entry.ap_password.clear();
  const std::string document = config.ToYaml();
  if (document.empty() || !AllUtf8(config)) return 0;
  if (!SameRecord(LoadBytes(path, document.data(), document.size()), config)) abort();
  return 0;
}
