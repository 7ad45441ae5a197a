// The one world the program shares, loaded on the first lookup, and the lookups themselves.

#include "game_data/world.h"

#include <atomic>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "game_data/world_loader.h"
#include "util/paths.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr const char* kDefaultDirectory = "assets";

// The loaded world, or null. Published with release once a load has finished and read with
// acquire by every lookup from any thread; that one load is the lookups' whole cost of sharing.
std::atomic<const WorldData*> loaded_world{nullptr};
// The worlds loaded so far, counted under the state's mutex as each is published.
std::atomic<uint64_t> worlds_loaded{0};

struct WorldState {
  // Guards the fields below. Held by the one thread that loads, while later callers wait; the
  // loader never calls a lookup, so it cannot come back for it.
  std::mutex mutex;
  std::unique_ptr<WorldData> world;  // owns what loaded_world points to
  std::string directory = kDefaultDirectory;
  std::string failure_file;
};

WorldState& GetWorldState() {
  static WorldState state;
  return state;
}

const WorldData& LoadSharedWorld() {
  WorldState& state = GetWorldState();
  std::lock_guard lock(state.mutex);
  if (state.world) return *state.world;  // another thread loaded it while this one waited
  std::string failure_file;
  try {
    state.world =
        std::make_unique<WorldData>(state.directory == kDefaultDirectory
                                        ? LoadWorldData(UserOrShippedGameDataFiles(), &failure_file)
                                        : LoadWorldData(state.directory, &failure_file));
  } catch (...) {
    state.failure_file = std::move(failure_file);
    throw;
  }
  state.failure_file.clear();
  worlds_loaded.fetch_add(1, std::memory_order_relaxed);
  loaded_world.store(state.world.get(), std::memory_order_release);
  return *state.world;
}

template <typename T>
const T& ElementAt(const std::vector<T>& list, int id) {
  if (id < 0 || static_cast<size_t>(id) >= list.size()) {
    throw std::out_of_range("invalid vector subscript");
  }
  return list[static_cast<size_t>(id)];
}

template <typename Key>
int ValueAt(const std::map<Key, int>& map, const Key& key) {
  auto entry = map.find(key);
  if (entry == map.end()) throw std::out_of_range("invalid map<K, T> key");
  return entry->second;
}

}  // namespace

void SetGameDataDirectory(const std::string& directory) {
  WorldState& state = GetWorldState();
  std::lock_guard lock(state.mutex);
  loaded_world.store(nullptr, std::memory_order_release);
  state.world.reset();
  state.directory = directory.empty() ? kDefaultDirectory : directory;
  state.failure_file.clear();
}

uint64_t LoadedWorldGeneration() { return worlds_loaded.load(std::memory_order_acquire); }

std::thread PreloadWorldData() {
  return std::thread([] {
    try {
      LoadSharedWorld();
    } catch (...) {
      // The lookup that needs the world loads it again and reports why it cannot.
    }
#ifdef __GLIBC__
    // Reading the files takes many times the memory the world keeps, in this thread's own part of
    // the heap: given back now, not kept for the program's life.
    malloc_trim(0);
#endif
  });
}

std::string WorldDescriptionPath() {
  std::string directory;
  {
    WorldState& state = GetWorldState();
    std::lock_guard lock(state.mutex);
    directory = state.directory;
  }
  if (directory != kDefaultDirectory) {
    return (std::filesystem::path(GetDataPath(directory)) / "world-data.yaml").string();
  }
  bool users_world = false, users_ids = false, users_description = false;
  GetWorldDataPath("LL1.yaml", &users_world);
  GetWorldDataPath("ids.yaml", &users_ids);
  std::string description = GetWorldDataPath("world-data.yaml", &users_description);
  // The shipped description would tell of files that are not read.
  if ((users_world || users_ids) && !users_description) return "";
  return description;
}

std::string GetWorldLoadFailureFile() {
  WorldState& state = GetWorldState();
  std::lock_guard lock(state.mutex);
  return state.failure_file;
}

const WorldData& GetWorldData() {
  if (const WorldData* world = loaded_world.load(std::memory_order_acquire)) return *world;
  return LoadSharedWorld();
}

const Room& WorldRoom(int room_id) { return ElementAt(GetWorldData().rooms, room_id); }

int WorldRoomId(const std::string& room_name) {
  return ValueAt(GetWorldData().room_ids_by_name, room_name);
}

const Door& WorldDoor(int door_id) { return ElementAt(GetWorldData().doors, door_id); }

int WorldDoorId(const std::string& qualified_door_name) {
  return ValueAt(GetWorldData().door_ids_by_name, qualified_door_name);
}

const Panel& WorldPanel(int panel_id) { return ElementAt(GetWorldData().panels, panel_id); }

const Area& WorldArea(int area_id) { return ElementAt(GetWorldData().areas, area_id); }

const std::vector<Area>& WorldAreas() { return GetWorldData().areas; }

int WorldPaintingRoom(const std::string& painting_id) {
  return ValueAt(GetWorldData().painting_rooms, painting_id);
}

int WorldSunwarpRoom(int sunwarp_index) {
  return ValueAt(GetWorldData().sunwarp_rooms, sunwarp_index);
}

int WorldColorItemId(PanelColor color) { return ValueAt(GetWorldData().color_item_ids, color); }

const std::vector<int>& WorldAchievementPanels() { return GetWorldData().achievement_panels; }

const std::vector<int>& WorldSunwarpDoors() { return GetWorldData().sunwarp_doors; }

std::string WorldItemName(int64_t item_id) {
  const std::map<int, std::string>& names = GetWorldData().item_names;
  if (item_id < std::numeric_limits<int>::min() || item_id > std::numeric_limits<int>::max()) {
    return "";
  }
  auto found = names.find(static_cast<int>(item_id));
  return found == names.end() ? std::string() : found->second;
}
