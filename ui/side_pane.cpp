#include "ui/side_pane.h"

#include <algorithm>

void FitColumns(wxListView& list) {
  for (int column = 0; column < list.GetColumnCount(); ++column) {
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(column, heading);
    list.SetColumnWidth(column, wxLIST_AUTOSIZE);
    // The heading's text and the room around it.
    const int heading_width = list.GetTextExtent(heading.GetText()).x + 24;
    list.SetColumnWidth(column, std::max(list.GetColumnWidth(column), heading_width));
  }
}

SidePane::SidePane(wxWindow* parent) : wxChoicebook(parent, wxID_ANY) {
  Bind(wxEVT_CHOICEBOOK_PAGE_CHANGED, &SidePane::OnPageChanged, this);
}

void SidePane::AddSidePage(SidePage* page, const wxString& title) {
  pages_.push_back(page);
  // Brought up to date when it first comes into view: a page may ask for work that is worth
  // doing only once it is seen.
  stale_.push_back(true);
  AddPage(page->PageWindow(), title);
}

void SidePane::UpdateIndicators() {
  const int selected = GetSelection();
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (static_cast<int>(i) == selected) {
      pages_[i]->UpdateIndicators();
      stale_[i] = false;
    } else {
      stale_[i] = true;
    }
  }
}

void SidePane::OnPageChanged(wxBookCtrlEvent& event) {
  const int selected = event.GetSelection();
  if (selected >= 0 && static_cast<size_t>(selected) < pages_.size() && stale_[selected]) {
    pages_[selected]->UpdateIndicators();
    stale_[selected] = false;
  }
  event.Skip();
}
