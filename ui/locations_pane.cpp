/*
 * Shows areas and their locations as rows of a virtual list, under a search box, a choice of order
 * and a summary line. A new view, typed text or a new order all lead to Rebuild, which has the
 * builder make a page and swaps it in if it differs. The list stores no row texts: it asks the
 * pane for them while painting, so page_ and the list's item count must change together. Choosing
 * a row, by Enter, activation or menu, passes a LocationsPageRow to the callbacks the pane was
 * given.
 */
#include "ui/locations_pane.h"

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <utility>

#include "config/app_config.h"
#include "game_data/world.h"
#include "tracker/tracker_view.h"
#include "ui/achievements_pane.h"
#include "ui/utf8_text.h"

namespace {

constexpr const char* kIndent = "   ";
// Menu ids run on from here: this one is "Show on map", and the command at index i in commands_
// gets kShowOnMapId + 1 + i. OpenMenu relies on that to turn an id back into a command.
constexpr int kShowOnMapId = wxID_HIGHEST + 1;
// The controls above the list may shrink to the narrowest pane.
constexpr int kSmallestControl = 40;
// The list leaves this much room around a column's text.
constexpr int kCountPadding = 12;

// A row's place on the page that outlives a rebuild: its area, and its location or none.
struct RowKey {
  int area_id = -1;
  int location_index = -1;
  bool operator==(const RowKey&) const = default;
};

RowKey KeyOf(const LocationsPageRow& row) { return {row.area_id, row.location_index}; }

// The first row with this key, or -1 when the page no longer has it.
long IndexOf(const std::vector<LocationsPageRow>& rows, const RowKey& key) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (KeyOf(rows[i]) == key) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

// The list itself: virtual, so that a rebuild costs only the rows in view.
class LocationsPane::RowList : public wxListView {
 public:
  // The pane is still under construction here, so its reference is only stored; its rows are first
  // read when the list asks for texts or looks.
  RowList(wxWindow* parent, const LocationsPane& pane)
      : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_NO_HEADER),
        pane_(pane) {
    const wxColour background = GetBackgroundColour().IsOk()
                                    ? GetBackgroundColour()
                                    : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    wxFont bold = GetFont();
    bold.MakeBold();
    area_.SetFont(bold);
    checked_.SetTextColour(wxColour(128, 128, 128));
    out_of_reach_.SetTextColour(UnachievedTextColour(background));
  }

  wxString OnGetItemText(long item, long column) const override {
    return column == 0 ? pane_.RowTextIndented(static_cast<size_t>(item))
                       : pane_.RowCount(static_cast<size_t>(item));
  }

  // The list uses the returned pointer without owning it, so the attributes are members, mutable
  // because this method is const. Null means the plain look. Checked is tested before reach, so a
  // checked location is grey even when it is out of reach; without a slot nothing is marked as out
  // of reach.
  wxItemAttr* OnGetItemAttr(long item) const override {
    const std::vector<LocationsPageRow>& rows = pane_.page_.rows;
    if (item < 0 || static_cast<size_t>(item) >= rows.size()) return nullptr;
    const LocationsPageRow& row = rows[static_cast<size_t>(item)];
    if (row.IsArea()) return &area_;
    if (row.checked) return &checked_;
    if (!row.reachable && pane_.page_.has_slot) return &out_of_reach_;
    return nullptr;
  }

 private:
  const LocationsPane& pane_;
  mutable wxItemAttr area_;
  mutable wxItemAttr checked_;
  mutable wxItemAttr out_of_reach_;
};

