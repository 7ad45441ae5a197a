/*
 * Reads and writes the on-disk cache of data packages, and decides which games' names are wanted
 * and kept. Reading and writing both take their path from DataPackageCachePath, so a package is
 * found again only under the same game and checksum. A read passes through a size bound, the frame
 * parser and ReadGameNames, and gives nothing when one of them refuses. A write replaces the file
 * first and trims the cache afterwards, going by modification times, which a successful read
 * renews.
 */
#include "connection/data_packages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "connection/ap_client/packets.h"
#include "slot_state/slot_state.h"
#include "util/atomic_file.h"
#include "util/bounded_file.h"
#include "util/log.h"
#include "util/paths.h"

namespace {

// Counted after escaping, with the hash of a shortened name included.
constexpr size_t kLongestFileName = 100;
constexpr size_t kLongestChecksum = 128;

// '%' is not among the kept characters, so a '%' in a name becomes "%25" and cannot be mistaken
// for an escape written by SafeFileName.
bool KeptAsIs(unsigned char c) {
  // strchr finds the terminating NUL too, which must never stay in a file name.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr(" -_.,()'+&!", c) != nullptr);
}

// With neither a dot nor a slash let through, a checksum cannot lead out of its game's folder. The
// ranges are spelled out so that the locale has no say.
bool IsChecksum(const std::string& checksum) {
  if (checksum.empty() || checksum.size() > kLongestChecksum) return false;
  for (unsigned char c : checksum) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// FNV-1a: enough to tell apart two long names that begin alike.
uint64_t Hash(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  // The bytes must be unsigned: a signed char of 0x80 or more would be sign-extended and flip the
  // upper bits of the hash too.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// A cache file and when it was last used.
struct CacheFile {
  std::filesystem::path path;
  std::filesystem::file_time_type used;
  std::uintmax_t bytes = 0;
};

// Every plain file in the game folders of the cache. Nothing is followed that is not a plain
// directory or file: a link in the cache is neither counted nor removed.
std::vector<CacheFile> ListCacheFiles(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<CacheFile> files;
  std::error_code error;
  for (fs::directory_iterator game(root, error), end; !error && game != end;
       game.increment(error)) {
    // is_directory follows links, so only the second test keeps out a link that points to a
    // directory.
    if (!game->is_directory(error) || game->is_symlink(error)) continue;
    std::error_code inner;
    for (fs::directory_iterator file(game->path(), inner); !inner && file != end;
         file.increment(inner)) {
      std::error_code status;
      if (!file->is_regular_file(status) || file->is_symlink(status)) continue;
      CacheFile found{file->path(), file->last_write_time(status), file->file_size(status)};
      // An entry whose size cannot be read, such as one removed since it was listed, is left out.
      if (!status) files.push_back(std::move(found));
    }
  }
  return files;
}

// Removes the files used longest ago until the cache is within its bounds, never `keep`, then the
// game folders left empty.
void TrimCache(const std::filesystem::path& root, const std::filesystem::path& keep) {
  namespace fs = std::filesystem;
  std::vector<CacheFile> files = ListCacheFiles(root);
  std::uintmax_t total = 0;
  for (const CacheFile& file : files) total += file.bytes;
  // Both bounds are inclusive: exactly kMostCacheFiles files of exactly kMostCacheBytes together
  // are left alone.
  if (total <= kMostCacheBytes && files.size() <= kMostCacheFiles) return;
  std::sort(files.begin(), files.end(), [](const CacheFile& a, const CacheFile& b) {
    // Equal times fall back to the path, so the order does not depend on how the directory was
    // listed.
    return a.used != b.used ? a.used < b.used : a.path < b.path;
  });
  size_t count = files.size();
  size_t removed = 0;
  std::uintmax_t removed_bytes = 0;
  std::error_code error;
  for (const CacheFile& file : files) {
    // Tested before each removal, so no more goes than needed: of 1003 small files, the three
    // oldest.
    if (total <= kMostCacheBytes && count <= kMostCacheFiles) break;
    // Compared as a path, not as a file, so `keep` must be built from the same root as the
    // listing.
    if (file.path == keep) continue;
    // Gone already (another tracker trims the same cache) counts as removed.
    fs::remove(file.path, error);
    total -= file.bytes;
    --count;
    ++removed;
    removed_bytes += file.bytes;
    fs::remove(file.path.parent_path(), error);  // only when empty
  }
  // The shift by 20 rounds down to whole MiB, so removing a few small packages reads as "0 MiB".
  WriteLog("Data package cache: removed " + std::to_string(removed) +
           " packages used longest ago (" + std::to_string(removed_bytes >> 20) +
           " MiB) to stay within " + std::to_string(kMostCacheBytes >> 20) + " MiB and " +
           std::to_string(kMostCacheFiles) + " files");
}

}  // namespace

std::vector<std::string> GamesToName(const std::map<int, std::string>& games_by_slot,
                                     size_t* left_out) {
  std::vector<std::string> games;
  std::set<std::string> seen;
  size_t beyond = 0;
  for (const auto& [slot, game] : games_by_slot) {
    // A game enters `seen` even when it is beyond the bound, so it counts once there as well: 203
    // different games give 200 names and 3 left out.
    if (game.empty() || !seen.insert(game).second) continue;
    if (games.size() < kMostGamesNamed) {
      games.push_back(game);
    } else {
      ++beyond;
    }
  }
  if (left_out != nullptr) *left_out = beyond;
  return games;
}

size_t CountUnplayedGames(const std::vector<std::string>& room_games,
                          const std::map<int, std::string>& games_by_slot) {
  std::set<std::string> played{"Archipelago"};
  for (const auto& [slot, game] : games_by_slot) played.insert(game);
  // As a set, so that a game the room lists twice counts once.
  const std::set<std::string> listed(room_games.begin(), room_games.end());
  return static_cast<size_t>(
      std::count_if(listed.begin(), listed.end(),
                    [&](const std::string& game) { return !played.contains(game); }));
}

bool KeepGameNames(GameNames names) {
  // Copied before `names` is moved away, since the message below still needs it.
  const std::string game = names.game;
  if (GetSlotState().StoreGameNames(std::move(names))) return true;
  WriteLog("Data package of \"" + ap::ForLog(game, 80) +
           "\" not kept: the names of the room's games would take more than " +
           std::to_string(kMostNameBytes >> 20) + " MiB");
  return false;
}

std::string SafeFileName(const std::string& name) {
  std::string safe;
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    // Only a first dot is escaped, which is enough to rule out "." and "..": the latter becomes
    // "%2E.".
    if (KeptAsIs(c) && !(i == 0 && c == '.')) {
      safe += static_cast<char>(c);
    } else {
      // Room for '%', two hex digits and the terminating NUL.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      safe += escaped;
    }
  }
  // No other name gives a lone "%", since an escape always has two digits after it.
  if (safe.empty()) return "%";
  if (safe.size() > kLongestFileName) {
    char hash[24];
    // '~' and 16 digits make 17 bytes, so 83 bytes of the escaped name stay in front. '~' is
    // itself escaped in names, so a shortened name never equals one written in full.
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Hash(name)));
    safe = safe.substr(0, kLongestFileName - std::strlen(hash)) + hash;
  }
  return safe;
}

