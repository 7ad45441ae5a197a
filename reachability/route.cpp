/*
 * Turns a finished reachability run into a route to one location, then into printable lines.
 * FindRoute looks up the location's room; if the run reached it, StepsInto follows the arrival
 * records back to the start. Otherwise PassagesInto turns the exits around, NearestClosedWays
 * searches backwards from the room, and the closed passage it finds is appended to the steps into
 * the room before it. RouteLines looks the location up again by id and words each step through
 * DescribePassage, so it needs the same world the route was found in.
 */
#include "reachability/route.h"

#include <utility>

#include "game_data/world.h"
#include "reachability/item_trials.h"

namespace {

// The location of the id as the result has it: when two areas list the id, the later one's.
const AreaLocation* LocationOf(const WorldData& world, int location_id) {
  const AreaLocation* found = nullptr;
  for (const Area& area : world.areas) {
    for (const AreaLocation& location : area.locations) {
      // There is no early exit, so a later match overwrites an earlier one. The pointer refers
      // into the world's areas and lasts only as long as they do.
      if (location.location_id == location_id) found = &location;
    }
  }
  return found;
}

bool IsRoom(const WorldData& world, int room_id) {
  return room_id >= 0 && static_cast<size_t>(room_id) < world.rooms.size();
}

std::string RoomName(const WorldData& world, int room_id) {
  return IsRoom(world, room_id) ? world.rooms[room_id].name : "a room";
}

// The steps by which the run first reached the room, from the world's start.
std::vector<RouteStep> StepsInto(const ReachabilityCalculator& run, int room_id) {
  // A room that was not reached, or an id outside the table, fails the loop's first test and gives
  // an empty list.
  const std::vector<RoomArrival>& arrivals = run.Arrivals();
  std::vector<RouteStep> steps;
  // Each room was reached from one reached before it, so the walk back ends at the start; the
  // bound only guards against a run that noted nothing.
  for (int room = room_id, left = static_cast<int>(arrivals.size());
       room >= 0 && static_cast<size_t>(room) < arrivals.size() && arrivals[room].reached() &&
       left > 0;
       room = arrivals[room].from_room, --left) {
    const RoomArrival& arrival = arrivals[room];
    RouteStep step;
    step.from_room = arrival.from_room;
    step.room = room;
    step.kind = arrival.exit.type;
    step.door = arrival.exit.door.value_or(-1);
    if (step.door >= 0) step.opener = run.OpenerOf(step.door);
    steps.push_back(step);
  }
  // The walk collected the steps from the target backwards; reading them in reverse puts the start
  // first.
  std::vector<RouteStep> route(steps.rbegin(), steps.rend());
  // The way into the start room is the run's own, not a passage: the route starts with the one
  // out of it, where the game puts the player.
  if (!route.empty() && route.front().from_room < 0) {
    // With start room 0 and the way 0 to 5 to 9, the steps are -1→0, 0→5, 5→9. The first is
    // dropped and the second becomes -1→5, which RouteLines prints as "Start in" room 5. For the
    // start room itself nothing is left.
    route.erase(route.begin());
    if (!route.empty()) route.front().from_room = -1;
  }
  return route;
}

}  // namespace

std::vector<std::vector<ClosedWay>> PassagesInto(const ReachabilityCalculator& run) {
  const WorldData& world = *run.Inputs().world;
  std::vector<std::vector<ClosedWay>> into(world.rooms.size());
  for (int from = 0; from < static_cast<int>(world.rooms.size()); ++from) {
    for (const RoomExit& exit : run.ExitsOf(from)) {
      // The destination is used as an index, so exits that lead to no known room are dropped here.
      if (IsRoom(world, exit.destination_room)) into[exit.destination_room].push_back({from, exit});
    }
  }
  return into;
}

std::vector<ClosedWay> NearestClosedWays(const ReachabilityCalculator& run,
                                         const std::vector<std::vector<ClosedWay>>& passages_into,
                                         int room_id) {
  std::vector<ClosedWay> closed;
  if (room_id < 0 || static_cast<size_t>(room_id) >= passages_into.size()) return closed;
  const bool sunwarps_off = run.Inputs().sunwarp_access == kSunwarpAccessDisabled;
  std::vector<uint8_t> visited(passages_into.size());
  std::vector<int> round{room_id};
  visited[room_id] = 1;
  // The search stops only between rounds, so a round that finds one closed way still collects all
  // the others at the same distance.
  while (!round.empty() && closed.empty()) {
    std::vector<int> next_round;
    for (int room : round) {
      for (const ClosedWay& way : passages_into[room]) {
        if (run.IsRoomReachable(way.from_room)) {
          // A door leading from a reached room into one not reached counts as closed without
          // asking for its state. Other passages that match no case here are passed over, and the
          // reached room is not searched further.
          if (way.exit.type == EntranceType::Pilgrimage || way.exit.door ||
              (way.exit.type == EntranceType::Sunwarp && sunwarps_off)) {
            closed.push_back(way);
          }
        } else if (!visited[way.from_room]) {
          // Marking a room when it is queued, not when it is handled, keeps it from entering a
          // round twice and makes loops between rooms end.
          visited[way.from_room] = 1;
          next_round.push_back(way.from_room);
        }
      }
    }
    round = std::move(next_round);
  }
  return closed;
}

