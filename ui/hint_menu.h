#pragma once

// "Request hint..." on the rows of a side page's list: a right click on a row, or the menu key
// on the one selected, opens a menu with it, and choosing it hands the row's request to the
// window (the requester), which asks the player to confirm it and sends it. Nothing is offered
// while the page has no requester, when the settings say "tracker only", or for a row that has
// nothing to ask for. User-interface thread only.

#include <wx/listctrl.h>

#include <functional>
#include <optional>

#include "slot_state/hint_points.h"

using HintRequester = std::function<void(const HintRequest& request)>;

class HintMenu {
 public:
  // `request_of_row` says what a row asks for, or nothing. The list outlives the menu.
  HintMenu(wxListView& list_view,
           std::function<std::optional<HintRequest>(long row)> request_of_row);

  void SetRequester(HintRequester hint_requester) { requester = std::move(hint_requester); }
  // What the row's menu offers to ask for; nothing when it offers nothing.
  std::optional<HintRequest> Offered(long row) const;
  // Choosing "Request hint..." on the row: hands its request to the requester. False when the
  // row offers none.
  bool Choose(long row) const;

 private:
  void OpenMenu(long row);

  wxListView& list;
  std::function<std::optional<HintRequest>(long row)> request_for;
  HintRequester requester;
};
