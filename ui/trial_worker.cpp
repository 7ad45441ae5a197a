#include "ui/trial_worker.h"

#include <unordered_map>
#include <utility>

#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "ui/area_popup.h"

void TrialWorker::Explain(UiMailbox asker, int location_id,
                          std::function<void(std::optional<LocationExplanation>)> done) {
  questions_.Ask<std::optional<LocationExplanation>>(
      kExplain, std::move(asker), [location_id] { return ExplainLocation(location_id); },
      std::move(done));
}

void TrialWorker::NextItems(UiMailbox asker,
                            std::function<void(std::optional<std::vector<NextItem>>)> done) {
  questions_.Ask<std::optional<std::vector<NextItem>>>(
      kNextItems, std::move(asker),
      [] {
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
      },
      std::move(done));
}
