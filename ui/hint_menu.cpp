#include "ui/hint_menu.h"

#include <wx/menu.h>

#include "config/app_config.h"

HintMenu::HintMenu(wxListView& list_view,
                   std::function<std::optional<HintRequest>(long row)> request_of_row)
    : list(list_view), request_for(std::move(request_of_row)) {
  list.Bind(wxEVT_LIST_ITEM_RIGHT_CLICK,
            [this](wxListEvent& event) { OpenMenu(event.GetIndex()); });
  // The keyboard's menu key: the menu of the row selected. A right click comes as both events;
  // the one over a row has been handled above.
  list.Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
    if (event.GetPosition() == wxDefaultPosition) {
      OpenMenu(list.GetFirstSelected());
    } else {
      event.Skip();
    }
  });
}

std::optional<HintRequest> HintMenu::Offered(long row) const {
  if (!requester || GetTrackerConfig().tracker_only || row < 0 || row >= list.GetItemCount()) {
    return std::nullopt;
  }
  std::optional<HintRequest> request = request_for(row);
  if (request && request->name.empty()) return std::nullopt;
  return request;
}

bool HintMenu::Choose(long row) const {
  std::optional<HintRequest> request = Offered(row);
  if (!request) return false;
  requester(*request);
  return true;
}

void HintMenu::OpenMenu(long row) {
  if (!Offered(row)) return;
  wxMenu menu;
  const int request_item = wxWindow::NewControlId();
  menu.Append(request_item, "Request hint...");
  const int chosen = list.GetPopupMenuSelectionFromUser(menu);
  wxWindow::UnreserveControlId(request_item);
  // Once the menu is gone: the requester's dialog does not come up under it.
  if (chosen == request_item) Choose(row);
}
