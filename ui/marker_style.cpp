/*
 * Paints the map's markers, their ring and hint dot, and the legend straight onto the caller's dc,
 * whose pen, brush and text colour are left changed. DrawMarker turns a state into a colour and a
 * shape; DrawRing and DrawHintDot are separate calls that take the same corner and side. The
 * legend builds its samples from these same calls. LegendSize and DrawLegend both measure through
 * LayOutLegend, so they agree only while the dc's font stays the same between them.
 */
#include "ui/marker_style.h"

#include <wx/brush.h>
#include <wx/pen.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

wxColour FromRgb(const unsigned char (&rgb)[3]) { return wxColour(rgb[0], rgb[1], rgb[2]); }

// The legend: a sample marker of this side beside each name, these many pixels apart.
constexpr int kLegendMarker = 14;
constexpr int kLegendPadding = 8;
constexpr int kLegendGap = 6;

constexpr std::array<std::pair<MarkerState, const char*>, 4> kLegendRows = {{
    {MarkerState::kAllInReach, "All in reach"},
    {MarkerState::kSomeInReach, "Some in reach"},
    {MarkerState::kNoneInReach, "None in reach"},
    {MarkerState::kDone, "Done"},
}};
constexpr const char* kRingRow = "New in reach";
constexpr const char* kHintRow = "Hinted location";
constexpr const char* kLegendButton = "Legend";

}  // namespace

wxColour MarkerColour(MarkerState state) {
  switch (state) {
    case MarkerState::kDone:
      return FromRgb(MarkerPalette::kDone);
    case MarkerState::kAllInReach:
      return FromRgb(MarkerPalette::kAllInReach);
    case MarkerState::kSomeInReach:
      return FromRgb(MarkerPalette::kSomeInReach);
    case MarkerState::kNoneInReach:
      return FromRgb(MarkerPalette::kNoneInReach);
    case MarkerState::kNoSlot:
      return FromRgb(MarkerPalette::kNoSlot);
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers can warn
  // about a state added later and not handled above.
  return FromRgb(MarkerPalette::kDone);
}

wxColour EmptyMarkerColour() { return FromRgb(MarkerPalette::kEmpty); }

wxColour HintColour() { return wxColour(200, 140, 255); }

// The centre is the marker's corner itself, so the dot sticks out above and to the right by its
// radius: 4 for a side of 14 (14 / 5 gives 2, raised to 4), 8 for 40.
void DrawHintDot(wxDC& dc, const wxPoint& corner, int m) {
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(wxBrush(HintColour()));
  dc.DrawCircle(corner.x + m, corner.y, std::max(4, m / 5));
}

void DrawMarker(wxDC& dc, const wxPoint& corner, int m, int outline, MarkerState state,
                bool hybrid) {
  const wxPen outline_pen(*wxBLACK, outline);
  const int left = corner.x;
  const int top = corner.y;
  auto fill_square = [&](const wxColour& colour) {
    dc.SetPen(outline_pen);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(left, top, m, m);
  };
  // The triangles of the two halves, overlapping by a pixel along the diagonal.
  const wxPoint upper[] = {{0, 0}, {0, m}, {m, 0}};
  const wxPoint lower[] = {{0, m - 1}, {m - 1, 0}, {m, m}};
  auto fill_half = [&](const wxPoint(&half)[3], const wxColour& colour) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawPolygon(3, half, left, top, wxODDEVEN_RULE);
  };
  // The halves are filled without a pen, so the outline is stroked after them; before, they would
  // paint over it.
  auto stroke_outline = [&] {
    dc.SetPen(outline_pen);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(left, top, m, m);
  };

  switch (state) {
    case MarkerState::kAllInReach:
      fill_square(MarkerColour(state));
      break;
    case MarkerState::kDone: {
      fill_square(MarkerColour(state));
      // Multiplied before dividing, since 22 / 100 alone is 0 in whole numbers. For a side of 14
      // the tick runs through (3, 7), (5, 10) and (10, 4), counted from the corner.
      const wxPoint tick[] = {{left + m * 22 / 100, top + m * 52 / 100},
                              {left + m * 42 / 100, top + m * 72 / 100},
                              {left + m * 78 / 100, top + m * 30 / 100}};
      dc.SetPen(wxPen(*wxBLACK, std::max(2, m / 8)));
      dc.DrawLines(3, tick);
      break;
    }
    case MarkerState::kSomeInReach:
      if (hybrid) {
        fill_half(upper, MarkerColour(MarkerState::kAllInReach));
        fill_half(lower, MarkerColour(MarkerState::kNoneInReach));
      } else {
        fill_half(upper, MarkerColour(state));
        fill_half(lower, EmptyMarkerColour());
      }
      stroke_outline();
      break;
    case MarkerState::kNoneInReach: {
      fill_square(MarkerColour(state));
      // An empty box: a frame of the colour inside the outline.
      const int inset = std::max(outline, 1) + std::max(2, m / 6);
      // Side 14 with outline 1 gives an inset of 3 and a dark box of 8 by 8. At side 6 the insets
      // meet, no box is left and the marker stays filled.
      if (m > 2 * inset) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(EmptyMarkerColour()));
        dc.DrawRectangle(left + inset, top + inset, m - 2 * inset, m - 2 * inset);
      }
      break;
    }
    case MarkerState::kNoSlot:
      fill_square(EmptyMarkerColour());
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(MarkerColour(state)));
      dc.DrawCircle(left + m / 2, top + m / 2, std::max(2, m / 6));
      break;
  }
}

