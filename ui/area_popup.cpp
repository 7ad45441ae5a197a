#include "ui/area_popup.h"

#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "game_data/world.h"
#include "slot_state/hints.h"
#include "tracker/tracker_view.h"
#include "ui/marker_style.h"
#include "ui/row_tooltips.h"
#include "ui/utf8_text.h"
#include "util/paths.h"
#include "workers/trial_worker.h"

namespace {

constexpr int kIconSize = 32;
constexpr int kMargin = 10;      // the title's top edge, the icons' left edge
constexpr int kTextLeft = 52;    // the row text's left edge: icon, then a gap
constexpr int kRowPitch = 42;    // how far each drawn row advances
constexpr int kIconColumn = 42;  // width added beside the longest name
constexpr int kExtraWidth = 20;
// The line under the title of a cut list, in a quieter colour.
constexpr int kNoteGap = 4;
const wxColour kNoteColour(180, 180, 180);
// Behind the row that the Locations page chose: a blue on which white and the light red of a
// row out of reach both stay readable.
const wxColour kHighlightColour(38, 70, 140);
// The band reaches this far above the row's icon, so that the icon sits in its middle.
constexpr int kHighlightAbove = (kRowPitch - kIconSize) / 2;
// A hint's mark: a dot of this size and gaps, then its text.
constexpr int kHintIcon = 12;
constexpr int kHintGap = 8;
constexpr const char* kWorkingOut = "Working out what would put it in reach...";
// How to keep a popup open, and how to close a pinned one.
constexpr const char* kPinHint = "Click the marker to keep this list open";
constexpr const char* kPinnedHint = "Kept open: click elsewhere on the map to close";
// Strips of the picture stay well inside the toolkit's largest drawable picture (32767 a side).
constexpr int kStripHeight = 8192;
constexpr int kLargestWidth = 32767;

// The icon scaled to 32 x 32, or an invalid bitmap when the file is missing or unreadable (the
// row then shows its name only). wx would report the failure in a box of its own; it stays quiet.
wxBitmap ReadIcon(const std::string& path) {
  wxLogNull quiet;
  wxImage image;
  if (!image.LoadFile(path, wxBITMAP_TYPE_PNG) || !image.IsOk()) return wxBitmap();
  return wxBitmap(image.Scale(kIconSize, kIconSize, wxIMAGE_QUALITY_NORMAL));
}

// Every area's popup shows the same two icons: each file is read once for all of them, and again
// only when it has changed on disk.
wxBitmap LoadIcon(const std::string& relative_path) {
  struct Loaded {
    std::optional<std::filesystem::file_time_type> modified;  // none: the file was missing
    wxBitmap bitmap;
  };
  // Never destroyed: bitmaps must not outlive the toolkit, which is shut down before statics go.
  static auto& loaded = *new std::map<std::string, Loaded>;

  const std::string path = GetDataPath(relative_path);
  std::error_code error;
  std::optional<std::filesystem::file_time_type> modified;
  if (auto time = std::filesystem::last_write_time(path, error); !error) modified = time;
  auto it = loaded.find(path);
  if (it == loaded.end() || it->second.modified != modified) {
    it = loaded.insert_or_assign(path, Loaded{modified, ReadIcon(path)}).first;
  }
  return it->second.bitmap;
}

// The words of `text` in lines no wider than `width` (a word wider than that has a line of its
// own).
std::vector<wxString> WrapWords(wxDC& dc, const wxString& text, int width) {
  std::vector<wxString> lines;
  wxString line;
  for (const wxString& word : wxSplit(text, ' ', '\0')) {
    const wxString longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && dc.GetTextExtent(longer).x > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

wxColour OutOfReachTextColour() { return wxColour(255, 120, 110); }

AreaPopup::AreaPopup(wxWindow* parent, int id, std::shared_ptr<const TrackerView> view)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL),
      area_id(id) {
  unchecked_bitmap = LoadIcon("assets/unchecked.png");
  checked_bitmap = LoadIcon("assets/checked.png");

  SetScrollRate(5, 5);
  SetBackgroundColour(*wxBLACK);
  // GTK's overlay scroll bars show only while the pointer is over the list; a cut list shows that
  // it scrolls from the moment it opens.
  if (GtkWidget* widget = GetHandle(); widget != nullptr && GTK_IS_SCROLLED_WINDOW(widget)) {
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
  }
  Hide();
  Bind(wxEVT_PAINT, &AreaPopup::OnPaint, this);
  Bind(wxEVT_MOTION, &AreaPopup::OnMouseMove, this);
  Bind(wxEVT_ENTER_WINDOW, &AreaPopup::OnMouseMove, this);
  Bind(wxEVT_LEAVE_WINDOW, &AreaPopup::OnMouseLeave, this);
  LimitTooltipsToParts(this, [this](const wxPoint& point) { return GetRowRectAt(point); });

  UpdateIndicators(std::move(view));
}

AreaPopup::~AreaPopup() { mailbox.Close(); }

void AreaPopup::MeasureTexts() {
  const Area& area = WorldArea(area_id);
  measured_font = GetFont();
  wxMemoryDC dc;
  dc.SetFont(measured_font);
  font_height = dc.GetFontMetrics().height;
  line_height = dc.GetCharHeight();
  pin_notes_width = -1;
  area_name = FromUtf8(area.name);
  names.clear();
  name_extents.clear();
  for (const AreaLocation& location : area.locations) {
    names.push_back(FromUtf8(location.name));
    name_extents.push_back(dc.GetTextExtent(names.back()));
  }
  title.clear();
  cut_note.clear();
  rendered_rows.clear();
  rendered.clear();
}

void AreaPopup::UpdateIndicators(std::shared_ptr<const TrackerView> view) {
  view_ = std::move(view);
  stale_ = true;
  // What single items would open may have changed with the slot state.
  ++explanations_update;
  explanations.clear();
  if (IsShown()) {
    Recompute();
    // The picture on the screen follows at once.
    if (DrawRows()) Refresh(false);
    if (hovered_location >= 0) {
      const wxPoint pointer = ScreenToClient(wxGetMousePosition());
      if (GetClientRect().Contains(pointer)) ExplainRowAt(CalcUnscrolledPosition(pointer).y, true);
    }
  }
}

void AreaPopup::Recompute() {
  if (!measured_font.IsOk() || GetFont() != measured_font) {
    MeasureTexts();
    stale_ = true;
  }
  if (!stale_) return;
  stale_ = false;

  // Without a slot nothing is known of the locations: no reach, and no count in the title.
  const bool slot = view_->has_slot;
  const AreaView& area = view_->areas.at(static_cast<size_t>(area_id));
  rows.clear();
  std::optional<wxMemoryDC> hint_dc;  // made for the first hinted row
  int largest_name = 0;
  int rows_height = 0;
  for (const LocationRow& listed : area.rows) {
    const auto i = static_cast<size_t>(listed.location_index);
    rows_height += std::max(kIconSize, name_extents[i].y) + kMargin;
    Row row{listed.location_index,
            listed.checked,
            listed.reachable,
            {},
            false,
            0,
            listed.location_id == highlighted_location_ && highlighted_location_ >= 0};
    if (const std::optional<HintView>& hint = listed.hint) {
      row.hint = FromUtf8("holds " + hint->item + " for " +
                          (hint->received_by_us ? std::string("you") : hint->receiver));
      row.hint_done = hint->done;
      if (!hint_dc) {
        hint_dc.emplace();
        hint_dc->SetFont(measured_font);
      }
      row.hint_width = kHintGap + kHintIcon + kHintGap + hint_dc->GetTextExtent(row.hint).x;
    }
    largest_name = std::max(largest_name, name_extents[i].x + row.hint_width);
    rows.push_back(std::move(row));
  }

  const wxString new_title =
      slot ? wxString::Format(L"%s \u2014 %d of %d", area_name, area.rows_checked,
                              static_cast<int>(rows.size()))
           : area_name;
  const wxString new_cut_note =
      wxString::Format("%d rows, scroll for more", static_cast<int>(rows.size()));
  if (new_title != title || new_cut_note != cut_note) {
    wxMemoryDC dc;
    dc.SetFont(measured_font.Bold());
    title = new_title;
    title_extent = dc.GetTextExtent(title);
    dc.SetFont(measured_font);
    cut_note = new_cut_note;
    cut_note_extent = dc.GetTextExtent(cut_note);
  }
  list_size = wxSize(std::max(title_extent.x, largest_name + kIconColumn) + kExtraWidth,
                     title_extent.y + 2 * kMargin + rows_height);
  WrapPinNotes();
  list_size.x = std::max(list_size.x, pin_note_widest + kExtraWidth);
  list_size.y += pin_note_height + kNoteGap;
  ApplyContentSize();
}

void AreaPopup::WrapPinNotes() {
  const int width = list_size.x - kExtraWidth;
  if (width == pin_notes_width) return;
  pin_notes_width = width;
  wxMemoryDC dc;
  dc.SetFont(measured_font);
  pin_lines = WrapWords(dc, kPinHint, width);
  pinned_lines = WrapWords(dc, kPinnedHint, width);
  pin_note_widest = 0;
  for (const auto* lines : {&pin_lines, &pinned_lines}) {
    for (const wxString& line : *lines) {
      pin_note_widest = std::max(pin_note_widest, dc.GetTextExtent(line).x);
    }
  }
  pin_note_height = static_cast<int>(std::max(pin_lines.size(), pinned_lines.size())) * line_height;
}

void AreaPopup::ApplyContentSize() {
  wxSize size = list_size;
  if (cut_) {
    size.x = std::max(size.x, cut_note_extent.x + kExtraWidth);
    size.y += cut_note_extent.y + kNoteGap;
  }
  // No fit-to-contents first: with nothing inside, it shrinks the window to a pixel, which only
  // shows both scroll bars until the map panel sizes it. Setting the same virtual size again
  // would only make the toolkit recompute the scroll bars.
  if (content_size != size) {
    content_size = size;
    SetVirtualSize(content_size);
  }
}

wxSize AreaPopup::GetContentSize() {
  Recompute();
  return content_size;
}

wxSize AreaPopup::GetListSize() {
  Recompute();
  return list_size;
}

void AreaPopup::SetCut(bool cut) {
  Recompute();
  if (cut == cut_) return;
  cut_ = cut;
  ApplyContentSize();
  if (IsShown()) DrawRows();
}

wxString AreaPopup::GetTitle() {
  Recompute();
  return title;
}

wxString AreaPopup::GetCutNote() {
  Recompute();
  return cut_ ? cut_note : wxString();
}

void AreaPopup::SetPinned(bool pinned) {
  if (pinned == pinned_) return;
  pinned_ = pinned;
  if (IsShown()) {
    DrawRows();
    Refresh(false);
  }
}

wxString AreaPopup::GetPinNote() const { return pinned_ ? kPinnedHint : kPinHint; }

wxRect AreaPopup::GetRowRectAt(const wxPoint& point) const {
  const std::optional<size_t> index = RowAt(CalcUnscrolledPosition(point).y);
  if (!index) return wxRect();
  const int top = FirstRowTop() + static_cast<int>(*index) * kRowPitch;
  return wxRect(CalcScrolledPosition(wxPoint(0, top)), wxSize(content_size.x, kRowPitch))
      .Intersect(wxRect(GetClientSize()));
}

int AreaPopup::GetLocationAt(const wxPoint& point) const {
  const std::optional<size_t> index = RowAt(CalcUnscrolledPosition(point).y);
  if (!index) return -1;
  return WorldArea(area_id).locations.at(rows[*index].location_index).location_id;
}

wxString AreaPopup::GetHintText(size_t row) {
  Recompute();
  return row < rows.size() ? rows[row].hint : wxString();
}

void AreaPopup::SetHighlightedLocation(int location_id) {
  if (location_id == highlighted_location_) return;
  highlighted_location_ = location_id;
  stale_ = true;
  if (IsShown()) {
    Recompute();
    if (DrawRows()) Refresh(false);
    ScrollToHighlight();
  }
}

std::optional<size_t> AreaPopup::HighlightedRow() const {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].highlighted) return i;
  }
  return std::nullopt;
}

