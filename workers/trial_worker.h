#pragma once

// TrialWorker: the window's own thread for the one-item trials of a view of the model
// (TrackerView::Trials), so that neither the user-interface thread nor the model's worker waits
// for them: a QuestionWorker (util/question_worker.h). A view asks on the user-interface thread
// with its mailbox and gets its answer there later, unless it has closed the mailbox by then. Only
// the newest question of each kind waits while one is worked on: a pointer moving over many rows
// asks for the last one only.
//
// The owner destroys it before the windows that ask, and before the application ends; the
// destructor waits for the question being worked on.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "reachability/item_trials.h"
#include "tracker/tracker_view.h"
#include "util/question_worker.h"
#include "util/ui_thread.h"

class TrialWorker {
 public:
  // User-interface thread. The explanation of a location in the view (nothing without a slot),
  // handed to `done` on the user-interface thread unless `asker` is closed by then.
  void Explain(UiMailbox asker, std::shared_ptr<const TrackerView> view, int location_id,
               std::function<void(std::optional<LocationExplanation>)> done);
  // User-interface thread. The same for the end of the route that the map shows, as a question
  // of its own: the rows' explanations asked after it never take its place.
  void ExplainRouteEnd(UiMailbox asker, std::shared_ptr<const TrackerView> view, int location_id,
                       std::function<void(std::optional<LocationExplanation>)> done);
  // User-interface thread. The view's Next items list over the slot's unchecked locations,
  // handed over in the same way.
  void NextItems(UiMailbox asker, std::shared_ptr<const TrackerView> view,
                 std::function<void(std::vector<NextItem>)> done);

 private:
  // The kinds of question, an explanation first: it is what a pointer waits for; then the end of
  // a route, which the user asked for.
  enum Kind : size_t { kExplain, kRouteEnd, kNextItems, kKinds };

  void AskExplanation(Kind kind, UiMailbox asker, std::shared_ptr<const TrackerView> view,
                      int location_id,
                      std::function<void(std::optional<LocationExplanation>)> done);

  QuestionWorker questions_{kKinds, "work out what single items would open"};
};
