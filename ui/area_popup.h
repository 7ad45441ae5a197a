#pragma once

// AreaPopup: the small scrollable window that lists the locations of one map area: a bold centred
// title with the area's name and how many of its listed locations are checked ("Area — c of n"),
// then one row per listed location with a checked or unchecked box and the location's name,
// white when it is in reach and a light red when it is not (all white, and the title without
// the count, while no slot is followed). The map panel owns one per area, keeps it hidden, shows
// it while the pointer is over the area's marker (or it is pinned), and sizes and places it as it
// shows it. A list that the panel has to cut says under its title how many rows it has. A line
// under the title says how to keep the list open (a click on the marker pins it), or, once
// pinned, how to let it go; a list opens scrolled to its top. A row's tooltip belongs to that
// row: moving to another row brings it up again under the pointer. User-interface thread only.

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/scrolwin.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "util/ui_thread.h"

class TrackerView;
class TrialWorker;

// The colour of a row's name when the location is out of reach: a red light enough to read on
// the popup's black.
wxColour OutOfReachTextColour();

class AreaPopup : public wxScrolledWindow {
 public:
  // Starts hidden, showing the area as the view has it.
  AreaPopup(wxWindow* parent, int area_id, std::shared_ptr<const TrackerView> view);
  ~AreaPopup() override;

  // A new view of the model: a shown popup takes its rows from it and redraws the off-screen
  // picture that the paint handler copies at once; a hidden one when it is next shown or
  // measured, since nobody sees it before.
  void UpdateIndicators(std::shared_ptr<const TrackerView> view);

  // Draws a picture that an update left pending before the window appears.
  bool Show(bool show = true) override;

  int GetAreaId() const { return area_id; }
  // The size of the whole list (the virtual size), with the line that says how many rows a cut
  // list has when SetCut asked for it.
  wxSize GetContentSize();
  // The same without that line.
  wxSize GetListSize();
  // Whether the panel shows only part of the list; the title then says how many rows there are.
  void SetCut(bool cut);
  bool IsCut() const { return cut_; }
  // Whether a click has pinned the popup open; the line on how to keep it open says so.
  void SetPinned(bool pinned);
  bool IsPinned() const { return pinned_; }
  // The title as the popup shows it, and the line under it when the list is cut (else empty).
  wxString GetTitle();
  wxString GetCutNote();
  // The line on how to keep the list open or let it go, as it reads now (it may be shown wrapped).
  wxString GetPinNote() const;
  // The row under a point of the window, in window coordinates; empty when there is none.
  wxRect GetRowRectAt(const wxPoint& point) const;
  // The server location id of that row; -1 when there is none.
  int GetLocationAt(const wxPoint& point) const;
  // The mark of listed row `row` (from the top, counting from 0): "holds ITEM for PLAYER" when a
  // hint says what the location holds, else empty.
  wxString GetHintText(size_t row);

  // The location whose row stands out (a search on the Locations page chose it), scrolled into
  // view as the popup shows; -1 (the default) for none.
  void SetHighlightedLocation(int location_id);
  int GetHighlightedLocation() const { return highlighted_location_; }
  // Where the highlighted row is in the window now; empty when none is listed or in view.
  wxRect GetHighlightedRowRect();

  // The worker that explains, in a row's tooltip, what would put a location out of reach in
  // reach; null (the default) for no such tooltips. It must outlive the popup or be unset first.
  void SetTrialWorker(TrialWorker* worker);

 private:
  // What one listed row shows.
  struct Row {
    int location_index;  // in the area's location list
    bool checked;
    bool reachable;
    wxString hint;  // the hint's mark, or empty
    bool hint_done = false;
    int hint_width = 0;  // what the mark adds to the row's width
    bool highlighted = false;
    bool operator==(const Row&) const = default;
  };

  void OnPaint(wxPaintEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnMouseLeave(wxMouseEvent& event);
  // The tooltip for the row at `y` of the whole list: the explanation of a location out of reach
  // (asked of the worker, and kept until the next update), nothing for any other row. `again`:
  // the same row after an update, whose old text stays until the new one comes.
  void ExplainRowAt(int y, bool again = false);
  // The index in `rows` of the row at `y` of the whole list, if any.
  std::optional<size_t> RowAt(int y) const;
  // The names' sizes only change with the font, so they are measured once per font.
  void MeasureTexts();
  // Works out the rows, the title and the size from the view, when an update asked for it.
  void Recompute();
  // The virtual size for the rows and title worked out last.
  void ApplyContentSize();
  // Draws `rows` into `rendered` unless it already shows them at content_size; whether it drew.
  bool DrawRows();
  // The whole picture, on a context whose origin may be moved up to draw a lower strip; rows
  // outside [top, bottom) are left out.
  void DrawPicture(wxDC& dc, int top, int bottom) const;
  // Where the first row begins: below the title, the cut note when there is one, and the pin
  // note.
  int FirstRowTop() const;
  // The pin notes broken into lines no wider than the list, when that width changed.
  void WrapPinNotes();
  // Where the pin note's first line is drawn.
  int PinNoteTop() const;
  // The index in `rows` of the highlighted row, if it is listed.
  std::optional<size_t> HighlightedRow() const;
  // Scrolls the highlighted row into view, when there is one.
  void ScrollToHighlight();

  int area_id;
  // What the rows show.
  std::shared_ptr<const TrackerView> view_;
  wxBitmap unchecked_bitmap;  // 32 x 32; not valid when the image could not be loaded
  wxBitmap checked_bitmap;
  // The whole list as of the last update, content_size in all, as strips from the top: the
  // toolkit cannot draw into a picture much taller than 32767 pixels, and a long list gets there.
  // What OnPaint copies.
  std::vector<wxBitmap> rendered;
  wxSize rendered_size;
  wxSize content_size;

  // Measurements for measured_font (and its bold form for the title).
  wxFont measured_font;
  wxString area_name;
  wxString title;
  wxSize title_extent;
  wxSize cut_note_extent;
  wxString cut_note;
  std::vector<wxString> names;  // one per location of the area, in order
  std::vector<wxSize> name_extents;
  int font_height = 0;

  // The rows as of the last update, and the ones `rendered` shows; an update that would draw the
  // same picture keeps it.
  std::vector<Row> rows;
  std::vector<Row> rendered_rows;
  wxString rendered_title;
  wxString rendered_cut_note;
  // An update came since the rows were last worked out.
  bool stale_ = true;
  int highlighted_location_ = -1;
  bool cut_ = false;
  bool pinned_ = false;
  bool rendered_pinned = false;
  // The two pin notes as lines for pin_notes_width, and the height both take (the larger one's,
  // so that pinning never resizes the popup).
  std::vector<wxString> pin_lines;
  std::vector<wxString> pinned_lines;
  int pin_notes_width = -1;
  int pin_note_height = 0;
  int pin_note_widest = 0;
  int line_height = 0;
  // The list without the cut note.
  wxSize list_size;

  TrialWorker* trial_worker = nullptr;
  // Where the worker's answers come; closed by the destructor.
  UiMailbox mailbox;
  // The location of the row under the pointer, -1 for none; the explanations worked out since
  // the last update, and which update that was.
  int hovered_location = -1;
  std::map<int, wxString> explanations;
  uint64_t explanations_update = 0;
};
