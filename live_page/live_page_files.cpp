/*
 * Loads the page and the map into the server's options before it starts; only an unusable page
 * makes the load fail.
 */
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "live_page/live_server.h"
#include "map_file/map_file.h"
#include "util/bounded_file.h"

namespace {

// The page is one file of HTML with its script and style inline: a few tens of KiB.
constexpr std::uintmax_t kMostPageBytes = std::uintmax_t{1} << 20;

}  // namespace

bool ReadLivePageFiles(const std::string& page_path, const std::string& map_path,
                       const std::map<std::string, std::string>& style, LiveServerOptions& options,
                       std::string* error) {
  std::string page;
  // An empty page counts as unreadable too. The check precedes every write to options, so on false
  // they are as the caller left them.
  if (ReadBoundedFile(page_path, kMostPageBytes, page) != BoundedRead::kRead || page.empty()) {
    if (error != nullptr) *error = page_path + " cannot be read";
    return false;
  }
  std::string problem;
  std::optional<MapFile> map = ReadMapFile(map_path, &problem);
  options.page = std::move(page);
  // Exactly one of text and problem is filled, because LiveMapMessage chooses by whether the text
  // is empty.
  options.map_message =
      map ? LiveMapMessage(MapFileText(*map), "", style)
          : LiveMapMessage("", "The map cannot be drawn: " + map_path + ": " + problem, style);
  return true;
}