void AreaPopup::ScrollToHighlight() {
  const std::optional<size_t> row = HighlightedRow();
  if (!row) return;
  const int top = FirstRowTop() + static_cast<int>(*row) * kRowPitch;
  const int visible_top = CalcUnscrolledPosition(wxPoint(0, 0)).y;
  const int height = GetClientSize().y;
  if (top >= visible_top && top + kRowPitch <= visible_top + height) return;
  // The row in the middle of the list's window, as far as the list lets it.
  int step_x = 0, step_y = 0;
  GetScrollPixelsPerUnit(&step_x, &step_y);
  if (step_y <= 0) return;
  Scroll(-1, std::max(0, top + kRowPitch / 2 - height / 2) / step_y);
}

wxRect AreaPopup::GetHighlightedRowRect() {
  Recompute();
  const std::optional<size_t> row = HighlightedRow();
  if (!row) return wxRect();
  const int top = FirstRowTop() + static_cast<int>(*row) * kRowPitch - kHighlightAbove;
  return wxRect(CalcScrolledPosition(wxPoint(0, top)), wxSize(content_size.x, kRowPitch))
      .Intersect(wxRect(GetClientSize()));
}

void AreaPopup::SetTrialWorker(TrialWorker* worker) {
  trial_worker = worker;
  hovered_location = -1;
  UnsetToolTip();
}

