#pragma once

// ReceivedItemsPane: the items the slot has received, newest first, each with the player who sent
// it when that is another player ("Server" for an item the server itself handed out). A page of
// the side pane. User-interface thread only.

#include <wx/listctrl.h>

#include <cstdint>

#include "ui/side_pane.h"

class ReceivedItemsPane : public wxListView, public SidePage {
 public:
  // The list shows at most this many items, the newest.
  static constexpr long kMaxRows = 1000;

  explicit ReceivedItemsPane(wxWindow* parent);
  ~ReceivedItemsPane() override;

  wxWindow* PageWindow() override { return this; }
  // Adds the items that arrived since the last update at the top; starts over when the slot's
  // item list did (another game, a new connection).
  void UpdateIndicators() override;

 private:
  // Which list the rows show and how many of its entries.
  uint64_t shown_generation = 0;
  size_t shown_count = 0;
  int own_slot = -1;
};
