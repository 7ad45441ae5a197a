#pragma once

// One run of the reachability traversal over the world graph. ComputeReachability makes the main
// run from "Menu"; the pilgrimage exit, in the room of the first sunwarp's entrance, makes
// five segment runs that walk with restricted movement from each sunwarp's exit to the next
// sunwarp's entrance, and ask the main run about every door.
//
// The traversal is monotone: a No never depends on what has been reached (only on items and
// options), and a Yes never turns back, so the cache keeps final decisions only and never needs
// invalidating within a run.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_data/world.h"
#include "slot_state/slot_snapshot.h"

enum class Decision : int {
  Yes = 0,    // open, reachable or solveable now
  No = 1,     // cannot become so during this computation (an item or option is missing)
  Maybe = 2,  // depends on rooms or panels not reached yet; ask again next pass
};

// What one computation reads besides the world's records: the slot's options and received items
// from one snapshot of the slot state, and the places the traversal knows by name. A place the
// world lacks is -1, and whatever needs it is left out.
struct ReachabilityInputs {
  const WorldData* world = nullptr;

  // The received items, sorted by id, each with its number of copies.
  std::vector<std::pair<int64_t, int>> inventory;
  // One more copy of this item than the inventory holds, for a one-item trial; -1 for none.
  int trial_item = -1;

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
  // With early color hallways on, the Starting Room's painting into the Color Hallways, of the
  // kind the world gives painting passages that survive painting shuffle (StaticPainting where
  // the world knows that kind, Painting in worlds that predate it).
  int color_hallways_room = -1;
  EntranceType color_hallways_passage = EntranceType::Painting;
  int sun_painting_door = -1;
  // With pilgrimage on: the rooms of the entrance and of the exit of the sunwarps with 1 to 6 dots,
  // as the slot's sunwarps are (shuffled or not). The pilgrimage starts at the first entrance.
  std::array<int, 6> sunwarp_entrance_rooms{-1, -1, -1, -1, -1, -1};
  std::array<int, 6> sunwarp_exit_rooms{-1, -1, -1, -1, -1, -1};

  static ReachabilityInputs From(const WorldData& world, const SlotSnapshot& slot);

  // Whether at least `quantity` copies of the item are held (the trial item counting once more);
  // an item never received is not held, whatever the quantity, as SlotSnapshot::HasItem answers.
  bool Has(int item_id, int quantity) const;
  // Copies of the item in the inventory, the trial item not counted.
  int HeldCopies(int item_id) const;
  // Makes this the state with one more copy of `item_id` (-1: none) and works out again what
  // depends on the items.
  void SetTrialItem(int item_id);

 private:
  void ReadItemDependents();
};

// One requirement that keeps a panel from being solved, as EvaluatePanel reports it.
struct Blocker {
  enum class Kind {
    kRoom,            // id: a room not reached
    kPanelDoor,       // id: a panel door whose item is missing (panels mode)
    kAchievements,    // THE MASTER: `needed` achievement panels, `have` solveable
    kCountingPanels,  // LEVEL 2 and ANOTHER TRY: `needed` other counting panels, `have` solveable
    kDoor,            // id: a door still closed
    kPanel,           // id: a panel not solveable
    kColor,           // id: a PanelColor whose item is missing
    // Only on the ways into a room (the explanations' own search; EvaluatePanel never reports
    // these):
    kPilgrimage,   // the pilgrimage cannot be walked yet
    kSunwarpsOff,  // a sunwarp, while the slot's sunwarps are disabled
  };
  Kind kind;
  int id = -1;
  int needed = 0;
  int have = 0;
  bool operator==(const Blocker&) const = default;
};

// How the main run first reached a room: the room it came from and the passage it took. The
// run's start room is reached by a passage of its own from no room (from_room -1).
struct RoomArrival {
  int from_room = -1;
  RoomExit exit;  // destination_room is -1 for a room not reached
  bool reached() const { return exit.destination_room >= 0; }
};