void AreaPopup::OnMouseMove(wxMouseEvent& event) {
  ExplainRowAt(CalcUnscrolledPosition(event.GetPosition()).y);
  event.Skip();
}

void AreaPopup::OnMouseLeave(wxMouseEvent& event) {
  hovered_location = -1;
  UnsetToolTip();
  event.Skip();
}

std::optional<size_t> AreaPopup::RowAt(int y) const {
  const int first = FirstRowTop();
  if (y < first || static_cast<size_t>((y - first) / kRowPitch) >= rows.size()) return std::nullopt;
  return static_cast<size_t>((y - first) / kRowPitch);
}

void AreaPopup::ExplainRowAt(int y, bool again) {
  const std::optional<size_t> index = RowAt(y);
  const Row* row = index ? &rows[*index] : nullptr;
  const int location =
      row == nullptr ? -1 : WorldArea(area_id).locations[row->location_index].location_id;
  if (location == hovered_location && !again) return;
  hovered_location = location;
  // Only a location still to check and out of reach has something to explain.
  if (row == nullptr || row->reachable || row->checked || trial_worker == nullptr) {
    UnsetToolTip();
    return;
  }
  if (auto known = explanations.find(location); known != explanations.end()) {
    SetToolTip(known->second);
    return;
  }
  if (!again) SetToolTip(kWorkingOut);
  const uint64_t update = explanations_update;
  trial_worker->Explain(mailbox, view_, location,
                        [this, location, update](const std::optional<LocationExplanation>& answer) {
                          if (update != explanations_update) return;
                          const wxString text = answer ? FromUtf8(answer->Text()) : wxString();
                          explanations[location] = text;
                          if (hovered_location != location) return;
                          if (text.empty()) {
                            UnsetToolTip();
                          } else {
                            SetToolTip(text);
                          }
                        });
}

