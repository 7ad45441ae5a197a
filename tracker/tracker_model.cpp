/*
 * A single worker thread turns slot-state changes into published views. Changes and new settings
 * only set flags under mutex_ and wake Run, which decides when to work and calls
 * RecalculateReachability or ShowSettings; both end in Publish, which swaps view_ and then calls
 * published_. compute_mutex_ makes these two take turns and is taken before mutex_, so the order
 * must stay that way. Without a worker the same functions run on the calling thread, and
 * worker_.joinable() tells the two modes apart.
 */
#include "tracker/tracker_model.h"

#include <pthread.h>

#include <exception>
#include <string>
#include <utility>

#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "util/log.h"

TrackerModel::TrackerModel(const WorldData& world, SlotState& slot_state,
                           std::function<void()> published, Threading threading,
                           const TrackerSettings& settings)
    : world_(world),
      slot_state_(slot_state),
      published_(std::move(published)),
      settings_(settings),
      builder_(world) {
  // Until the first computation every location reads as out of reach.
  view_ = std::make_shared<const TrackerView>(builder_.Build(
      slot_state_.Snapshot(), std::make_shared<const ReachabilityResult>(), settings_, 0));
  listener_ = slot_state_.AddChangeListener([this] { SlotChanged(); });
  if (threading == Threading::kWorker) {
    change_pending_ = true;  // the state as it is now, before any change
    worker_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "vantrel-model");
      Run();
    });
  }
}

