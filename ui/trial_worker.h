#pragma once

// TrialWorker: the window's own thread for the one-item trials (reachability/item_trials.h), so
// that neither the user-interface thread nor the poll thread waits for them. A view asks on the
// user-interface thread and gets its answer there later, as a call queued on the application;
// an answer for a window that is gone by then is dropped. Only the newest question of each kind
// waits while one is worked on: a pointer moving over many rows asks for the last one only.
//
// The owner destroys it before the windows that ask, and before the application ends; the
// destructor waits for the question being worked on.

#include <wx/window.h>
// After a header that brings wx's definitions, which this one needs and does not include.
#include <wx/weakref.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "reachability/item_trials.h"
#include "util/newest_jobs.h"

class TrialWorker {
 public:
  TrialWorker();
  ~TrialWorker();
  TrialWorker(const TrialWorker&) = delete;
  TrialWorker& operator=(const TrialWorker&) = delete;

  // User-interface thread. The explanation of a location of the last published computation
  // (nothing before the first), handed to `done` on the user-interface thread unless `window`
  // has been destroyed by then.
  void Explain(wxWindow* window, int location_id,
               std::function<void(std::optional<LocationExplanation>)> done);
  // User-interface thread. The Next items list over the slot's unchecked locations, handed over
  // in the same way.
  void NextItems(wxWindow* window, std::function<void(std::optional<std::vector<NextItem>>)> done);

 private:
  // The kinds of question, an explanation first: it is what a pointer waits for.
  enum Kind : size_t { kExplain, kNextItems, kKinds };

  // What waits for the user-interface thread: the asking window and what to do with the answer.
  // Touched on the user-interface thread only; the worker only carries the keys.
  struct Waiting {
    wxWeakRef<wxWindow> window;
    std::function<void(const void* answer)> deliver;
  };
  struct Deliveries {
    uint64_t next_key = 1;
    std::map<uint64_t, Waiting> waiting;
  };

  // User-interface thread: notes who waits for the answer of `work`, then queues it; a question
  // of the same kind that still waited is dropped with its asker.
  template <typename Answer>
  void Ask(Kind kind, wxWindow* window, std::function<void(Answer)> done,
           std::function<Answer()> work);

  std::shared_ptr<Deliveries> deliveries_ = std::make_shared<Deliveries>();
  // Last: its thread stops first, while everything above is still there.
  NewestJobs jobs_{kKinds, "work out what single items would open"};
};
