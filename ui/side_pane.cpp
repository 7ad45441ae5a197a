#include "ui/side_pane.h"

SidePane::SidePane(wxWindow* parent) : wxChoicebook(parent, wxID_ANY) {
  Bind(wxEVT_CHOICEBOOK_PAGE_CHANGED, &SidePane::OnPageChanged, this);
}

void SidePane::AddSidePage(SidePage* page, const wxString& title) {
  pages_.push_back(page);
  stale_.push_back(false);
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
