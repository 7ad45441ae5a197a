/*
 * Packs each request about a view into a closure and hands it to the question worker under its
 * kind, with the asker's mailbox and callback; both explanation requests share one path and differ
 * only in kind.
 */
#include "workers/trial_worker.h"

#include <utility>

void TrialWorker::Explain(UiMailbox asker, std::shared_ptr<const TrackerView> view, int location_id,
                          std::function<void(std::optional<LocationExplanation>)> done) {
  AskExplanation(kExplain, std::move(asker), std::move(view), location_id, std::move(done));
}

void TrialWorker::ExplainRouteEnd(UiMailbox asker, std::shared_ptr<const TrackerView> view,
                                  int location_id,
                                  std::function<void(std::optional<LocationExplanation>)> done) {
  AskExplanation(kRouteEnd, std::move(asker), std::move(view), location_id, std::move(done));
}

void TrialWorker::AskExplanation(Kind kind, UiMailbox asker,
                                 std::shared_ptr<const TrackerView> view, int location_id,
                                 std::function<void(std::optional<LocationExplanation>)> done) {
  // The closure shares ownership of the view, so the view outlives the caller's own pointer for as
  // long as the question exists.
  questions_.Ask<std::optional<LocationExplanation>>(
      kind, std::move(asker),
      [view = std::move(view), location_id] { return view->Explain(location_id); },
      std::move(done));
}

void TrialWorker::NextItems(UiMailbox asker, std::shared_ptr<const TrackerView> view,
                            std::function<void(std::vector<NextItem>)> done) {
  // Nothing is computed on the calling thread: the list is worked out only when the closure is
  // called.
  questions_.Ask<std::vector<NextItem>>(
      kNextItems, std::move(asker), [view = std::move(view)] { return view->NextItems(); },
      std::move(done));
}
