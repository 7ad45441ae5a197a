#pragma once

// What a set of world files was made for, as the world-data.yaml beside them says: the
// Archipelago release whose Lingo world they are, and the checksums of that world's data package
// (as a server names it in RoomInfo) whose item and location names and ids are known to be the
// files' own. The drift check compares a game's data with these.

#include <set>
#include <string>

struct WorldDataOrigin {
  std::string archipelago_version;  // "0.6.2"; empty when the description does not say
  std::set<std::string> lingo_datapackage_checksums;
  std::string version;  // the files' own, "03cd6adf of 2025-07-13"; may be empty
};

// The origin from the description at `path` (keys "archipelago_version", a text, and
// "lingo_datapackage_checksums", a list of texts); what is missing, of the wrong kind, or in a
// file that cannot be read stays empty. Never throws.
WorldDataOrigin ReadWorldDataOrigin(const std::string& path);
