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
  static constexpr unsigned char kNoneInReach[3] = {235, 75, 65};
  // The unfilled part of a half-filled or empty marker, and the ground of a marker without a
  // slot, whose dot has the last colour.
  static constexpr unsigned char kEmpty[3] = {24, 24, 24};
  static constexpr unsigned char kNoSlot[3] = {215, 215, 215};
};

// The colours of the drawn map around the markers: dark and muted, so that every marker state
// keeps a contrast of 3:1 with the ground and the groups' boxes, also under the common
// colour-vision deficiencies.
struct MapPalette {
  static constexpr unsigned char kGround[3] = {20, 23, 32};
  static constexpr unsigned char kGroupFill[3] = {28, 33, 46};
  static constexpr unsigned char kGroupEdge[3] = {52, 61, 86};
  static constexpr unsigned char kTitle[3] = {150, 167, 208};
  static constexpr unsigned char kName[3] = {226, 230, 240};
  static constexpr unsigned char kDoneName[3] = {138, 144, 160};
  static constexpr unsigned char kWaypoint[3] = {110, 120, 148};
  static constexpr unsigned char kWaypointName[3] = {150, 158, 180};
  static constexpr unsigned char kNumber[3] = {255, 255, 255};
  // Passages at rest, those between two dots, and those of the area in focus with the areas they
  // lead to.
  static constexpr unsigned char kPassage[3] = {56, 64, 88};
  static constexpr unsigned char kSunwarp[3] = {120, 88, 48};
  static constexpr unsigned char kQuietPassage[3] = {40, 46, 64};
  static constexpr unsigned char kQuietSunwarp[3] = {78, 60, 40};
  static constexpr unsigned char kBright[3] = {240, 244, 255};
  static constexpr unsigned char kSunwarpBright[3] = {242, 165, 65};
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
// The small button that the legend folds to where it would cover a marker, in the dc's font.
wxSize LegendButtonSize(wxDC& dc);
void DrawLegendButton(wxDC& dc, const wxPoint& corner);
