#include "ui/trial_worker.h"

#include <wx/app.h>

#include <exception>
#include <unordered_map>
#include <utility>

#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "ui/area_popup.h"
#include "util/log.h"

TrialWorker::TrialWorker() : thread_([this] { Run(); }) {}

TrialWorker::~TrialWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    explain_job_.reset();
    next_items_job_.reset();
  }
  wake_.notify_all();
  thread_.join();
}

uint64_t TrialWorker::Await(wxWindow* window, std::function<void(const void* answer)> deliver) {
  const uint64_t key = deliveries_->next_key++;
  deliveries_->waiting.emplace(key, Waiting{window, std::move(deliver)});
  return key;
}

void TrialWorker::Queue(std::optional<Job>& slot, Job job) {
  {
    std::lock_guard lock(mutex_);
    if (slot) deliveries_->waiting.erase(slot->key);
    slot = std::move(job);
  }
  wake_.notify_one();
}

template <typename Answer>
void TrialWorker::Hand(uint64_t key, Answer answer) {
  if (wxTheApp == nullptr) return;
  wxTheApp->CallAfter([deliveries = deliveries_, key, answer = std::move(answer)] {
    auto entry = deliveries->waiting.find(key);
    if (entry == deliveries->waiting.end()) return;
    Waiting waiting = std::move(entry->second);
    deliveries->waiting.erase(entry);
    if (waiting.window) waiting.deliver(&answer);
  });
}

void TrialWorker::Explain(wxWindow* window, int location_id,
                          std::function<void(std::optional<LocationExplanation>)> done) {
  using Answer = std::optional<LocationExplanation>;
  const uint64_t key = Await(window, [done = std::move(done)](const void* answer) {
    done(*static_cast<const Answer*>(answer));
  });
  Queue(explain_job_, {key, [this, key, location_id] { Hand(key, ExplainLocation(location_id)); }});
}

void TrialWorker::NextItems(wxWindow* window,
                            std::function<void(std::optional<std::vector<NextItem>>)> done) {
  using Answer = std::optional<std::vector<NextItem>>;
  const uint64_t key = Await(window, [done = std::move(done)](const void* answer) {
    done(*static_cast<const Answer*>(answer));
  });
  Queue(next_items_job_, {key, [this, key] {
                            // The locations a player would still go for: the slot's own, not
                            // checked yet.
                            std::unordered_map<int, const AreaLocation*> locations;
                            for (const Area& area : WorldAreas()) {
                              for (const AreaLocation& location : area.locations) {
                                locations[location.location_id] = &location;
                              }
                            }
                            Hand(key, GetNextItems([&](int location_id) {
                                   auto location = locations.find(location_id);
                                   return location != locations.end() &&
                                          !IsLocationChecked(location_id) &&
                                          IsCountedLocation(*location->second);
                                 }));
                          }});
}

void TrialWorker::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || explain_job_ || next_items_job_; });
      if (stopping_) return;
      // An explanation is what a pointer waits for; it goes first.
      std::optional<Job>& slot = explain_job_ ? explain_job_ : next_items_job_;
      job = std::move(*slot);
      slot.reset();
    }
    try {
      job.work();
    } catch (const std::exception& failure) {
      WriteLog(std::string("Cannot work out what single items would open: ") + failure.what());
    }
  }
}
