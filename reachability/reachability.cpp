#include "reachability/reachability.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "game_data/world.h"
#include "reachability/reachability_calculator.h"

namespace {

// Server location id to reachable. Built whole by each computation and then only read: open
// addressing in one allocation, so building it costs no allocation per location and a lookup is
// one hash and a short probe. Setting an id again overwrites it.
class LocationTable {
 public:
  LocationTable() = default;
  explicit LocationTable(size_t expected_ids) {
    while ((size_t{1} << bits_) < 2 * expected_ids) ++bits_;
    slots_.resize(size_t{1} << bits_);
  }

  void Set(int location_id, bool reachable) {
    Slot& slot = slots_[Find(location_id)];
    slot.location_id = location_id;
    slot.state = reachable ? kReachable : kUnreachable;
  }

  bool IsReachable(int location_id) const {
    return !slots_.empty() && slots_[Find(location_id)].state == kReachable;
  }

 private:
  enum State : int8_t { kEmpty, kUnreachable, kReachable };
  struct Slot {
    int location_id = 0;
    State state = kEmpty;
  };

  // The slot holding the id, or the empty slot where it belongs. The table is never more than
  // half full, so the probe always ends.
  size_t Find(int location_id) const {
    const size_t mask = slots_.size() - 1;
    size_t index = (static_cast<uint32_t>(location_id) * 0x9E3779B1u) >> (32 - bits_);
    while (slots_[index].state != kEmpty && slots_[index].location_id != location_id) {
      index = (index + 1) & mask;
    }
    return index;
  }

  int bits_ = 4;
  std::vector<Slot> slots_;
};

struct ReachabilityTracker {
  // Guards only the published result; held for the exchange and for each lookup.
  std::mutex mutex;
  LocationTable reachable;
  // What the table was computed from, for the one-item trials; null before the first computation.
  std::shared_ptr<const ReachabilityInputs> inputs;
  uint64_t generation = 0;
};

ReachabilityTracker& GetReachabilityTracker() {
  static ReachabilityTracker tracker;
  return tracker;
}

}  // namespace

void RecalculateReachability() {
  std::shared_ptr<const ReachabilityInputs> inputs =
      std::make_shared<const ReachabilityInputs>(ReachabilityInputs::Read());
  ReachabilityCalculator main_run(*inputs);
  main_run.Run();

  const std::vector<Area>& areas = inputs->world->areas;
  size_t location_count = 0;
  for (const Area& area : areas) location_count += area.locations.size();

  LocationTable table(location_count);
  for (const Area& area : areas) {
    for (const AreaLocation& location : area.locations) {
      table.Set(location.location_id, main_run.IsLocationInReach(location));
    }
  }

  ReachabilityTracker& tracker = GetReachabilityTracker();
  {
    std::lock_guard lock(tracker.mutex);
    std::swap(tracker.reachable, table);
    std::swap(tracker.inputs, inputs);
    ++tracker.generation;
  }
  // The previous result is freed here, outside the lock.
}

PublishedInputs GetPublishedInputs() {
  ReachabilityTracker& tracker = GetReachabilityTracker();
  std::lock_guard lock(tracker.mutex);
  return {tracker.inputs, tracker.generation};
}

bool IsLocationReachable(int location_id) {
  ReachabilityTracker& tracker = GetReachabilityTracker();
  std::lock_guard lock(tracker.mutex);
  return tracker.reachable.IsReachable(location_id);
}