std::string DataPackageCachePath(const std::string& game, const std::string& checksum) {
  if (!IsChecksum(checksum)) return {};
  return GetCachePath("datapackage/" + SafeFileName(game) + "/" + checksum + ".json");
}

std::optional<GameNames> ReadDataPackageText(const std::string& game, std::string_view text,
                                             std::string* problem) {
  auto fail = [&](std::string reason) -> std::optional<GameNames> {
    if (problem != nullptr) *problem = std::move(reason);
    return std::nullopt;
  };
  if (text.size() > kMaxCachedPackageBytes) return fail("is larger than a data package can be");
  // As the one packet of a frame: the frame reader refuses a document nested too deep as soon as
  // it gets there, where a plain parse would build all of it first.
  std::string frame_text;
  frame_text.reserve(text.size() + 2);
  frame_text.append("[").append(text).append("]");
  ap::Frame frame;
  std::string error;
  if (!ap::ParseFrame(frame_text, frame, error)) {
    // The parser's own words would count the bracket put in front.
    return fail(error.starts_with("nested") ? "is " + error : "is not valid JSON");
  }
  // The added brackets would turn "{},{}" into a valid array of two, and blank text into an empty
  // one; neither is a package.
  if (frame.packets.size() != 1) return fail("is not one JSON value");
  std::string why;
  std::optional<GameNames> names = ReadGameNames(game, frame.packets[0], &why);
  if (!names) return fail(std::move(why));
  return names;
}

std::optional<GameNames> ReadCachedDataPackage(const std::string& game, const std::string& checksum,
                                               std::string* problem) {
  auto fail = [&](std::string reason) -> std::optional<GameNames> {
    if (problem != nullptr) *problem = std::move(reason);
    return std::nullopt;
  };
  const std::string path = DataPackageCachePath(game, checksum);
  std::error_code error;
  // The empty reason lets a caller tell a plain miss from a file that is there but unusable.
  if (path.empty() || !std::filesystem::exists(path, error)) return fail("");
  std::string text;
  switch (ReadBoundedFile(path, kMaxCachedPackageBytes, text)) {
    case BoundedRead::kRead:
      break;
    case BoundedRead::kCannotOpen:
      return fail(path + " cannot be opened");
    case BoundedRead::kTooLarge:
      return fail(path + " is larger than a data package can be");
    default:
      return fail(path + " is not a file that can be read");
  }
  std::string why;
  std::optional<GameNames> names = ReadDataPackageText(game, text, &why);
  if (!names) return fail(path + " " + why);
  // The file name alone proves nothing about the content, so the checksum inside must agree with
  // the one asked for.
  if (names->checksum != checksum) return fail(path + " holds a package of another checksum");
  // Used now: the last to go when the cache is trimmed.
  utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
  return names;
}

bool WriteCachedDataPackage(const std::string& game, const std::string& checksum,
                            const nlohmann::json& package, std::string* problem) {
  auto fail = [&](std::string reason) {
    if (problem != nullptr) *problem = std::move(reason);
    return false;
  };
  const std::string path = DataPackageCachePath(game, checksum);
  // With a good checksum, an empty path can only mean that there is no cache directory; this must
  // come before the next test, which blames the checksum.
  if (path.empty() && IsChecksum(checksum)) return fail(GetProgramPaths().storage_problem);
  if (path.empty()) return fail("the checksum \"" + checksum.substr(0, 40) + "\" is no file name");
  const std::filesystem::path target(path);
  std::string reason;
  if (!CreatePrivateDirectories(target.parent_path().string(), &reason)) return fail(reason);

  // By default dump throws on invalid UTF-8; here each bad sequence becomes the replacement
  // character instead.
  const std::string text = package.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The same bound as in reading: a larger file would be written, then refused at every read.
  if (text.size() > kMaxCachedPackageBytes) {
    return fail("the package is larger than a cached one may be");
  }
  if (!ReplaceFileContents(path, text, &reason)) return fail(path + ": " + reason);
  TrimCache(GetCachePath("datapackage"), target);
  return true;
}
