/*
 * Shows the received items as a virtual list: UpdateIndicators keeps the view's slot state and
 * sets the row count, and OnGetItemText makes each text from that state when a row is drawn. The
 * state is replaced only when the item list changed.
 */
#include "ui/received_items_pane.h"

#include <algorithm>
#include <string>

#include "game_data/world.h"
#include "slot_state/hints.h"
#include "tracker/tracker_view.h"
#include "ui/utf8_text.h"

namespace {

constexpr int kSenderWidth = 110;

// Who sent the item, unless the slot's own world held it.
wxString SenderName(const SlotSnapshot& slot, const ReceivedItem& item, int own_slot) {
  // Tested before the name lookup, so that the slot's own items leave the column blank.
  if (item.sender == own_slot) return wxString();
  if (item.sender == 0) return "Server";
  const std::string name = slot.PlayerName(item.sender);
  if (!name.empty()) return FromUtf8(ShownName(name));
  return wxString::Format("Player %d", item.sender);
}

}  // namespace

wxString ItemName(int64_t item_id) {
  const std::string name = WorldItemName(item_id);
  if (!name.empty()) return FromUtf8(name);
  return wxString::Format("Unknown item %lld", static_cast<long long>(item_id));
}

// Starts with an empty slot state, so that OnGetItemText has one to read before the first update.
ReceivedItemsPane::ReceivedItemsPane(wxWindow* parent)
    : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      slot(std::make_shared<const SlotSnapshot>()) {
  AppendColumn("Item", wxLIST_FORMAT_LEFT, 180);
  AppendColumn("From", wxLIST_FORMAT_LEFT, kSenderWidth);
  // The item's name takes whatever the sender's column leaves.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    SetColumnWidth(0, std::max(GetClientSize().x - GetColumnWidth(1), kSenderWidth));
    event.Skip();
  });
}

ReceivedItemsPane::~ReceivedItemsPane() = default;

void ReceivedItemsPane::UpdateIndicators(const std::shared_ptr<const TrackerView>& view) {
  const std::vector<ReceivedItem>& items = view->slot->ReceivedItems();
  // The count alone would miss another list of the same length, say 5 items before and 5 after, so
  // the generation and the slot are compared too.
  const bool another_list = view->slot->ReceivedItemsGeneration() != shown_generation ||
                            view->slot->Game().slot != own_slot || items.size() < shown_count;
  if (!another_list && items.size() == shown_count) return;
  slot = view->slot;
  shown_generation = slot->ReceivedItemsGeneration();
  own_slot = slot->Game().slot;
  shown_count = items.size();
  // Only the newest kMaxRows can still be shown.
  const long rows = std::min(static_cast<long>(items.size()), kMaxRows);
  if (GetItemCount() != rows) SetItemCount(rows);
  // A new item at the top moves the others down a row, so all rows are redrawn.
  if (rows > 0) RefreshItems(0, rows - 1);
}

wxString ReceivedItemsPane::OnGetItemText(long row, long column) const {
  const std::vector<ReceivedItem>& items = slot->ReceivedItems();
  if (row < 0 || static_cast<size_t>(row) >= items.size()) return wxString();
  // Rows run against the list's order: of 5 items, row 0 shows index 4 and row 4 index 0.
  const ReceivedItem& item = items[items.size() - 1 - static_cast<size_t>(row)];
  return column == 0 ? ItemName(item.item_id) : SenderName(*slot, item, own_slot);
}