// The gap of 3, the white ring's width and 1 for its outer black edge: 7 for a side of 14, 9 for
// 50. Keep it in step with DrawRing, as the legend reserves room by it.
int RingMargin(int m) { return 3 + std::max(3, m / 10) + 1; }

void DrawRing(wxDC& dc, const wxPoint& corner, int m) {
  const int width = std::max(3, m / 10);
  // Around the marker, 3 pixels off its edges; the black edge pen is 2 wider than the white.
  const int inset = 3 + width / 2;
  // A pen is centred on its line, hence half the width in the inset: side 14 gives width 3, inset
  // 4 and a rectangle of 22 by 22.
  const wxRect ring(corner.x - inset, corner.y - inset, m + 2 * inset, m + 2 * inset);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  // A whole number of pixels: the marker's own corners are rounded by m / 4.
  const double radius = m / 4 + inset;  // NOLINT(bugprone-integer-division)
  // Black goes first, so that one pixel of it stays visible on both sides of the white.
  dc.SetPen(wxPen(*wxBLACK, width + 2));
  dc.DrawRoundedRectangle(ring, radius);
  dc.SetPen(wxPen(*wxWHITE, width));
  dc.DrawRoundedRectangle(ring, radius);
}

namespace {

// Where the legend's parts go, from its top-left corner.
struct LegendLayout {
  wxSize size;
  int row_height = 0;   // a row with a sample marker
  int ring_height = 0;  // the last row, whose sample has its ring around it
  int sample_left = 0;
  int text_left = 0;
};

// The ring's margin is kept free beside the sample in every row, not just the ring's, so that
// samples and names line up: with a margin of 7, samples start at 15 and names at 42.
LegendLayout LayOutLegend(wxDC& dc) {
  LegendLayout layout;
  int text_width = std::max(dc.GetTextExtent(kRingRow).x, dc.GetTextExtent(kHintRow).x);
  int text_height = std::max(dc.GetTextExtent(kRingRow).y, dc.GetTextExtent(kHintRow).y);
  for (const auto& [state, name] : kLegendRows) {
    const wxSize extent = dc.GetTextExtent(name);
    text_width = std::max(text_width, extent.x);
    text_height = std::max(text_height, extent.y);
  }
  const int ring = RingMargin(kLegendMarker);
  layout.row_height = std::max(text_height, kLegendMarker);
  layout.ring_height = std::max(text_height, kLegendMarker + 2 * ring);
  layout.sample_left = kLegendPadding + ring;
  layout.text_left = kLegendPadding + kLegendMarker + 2 * ring + kLegendGap;
  // The states' rows and the hint's; the ring's comes before the hint's.
  const int rows = static_cast<int>(kLegendRows.size()) + 1;
  // Six rows have five gaps between them, counted with the five plain rows. With text no taller
  // than 14 the height is 16 + 5 * 20 + 28 = 144.
  layout.size =
      wxSize(layout.text_left + text_width + kLegendPadding,
             2 * kLegendPadding + rows * (layout.row_height + kLegendGap) + layout.ring_height);
  return layout;
}

}  // namespace

