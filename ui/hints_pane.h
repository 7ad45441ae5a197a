#pragma once

// HintsPane: the side pane's page "Hints": the hints whose items the slot is to receive, each
// with the item, the player in whose world it waits ("you" for the slot's own), the location
// there, and whether it has been found. Hints still to find come first, in black; found ones follow
// in grey. User-interface thread only.

#include <wx/listctrl.h>

#include <optional>
#include <vector>

#include "slot_state/hints.h"
#include "ui/hint_menu.h"
#include "ui/side_pane.h"

class HintsPane : public wxListView, public SidePage {
 public:
  explicit HintsPane(wxWindow* parent);
  ~HintsPane() override;

  wxWindow* PageWindow() override { return this; }
  // Shows the view's hints for the slot; the rows are rebuilt only when they changed.
  void UpdateIndicators(const std::shared_ptr<const TrackerView>& view) override;

  // What the rows show, in order.
  const std::vector<HintView>& GetHints() const { return hints; }

  // "Request hint..." on a row: another hint for its item (another copy of it, say).
  HintMenu& GetHintMenu() { return hint_menu; }

 private:
  std::vector<HintView> hints;
  // The names give up width, so that "Found" stays in view.
  std::optional<ColumnFitter> columns;
  HintMenu hint_menu;
};
