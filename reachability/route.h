#pragma once

// The way to a location, read back from a finished computation (ReachabilityResult::run): the
// passages by which the computation itself first reached each room on the way, from the world's
// start, so a route is always one that the logic allows and costs no computation of its own. For
// a location out of reach, the route goes as far as the logic allows: to its room when only the
// location's panels are out of reach, else to a reached room next to the nearest closed passage on
// the way into its room, and that passage ends it. Any thread; the result must outlive the route
// only while FindRoute runs.

#include <string>
#include <vector>

#include "reachability/reachability.h"

// One passage of a route.
struct RouteStep {
  int from_room = -1;  // -1: the first step, out of the world's start
  int room = -1;       // where it leads
  EntranceType kind = EntranceType::Normal;
  int door = -1;  // the door that had to be open, or -1
  // The item of the slot that opened the door (-1: none did, or no door).
  DoorOpener opener;
  // False only for the last step of a route that a closed passage stops.
  bool open = true;
  bool operator==(const RouteStep&) const = default;
};

struct Route {
  enum class End {
    kUnknownLocation,  // no area lists the id, or nothing has been computed
    kArrived,          // the location is in reach: the steps lead into its room
    kLocationLocked,   // its room is reached, but not everything its panels need
    kPassageClosed,    // the last step is the closed passage nearest to its room
    kNoWay,            // no passage out of the reached rooms leads towards its room
  };
  int location_id = -1;
  int room = -1;  // the location's room; -1 for an unknown location
  End end = End::kUnknownLocation;
  std::vector<RouteStep> steps;
};

Route FindRoute(const ReachabilityResult& result, int location_id);

// The route as the map and vantrel-reach print it, one line a step: a line naming the location,
// then "N. FROM → TO: PASSAGE" for each step (the first one "1. Start in ROOM"), then how it
// ends: "Arrived: ..." in reach, else "Blocked: " and `blocker` (the explanation of what would put
// the location in reach; the line names the closed passage where there is one).
std::vector<std::string> RouteLines(const WorldData& world, const Route& route,
                                    const std::string& blocker);

// "walk", "door Hub Room - Crossroads Entrance, opened by Crossroads - Entrance", "painting",
// "sunwarp", "warp", "pilgrimage".
std::string DescribePassage(const WorldData& world, const RouteStep& step);

// A passage into a room not reached, out of a reached one, that the computation found closed:
// one of the nearest such on the ways into a room (NearestClosedWays).
struct ClosedWay {
  int from_room = -1;
  RoomExit exit;
};

// The passages into each room, by room id, as `run`'s options make them: each with the room it
// leads out of.
std::vector<std::vector<ClosedWay>> PassagesInto(const ReachabilityCalculator& run);

// Backwards from a room that `run` did not reach, one step further each round through rooms not
// reached: the closed passages out of reached rooms that the first round meeting reached rooms
// finds, in the order met. A passage without a door is closed only as a pilgrimage or as a
// sunwarp while the slot's sunwarps are off. Empty when no way leads there at all.
std::vector<ClosedWay> NearestClosedWays(const ReachabilityCalculator& run,
                                         const std::vector<std::vector<ClosedWay>>& passages_into,
                                         int room_id);
