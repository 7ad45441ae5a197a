#pragma once

// SidePane: the pane beside the map, a choice box of pages (achievements, items received, ...).
// A page is any window that redraws itself from the slot state; a new one is added with
// AddSidePage and needs nothing else from the pane or the main window. User-interface thread
// only.

#include <wx/choicebk.h>
#include <wx/listctrl.h>

#include <vector>

// A page of the side pane.
class SidePage {
 public:
  virtual ~SidePage() = default;
  // The page's window, a child of the pane.
  virtual wxWindow* PageWindow() = 0;
  // The slot state or the settings changed: show what they are now.
  virtual void UpdateIndicators() = 0;
};

// Sizes each column of a page's list to its widest text, never narrower than its heading.
void FitColumns(wxListView& list);

class SidePane : public wxChoicebook {
 public:
  explicit SidePane(wxWindow* parent);

  // Adds the page at the end of the choice box, under this title. The page's window must be a
  // child of this pane; the pane owns it from now on.
  void AddSidePage(SidePage* page, const wxString& title);
  // Updates the page in view at once, and each other one when it comes into view.
  void UpdateIndicators();

  const std::vector<SidePage*>& GetSidePages() const { return pages_; }

 private:
  void OnPageChanged(wxBookCtrlEvent& event);

  std::vector<SidePage*> pages_;  // in the choice box's order
  std::vector<bool> stale_;       // not updated since the slot state changed, or never
};