LocationsPane::LocationsPane(wxWindow* parent, const MapFile* map)
    : wxPanel(parent, wxID_ANY),
      builder_(std::make_unique<LocationsPageBuilder>(GetWorldData(),
                                                      MapReadingOrder(GetWorldData(), map))),
      order_(AreaOrderNamed(GetTrackerConfig().locations_order)) {
  // Without wxTE_PROCESS_ENTER the Enter key would not arrive as wxEVT_TEXT_ENTER below.
  search_ =
      new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  search_->SetHint("Find a location or area");
  search_->SetMinSize(wxSize(kSmallestControl, -1));
  const wxString orders[] = {"Map order", "Most in reach"};
  order_choice_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, orders);
  // The positions in the choice carry the meaning: 0 is map order, 1 is most in reach.
  // OnOrderChosen reads them back the same way.
  order_choice_->SetSelection(order_ == AreaOrder::kMostInReach ? 1 : 0);
  order_choice_->SetMinSize(wxSize(kSmallestControl, -1));
  summary_ = new wxStaticText(this, wxID_ANY, "");
  summary_->SetMinSize(wxSize(kSmallestControl, -1));
  list_ = new RowList(this, *this);
  // No headings: they are not shown, and would only widen the columns.
  list_->AppendColumn("", wxLIST_FORMAT_LEFT);
  list_->AppendColumn("", wxLIST_FORMAT_RIGHT);
  // The names take what the counts leave; a count needs its widest number in bold.
  columns_.emplace(*list_, std::vector<bool>{true, false}, [this] {
    // Only area rows have a count, and they are drawn in bold, so bold is what gets measured. A
    // widest count of 20 pixels asks for 20 + 12 = 32; with no counts to show, the result is 0 and
    // no padding is added.
    wxFont bold = list_->GetFont();
    bold.MakeBold();
    int widest = 0;
    for (size_t row = 0; row < page_.rows.size(); ++row) {
      if (page_.rows[row].IsArea()) {
        int width = 0, height = 0;
        list_->GetTextExtent(RowCount(row), &width, &height, nullptr, nullptr, &bold);
        widest = std::max(widest, width);
      }
    }
    return std::vector<int>{0, widest > 0 ? widest + kCountPadding : 0};
  });

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(search_, 0, wxEXPAND | wxALL, 4);
  sizer->Add(order_choice_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  sizer->Add(summary_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  sizer->Add(list_, 1, wxEXPAND);
  SetSizer(sizer);

  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // The 8 is the summary's border of 4 on either side, as in WrapSummary. A change of height
    // alone needs no new wrapping. Skipping the event lets the panel lay out its sizer as usual.
    if (GetClientSize().x - 8 != summary_width_) WrapSummary();
    event.Skip();
  });
  search_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Rebuild(); });
  search_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
    // The selected row, else the first location found.
    long row = list_->GetFirstSelected();
    for (size_t i = 0; row < 0 && i < page_.rows.size(); ++i) {
      if (!page_.rows[i].IsArea()) row = static_cast<long>(i);
    }
    if (row >= 0) {
      list_->Select(row);
      list_->Focus(row);
      Activate(row);
    }
  });
  search_->Bind(wxEVT_KEY_DOWN, &LocationsPane::OnSearchKey, this);
  order_choice_->Bind(wxEVT_CHOICE, &LocationsPane::OnOrderChosen, this);
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED,
              [this](wxListEvent& event) { Activate(event.GetIndex()); });
  list_->Bind(wxEVT_CONTEXT_MENU, &LocationsPane::OnContextMenu, this);
  // Rebuild returns early until a view has come, and also when the first page equals the empty
  // one, so the summary gets its first text here.
  ShowSummary();
}

LocationsPane::~LocationsPane() = default;

wxListView* LocationsPane::GetList() const { return list_; }

// An empty `applies` leaves the command enabled on every row. The order of the calls is the order
// in the menu.
void LocationsPane::AddRowCommand(const wxString& label, RowAction run,
                                  std::function<bool(const LocationsPageRow&)> applies) {
  commands_.push_back({label, std::move(run), std::move(applies)});
}

// Selecting the old text lets the next key typed replace it.
void LocationsPane::FocusSearch() {
  search_->SetFocus();
  search_->SelectAll();
}

void LocationsPane::UpdateIndicators(const std::shared_ptr<const TrackerView>& view) {
  // Kept so that typing and a change of order can rebuild the page without a new view.
  view_ = view;
  Rebuild();
}

wxString LocationsPane::RowText(size_t index) const {
  if (index >= page_.rows.size()) return wxString();
  const LocationsPageRow& row = page_.rows[index];
  const Area& area = GetWorldData().areas.at(static_cast<size_t>(row.area_id));
  if (row.IsArea()) return FromUtf8(area.name);
  wxString text = FromUtf8(area.locations.at(static_cast<size_t>(row.location_index)).name);
  // While searching, what a row's colour says is also said in words.
  if (page_.searching && page_.has_slot) {
    if (row.checked) {
      text += " (checked)";
    } else if (!row.reachable) {
      text += " (out of reach)";
    }
  }
  return text;
}

// Locations are set in under their area by blanks in the text itself; RowText stays free of them
// for other uses.
wxString LocationsPane::RowTextIndented(size_t index) const {
  if (index >= page_.rows.size()) return wxString();
  return page_.rows[index].IsArea() ? RowText(index) : kIndent + RowText(index);
}

