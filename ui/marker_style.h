#pragma once

// How the map shows an area's state: a colour that stays distinct under the common colour-vision
// deficiencies, and a shape that tells the states apart without any colour (a filled square for
// all in reach, a half-filled one for some, an empty one for none, a tick for done; a dot on
// dark while no slot is followed and nothing is known of the area). Also the ring around an area
// that has just gained locations in reach, and the legend that explains them. User-interface
// thread only.

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>

// What is left of an area's counted locations.
enum class MarkerState {
  kDone,         // none unchecked
  kAllInReach,   // every unchecked one is in reach
  kSomeInReach,  // some are, some are not
  kNoneInReach,  // none is
  kNoSlot,       // no slot is followed: the area's place on the map, and nothing more
};

// The marker colours, in RGB.
struct MarkerPalette {
  static constexpr unsigned char kDone[3] = {140, 140, 140};
  static constexpr unsigned char kAllInReach[3] = {80, 210, 255};
  static constexpr unsigned char kSomeInReach[3] = {255, 200, 0};
  static constexpr unsigned char kNoneInReach[3] = {190, 30, 40};
  // The unfilled part of a half-filled or empty marker, and the ground of a marker without a
  // slot, whose dot has the last colour.
  static constexpr unsigned char kEmpty[3] = {24, 24, 24};
  static constexpr unsigned char kNoSlot[3] = {215, 215, 215};
};

wxColour MarkerColour(MarkerState state);
wxColour EmptyMarkerColour();

// The marker of side `m` with its top-left corner at `corner`, with a black outline `outline`
// pixels wide. `hybrid`: a marker with some in reach is split into the colours of all in reach
// (upper-left half) and none in reach (lower-right half) instead of half filled.
void DrawMarker(wxDC& dc, const wxPoint& corner, int m, int outline, MarkerState state,
                bool hybrid);

// The colour of the dot on a marker whose area holds a hinted location still to check, and of a
// hint's mark beside a popup's row.
wxColour HintColour();
// That dot, on the top right corner of the marker of side `m` at `corner`.
void DrawHintDot(wxDC& dc, const wxPoint& corner, int m);

// How far the ring around a marker of side `m` reaches beyond the marker's edges.
int RingMargin(int m);
// The ring around the marker of side `m` at `corner`: white with thin black edges, so that it
// shows on any part of the map.
void DrawRing(wxDC& dc, const wxPoint& corner, int m);

// The legend's size in the dc's current font, and the legend drawn with its top-left corner at
// `corner`: one sample marker per state with its name, the ring and the hint's dot.
wxSize LegendSize(wxDC& dc);
void DrawLegend(wxDC& dc, const wxPoint& corner, bool hybrid);
