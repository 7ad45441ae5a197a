#pragma once

// One run of the reachability traversal over the world graph. RecalculateReachability makes the
// main run from "Menu"; the pilgrimage exit, in the room of the first sunwarp's entrance, makes
// five segment runs that walk with restricted movement from each sunwarp's exit to the next
// sunwarp's entrance, and ask the main run about every door.
//
// The traversal is monotone: a No never depends on what has been reached (only on items and
// options), and a Yes never turns back, so the cache keeps final decisions only and never needs
// invalidating within a run.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "slot_state/slot_state.h"

enum class Decision : int {
  Yes = 0,    // open, reachable or solveable now
  No = 1,     // cannot become so during this computation (an item or option is missing)
  Maybe = 2,  // depends on rooms or panels not reached yet; ask again next pass
};

// What one computation reads besides the world's records: the slot's options, read once when it
// starts so that every evaluation of the computation sees the same options, and the places the
// traversal knows by name. A place the world lacks is -1, and whatever needs it is left out.
struct ReachabilityInputs {
  const WorldData* world = nullptr;

  DoorOptions doors;
  bool color_shuffle = false;
  bool painting_shuffle = false;
  std::map<std::string, std::string> painting_mapping;
  bool sunwarp_shuffle = false;
  std::map<int, SunwarpMapping> sunwarp_mapping;
  SunwarpAccess sunwarp_access = kSunwarpAccessNormal;
  bool early_color_hallways = false;
  bool pilgrimage_enabled = false;
  bool pilgrimage_allows_roof_access = false;
  bool pilgrimage_allows_paintings = false;
  int mastery_requirement = 0;
  int level_2_requirement = 0;
  // Indexed by PanelColor: the color's item has been received (false for a color without one).
  std::array<bool, 10> colors_held{};
  // Panels mode only, indexed by panel door: the item that unlocks its panels has been received.
  std::vector<uint8_t> panel_door_items_held;

  int menu_room = -1;
  int starting_room = -1;
  int pilgrim_antechamber_room = -1;
  int outside_the_undeterred_room = -1;
  int sun_painting_door = -1;
  // With pilgrimage on: the rooms of the entrance and of the exit of the sunwarps with 1 to 6 dots,
  // as the slot's sunwarps are (shuffled or not). The pilgrimage starts at the first entrance.
  std::array<int, 6> sunwarp_entrance_rooms{-1, -1, -1, -1, -1, -1};
  std::array<int, 6> sunwarp_exit_rooms{-1, -1, -1, -1, -1, -1};

  // The current slot state and the loaded world (loading it if need be).
  static ReachabilityInputs Read();
};

class ReachabilityCalculator {
 public:
  // The main run, from "Menu".
  explicit ReachabilityCalculator(const ReachabilityInputs& computation);
  // A pilgrimage segment run from the start room, judging doors by the main run. It stops as soon
  // as the target room is reached, the only room its caller asks about.
  ReachabilityCalculator(int start, int target, ReachabilityCalculator* main_run);

  ReachabilityCalculator(const ReachabilityCalculator&) = delete;
  ReachabilityCalculator& operator=(const ReachabilityCalculator&) = delete;

  void Run();

  Decision EvaluateExit(const RoomExit& exit);
  Decision EvaluatePanel(int panel_id);
  Decision EvaluateDoor(int door_id);
  Decision DecideDoor(int door_id);
  bool HasDoorItem(const Door& door) const;

  bool IsRoomReachable(int room_id) const {
    return room_id >= 0 && static_cast<size_t>(room_id) < reachable_rooms.size() &&
           reachable_rooms[room_id];
  }
  bool IsPanelSolveable(int panel_id) const {
    return panel_id >= 0 && static_cast<size_t>(panel_id) < solveable_panels.size() &&
           solveable_panels[panel_id];
  }

 private:
  // Appends what a newly reached room offers: its exits (with the shuffles applied), the exits the
  // options add, and (main run only) its panels.
  void OfferRoom(int room_id, std::vector<RoomExit>& next_exits,
                 std::vector<int>& next_panels) const;
  void AddSolveablePanel(int panel_id);

  const ReachabilityInputs& inputs;
  const WorldData& world;
  // The room of the run's start room name ("Menu" for the main run); -1 when the world lacks it.
  int start_room;
  // A pilgrimage segment run: restricted movement, doors judged by the parent.
  bool pilgrimage;
  // The run that decides doors for a segment run; null for the main run.
  ReachabilityCalculator* parent;
  int target_room = -1;

  // Ids are dense, so membership is one flag per id (a byte: cheaper to test than a bit).
  std::vector<uint8_t> reachable_rooms;
  std::vector<uint8_t> solveable_panels;
  // Final decisions only (Yes or No); a segment run keeps none and asks its parent.
  std::vector<std::optional<Decision>> door_decisions;
  // Solveable panels that count toward the level 2 requirement.
  int counting_panels = 0;
};