// The item of the slot that opened a door, when an item decided it (item_id -1 otherwise: the
// door opened through its panels, or its kind is always open). `copies`: how many copies it took,
// 1 but for a progressive item's later steps.
struct DoorOpener {
  int item_id = -1;
  int copies = 0;
  bool operator==(const DoorOpener&) const = default;
};

class ReachabilityCalculator {
 public:
  // The main run, from "Menu"; with `note_arrivals`, noting how it reaches each room (Arrivals),
  // for the routes read back from it.
  explicit ReachabilityCalculator(const ReachabilityInputs& computation,
                                  bool note_arrivals = false);
  // A pilgrimage segment run from the start room, judging doors by the main run. It stops as soon
  // as the target room is reached, the only room its caller asks about.
  ReachabilityCalculator(int start, int target, ReachabilityCalculator* main_run);

  ReachabilityCalculator(const ReachabilityCalculator&) = delete;
  ReachabilityCalculator& operator=(const ReachabilityCalculator&) = delete;

  void Run();

  Decision EvaluateExit(const RoomExit& exit);
  // With `blockers`, a panel that is not solveable also reports every requirement that fails at
  // the step that stops it (all of that step's, where the computation itself stops at the first).
  Decision EvaluatePanel(int panel_id, std::vector<Blocker>* blockers = nullptr);
  Decision EvaluateDoor(int door_id);
  Decision DecideDoor(int door_id);
  bool HasDoorItem(const Door& door);

  bool IsRoomReachable(int room_id) const {
    return room_id >= 0 && static_cast<size_t>(room_id) < reachable_rooms.size() &&
           reachable_rooms[room_id];
  }
  bool IsPanelSolveable(int panel_id) const {
    return panel_id >= 0 && static_cast<size_t>(panel_id) < solveable_panels.size() &&
           solveable_panels[panel_id];
  }
  // A location is in reach when its room is reached and each of its panels solveable.
  bool IsLocationInReach(const AreaLocation& location) const;
  int CountingPanels() const { return counting_panels; }

  // A main run that notes them, after Run: how each room was first reached (a passage from a room
  // reached before it), by room id.
  const std::vector<RoomArrival>& Arrivals() const { return arrivals; }
  // After Run, for a door the run found open: the item of the slot that opened it, on
  // DecideDoor's steps (it depends on the items alone, so it is worked out when asked, not while
  // deciding); none for a door that its panels or its kind opened, or one not found open.
  DoorOpener OpenerOf(int door_id) const;
  const ReachabilityInputs& Inputs() const { return inputs; }

  // Main run only, before Run: every item id whose absence an evaluation read (an id once per
  // reading) is appended here. A run that no such reading could tell from one with one more copy
  // of an item ends exactly as that one would, so only these items can change its result.
  void RecordMissingItems(std::vector<int>* missing) { missing_items = missing; }

  // What a reached room leads on to: its exits with the shuffles and options applied. Also for a
  // room not reached, to see where it would lead.
  std::vector<RoomExit> ExitsOf(int room_id) const;

 private:
  // Run, for a run that notes how it reaches each room or one that does not.
  template <bool kNoteArrivals>
  void Traverse();
  // Appends what a newly reached room offers: its exits (with the shuffles applied), the exits the
  // options add, and (main run only) its panels.
  void OfferRoom(int room_id, std::vector<RoomExit>& next_exits,
                 std::vector<int>& next_panels) const;
  void AddSolveablePanel(int panel_id);
  // inputs.Has, noting a missing item for RecordMissingItems.
  bool Has(int item_id, int quantity);
  bool HasPanelDoorItem(const PanelDoor& panel_door);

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
  std::vector<int>* missing_items = nullptr;
  // Only in a main run that notes them (else empty), by room.
  std::vector<RoomArrival> arrivals;
};
