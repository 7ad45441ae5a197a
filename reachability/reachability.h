#pragma once

// The reachability computation as one pure function: from the world and a snapshot of the slot
// state to which of the world's locations are in reach. Nothing is kept between two computations;
// whoever computes keeps the result for as long as it needs it. Any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "reachability/reachability_calculator.h"

struct WorldData;
class SlotSnapshot;

class ReachabilityResult {
 public:
  // Nothing in reach: the result before anything has been computed.
  ReachabilityResult() = default;

  // Whether this server location id is in reach; false for an id no area lists. When two areas
  // list the same id, the later one's location decides.
  bool IsLocationReachable(int location_id) const;
  // What the computation read (the world, the slot's options and items), for the one-item trials
  // that explain it; null for the empty result.
  const std::shared_ptr<const ReachabilityInputs>& inputs() const { return inputs_; }
  // The finished main run of the computation: which rooms and panels it reached, and how it first
  // reached each room (the routes of route.h are read back from it); null for the empty result.
  const ReachabilityCalculator* run() const { return run_.get(); }

 private:
  friend ReachabilityResult ComputeReachability(const WorldData& world, const SlotSnapshot& slot);

  // Server location id to reachable. Built whole by the computation and then only read: open
  // addressing in one allocation, so building it costs no allocation per location and a lookup is
  // one hash and a short probe. Setting an id again overwrites it.
  class LocationTable {
   public:
    LocationTable() = default;
    explicit LocationTable(size_t expected_ids);
    void Set(int location_id, bool reachable);
    bool IsReachable(int location_id) const;

   private:
    enum State : int8_t { kEmpty, kUnreachable, kReachable };
    struct Slot {
      int location_id = 0;
      State state = kEmpty;
    };
    // The slot holding the id, or the empty slot where it belongs. The table is never more than
    // half full, so the probe always ends.
    size_t Find(int location_id) const;

    int bits_ = 4;
    std::vector<Slot> slots_;
  };

  LocationTable reachable_;
  std::shared_ptr<const ReachabilityInputs> inputs_;
  // Reads inputs_, so it comes after it and goes first.
  std::shared_ptr<const ReachabilityCalculator> run_;
};

// One full computation for the slot state of the snapshot, on the world's graph.
ReachabilityResult ComputeReachability(const WorldData& world, const SlotSnapshot& slot);
