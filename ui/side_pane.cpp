#include "ui/side_pane.h"

#include <algorithm>
#include <utility>

#include "ui/row_tooltips.h"

std::vector<int> ShareColumnWidths(const std::vector<int>& natural, const std::vector<bool>& yields,
                                   int width) {
  std::vector<int> widths = natural;
  const auto yielding = [&](size_t column) { return column < yields.size() && yields[column]; };
  int needed = 0;
  for (int column_width : natural) needed += column_width;
  if (needed <= width) {
    for (size_t column = 0; column < widths.size(); ++column) {
      if (yielding(column)) {
        widths[column] += width - needed;
        break;
      }
    }
    return widths;
  }
  // What the yielding columns share, handed out from the narrowest up: one that needs less than
  // an equal share of what is left keeps its width.
  int left = width;
  std::vector<size_t> sharing;
  for (size_t column = 0; column < natural.size(); ++column) {
    if (yielding(column)) {
      sharing.push_back(column);
    } else {
      left -= natural[column];
    }
  }
  if (sharing.empty()) return widths;
  std::sort(sharing.begin(), sharing.end(),
            [&](size_t a, size_t b) { return natural[a] < natural[b]; });
  // Narrower than kNarrowestColumn only when the list leaves no more than that.
  const int floor =
      std::clamp(std::max(left, 0) / static_cast<int>(sharing.size()), 16, kNarrowestColumn);
  for (size_t i = 0; i < sharing.size(); ++i) {
    const int share = std::max(left, 0) / static_cast<int>(sharing.size() - i);
    const size_t column = sharing[i];
    widths[column] = std::max(std::min(natural[column], share), floor);
    left -= widths[column];
  }
  return widths;
}

namespace {

// The list's window of rows: of its children, the one below the other (its header); the list
// itself when it has no children of its own.
wxWindow* RowsWindowOf(wxListView& list) {
  wxWindow* rows = &list;
  for (wxWindow* child : list.GetChildren()) {
    if (rows == &list || child->GetPosition().y > rows->GetPosition().y) rows = child;
  }
  return rows;
}

}  // namespace

ColumnFitter::ColumnFitter(wxListView& fitted, std::vector<bool> yielding,
                           std::function<std::vector<int>()> measuring)
    : list(fitted),
      rows(RowsWindowOf(fitted)),
      yields(std::move(yielding)),
      measure(std::move(measuring)) {
  // The rows' window is sized after the list, and again as its scroll bar comes and goes.
  rows->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    Fit();
    event.Skip();
  });
  rows->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
    ExplainRowAt(event.GetPosition());
    event.Skip();
  });
  rows->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    hovered_row = -1;
    rows->UnsetToolTip();
    event.Skip();
  });
  LimitTooltipsToParts(rows, [this](const wxPoint& point) { return RowRectAt(point); });
  Measure();
}

wxRect ColumnFitter::RowRectAt(const wxPoint& point) const {
  int flags = 0;
  const long row = list.HitTest(point, flags);
  wxRect rect;
  if (row < 0 || !list.GetItemRect(row, rect)) return wxRect();
  // The list gives it in its own coordinates, below the header.
  rect.Offset(-rows->GetPosition());
  return rect;
}

void ColumnFitter::ExplainRowAt(const wxPoint& point) {
  int flags = 0;
  const long row = list.HitTest(point, flags);
  if (row == hovered_row) return;
  hovered_row = row;
  wxString cut;
  for (int column = 0; row >= 0 && column < list.GetColumnCount(); ++column) {
    const wxString text = list.GetItemText(row, column);
    // The list draws a text within its column less 4 pixels either side.
    if (!text.empty() && list.GetTextExtent(text).x + 8 > list.GetColumnWidth(column)) {
      cut += (cut.empty() ? "" : "\n") + text;
    }
  }
  if (cut.empty()) {
    rows->UnsetToolTip();
  } else {
    rows->SetToolTip(cut);
  }
}

