/*
 * Runs the traversal over a heap copy of the slot's options and items, then flattens its verdicts
 * on the listed locations into a hash table for lookups.
 */
#include "reachability/reachability.h"

#include <utility>

#include "game_data/world.h"
#include "slot_state/slot_snapshot.h"

// Doubles from 16 slots until at most half can fill: 100 ids need 200, so bits_ ends at 8, giving
// 256.
ReachabilityResult::LocationTable::LocationTable(size_t expected_ids) {
  while ((size_t{1} << bits_) < 2 * expected_ids) ++bits_;
  slots_.resize(size_t{1} << bits_);
}

void ReachabilityResult::LocationTable::Set(int location_id, bool reachable) {
  Slot& slot = slots_[Find(location_id)];
  slot.location_id = location_id;
  slot.state = reachable ? kReachable : kUnreachable;
}

bool ReachabilityResult::LocationTable::IsReachable(int location_id) const {
  // A default-built table has no slots, so Find must not run on it.
  return !slots_.empty() && slots_[Find(location_id)].state == kReachable;
}

size_t ReachabilityResult::LocationTable::Find(int location_id) const {
  const size_t mask = slots_.size() - 1;
  // The product's top bits_ bits are already a valid index; only the probe step needs the mask, to
  // wrap.
  size_t index = (static_cast<uint32_t>(location_id) * 0x9E3779B1u) >> (32 - bits_);
  while (slots_[index].state != kEmpty && slots_[index].location_id != location_id) {
    index = (index + 1) & mask;
  }
  return index;
}

bool ReachabilityResult::IsLocationReachable(int location_id) const {
  return reachable_.IsReachable(location_id);
}

ReachabilityResult ComputeReachability(const WorldData& world, const SlotSnapshot& slot) {
  ReachabilityResult result;
  // The run keeps references to these inputs and to the world, so the inputs need their final
  // address first and the world must outlive the run.
  result.inputs_ =
      std::make_shared<const ReachabilityInputs>(ReachabilityInputs::From(world, slot));
  auto run = std::make_shared<ReachabilityCalculator>(*result.inputs_, /*note_arrivals=*/true);
  run->Run();
  const ReachabilityCalculator& main_run = *run;

  // Repeated ids count twice, which only leaves the table roomier.
  size_t location_count = 0;
  for (const Area& area : world.areas) location_count += area.locations.size();
  ReachabilityResult::LocationTable table(location_count);
  for (const Area& area : world.areas) {
    for (const AreaLocation& location : area.locations) {
      table.Set(location.location_id, main_run.IsLocationInReach(location));
    }
  }
  result.reachable_ = std::move(table);
  result.run_ = std::move(run);
  return result;
}
