/*
 * Turns file texts into loaded worlds for the tests. LoadWorld writes the three texts into a
 * TemporaryDirectory, runs the loader on its path and returns the result, the directory being
 * removed on return. The dump tool's tests stop after WriteWorldFiles and leave the loading to the
 * child process.
 */
#include "tests/game_data/fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "game_data/world_loader.h"

const char* const kAllColorIds = R"(
special_items:
  Black: 1
  Red: 2
  Blue: 3
  Yellow: 4
  Green: 5
  Orange: 6
  Purple: 7
  Brown: 8
  Gray: 9
)";

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "vantrel-game-data-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern holds the real path only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code a failed removal does not throw out of the destructor, which would end the
  // program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TemporaryDirectory::Write(const std::string& name, const std::string& text) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing brings a failed open or write to light here; the stream's destructor would swallow
  // it.
  if (!out.flush()) throw std::runtime_error("cannot write " + File(name));
}

void WriteWorldFiles(const TemporaryDirectory& directory, const WorldFiles& files) {
  directory.Write("LL1.yaml", files.world);
  directory.Write("ids.yaml", files.ids);
  directory.Write("areas.yaml", files.areas);
}

WorldData LoadWorld(const WorldFiles& files) {
  TemporaryDirectory directory;
  WriteWorldFiles(directory, files);
  return LoadWorldData(directory.path());
}

std::string DoorName(const WorldData& world, const RoomExit& exit) {
  if (!exit.door) return "";
  const Door& door = world.doors.at(static_cast<size_t>(*exit.door));
  return world.rooms.at(static_cast<size_t>(door.room)).name + " - " + door.name;
}

std::vector<std::string> LinesBesidesGaps(const LogCapture& log) {
  std::vector<std::string> lines;
  for (std::string& line : log.Lines()) {
    // rfind with position 0 tests the start of the line only.
    if (line.rfind("Area data not found for: ", 0) != 0 &&
        !line.ends_with(" is referred to but not defined")) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}
