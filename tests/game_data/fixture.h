#pragma once

// Small worlds written into a temporary directory, for the game-data tests.

#include <string>
#include <vector>

#include "game_data/world.h"
#include "tests/support/log_capture.h"

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// The three files of a world in a temporary directory.
struct WorldFiles {
  std::string world = "";  // LL1.yaml
  std::string ids = "{}";  // ids.yaml: none
  std::string areas = "";  // areas.yaml
};

void WriteWorldFiles(const TemporaryDirectory& directory, const WorldFiles& files);

// Loads a world from the given file texts, apart from the world the lookups share.
WorldData LoadWorld(const WorldFiles& files);

// The ids of every color, so that fixtures that are not about colors log nothing for them.
extern const char* const kAllColorIds;

// The lines of `log`, leaving out the two kinds that small fixtures give without being about them:
// the areas the map-area file lacks, and the rooms, doors and panels named but not defined.
std::vector<std::string> LinesBesidesGaps(const LogCapture& log);

// Qualified names of an exit's door, or "" when it has none.
std::string DoorName(const WorldData& world, const RoomExit& exit);