wxSize LegendSize(wxDC& dc) { return LayOutLegend(dc).size; }

void DrawLegend(wxDC& dc, const wxPoint& corner, bool hybrid) {
  const LegendLayout layout = LayOutLegend(dc);
  dc.SetPen(wxPen(wxColour(90, 90, 90), 1));
  dc.SetBrush(wxBrush(wxColour(16, 16, 16)));
  dc.DrawRectangle(wxRect(corner, layout.size));

  dc.SetTextForeground(*wxWHITE);
  int top = corner.y + kLegendPadding;
  // Draws the name and returns the corner for its sample, both centred in the row's height. It
  // leaves `top` alone: the caller moves it on before the next row.
  auto draw_row = [&](const char* name, int height) {
    const wxSize extent = dc.GetTextExtent(name);
    dc.DrawText(name, corner.x + layout.text_left, top + (height - extent.y) / 2);
    return wxPoint(corner.x + layout.sample_left, top + (height - kLegendMarker) / 2);
  };
  for (const auto& [state, name] : kLegendRows) {
    DrawMarker(dc, draw_row(name, layout.row_height), kLegendMarker, 1, state, hybrid);
    top += layout.row_height + kLegendGap;
  }
  const wxPoint sample = draw_row(kRingRow, layout.ring_height);
  DrawMarker(dc, sample, kLegendMarker, 1, MarkerState::kAllInReach, hybrid);
  DrawRing(dc, sample, kLegendMarker);
  top += layout.ring_height + kLegendGap;
  const wxPoint hinted = draw_row(kHintRow, layout.row_height);
  DrawMarker(dc, hinted, kLegendMarker, 1, MarkerState::kNoneInReach, hybrid);
  DrawHintDot(dc, hinted, kLegendMarker);
}

wxSize LegendButtonSize(wxDC& dc) {
  const wxSize text = dc.GetTextExtent(kLegendButton);
  // A gap before the sample, one after it and one after the text: 3 * 6 + 14 = 32 pixels more than
  // the text. DrawLegendButton places its parts by the same sums.
  return wxSize(text.x + 2 * kLegendGap + kLegendMarker + kLegendGap, text.y + kLegendGap);
}

void DrawLegendButton(wxDC& dc, const wxPoint& corner) {
  const wxSize size = LegendButtonSize(dc);
  dc.SetPen(wxPen(wxColour(90, 90, 90), 1));
  dc.SetBrush(wxBrush(wxColour(16, 16, 16)));
  dc.DrawRectangle(wxRect(corner, size));
  DrawMarker(dc, corner + wxPoint(kLegendGap, (size.y - kLegendMarker) / 2), kLegendMarker, 1,
             MarkerState::kAllInReach, false);
  dc.SetTextForeground(*wxWHITE);
  const wxSize text = dc.GetTextExtent(kLegendButton);
  dc.DrawText(kLegendButton, corner.x + 2 * kLegendGap + kLegendMarker,
              corner.y + (size.y - text.y) / 2);
}