// Empty for a location, and for an area while there is no slot; an area with nothing in reach
// shows 0.
wxString LocationsPane::RowCount(size_t index) const {
  if (index >= page_.rows.size() || !page_.rows[index].IsArea() || !page_.has_slot) {
    return wxString();
  }
  return wxString::Format("%d", page_.rows[index].in_reach);
}

std::optional<LocationsPageRow> LocationsPane::SelectedRow() const {
  const long row = list_->GetFirstSelected();
  if (row < 0 || static_cast<size_t>(row) >= page_.rows.size()) return std::nullopt;
  return page_.rows[static_cast<size_t>(row)];
}

// Builds the page anew and carries selection and scroll position over by key, since row numbers
// shift when rows come and go. An equal page returns before anything is touched.
void LocationsPane::Rebuild() {
  if (!view_) return;
  LocationsPage page = builder_->Build(*view_, search_->GetValue().utf8_string(), order_);
  if (page == page_) return;

  // What the user had in view and chose, to find again among the new rows.
  const long old_top = page_.rows.empty() ? -1 : list_->GetTopItem();
  const long old_selected = list_->GetFirstSelected();
  // area_id -1: none.
  RowKey top_key;
  RowKey selected_key;
  if (old_top >= 0 && static_cast<size_t>(old_top) < page_.rows.size()) {
    top_key = KeyOf(page_.rows[static_cast<size_t>(old_top)]);
  }
  if (old_selected >= 0 && static_cast<size_t>(old_selected) < page_.rows.size()) {
    selected_key = KeyOf(page_.rows[static_cast<size_t>(old_selected)]);
  }
  // True only when a search begins or ends, not when its text changes. The old scroll position is
  // then not restored.
  const bool search_changed = page.searching != page_.searching;
  page_ = std::move(page);

  const long count = static_cast<long>(page_.rows.size());
  list_->Freeze();
  // A virtual list keeps its selection by row number, so the old number is cleared before the rows
  // behind it change; otherwise another row could stay selected.
  if (old_selected >= 0 && old_selected < list_->GetItemCount()) list_->Select(old_selected, false);
  list_->SetItemCount(count);
  if (selected_key.area_id >= 0 && count > 0) {
    long selected = IndexOf(page_.rows, selected_key);
    // A row that went away hands the selection to the one that took its place.
    if (selected < 0) selected = std::min(old_selected, count - 1);
    list_->Select(selected);
    list_->Focus(selected);
  }
  if (top_key.area_id >= 0 && count > 0 && !search_changed) {
    long top = IndexOf(page_.rows, top_key);
    if (top < 0) top = std::min(old_top, count - 1);
    if (top != list_->GetTopItem()) {
      // From the top of the list, the least scroll that shows the last row of a page that
      // starts at `top` puts `top` first (or as near as the end of the list allows).
      list_->EnsureVisible(0);
      // With 10 rows to a page and top 20 of 100, row 29 is brought into view and rows 20 to 29
      // show. With 25 rows in all the target is capped at row 24, so rows 15 to 24 show.
      list_->EnsureVisible(std::min(top + std::max(list_->GetCountPerPage(), 1) - 1, count - 1));
    }
  }
  // A row may keep its number while its text or colour changes, and the list cannot know that, so
  // it is told to repaint.
  list_->RefreshItems(0, std::max(count - 1, 0L));
  columns_->Measure();
  list_->Thaw();
  ShowSummary();
}

// A search decides the wording first, so it reports its matches even without a slot. The label is
// wrapped again only when the text differs.
void LocationsPane::ShowSummary() {
  wxString text;
  if (page_.searching) {
    text = page_.locations == 0   ? wxString("No location matches")
           : page_.locations == 1 ? wxString("1 location found")
                                  : wxString::Format("%d locations found", page_.locations);
  } else if (!page_.has_slot) {
    text = "Connect to a slot to see what is in reach; type to find any location";
  } else {
    text = page_.locations == 0   ? wxString("Nothing in reach to check")
           : page_.locations == 1 ? wxString("1 location in reach")
                                  : wxString::Format("%d locations in reach", page_.locations);
  }
  if (summary_text_ != text) {
    summary_text_ = text;
    WrapSummary();
  }
}