bool AreaPopup::Show(bool show) {
  if (!show || IsShown()) return wxScrolledWindow::Show(show);
  Recompute();
  DrawRows();
  // Every opening starts at the top of the list, wherever it was left, or at the row chosen.
  Scroll(0, 0);
  const bool changed = wxScrolledWindow::Show(true);
  // The scroll bars a hidden window was sized for are only taken into account once it shows.
  AdjustScrollbars();
  ScrollToHighlight();
  return changed;
}

int AreaPopup::PinNoteTop() const {
  return kMargin + title_extent.y + kNoteGap + (cut_ ? cut_note_extent.y + kNoteGap : 0);
}

int AreaPopup::FirstRowTop() const { return PinNoteTop() + pin_note_height + kMargin; }

bool AreaPopup::DrawRows() {
  const wxString shown_note = cut_ ? cut_note : wxString();
  if (!rendered.empty() && rendered_size == content_size && rows == rendered_rows &&
      rendered_title == title && rendered_cut_note == shown_note && rendered_pinned == pinned_) {
    return false;
  }
  rendered.clear();
  rendered_pinned = pinned_;
  rendered_rows = rows;
  rendered_size = content_size;
  rendered_title = title;
  rendered_cut_note = shown_note;
  const int width = std::min(content_size.x, kLargestWidth);
  for (int top = 0; top < content_size.y; top += kStripHeight) {
    const int height = std::min(kStripHeight, content_size.y - top);
    wxBitmap strip(width, height);
    if (!strip.IsOk()) {
      // Out of memory for the picture: the popup shows its black background only.
      rendered.clear();
      rendered_rows.clear();
      return true;
    }
    {
      wxMemoryDC dc(strip);
      dc.SetDeviceOrigin(0, -top);
      DrawPicture(dc, top, top + height);
    }
    rendered.push_back(strip);
  }
  return true;
}

