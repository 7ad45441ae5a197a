#pragma once

// LocationsPane: the side pane's page "Locations": a search field, the choice of the areas' order
// (the map's reading order, or most in reach first, kept in config.yaml), a line that says what
// the list holds, and the list: the slot's unchecked locations in reach grouped by area (the
// area's name in bold with its count, then its locations), or, while text is in the field, every
// location of the slot whose area or name has every word typed, checked ones in grey and those out
// of reach in red, each marked in words too (tracker/locations_page.h works the rows out). The
// list follows every view of the model and keeps its scroll position and its selection: a row
// that went away passes the selection to the row that took its place.
//
// Enter (in the field or the list) or a double click shows the chosen row on the map
// (SetShowOnMap); a right click or the menu key opens the row's menu, "Show on map" and the
// commands added with AddRowCommand. From the field, the down arrow goes to the list and Escape
// empties the field; Tab goes field, order, list. User-interface thread only.

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tracker/locations_page.h"
#include "ui/side_pane.h"

struct MapFile;

class LocationsPane : public wxPanel, public SidePage {
 public:
  using RowAction = std::function<void(const LocationsPageRow&)>;

  // `map`: the drawn map whose reading order the areas follow, or null (areas.yaml's places). The
  // order chosen comes from the configuration, and each change is saved there.
  LocationsPane(wxWindow* parent, const MapFile* map);
  ~LocationsPane() override;

  wxWindow* PageWindow() override { return this; }
  void UpdateIndicators(const std::shared_ptr<const TrackerView>& view) override;

  // What Enter and a double click on a row do, and the menu's "Show on map".
  void SetShowOnMap(RowAction show) { show_on_map_ = std::move(show); }
  // Adds a command to the rows' menu, after the ones before it. `applies` says for which rows it
  // is offered (enabled); none: every row.
  void AddRowCommand(const wxString& label, RowAction run,
                     std::function<bool(const LocationsPageRow&)> applies = {});

  // What saves the configuration once the order was changed in it.
  void SetSaveSettings(std::function<void()> save) { save_settings_ = std::move(save); }

  // Puts the cursor in the search field, its text selected.
  void FocusSearch();

  wxTextCtrl* GetSearchField() const { return search_; }
  wxChoice* GetOrderChoice() const { return order_choice_; }
  wxListView* GetList() const;
  wxStaticText* GetSummary() const { return summary_; }
  // What the line above the list says (it is shown wrapped to the pane's width).
  const wxString& GetSummaryText() const { return summary_text_; }
  const LocationsPage& GetPage() const { return page_; }
  AreaOrder GetOrder() const { return order_; }
  // The text of a row as the list shows it (its first column, without the indent), and its
  // count column.
  wxString RowText(size_t index) const;
  wxString RowCount(size_t index) const;
  // The selected row, if any.
  std::optional<LocationsPageRow> SelectedRow() const;
  // The menu a row would open: its labels, and whether each is enabled.
  std::vector<std::pair<wxString, bool>> MenuFor(const LocationsPageRow& row) const;

 private:
  class RowList;
  struct Command {
    wxString label;
    RowAction run;
    std::function<bool(const LocationsPageRow&)> applies;
  };

  // Works the rows out again for the view, the field and the order, and shows them when they
  // changed, keeping the scroll position and the selection.
  void Rebuild();
  void ShowSummary();
  void WrapSummary();
  // RowText with a location's indent under its area.
  wxString RowTextIndented(size_t index) const;
  void Activate(long row);
  void OpenMenu(long index, const wxPoint& where);
  void OnSearchKey(wxKeyEvent& event);
  void OnOrderChosen(wxCommandEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);

  std::unique_ptr<LocationsPageBuilder> builder_;
  std::shared_ptr<const TrackerView> view_;
  LocationsPage page_;
  AreaOrder order_ = AreaOrder::kMap;
  wxTextCtrl* search_ = nullptr;
  wxChoice* order_choice_ = nullptr;
  wxStaticText* summary_ = nullptr;
  RowList* list_ = nullptr;
  // The names give up width, so that the counts stay in view.
  std::optional<ColumnFitter> columns_;
  RowAction show_on_map_;
  std::function<void()> save_settings_;
  wxString summary_text_;
  int summary_width_ = -1;
  std::vector<Command> commands_;
};
