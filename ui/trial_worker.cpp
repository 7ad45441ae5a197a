#include "ui/trial_worker.h"

#include <wx/app.h>

#include <unordered_map>
#include <utility>

#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "ui/area_popup.h"

TrialWorker::TrialWorker() = default;

TrialWorker::~TrialWorker() = default;

template <typename Answer>
void TrialWorker::Ask(Kind kind, wxWindow* window, std::function<void(Answer)> done,
                      std::function<Answer()> work) {
  const uint64_t key = deliveries_->next_key++;
  deliveries_->waiting.emplace(key, Waiting{window, [done = std::move(done)](const void* answer) {
                                              done(*static_cast<const Answer*>(answer));
                                            }});
  auto job = [deliveries = deliveries_, key, work = std::move(work)] {
    Answer answer = work();
    if (wxTheApp == nullptr) return;
    wxTheApp->CallAfter([deliveries, key, answer = std::move(answer)] {
      auto entry = deliveries->waiting.find(key);
      if (entry == deliveries->waiting.end()) return;
      Waiting waiting = std::move(entry->second);
      deliveries->waiting.erase(entry);
      if (waiting.window) waiting.deliver(&answer);
    });
  };
  if (std::optional<uint64_t> dropped = jobs_.Post(kind, key, std::move(job))) {
    deliveries_->waiting.erase(*dropped);
  }
}

void TrialWorker::Explain(wxWindow* window, int location_id,
                          std::function<void(std::optional<LocationExplanation>)> done) {
  Ask<std::optional<LocationExplanation>>(kExplain, window, std::move(done),
                                          [location_id] { return ExplainLocation(location_id); });
}

void TrialWorker::NextItems(wxWindow* window,
                            std::function<void(std::optional<std::vector<NextItem>>)> done) {
  Ask<std::optional<std::vector<NextItem>>>(kNextItems, window, std::move(done), [] {
    // Without a slot the options are only defaults, and no one's items would open anything.
    if (!HasSlot()) return std::optional<std::vector<NextItem>>(std::vector<NextItem>{});
    // The locations a player would still go for: the slot's own, not checked yet.
    std::unordered_map<int, const AreaLocation*> locations;
    for (const Area& area : WorldAreas()) {
      for (const AreaLocation& location : area.locations) {
        locations[location.location_id] = &location;
      }
    }
    return GetNextItems([&](int location_id) {
      auto location = locations.find(location_id);
      return location != locations.end() && !IsLocationChecked(location_id) &&
             IsCountedLocation(*location->second);
    });
  });
}
