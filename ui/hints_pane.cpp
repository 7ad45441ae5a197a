/*
 * Fills a report list with one row per hint in the view and ties each row to a request for a
 * further hint on its item. Row i stands for hints[i]: UpdateIndicators replaces the vector and
 * the rows together, and the callback given to hint_menu looks the item up by row number.
 */
#include "ui/hints_pane.h"

#include <algorithm>

#include "game_data/world.h"
#include "tracker/tracker_view.h"
#include "ui/utf8_text.h"

HintsPane::HintsPane(wxWindow* parent)
    : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT),
      hint_menu(*this, [this](long row) -> std::optional<HintRequest> {
        // The page lists the slot's own items, named as the world names them for the server.
        return HintRequest{HintRequest::Kind::kItem,
                           WorldItemName(hints.at(static_cast<size_t>(row)).hint.item)};
      }) {
  AppendColumn("Item", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
  AppendColumn("Player", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
  AppendColumn("Location", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
  AppendColumn("Found", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
  columns.emplace(*this, std::vector<bool>{true, true, true, false});
}

HintsPane::~HintsPane() = default;

void HintsPane::UpdateIndicators(const std::shared_ptr<const TrackerView>& view) {
  // Rebuilding would lose the selection and the scroll position, so equal hints leave the rows as
  // they are.
  if (view->received_hints == hints) return;
  hints = view->received_hints;

  Freeze();
  DeleteAllItems();
  for (size_t i = 0; i < hints.size(); ++i) {
    const auto row = static_cast<long>(i);
    const HintView& hint = hints[i];
    InsertItem(row, FromUtf8(hint.item));
    SetItem(row, 1, hint.found_by_us ? wxString("you") : FromUtf8(hint.finder));
    SetItem(row, 2, FromUtf8(hint.location));
    SetItem(row, 3, hint.done ? "Found" : "");
    SetItemTextColour(row, hint.done ? wxColour(128, 128, 128) : *wxBLACK);
  }
  columns->Measure();
  Thaw();
}