void ColumnFitter::Measure() {
  if (measure) {
    natural = measure();
    Fit();
    return;
  }
  natural.clear();
  for (int column = 0; column < list.GetColumnCount(); ++column) {
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(column, heading);
    list.SetColumnWidth(column, wxLIST_AUTOSIZE);
    // The heading's text and the room around it.
    const int heading_width = list.GetTextExtent(heading.GetText()).x + 24;
    natural.push_back(std::max(list.GetColumnWidth(column), heading_width));
  }
  Fit();
}

void ColumnFitter::Fit() {
  // The rows' area, less the scroll bar when one is shown.
  const int width = rows->GetClientSize().x;
  if (width <= 0 || natural.empty()) return;
  const std::vector<int> widths = ShareColumnWidths(natural, yields, width);
  for (size_t column = 0; column < widths.size(); ++column) {
    const int index = static_cast<int>(column);
    if (list.GetColumnWidth(index) != widths[column]) list.SetColumnWidth(index, widths[column]);
  }
  // What a row's tooltip shows may have changed.
  hovered_row = -2;
}

int SidePane::WidthFor(int chosen_width, int splitter_width) {
  const int largest = static_cast<int>(splitter_width * kLargestShare);
  return std::max(std::min(chosen_width, largest), kSmallestWidth);
}

SidePane::SidePane(wxWindow* parent) : wxChoicebook(parent, wxID_ANY) {
  Bind(wxEVT_CHOICEBOOK_PAGE_CHANGED, &SidePane::OnPageChanged, this);
}

void SidePane::FollowSplitter(wxSplitterWindow* splitter, int chosen_width) {
  splitter_ = splitter;
  chosen_width_ = chosen_width;
  applied_width_ = splitter_->GetSashPosition();
  // A splitter not laid out yet gets its width at its first size.
  const int splitter_width = splitter_->GetClientSize().x;
  if (splitter_width > 2 * kSmallestWidth) {
    applied_width_ = WidthFor(chosen_width_, splitter_width);
    splitter_->SetSashPosition(applied_width_);
  }
  splitter_->Bind(wxEVT_SIZE, &SidePane::OnSplitterSize, this);
}

int SidePane::GetChosenWidth() const {
  // The sash elsewhere than the pane put it has been moved since (but a splitter too small for
  // its panes may have squeezed it).
  if (splitter_ != nullptr && splitter_->GetSashPosition() != applied_width_ &&
      splitter_->GetSashPosition() >= kSmallestWidth) {
    return splitter_->GetSashPosition();
  }
  return chosen_width_;
}

void SidePane::OnSplitterSize(wxSizeEvent& event) {
  chosen_width_ = GetChosenWidth();
  // Before the splitter lays its panes out for the new size, which then keeps this width.
  applied_width_ = WidthFor(chosen_width_, event.GetSize().x);
  if (splitter_->IsSplit() && splitter_->GetSashPosition() != applied_width_) {
    splitter_->SetSashPosition(applied_width_, false);
  }
  event.Skip();
}

void SidePane::AddSidePage(SidePage* page, const wxString& title) {
  pages_.push_back(page);
  // Brought up to date when it first comes into view: a page may ask for work that is worth
  // doing only once it is seen.
  stale_.push_back(true);
  AddPage(page->PageWindow(), title);
}

void SidePane::UpdateIndicators(std::shared_ptr<const TrackerView> view) {
  view_ = std::move(view);
  const int selected = GetSelection();
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (static_cast<int>(i) == selected) {
      pages_[i]->UpdateIndicators(view_);
      stale_[i] = false;
    } else {
      stale_[i] = true;
    }
  }
}

void SidePane::OnPageChanged(wxBookCtrlEvent& event) {
  const int selected = event.GetSelection();
  if (view_ && selected >= 0 && static_cast<size_t>(selected) < pages_.size() && stale_[selected]) {
    pages_[selected]->UpdateIndicators(view_);
    stale_[selected] = false;
  }
  event.Skip();
}
