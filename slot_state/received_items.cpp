// The slot's item list with each item's sender, and the names of the team's players: what the
// window's list of received items shows.

#include <algorithm>
#include <utility>

#include "slot_state/slot_state.h"

void SlotState::RecordReceivedItems(const std::vector<ReceivedItem>& items) {
  std::vector<int64_t> ids;
  ids.reserve(items.size());
  for (const ReceivedItem& item : items) ids.push_back(item.item_id);
  // The count and the list change together: no snapshot has one without the other.
  CountReceivedItems(ids, [&] {
    for (const ReceivedItem& item : items) {
      if (item.index < 0) continue;
      const auto index = static_cast<uint64_t>(item.index);
      if (index < received_items.size()) {
        // The whole list again after a reconnect: the server's list only grows at its end.
        received_items[index] = item;
      } else if (index == received_items.size()) {
        received_items.push_back(item);
      }
      // An index beyond the end would leave a hole; the protocol client never delivers one.
    }
    ChangedLocked(kReceived);
  });
}

void SlotState::SetPlayerNames(std::map<int, std::string> names_by_slot) {
  {
    std::lock_guard lock(mutex);
    player_names = std::move(names_by_slot);
    ChangedLocked(kPlayers);
  }
  Notify();
}
