/*
 * Hands each view to the worker and fills the list when the answer comes back through the mailbox.
 * Row numbers are indexes into `items`, which the hint menu relies on to find a row's item.
 */
#include "ui/next_items_pane.h"

#include "game_data/world.h"
#include "ui/utf8_text.h"
#include "workers/trial_worker.h"

NextItemsPane::NextItemsPane(wxWindow* parent, TrialWorker* trial_worker)
    : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT),
      worker(trial_worker),
      hint_menu(*this, [this](long row) -> std::optional<HintRequest> {
        // The item's name as the server knows it, without the copy the row names.
        return HintRequest{HintRequest::Kind::kItem,
                           WorldItemName(items.at(static_cast<size_t>(row)).item_id)};
      }) {
  AppendColumn("Item", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
  AppendColumn("Locations", wxLIST_FORMAT_RIGHT, wxLIST_AUTOSIZE_USEHEADER);
  // Made after the columns are added, because its constructor already measures them.
  columns.emplace(*this, std::vector<bool>{true, false});
}

// The answer's callback holds a pointer to this pane.
NextItemsPane::~NextItemsPane() { mailbox.Close(); }

void NextItemsPane::UpdateIndicators(const std::shared_ptr<const TrackerView>& view) {
  if (worker == nullptr) return;
  worker->NextItems(mailbox, view,
                    [this](const std::vector<NextItem>& next_items) { ShowItems(next_items); });
}

void NextItemsPane::ShowItems(const std::vector<NextItem>& next_items) {
  // An unchanged answer leaves the rows alone, and with them the selection and scroll position.
  if (next_items == items) return;
  items = next_items;
  Freeze();
  DeleteAllItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const auto row = static_cast<long>(i);
    InsertItem(row, FromUtf8(items[i].name));
    SetItem(row, 1, wxString::Format("%d", items[i].locations));
  }
  columns->Measure();
  Thaw();
}
