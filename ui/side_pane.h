#pragma once

// SidePane: the pane beside the map, a choice box of pages (achievements, items received, ...).
// A page is any window that shows part of a view of the model (tracker/tracker_view.h); a new one
// is added with AddSidePage and needs nothing else from the pane or the main window. The pane's
// width follows the window (FollowSplitter), and the pages' columns follow the pane's
// (ColumnFitter). User-interface thread only.

#include <wx/choicebk.h>
#include <wx/listctrl.h>
#include <wx/splitter.h>

#include <functional>
#include <memory>
#include <vector>

class TrackerView;

// A page of the side pane.
class SidePage {
 public:
  virtual ~SidePage() = default;
  // The page's window, a child of the pane.
  virtual wxWindow* PageWindow() = 0;
  // A new view of the model: show what it says.
  virtual void UpdateIndicators(const std::shared_ptr<const TrackerView>& view) = 0;
};

// However narrow the list, a column that gives up width keeps at least this much.
inline constexpr int kNarrowestColumn = 48;

// How a page's columns share a list `width` pixels wide, from the width each needs (`natural`):
// while they all fit, each has what it needs and the first column that `yields` takes what is
// left over; when they do not, the other columns keep what they need and the yielding ones share
// the rest, those that need less than an equal share keeping their width and the widest ones
// cut to equal shares (the list ends their texts with an ellipsis), none below
// kNarrowestColumn unless the list is too narrow even for that.
std::vector<int> ShareColumnWidths(const std::vector<int>& natural, const std::vector<bool>& yields,
                                   int width);

// Keeps a page's list columns fitted to the list's width (ShareColumnWidths) as its rows and its
// size change; a row whose texts are cut shows them whole in its tooltip. The list outlives it.
class ColumnFitter {
 public:
  // `measuring`, when given, says what each column needs instead of the list's own measure (which
  // a virtual list takes from the rows in view alone, in the list's font).
  ColumnFitter(wxListView& fitted, std::vector<bool> yielding,
               std::function<std::vector<int>()> measuring = {});
  // The rows changed: measures again what each column needs (its widest text, never less than
  // its heading), then fits.
  void Measure();

 private:
  void Fit();
  // The tooltip for the row under a point of the rows' window: the texts of the row that its
  // columns cut, one a line; none when nothing is cut.
  void ExplainRowAt(const wxPoint& point);
  // The row under a point of the rows' window, in its coordinates; empty when none.
  wxRect RowRectAt(const wxPoint& point) const;

  wxListView& list;
  wxWindow* rows;  // the list's window of rows, below its header
  std::vector<bool> yields;
  std::function<std::vector<int>()> measure;
  std::vector<int> natural;
  long hovered_row = -1;  // whose tooltip is set; -2 when it has to be worked out again
};

class SidePane : public wxChoicebook {
 public:
  // At most this share of the window goes to the pane, so that on a small window the map keeps
  // most of the room; never narrower than kSmallestWidth.
  static constexpr double kLargestShare = 0.4;
  static constexpr int kSmallestWidth = 120;
  // The pane's width beside the map in a splitter `splitter_width` wide, for the width the user
  // chose.
  static int WidthFor(int chosen_width, int splitter_width);

  explicit SidePane(wxWindow* parent);

  // The pane is the left one of `splitter`: from now on it keeps `chosen_width` (and whatever
  // width the sash is moved to) as far as WidthFor allows, and gets it back as the window grows
  // again.
  void FollowSplitter(wxSplitterWindow* splitter, int chosen_width);
  // The width chosen last, which the pane has whenever the window is large enough.
  int GetChosenWidth() const;

  // Adds the page at the end of the choice box, under this title. The page's window must be a
  // child of this pane; the pane owns it from now on.
  void AddSidePage(SidePage* page, const wxString& title);
  // Shows the view on the page in view at once, and on each other one when it comes into view.
  void UpdateIndicators(std::shared_ptr<const TrackerView> view);

  const std::vector<SidePage*>& GetSidePages() const { return pages_; }

 private:
  void OnPageChanged(wxBookCtrlEvent& event);
  void OnSplitterSize(wxSizeEvent& event);

  std::vector<SidePage*> pages_;             // in the choice box's order
  std::vector<bool> stale_;                  // not showing view_ yet
  std::shared_ptr<const TrackerView> view_;  // the latest; null before the first
  wxSplitterWindow* splitter_ = nullptr;
  int chosen_width_ = 0;
  // The sash's place as the pane last put it; elsewhere, it has been moved since, by the user.
  int applied_width_ = 0;
};