void AreaPopup::DrawPicture(wxDC& dc, int top, int bottom) const {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.DrawRectangle(0, top, content_size.x, bottom - top);

  const int first_row = FirstRowTop();
  if (top < first_row) {
    dc.SetFont(measured_font.Bold());
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(title, (content_size.x - title_extent.x) / 2, kMargin);
    if (cut_) {
      dc.SetFont(measured_font);
      dc.SetTextForeground(kNoteColour);
      dc.DrawText(cut_note, (content_size.x - cut_note_extent.x) / 2,
                  kMargin + title_extent.y + kNoteGap);
    }
    dc.SetFont(measured_font);
    dc.SetTextForeground(kNoteColour);
    int y = PinNoteTop();
    for (const wxString& line : pinned_ ? pinned_lines : pin_lines) {
      dc.DrawText(line, (content_size.x - dc.GetTextExtent(line).x) / 2, y);
      y += line_height;
    }
  }

  dc.SetFont(measured_font);
  int y = first_row;
  for (const Row& row : rows) {
    if (y >= bottom) break;
    if (y + kRowPitch > top) {
      if (row.highlighted) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kHighlightColour));
        dc.DrawRectangle(0, y - kHighlightAbove, content_size.x, kRowPitch);
      }
      const wxBitmap& icon = row.checked ? checked_bitmap : unchecked_bitmap;
      if (icon.IsOk()) dc.DrawBitmap(icon, kMargin, y, false);
      dc.SetTextForeground(row.reachable ? *wxWHITE : OutOfReachTextColour());
      const auto index = static_cast<size_t>(row.location_index);
      dc.DrawText(names[index], kTextLeft, y + (kIconSize - font_height) / 2);
      if (!row.hint.empty()) {
        // The mark in the quieter colour once the hint is done.
        const wxColour colour = row.hint_done ? kNoteColour : HintColour();
        const int x = kTextLeft + name_extents[index].x + kHintGap;
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(colour));
        dc.DrawCircle(x + kHintIcon / 2, y + kIconSize / 2, kHintIcon / 2);
        dc.SetTextForeground(colour);
        dc.DrawText(row.hint, x + kHintIcon + kHintGap, y + (kIconSize - font_height) / 2);
      }
    }
    y += kRowPitch;
  }
}

void AreaPopup::OnPaint(wxPaintEvent& event) {
  wxPaintDC dc(this);
  DoPrepareDC(dc);
  // Only the strips in view: each copy converts the whole strip for the screen.
  int view_x = 0, view_y = 0, step_x = 0, step_y = 0;
  GetViewStart(&view_x, &view_y);
  GetScrollPixelsPerUnit(&step_x, &step_y);
  const int visible_top = view_y * step_y;
  const int visible_bottom = visible_top + GetClientSize().y;
  for (size_t i = 0; i < rendered.size(); ++i) {
    const int top = static_cast<int>(i) * kStripHeight;
    if (top < visible_bottom && top + rendered[i].GetHeight() > visible_top) {
      dc.DrawBitmap(rendered[i], 0, top, false);
    }
  }
  event.Skip();
}
