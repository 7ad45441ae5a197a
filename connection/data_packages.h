#pragma once

// The data packages of a room's games (the names of their items and locations), kept on disk in
// the cache directory by game and checksum, as "datapackage/<game>/<checksum>.json": a second
// connection to a room whose games have not changed fetches none of them again, and a game whose
// checksum changed is fetched afresh.
//
// The game's name and the checksum come from the server, so neither may steer where a file goes:
// the name is written as one safe file name, and a checksum that is not plain letters and digits
// is never cached at all.
//
// Nothing here is unbounded: a slot fetches the packages of the games its team plays only, and of
// at most kMostGamesNamed of them; the names held in memory are bounded by the slot state
// (kMostNameBytes); and the cache on disk stays within kMostCacheBytes and kMostCacheFiles, the
// packages used longest ago removed first.

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "slot_state/hints.h"

// A cached package is never larger than the biggest frame the client takes, less the two brackets
// of the frame it is read as.
inline constexpr std::uintmax_t kMaxCachedPackageBytes = (std::uintmax_t{16} << 20) - 2;

// A room of more games than this is none a person plays; the games beyond are left unnamed.
inline constexpr size_t kMostGamesNamed = 200;

// The cache, all games together. A package counts as used when it is written or read.
inline constexpr std::uintmax_t kMostCacheBytes = std::uintmax_t{64} << 20;
inline constexpr size_t kMostCacheFiles = 1000;

// The games whose names a slot's hints can show: the games of its team's players (slot number to
// game, as the Connected packet's slot_info names them), each once and in slot order, at most
// kMostGamesNamed of them; *left_out counts the games beyond those.
std::vector<std::string> GamesToName(const std::map<int, std::string>& games_by_slot,
                                     size_t* left_out = nullptr);

// Of the games that a room lists (RoomInfo's), how many no player plays, leaving out the server's
// own "Archipelago", which every room lists.
size_t CountUnplayedGames(const std::vector<std::string>& room_games,
                          const std::map<int, std::string>& games_by_slot);

// Hands a game's names to the slot state (SlotState::StoreGameNames); a game refused for lack of
// room is logged. False when refused.
bool KeepGameNames(GameNames names);

// The name as one file name: letters, digits, space and "-_.,()'+&!" stay, every other byte
// (a slash, a control character, a byte of a non-ASCII letter, and a leading dot) is written as
// %XX; a result longer than 100 bytes is cut and ends in a hash of the whole name instead. Never
// empty, never "." or "..".
std::string SafeFileName(const std::string& name);

// The cache file of the game's package with this checksum; empty when the checksum is no name a
// file may have (1 to 128 letters and digits).
std::string DataPackageCachePath(const std::string& game, const std::string& checksum);

// The game's names from the text of a cached package: nothing, with the reason in *problem, when
// it is larger than kMaxCachedPackageBytes, no JSON, nested deeper than a frame from the server may
// be, or no package (ReadGameNames). The text is read with the bounds of the frame it came in, so
// a spoiled file costs no more than that frame did.
std::optional<GameNames> ReadDataPackageText(const std::string& game, std::string_view text,
                                             std::string* problem = nullptr);

// The game's names from its cached package with this checksum: nothing when there is no such
// file, or it is no plain file of at most kMaxCachedPackageBytes, no package (ReadDataPackageText),
// or a package of another checksum (the reason in *problem, except for a file that is simply not
// there). A package read counts as used.
std::optional<GameNames> ReadCachedDataPackage(const std::string& game, const std::string& checksum,
                                               std::string* problem = nullptr);

// Stores the package (the game's object of a DataPackage packet) as the cache file of that game
// and checksum, through a temporary file renamed into place, so that a reader never sees half a
// file. False, with the reason in *problem, when it cannot, the checksum is no file name, or the
// package is larger than it could be read back. Then trims the cache to its bounds, the package
// just written kept, and logs what it removed.
bool WriteCachedDataPackage(const std::string& game, const std::string& checksum,
                            const nlohmann::json& package, std::string* problem = nullptr);
