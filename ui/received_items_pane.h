#pragma once

// ReceivedItemsPane: the items the slot has received, newest first, each with the player who sent
// it when that is another player ("Server" for an item the server itself handed out). A page of
// the side pane. Its rows are read from the view's slot state as they are drawn (a virtual list),
// so that an update costs the same however long the list. User-interface thread only.

#include <wx/listctrl.h>

#include <cstdint>
#include <memory>

#include "slot_state/slot_snapshot.h"
#include "ui/side_pane.h"

// An item's name as the views show it; "Unknown item N" for one the world does not name.
wxString ItemName(int64_t item_id);

class ReceivedItemsPane : public wxListView, public SidePage {
 public:
  // The list shows at most this many items, the newest.
  static constexpr long kMaxRows = 1000;

  explicit ReceivedItemsPane(wxWindow* parent);
  ~ReceivedItemsPane() override;

  wxWindow* PageWindow() override { return this; }
  // Shows the view's item list: the items that arrived since the last update come in at the top;
  // it starts over when the slot's item list did (another game, a new connection).
  void UpdateIndicators(const std::shared_ptr<const TrackerView>& view) override;

 private:
  wxString OnGetItemText(long row, long column) const override;

  // The slot state whose item list the rows show, and what of it they show: which list, how many
  // of its entries, and the slot that tells the senders apart.
  std::shared_ptr<const SlotSnapshot> slot;
  uint64_t shown_generation = 0;
  size_t shown_count = 0;
  int own_slot = -1;
};
