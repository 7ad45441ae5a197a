#pragma once

// TrackerModel: the tracker's model below the views. It follows the slot state (every change
// tells it, SlotState::AddChangeListener), and on a worker thread of its own it makes one view of
// the state as it is then (tracker_view.h), computing reachability anew only when what it reads
// changed, and publishes it: View() hands the latest to any thread, and the `published` call
// tells the window that there is a new one. The network thread only takes note of a change and
// never waits for a computation.
//
// Changes that come close together are merged: the first change after a quiet time is worked on
// at once, and later ones wait until kMergeInterval has passed since the work before began, so a
// burst of packets costs a few computations (and the window a few redraws) a second rather than
// one each, while every change is shown within that interval. While a slot connection brings
// the slot's state (SlotSnapshot::IsSyncing: its item list and data-storage values are on their
// way), nothing is computed until the state is in or kSyncWait has passed, so a connection costs
// one computation. The wait begins with the room's info, before the server has answered the
// slot's login: it is long enough for a busy server (or machine) to bring the state, since a
// view made at its end shows a state half come (on a reconnection, one without any item).
//
// A model made without a worker (Threading::kCallerOnly) computes only when asked
// (RecalculateReachability, or a Refresh), on the asking thread: for tests and tools that want
// each step in their own hands.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tracker/tracker_view.h"

class SlotState;
struct WorldData;

class TrackerModel {
 public:
  static constexpr std::chrono::milliseconds kMergeInterval{40};
  static constexpr std::chrono::milliseconds kSyncWait{5000};

  enum class Threading { kWorker, kCallerOnly };

  // `published` runs on the thread that published a view, after View() returns it; it must only
  // take note (queue work for the window). Both `world` and `slot_state` outlive the model.
  TrackerModel(const WorldData& world, SlotState& slot_state, std::function<void()> published = {},
               Threading threading = Threading::kWorker, const TrackerSettings& settings = {});
  // Stops following the slot state and ends the worker, waiting for the work under way.
  ~TrackerModel();
  TrackerModel(const TrackerModel&) = delete;
  TrackerModel& operator=(const TrackerModel&) = delete;

  // Any thread. The latest view; the empty one before the first.
  std::shared_ptr<const TrackerView> View() const;

  // Any thread. The settings the views are made for. A change makes a new view of the slot state
  // and the computation of the latest view, without computing anew: the settings change what is
  // shown, not what is in reach. Without a worker, made at once on the calling thread.
  void SetSettings(const TrackerSettings& settings);
  TrackerSettings Settings() const;

  // Any thread. Asks for `published` to be called again, for a window whose other parts (the
  // connection's state) changed: at once when nothing is being worked on, else with the view that
  // is. Without a worker: RecalculateReachability.
  void Refresh();

  // A view of the slot state as it is now, made and published on the calling thread;
  // reachability is computed anew only when its inputs changed. The worker's job; any thread may
  // call it (tests and tools), one at a time.
  void RecalculateReachability();

  // Any thread: how many reachability computations the model has made (the views that reused one
  // do not count), and how many views it has published.
  uint64_t Recomputes() const;
  uint64_t Publishes() const;

  // Any thread: waits at most `timeout` until a view of at least this slot-state version is
  // published; the latest view either way.
  std::shared_ptr<const TrackerView> WaitForSlotVersion(uint64_t slot_version,
                                                        std::chrono::milliseconds timeout) const;

 private:
  void SlotChanged();
  // The latest view again, for the settings as they are now.
  void ShowSettings();
  void Run();
  void Publish(std::shared_ptr<const TrackerView> view);

  const WorldData& world_;
  SlotState& slot_state_;
  const std::function<void()> published_;
  int listener_ = 0;

  // Guards everything below; the worker waits on wake_, WaitForSlotVersion on published_cv_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable published_cv_;
  std::shared_ptr<const TrackerView> view_;
  TrackerSettings settings_;
  bool change_pending_ = false;
  bool settings_pending_ = false;
  bool refresh_pending_ = false;
  bool working_ = false;
  bool stopping_ = false;
  uint64_t recomputes_ = 0;
  uint64_t publishes_ = 0;

  // Held by the one recomputing (the worker, or a caller), for the members below.
  std::mutex compute_mutex_;
  TrackerViewBuilder builder_;
  std::shared_ptr<const SlotSnapshot> computed_from_;
  std::shared_ptr<const ReachabilityResult> reach_;

  // Last: started once everything above is there, and joined first.
  std::thread worker_;
};