Route FindRoute(const ReachabilityResult& result, int location_id) {
  Route route;
  route.location_id = location_id;
  const ReachabilityCalculator* run = result.run();
  // Returns up to the room's assignment leave the end at kUnknownLocation and the room at -1,
  // which RouteLines answers with its single "No location" line.
  if (run == nullptr) return route;
  const WorldData& world = *run->Inputs().world;
  const AreaLocation* location = LocationOf(world, location_id);
  if (location == nullptr || !IsRoom(world, location->room)) return route;
  route.room = location->room;

  if (run->IsRoomReachable(route.room)) {
    route.steps = StepsInto(*run, route.room);
    route.end =
        run->IsLocationInReach(*location) ? Route::End::kArrived : Route::End::kLocationLocked;
    return route;
  }
  const std::vector<ClosedWay> closed = NearestClosedWays(*run, PassagesInto(*run), route.room);
  if (closed.empty()) {
    route.end = Route::End::kNoWay;
    return route;
  }
  // Among equally near ways the first one met wins. PassagesInto fills its lists by ascending room
  // id, so within one room's list that is the lowest from_room.
  const ClosedWay& way = closed.front();
  route.steps = StepsInto(*run, way.from_room);
  RouteStep last;
  // This keeps its real room id even when the steps before it are empty, as when the passage
  // leaves the start room; the route then has no "Start in" line.
  last.from_room = way.from_room;
  last.room = way.exit.destination_room;
  last.kind = way.exit.type;
  last.door = way.exit.door.value_or(-1);
  last.open = false;
  route.steps.push_back(last);
  route.end = Route::End::kPassageClosed;
  return route;
}

std::string DescribePassage(const WorldData& world, const RouteStep& step) {
  std::string text;
  switch (step.kind) {
    case EntranceType::Painting:
    case EntranceType::StaticPainting:
      text = "painting";
      break;
    case EntranceType::Sunwarp:
      text = "sunwarp";
      break;
    case EntranceType::Warp:
      text = "warp";
      break;
    case EntranceType::Pilgrimage:
      text = "pilgrimage";
      break;
    case EntranceType::Normal:
    case EntranceType::CrossroadsRoofAccess:
      // Left empty for a door so that the text begins with "door " below; a painting with a door
      // reads "painting, door ...".
      text = step.door >= 0 ? "" : "walk";
      break;
  }
  // A sunwarp's door is the sunwarp itself: only the item that opens it says more.
  std::string door_name;
  if (step.door >= 0 && static_cast<size_t>(step.door) < world.doors.size()) {
    const Door& door = world.doors[step.door];
    door_name = RoomName(world, door.room) + " - " + door.name;
    if (step.kind != EntranceType::Sunwarp)
      text += (text.empty() ? "door " : ", door ") + door_name;
  }
  if (step.opener.item_id >= 0) {
    const std::string item = ItemCopyName(world, step.opener.item_id, step.opener.copies);
    // An item named exactly like the door would only repeat it, so it becomes "its item". For a
    // sunwarp the door name is built just for this comparison.
    text += ", opened by " + (item == door_name ? std::string("its item") : item);
  }
  return text;
}

std::vector<std::string> RouteLines(const WorldData& world, const Route& route,
                                    const std::string& blocker) {
  const AreaLocation* location = route.room >= 0 ? LocationOf(world, route.location_id) : nullptr;
  if (location == nullptr) return {"No location " + std::to_string(route.location_id)};
  const std::string name =
      location->server_location_name.empty() ? location->name : location->server_location_name;
  const std::string room = RoomName(world, route.room);
  // A name that already begins with the room's name does not get the room a second time.
  std::vector<std::string> lines{"The way to " + name +
                                 (name.starts_with(room) ? "" : ", in " + room)};
  int number = 0;
  for (const RouteStep& step : route.steps) {
    const std::string prefix = std::to_string(++number) + ". ";
    // Only the step leaving the world's start has no from_room; its passage is not described.
    if (step.from_room < 0) {
      lines.push_back(prefix + "Start in " + RoomName(world, step.room));
      continue;
    }
    lines.push_back(prefix + RoomName(world, step.from_room) + " \u2192 " +
                    RoomName(world, step.room) + ": " + DescribePassage(world, step) +
                    (step.open ? "" : " (closed)"));
  }
  switch (route.end) {
    case Route::End::kArrived:
      lines.push_back("Arrived: " + name + " is in reach");
      break;
    // FindRoute pairs this end with room -1, which the check at the top has already answered.
    case Route::End::kUnknownLocation:
      break;
    case Route::End::kLocationLocked:
    case Route::End::kPassageClosed:
    case Route::End::kNoWay:
      lines.push_back("Blocked: " + (blocker.empty() ? std::string("out of reach") : blocker));
      break;
  }
  return lines;
}