TrackerModel::~TrackerModel() {
  slot_state_.RemoveChangeListener(listener_);
  {
    // Set under the lock, so the worker cannot test its wait condition, miss the flag and then
    // sleep through the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

std::shared_ptr<const TrackerView> TrackerModel::View() const {
  std::lock_guard lock(mutex_);
  return view_;
}

void TrackerModel::SetSettings(const TrackerSettings& settings) {
  {
    std::lock_guard lock(mutex_);
    // Equal settings publish nothing.
    if (settings == settings_) return;
    settings_ = settings;
    settings_pending_ = true;
  }
  if (worker_.joinable()) {
    wake_.notify_all();
  } else {
    ShowSettings();
  }
}

void TrackerModel::ShowSettings() {
  // Held until Publish returns, so last->version + 1 cannot be taken twice. published_ therefore
  // runs with this mutex held: calling RecalculateReachability from it would deadlock.
  std::lock_guard computing(compute_mutex_);
  std::shared_ptr<const TrackerView> last;
  TrackerSettings settings;
  {
    std::lock_guard lock(mutex_);
    // Cleared in the same lock that copies the settings, so a later change sets it again and gets
    // its own view.
    settings_pending_ = false;
    last = view_;
    settings = settings_;
  }
  Publish(std::make_shared<const TrackerView>(
      builder_.Build(last->slot, last->reach, settings, last->version + 1)));
}

TrackerSettings TrackerModel::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void TrackerModel::SlotChanged() {
  {
    std::lock_guard lock(mutex_);
    change_pending_ = true;
  }
  wake_.notify_all();
}

void TrackerModel::Refresh() {
  if (!worker_.joinable()) {
    RecalculateReachability();
    return;
  }
  {
    // Publish clears refresh_pending_ because its own published_ call answers the request.
    std::lock_guard lock(mutex_);
    // The view under way tells the window anyway.
    if (working_ || change_pending_) {
      refresh_pending_ = true;
      return;
    }
  }
  if (published_) published_();
}

uint64_t TrackerModel::Recomputes() const {
  std::lock_guard lock(mutex_);
  return recomputes_;
}

uint64_t TrackerModel::Publishes() const {
  std::lock_guard lock(mutex_);
  return publishes_;
}

std::shared_ptr<const TrackerView> TrackerModel::WaitForSlotVersion(
    uint64_t slot_version, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The constructor's view may already hold a recent slot snapshot but has an empty reachability
  // result; version > 0 keeps it from ending the wait.
  published_cv_.wait_for(
      lock, timeout, [&] { return view_->version > 0 && view_->slot->version() >= slot_version; });
  return view_;
}

void TrackerModel::RecalculateReachability() {
  std::lock_guard computing(compute_mutex_);
  // Taken inside compute_mutex_, so a caller that had to wait works from the state at its turn.
  std::shared_ptr<const SlotSnapshot> slot = slot_state_.Snapshot();
  const TrackerSettings settings = Settings();
  bool computed = false;
  // Without a slot there is nothing to compute: the options are only defaults.
  if (!slot->HasSlot()) {
    reach_ = std::make_shared<const ReachabilityResult>();
    computed_from_.reset();
  } else if (!computed_from_ || !reach_ || !slot->SameReachInputs(*computed_from_)) {
    // If the computation throws, reach_ and computed_from_ still belong together and the next call
    // tries again.
    reach_ = std::make_shared<const ReachabilityResult>(ComputeReachability(world_, *slot));
    computed_from_ = slot;
    computed = true;
  }
  uint64_t version = 0;
  {
    std::lock_guard lock(mutex_);
    version = view_->version + 1;
    settings_pending_ = false;
    if (computed) ++recomputes_;
  }
  Publish(std::make_shared<const TrackerView>(builder_.Build(slot, reach_, settings, version)));
}

void TrackerModel::Publish(std::shared_ptr<const TrackerView> view) {
  {
    std::lock_guard lock(mutex_);
    view_.swap(view);
    ++publishes_;
    refresh_pending_ = false;
  }
  published_cv_.notify_all();
  if (published_) published_();
  // The view before is freed here, outside the lock.
}

void TrackerModel::Run() {
  using Clock = std::chrono::steady_clock;
  // When the last work began; long ago at first.
  Clock::time_point last_start = Clock::now() - kMergeInterval;
  // While the slot's state is arriving: until when the work waits for it.
  bool syncing_seen = false;
  Clock::time_point sync_deadline;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!change_pending_ && settings_pending_) {
      lock.unlock();
      ShowSettings();
      lock.lock();
      continue;
    }
    if (!change_pending_) {
      wake_.wait(lock, [&] { return stopping_ || change_pending_ || settings_pending_; });
      continue;
    }
    // Later changes of a burst join this one.
    if (Clock::now() < last_start + kMergeInterval) {
      // Only stopping ends this wait early. With work begun at 0 ms and changes at 10, 15 and 30
      // ms, one computation at 40 ms covers all three.
      wake_.wait_until(lock, last_start + kMergeInterval, [&] { return stopping_; });
      continue;
    }
    // SlotChanged takes mutex_, so it is released before entering slot_state_.
    lock.unlock();
    const bool syncing = slot_state_.Snapshot()->IsSyncing();
    lock.lock();
    if (syncing) {
      const Clock::time_point now = Clock::now();
      // The deadline is set once per sync, so further changes do not push it back: one at 3000 ms
      // leaves 2000 ms to wait.
      if (!syncing_seen) {
        syncing_seen = true;
        sync_deadline = now + kSyncWait;
      }
      if (now < sync_deadline) {
        // Wait for the next change (the one that may end it) or the end of the wait.
        change_pending_ = false;
        // During the wait below Refresh finds both flags false and calls published_ itself; a
        // request made earlier is answered here.
        const bool refresh = refresh_pending_;
        refresh_pending_ = false;
        if (refresh && published_) {
          lock.unlock();
          published_();
          lock.lock();
        }
        wake_.wait_until(lock, sync_deadline, [&] { return stopping_ || change_pending_; });
        // Also set after a timeout, so the loop goes round and finds the deadline passed.
        change_pending_ = true;
        continue;
      }
    } else {
      syncing_seen = false;
    }
    // Cleared before the snapshot is taken: a change during the work sets it again and causes
    // another round.
    change_pending_ = false;
    working_ = true;
    last_start = Clock::now();
    lock.unlock();
    // An exception leaving the thread would end the process. The last view stays up until another
    // change or setting.
    try {
      RecalculateReachability();
    } catch (const std::exception& failure) {
      WriteLog(std::string("Cannot work out what the tracker shows: ") + failure.what());
    }
    lock.lock();
    working_ = false;
    // A refresh asked for after the view went out.
    if (refresh_pending_) {
      refresh_pending_ = false;
      lock.unlock();
      if (published_) published_();
      lock.lock();
    }
  }
}
