#pragma once

// NextItemsPane: the side pane's page "Next items": the items that would each put the most of
// the slot's unchecked locations in reach on their own, with that number, best first. The list
// is worked out by the window's TrialWorker, never on the user-interface thread, and comes back
// after every update. User-interface thread only.

#include <wx/listctrl.h>

#include <optional>
#include <vector>

#include "reachability/item_trials.h"
#include "ui/hint_menu.h"
#include "ui/side_pane.h"
#include "util/ui_thread.h"

class TrialWorker;

class NextItemsPane : public wxListView, public SidePage {
 public:
  // `worker` outlives the pane or is unset first (SetTrialWorker), or is null: then the list
  // stays empty.
  NextItemsPane(wxWindow* parent, TrialWorker* worker);
  ~NextItemsPane() override;

  wxWindow* PageWindow() override { return this; }
  // Asks for the view's list; the rows change once it comes. The list is empty until the first
  // call.
  void UpdateIndicators(const std::shared_ptr<const TrackerView>& view) override;

  // The worker to ask from now on; null to ask none (the rows stay as they are).
  void SetTrialWorker(TrialWorker* trial_worker) { worker = trial_worker; }

  // What the rows show now.
  const std::vector<NextItem>& GetItems() const { return items; }

  // "Request hint..." on a row: a hint for where its item is.
  HintMenu& GetHintMenu() { return hint_menu; }

 private:
  void ShowItems(const std::vector<NextItem>& next_items);

  TrialWorker* worker;
  // Where the worker's answers come; closed by the destructor.
  UiMailbox mailbox;
  std::vector<NextItem> items;
  // The item's name gives up width, so that the count stays in view.
  std::optional<ColumnFitter> columns;
  HintMenu hint_menu;
};
