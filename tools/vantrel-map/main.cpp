// vantrel-map ASSETS_DIR [OUT_DIR]: the map of the world in ASSETS_DIR (LL1.yaml and ids.yaml),
// laid out with Graphviz, written as OUT_DIR/lingo_map.json (what the tracker draws), with the
// map-area file that goes with it, OUT_DIR/areas.yaml. The build runs it for the shipped world; a
// player who tracks other world files runs it on them, and by default it writes into the user's
// data folder, where the tracker takes the map and map-area file instead of the shipped ones.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "game_data/world_loader.h"
#include "tools/vantrel-map/map_graph.h"
#include "tools/vantrel-map/map_layout.h"
#include "util/command_line.h"
#include "util/log.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: vantrel-map ASSETS_DIR [OUT_DIR]\n"
    "\n"
    "Lays out the world of ASSETS_DIR/LL1.yaml and ASSETS_DIR/ids.yaml as a map and writes it,\n"
    "OUT_DIR/lingo_map.json, with its map-area file, OUT_DIR/areas.yaml (one marker position\n"
    "per area). OUT_DIR is made if it is missing; an areas.yaml in ASSETS_DIR is not read. The "
    "same files always give the same map. Without\n"
    "OUT_DIR they go to your data folder ($XDG_DATA_HOME/vantrel, by default\n"
    "~/.local/share/vantrel; beside the program when it has its assets beside it), where the\n"
    "tracker uses them instead of the shipped ones.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0 when the map was written, 1 when the world cannot be loaded or laid out or the files\n"
    "  cannot be written, 2 for a wrong command line.\n";

// Anything the user must fix; main prints it and exits with 1.
struct Failure {
  std::string message;
};

// The layout gives up after this long rather than run on. The bounds of the map keep any world
// that fits them well inside it: a map of the most nodes a map can hold takes about 10 s.
constexpr unsigned kMostSeconds = 300;

void GiveUp(int) {
  static constexpr char kMessage[] =
      "vantrel-map: gave up after 5 minutes: the world takes too long to lay out\n";
  static_assert(kMostSeconds == 5 * 60, "the message names the limit");
  // Only what is safe in a signal handler: the layout may be anywhere inside Graphviz.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(1);
}

// Written beside the file and renamed over it, so that a file of that name is always whole.
void WriteFile(const fs::path& path, const std::string& bytes) {
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw Failure{"cannot write " + partial.string()};
    }
  }
  std::error_code error;
  fs::rename(partial, path, error);
  if (error) {
    fs::remove(partial, error);
    throw Failure{"cannot write " + path.string()};
  }
}

void MakeMap(const std::string& assets_dir, const std::string& out_dir) {
  std::error_code error;
  const fs::path assets = fs::absolute(assets_dir, error);
  if (error || !fs::is_directory(assets)) throw Failure{assets_dir + " is not a directory"};
  const fs::path out = fs::absolute(out_dir, error);
  if (!error) fs::create_directories(out, error);
  if (error || !fs::is_directory(out)) throw Failure{"cannot make the directory " + out_dir};

  WorldData world;
  std::string failure_file;
  try {
    world = LoadWorldDataWithoutAreas(assets.string(), &failure_file);
  } catch (const std::exception& exception) {
    throw Failure{"cannot load the world from " + assets_dir +
                  (failure_file.empty() ? "" : " (" + failure_file + ")") + ": " +
                  exception.what()};
  }
  MapLayout layout;
  std::signal(SIGALRM, GiveUp);
  alarm(kMostSeconds);
  try {
    layout = LayOutMap(BuildMapGraph(world));
  } catch (const MapLayoutError& exception) {
    throw Failure{exception.what()};
  }
  alarm(0);  // the files are written whole or not at all
  WriteFile(out / kMapFileName, MapFileText(layout.map));
  WriteFile(out / "areas.yaml", AreasFileText(layout));
  const auto areas = std::count_if(layout.map.nodes.begin(), layout.map.nodes.end(),
                                   [](const MapNodeRecord& node) { return !node.waypoint; });
  std::cout << "vantrel-map: " << areas << " areas on a map of " << layout.map.width << " x "
            << layout.map.height << " in " << out.string() << '\n';
  // The tracker shows a picture of the player's own instead of the drawn map.
  if (fs::exists(out / "lingo_map.png", error)) {
    std::cout << "vantrel-map: the tracker shows the picture " << (out / "lingo_map.png").string()
              << " in place of this map; remove it to see this one\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> status = AnswerHelpOrVersion(argc, argv, "vantrel-map", kUsage)) {
    return *status;
  }
  SetLogFileName("vantrel-map.log");
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::cerr << "vantrel-map: unknown option " << argv[i] << '\n' << kUsage;
      return 2;
    }
  }
  if (argc != 2 && argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    const std::string out_dir = argc == 3 ? argv[2] : GetProgramPaths().user_data_directory;
    if (out_dir.empty())
      throw Failure{"there is no data folder without a home directory; name OUT_DIR"};
    MakeMap(argv[1], out_dir);
  } catch (const Failure& failure) {
    std::cerr << "vantrel-map: " << failure.message << '\n';
    return 1;
  }
  return 0;
}
