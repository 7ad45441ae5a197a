/*
 * Matches a finished answer to its waiting asker by key, at most once.
 */
#include "util/question_worker.h"

void QuestionWorker::Deliver(Deliveries& deliveries, uint64_t key, const void* answer) {
  auto entry = deliveries.waiting.find(key);
  if (entry == deliveries.waiting.end()) return;
  Waiting waiting = std::move(entry->second);
  // Erased before the mailbox check, so a closed asker leaves no entry.
  deliveries.waiting.erase(entry);
  if (waiting.asker.IsOpen()) waiting.deliver(answer);
}