void LocationsPane::WrapSummary() {
  // Wrapped rather than cut, so that a narrow pane still says it whole.
  const int width = GetClientSize().x - 8;
  // Wrap puts line breaks into the label, so each wrapping starts from the whole text; otherwise
  // the breaks of an earlier width would remain. The layout afterwards gives the list the height
  // the summary leaves.
  summary_->SetLabel(summary_text_);
  if (width > 0) summary_->Wrap(width);
  summary_width_ = width;
  Layout();
}

void LocationsPane::Activate(long row) {
  if (row < 0 || static_cast<size_t>(row) >= page_.rows.size() || !show_on_map_) return;
  show_on_map_(page_.rows[static_cast<size_t>(row)]);
}

// Entry 0 is the map and entry i + 1 is commands_[i], the order OpenMenu counts on. Entries that
// do not apply are listed but disabled.
std::vector<std::pair<wxString, bool>> LocationsPane::MenuFor(const LocationsPageRow& row) const {
  std::vector<std::pair<wxString, bool>> entries;
  entries.emplace_back("Show on map", static_cast<bool>(show_on_map_));
  for (const Command& command : commands_) {
    entries.emplace_back(command.label, !command.applies || command.applies(row));
  }
  return entries;
}

void LocationsPane::OpenMenu(long index, const wxPoint& where) {
  if (index < 0 || static_cast<size_t>(index) >= page_.rows.size()) return;
  // A copy, because events are still handled while the menu is open and a Rebuild then would
  // replace page_.rows.
  const LocationsPageRow row = page_.rows[static_cast<size_t>(index)];
  wxMenu menu;
  const std::vector<std::pair<wxString, bool>> entries = MenuFor(row);
  for (size_t i = 0; i < entries.size(); ++i) {
    menu.Append(kShowOnMapId + static_cast<int>(i), entries[i].first);
    menu.Enable(kShowOnMapId + static_cast<int>(i), entries[i].second);
  }
  const int chosen = list_->GetPopupMenuSelectionFromUser(menu, where);
  // Choosing kShowOnMapId + 2 runs commands_[1]. A menu closed without a choice returns wxID_NONE,
  // which is below kShowOnMapId and matches neither branch.
  if (chosen == kShowOnMapId) {
    if (show_on_map_) show_on_map_(row);
  } else if (chosen > kShowOnMapId &&
             static_cast<size_t>(chosen - kShowOnMapId - 1) < commands_.size()) {
    const Command& command = commands_[static_cast<size_t>(chosen - kShowOnMapId - 1)];
    if (command.run) command.run(row);
  }
}

void LocationsPane::OnContextMenu(wxContextMenuEvent& event) {
  long row = -1;
  wxPoint where = wxDefaultPosition;
  if (event.GetPosition() == wxDefaultPosition) {
    // The menu key: the row chosen, shown beside it.
    row = list_->GetFirstSelected();
    if (row < 0) row = list_->GetFocusedItem();
    wxRect rect;
    // If the row has no rectangle, `where` stays wxDefaultPosition and the menu opens at the mouse
    // pointer.
    if (row >= 0 && list_->GetItemRect(row, rect)) where = rect.GetBottomLeft();
  } else {
    where = list_->ScreenToClient(event.GetPosition());
    int flags = 0;
    row = list_->HitTest(where, flags);
  }
  // HitTest gives -1 for a click on the empty space below the rows, and no menu opens.
  if (row < 0) return;
  list_->Select(row);
  list_->Focus(row);
  OpenMenu(row, where);
}

// Down moves from the search box into the list, and is consumed even when there are no rows.
// Escape clears a search, which sends wxEVT_TEXT and so rebuilds the page; in an empty box it is
// passed on like other keys.
void LocationsPane::OnSearchKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      if (!page_.rows.empty()) {
        list_->SetFocus();
        // With nothing selected this is -1, which becomes the first row.
        const long row = std::max(list_->GetFirstSelected(), 0L);
        list_->Select(row);
        list_->Focus(row);
        list_->EnsureVisible(row);
      }
      return;
    case WXK_ESCAPE:
      if (!search_->IsEmpty()) {
        search_->Clear();
        return;
      }
      break;
    default:
      break;
  }
  event.Skip();
}

void LocationsPane::OnOrderChosen(wxCommandEvent&) {
  const AreaOrder chosen =
      order_choice_->GetSelection() == 1 ? AreaOrder::kMostInReach : AreaOrder::kMap;
  if (chosen == order_) return;
  order_ = chosen;
  // The setting is updated before save_settings_ runs, so the new order is there to be saved.
  GetTrackerConfig().locations_order = AreaOrderName(order_);
  if (save_settings_) save_settings_();
  Rebuild();
}
