#pragma once

// QuestionWorker: answers the window's questions on a thread of its own (NewestJobs), so that
// the user-interface thread never waits for them, and hands each answer back to its asker on the
// user-interface thread through the asker's mailbox (util/ui_thread.h): an answer for a window
// that has closed its mailbox by then is dropped. While one question is worked on, only the
// newest question of each kind waits; the one it replaced is never answered.
//
// Its owner asks on the user-interface thread only. The destructor drops the questions that wait
// and waits for the one being worked on, whose answer may still arrive afterwards.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "util/newest_jobs.h"
#include "util/ui_thread.h"

class QuestionWorker {
 public:
  // `what` names the work in the log line of a question whose work threw (it is not answered).
  QuestionWorker(size_t kinds, std::string what) : jobs_(kinds, std::move(what)) {}

  // User-interface thread. Queues `work` as the waiting question of `kind`; `done` gets its
  // answer later on the user-interface thread, if `asker` is still open then. `done` never
  // leaves the user-interface thread (it is destroyed there), so it may own window state; `work`
  // is run and destroyed on the worker.
  template <typename Answer>
  void Ask(size_t kind, UiMailbox asker, std::function<Answer()> work,
           std::function<void(Answer)> done);

 private:
  // Who waits for the answer to a question, by the question's key. User-interface thread only:
  // the worker only carries the keys.
  struct Waiting {
    UiMailbox asker;
    std::function<void(const void* answer)> deliver;
  };
  struct Deliveries {
    uint64_t next_key = 1;
    std::map<uint64_t, Waiting> waiting;
  };

  static void Deliver(Deliveries& deliveries, uint64_t key, const void* answer);

  std::shared_ptr<Deliveries> deliveries_ = std::make_shared<Deliveries>();
  // Last: its thread stops first, while everything above is still there.
  NewestJobs jobs_;
};

template <typename Answer>
void QuestionWorker::Ask(size_t kind, UiMailbox asker, std::function<Answer()> work,
                         std::function<void(Answer)> done) {
  const uint64_t key = deliveries_->next_key++;
  deliveries_->waiting.emplace(
      key, Waiting{std::move(asker), [done = std::move(done)](const void* answer) {
                     done(*static_cast<const Answer*>(answer));
                   }});
  auto job = [deliveries = deliveries_, key, work = std::move(work)] {
    auto answer = std::make_shared<const Answer>(work());
    PostToUiThread([deliveries, key, answer] { Deliver(*deliveries, key, answer.get()); });
  };
  if (std::optional<uint64_t> dropped = jobs_.Post(kind, key, std::move(job))) {
    deliveries_->waiting.erase(*dropped);
  }
}
