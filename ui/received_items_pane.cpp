#include "ui/received_items_pane.h"

#include <algorithm>
#include <string>

#include "game_data/world.h"
#include "slot_state/hints.h"
#include "slot_state/slot_state.h"
#include "ui/utf8_text.h"

namespace {

constexpr int kSenderWidth = 110;

wxString ItemName(int64_t item_id) {
  const std::string name = WorldItemName(item_id);
  if (!name.empty()) return FromUtf8(name);
  return wxString::Format("Unknown item %lld", static_cast<long long>(item_id));
}

// Who sent the item, unless the slot's own world held it.
wxString SenderName(const ReceivedItem& item, int own_slot) {
  if (item.sender == own_slot) return wxString();
  if (item.sender == 0) return "Server";
  const std::string name = GetSlotState().GetPlayerName(item.sender);
  if (!name.empty()) return FromUtf8(ShownName(name));
  return wxString::Format("Player %d", item.sender);
}

}  // namespace

ReceivedItemsPane::ReceivedItemsPane(wxWindow* parent)
    : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT) {
  AppendColumn("Item", wxLIST_FORMAT_LEFT, 180);
  AppendColumn("From", wxLIST_FORMAT_LEFT, kSenderWidth);
  // The item's name takes whatever the sender's column leaves.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    SetColumnWidth(0, std::max(GetClientSize().x - GetColumnWidth(1), kSenderWidth));
    event.Skip();
  });
  UpdateIndicators();
}

ReceivedItemsPane::~ReceivedItemsPane() = default;

void ReceivedItemsPane::UpdateIndicators() {
  const int slot = GetSlotState().GetGame().slot;
  ReceivedItemList list = GetSlotState().GetReceivedItems(shown_count);
  if (list.generation != shown_generation || list.total < shown_count || slot != own_slot) {
    // Another list, or another slot to tell senders apart by: every row again.
    DeleteAllItems();
    shown_generation = list.generation;
    shown_count = 0;
    own_slot = slot;
    list = GetSlotState().GetReceivedItems(0);
  }
  if (list.items.empty()) return;
  Freeze();
  // Only the newest kMaxRows can still be shown.
  size_t first = 0;
  if (list.items.size() > static_cast<size_t>(kMaxRows)) first = list.items.size() - kMaxRows;
  for (size_t i = first; i < list.items.size(); ++i) {
    const ReceivedItem& item = list.items[i];
    const long row = InsertItem(0, ItemName(item.item_id));
    SetItem(row, 1, SenderName(item, own_slot));
  }
  while (GetItemCount() > kMaxRows) DeleteItem(GetItemCount() - 1);
  Thaw();
  shown_count += list.items.size();
}
