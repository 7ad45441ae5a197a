#pragma once

// TrackerPanel: the map view. It draws the map from its file (ui/drawn_map.h) at screen
// resolution, fitted to the panel with its aspect ratio kept, with one square marker per map area,
// whose colour and shape tell the area's unchecked locations (ui/marker_style.h): all in reach,
// some, none, or none left; the number of those in reach stands beside it, and the passages of
// the area under the pointer (or pinned) stand out. A picture of the player's own, lingo_map.png
// in the world data, takes the drawn map's place, scaled to the panel with black bars around it
// and the markers where areas.yaml puts them.
// Areas that have just gained locations in reach wear a ring until the pointer visits them or
// kRingLifetime passes, and a legend in a corner explains the markers; where it would cover a
// marker it folds to a small button that opens it while the pointer is over it. Each area has an
// AreaPopup (made when it is first needed), shown beside its marker while the pointer is over the
// marker, or until the next click elsewhere once a click has pinned it; popups close when the
// pointer leaves the panel. The mouse wheel zooms around the pointer, dragging with the left button
// pans, and a double click or the Home key fits the whole map again; markers keep a readable size
// at every zoom. On request (ShowRouteTo: a popup's row or a marker's menu, from a right click, or
// another page) the map shows the way to a location, which Esc or a click off it clears. While
// the tracker has lost its connection the picture is drawn dimmed. While no
// slot is followed (before the first connection, during an attempt, after a refusal) the markers
// only show where the areas are, without the legend, and a note in the middle says how to connect.
// A panel may also show what another one shows (the broadcast window's map): the same map, with
// the states, numbers, rings and hints of the other's last update, zoomed on its own, without
// popups. User-interface thread only.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reachability/route.h"
#include "tracker/tracker_view.h"
#include "ui/drawn_map.h"
#include "ui/marker_style.h"
#include "util/ui_thread.h"

class AreaPopup;
class TrialWorker;

// One map area's marker and popup.
struct AreaIndicator {
  int area_id = -1;
  // A child of the panel, destroyed with it; made when it is first needed.
  AreaPopup* popup = nullptr;
  // The marker in panel pixels from the last drawing, x1 <= x < x2 and y1 <= y < y2.
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  // The marker is shown and reacts to the pointer: the area has one of the slot's locations, or
  // a hunt panel while those are shown.
  bool active = true;
  // From the last update.
  MarkerState state = MarkerState::kDone;
  // Until when the ring shows, when the area has one.
  std::optional<std::chrono::steady_clock::time_point> ring_until = std::nullopt;
  // A hint names one of the area's locations still to check: the marker wears a dot.
  bool hinted = false;
  // Its unchecked locations in reach, from the last update; 0 while no slot is followed.
  int in_reach = 0;
  // The area's node on the drawn map; -1 on a picture, or when the map does not have it.
  int node = -1;
};

// How far a map is zoomed, as it can be kept while the panel's size changes: in percent of the
// size that fits the panel (above 100), with the map's point at the panel's middle, in the map's
// own units.
struct KeptZoom {
  int percent = 100;
  int x = 0;
  int y = 0;
  bool operator==(const KeptZoom&) const = default;
};

class TrackerPanel : public wxPanel {
 public:
  static constexpr std::chrono::seconds kRingLifetime{30};

  // Reads the map's file, lingo_map.json, or the player's own picture, lingo_map.png, where there
  // is one; without either (or with a file that cannot be read, logged) the panel stays empty and
  // has no popups.
  explicit TrackerPanel(wxWindow* parent);
  // A panel that shows what `shown` shows (ShowStatesOf), on the same map; it makes no popups and
  // takes no ring off a marker under the pointer.
  TrackerPanel(wxWindow* parent, const TrackerPanel& shown);
  ~TrackerPanel() override;

  // The states, numbers, rings, hints and counts of the other panel's last update, with its
  // dimming and its note; then redraws. For a panel made to show another.
  void ShowStatesOf(const TrackerPanel& shown);
  bool ShowsAnotherPanel() const { return mirror; }

  // The colour behind the map: the drawn map's ground outside the groups' boxes, the bars around
  // a picture; none for the map's own (a picture's bars are black). From the next redraw on. A
  // map on a colour of its own is not darkened while the connection is lost; its note says so.
  void SetGround(std::optional<wxColour> colour);

  // Called after the pointer has taken rings off markers, so that what shows this panel's rings
  // elsewhere (ShowStatesOf, the live page) can follow at once rather than at the next update.
  void SetOnRingsTaken(std::function<void()> taken) { on_rings_taken = std::move(taken); }

  // Shows a view of the model: every area's state and the rings of those that gained locations in
  // reach since the view shown before, has the popups update, then redraws the map and repaints
  // it, unless what the map shows stayed the same.
  void UpdateIndicators(std::shared_ptr<const TrackerView> shown);
  // The map's counts of the view shown; what came newly in reach is counted since the view shown
  // before it.
  const MapProgress& GetProgress() const { return progress; }
  const std::shared_ptr<const TrackerView>& GetView() const { return view_; }

  // The picture is drawn dimmed, with a note that it shows the last state the server sent, from
  // the next update or redraw on.
  void SetDimmed(bool dimmed);
  bool IsDimmed() const { return dimmed; }

  // Whether a connection attempt is under way, which the note of a map without a slot tells
  // instead of how to connect; from the next update or redraw on.
  void SetAttemptUnderWay(bool under_way) { attempt_under_way = under_way; }
  bool IsAttemptUnderWay() const { return attempt_under_way; }
  // Whether the last update found no slot to show, and the note of the last drawing (empty
  // when none was drawn).
  bool ShowsNoSlot() const { return no_slot; }
  const wxRect& GetNoteRect() const { return note_rect; }
  // What the note says: how to connect, or that an attempt is under way; empty with a slot.
  wxString GetNoteText() const;

  // The worker whose explanations the popups show in their rows' tooltips; null for none. It
  // must outlive the panel or be unset first.
  void SetTrialWorker(TrialWorker* worker);

  // How long a ring lasts from now on (kRingLifetime unless changed; tests shorten it).
  void SetRingLifetime(std::chrono::milliseconds lifetime) { ring_lifetime = lifetime; }

  // Pins the area's popup open beside its marker, as a click on the marker does.
  void PinPopup(int area_id);
  // Brings the area into view, centred as far as the map's edges allow (zoomed in first when the
  // whole map is shown), and pins its popup with the location's row highlighted (-1: none). False
  // for an area the panel does not have.
  bool ShowArea(int area_id, int location_id = -1);
  // Closes every popup, a pinned one too.
  void HidePopups();
  // The area whose popup a click has pinned open; -1 when none.
  int GetPinnedArea() const { return pinned_area; }
  // The area's popup, made now if it has not been needed before; null for an area the panel
  // does not show.
  AreaPopup* GetPopup(int area_id);

  // Shows the way to the location from where the game starts, as the computation of the view
  // found it (reachability/route.h): the rooms on the way framed in kRouteColour and joined in
  // order, and the steps, one a line, in a box in the top left corner; for a location out of
  // reach, as far as the logic allows, the closed passage in red and what blocks it. It follows
  // every new view until ClearRoute, Esc, a click on the map off the route, or a view without a
  // slot. Takes the keyboard, for Esc.
  void ShowRouteTo(int location_id);
  void ClearRoute();
  // The location whose way is shown; -1 for none.
  int GetRouteLocation() const { return route_location; }
  const Route& GetRoute() const { return route; }
  // What the box says, one line each.
  const std::vector<std::string>& GetRouteLines() const { return route_lines; }
  // Where the box was drawn last; empty when no route is shown.
  const wxRect& GetRouteBoxRect() const { return route_box; }
  // The route's places on the map as last drawn, in order: the marker or dot of each room on the
  // way that the map shows (a room that shares its place with the one before counts once), the
  // last one the room behind a closed passage where one ends the route.
  std::vector<wxRect> GetRouteRects() const;
  static const wxColour& RouteColour();

  // Zooms by `factor` (above 1: in) around a point of the panel, which keeps showing the same
  // spot of the map unless an edge of the map would come inside the panel. The map stays
  // between the size that fits the panel and LargestZoom() times its own size.
  void ZoomAt(const wxPoint& panel_point, double factor);
  // Shows the whole map again, fitted to the panel.
  void FitToWindow();
  // How far the map is zoomed now; none while it is fitted to the panel.
  std::optional<KeptZoom> GetZoom() const;
  // Zooms the map so, from the next redraw on, and keeps it so at every size of the panel until
  // the user zooms, pans or fits it; none fits it.
  void SetZoom(std::optional<KeptZoom> zoom);

  const std::vector<AreaIndicator>& GetAreaIndicators() const { return areas; }
  // The view of the last drawing.
  const MapView& GetMapView() const { return view; }
  // Where the legend was drawn last; empty when it is hidden, folded or did not fit.
  const wxRect& GetLegendRect() const { return legend_rect; }
  // Where the button of the folded legend was drawn last; empty when the legend is not folded.
  const wxRect& GetLegendButtonRect() const { return legend_button_rect; }

  // Whether the map is drawn from its file rather than shown as a picture.
  bool DrawsMap() const { return drawn_map.has_value(); }
  const DrawnMap* GetDrawnMap() const { return drawn_map ? &*drawn_map : nullptr; }
  // The names and numbers of the last drawing of the drawn map.
  const std::vector<DrawnText>& GetDrawnTexts() const;
  // The area whose passages stand out: the one under the pointer, else the pinned one; -1.
  int GetFocusArea() const;
  // How many times its own size the map may be shown: more for the drawn map, which stays sharp.
  double LargestZoom() const;

 private:
  // The states, counts and rings of UpdateIndicators.
  void ApplyView(std::shared_ptr<const TrackerView> next);
  // Scales the map into the panel for the current view, paints the markers into `rendered`,
  // records the marker rectangles and places the shown popups.
  void Redraw();
  // What the picture shows besides the view of the map: each marker's state, ring, dot and
  // number, and the notes, the legend and the settings it is drawn with.
  struct Picture {
    std::vector<int> markers;  // per area: shown, state, ring, dot, number in reach
    bool dimmed = false;
    bool no_slot = false;
    bool attempt_under_way = false;
    bool hybrid_areas = false;
    bool show_legend = false;
    std::vector<std::string> route;
    bool operator==(const Picture&) const = default;
  };
  Picture CurrentPicture() const;
  // Sizes the popup for the panel and puts it beside its marker, on the side with more room.
  void PlacePopup(AreaIndicator& indicator);
  // The map's own size: the drawn map's in its units, a picture's in pixels.
  wxSize MapSize() const;
  bool HasMap() const { return drawn_map.has_value() || map_image.IsOk(); }
  // The area's marker centre in panel pixels for the view.
  wxPoint MarkerCentre(const AreaIndicator& indicator, const MapView& shown) const;
  // Puts each active indicator's marker (and the pinned one's) where the view puts it.
  void PlaceMarkers(const MapView& shown);
  // The legend (or, where it would cover a marker, its button) in the first free corner.
  void PlaceLegend(wxDC& dc, const wxSize& panel);
  // What the markers wear above the map: rings, the hints' dots, the dimming, the note and the
  // legend.
  void DrawOverlay(wxDC& dc, const wxSize& panel);
  void PaintDrawnMap(wxDC& dc, const wxSize& panel);
  // Redraws and repaints the map unless what it shows stayed the same.
  void RedrawIfChanged();
  // The picture or the map of another panel, its areas, the handlers; the rest of construction.
  void Init();
  // The view that fits the whole map into a panel of this size, with bars around it.
  MapView FitView(const wxSize& panel) const;
  // The view of a zoom in a panel of this size.
  MapView ZoomedView(const KeptZoom& zoom, const wxSize& panel) const;
  // The view moved back so that the map covers the panel along an axis where it is larger than
  // the panel, and stays whole inside it along an axis where it is smaller.
  MapView ClampView(MapView moved, const wxSize& panel) const;
  // The map drawn for the view, with black wherever it leaves the panel uncovered (kept while
  // the panel's size and the view stay).
  const wxBitmap& ScaledMap(const wxSize& panel, const MapView& shown);
  // The halved copies of the map, down to the first one no wider than `width`.
  const wxImage& MapLevelFor(int width);
  wxSize RenderedSize() const;
  // Redraws after the view changed, and shows the popup of the marker under the pointer.
  void ViewChanged(const wxPoint& pointer);
  // Whether a point of the panel is on the legend or the note, where no marker reacts.
  bool OverLegendOrNote(const wxPoint& point) const;
  // The note of a map without a slot, centred on the panel.
  void DrawNoSlotNote(wxDC& dc, int width, int height);
  // The active marker under a point of the panel (not under the legend); null when none.
  AreaIndicator* MarkerAt(const wxPoint& point);
  // The area whose popup stays open until the next click elsewhere; -1 for none.
  void SetPinnedArea(int area_id);
  // The indicator's popup, made (up to date, hidden) when it is first needed.
  AreaPopup& PopupOf(AreaIndicator& indicator);
  static bool IsShown(const AreaIndicator& indicator);
  // Sizes, places and shows the popup.
  void ShowPopupOf(AreaIndicator& indicator);
  // Shows the popups of the markers under the point and the pinned one, hides the others, and
  // takes the rings off the markers under the point.
  void ShowPopupsAt(const wxPoint& point);
  // Restarts the ring timer for the ring that ends first.
  void ScheduleRingTimer();
  void OnPaint(wxPaintEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnMouseLeave(wxMouseEvent& event);
  // The pointer over a popup that is not pinned: the popup is no place to stay, so the panel
  // takes the motion as its own.
  void OnPopupMotion(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnRingTimer(wxTimerEvent& event);
  // A right click on a marker, or on a popup's row: a menu whose entry shows the way there.
  void OnContextMenu(wxContextMenuEvent& event);
  void OnPopupContextMenu(wxContextMenuEvent& event);
  // Offers "Show the way" to the location in a menu at a point of the panel.
  void OfferWay(int location_id, const wxPoint& point);

  // Which node or marker stands for each room, for the routes.
  void FindRoomPlaces();
  // The route for the view shown, and the lines of its box; asks for what blocks it.
  void UpdateRoute();
  // The places of the route's rooms for the last drawing, each with whether the way into it is
  // open.
  struct RoutePlace {
    wxRect rect;
    bool open = true;
  };
  std::vector<RoutePlace> RoutePlaces() const;
  // The room's marker or dot as last drawn; empty when the map does not show it.
  wxRect RoomRect(int room_id) const;
  void DrawRoute(wxDC& dc, const wxSize& panel);

  // The drawn map, or else the player's picture: full size, as loaded, with see-through parts
  // made black.
  std::optional<DrawnMap> drawn_map;
  wxImage map_image;
  wxBitmap rendered;      // the last picture with its markers, the panel's size when it was drawn
  wxSize drawn_size;      // the panel's size at the last Redraw of the drawn map
  int hovered_area = -1;  // the area whose marker is under the pointer
  std::vector<AreaIndicator> areas;
  // What the last drawing showed.
  Picture drawn;
  // The view shown, and its map's counts.
  std::shared_ptr<const TrackerView> view_;
  MapProgress progress;
  bool dimmed = false;
  bool attempt_under_way = false;
  bool no_slot = true;
  // Shows another panel's states: no popups, and the rings stay.
  bool mirror = false;
  std::optional<wxColour> ground;
  std::function<void()> on_rings_taken;
  int pinned_area = -1;
  TrialWorker* trial_worker = nullptr;  // for the popups made from now on
  wxRect legend_rect;
  wxRect legend_button_rect;
  // The folded legend is open while the pointer is over its button or the legend.
  bool legend_opened = false;
  wxRect note_rect;

  // By room id: the drawn map's node that stands for it, and the area (an index into `areas`)
  // whose marker does; -1 for none.
  std::vector<int> room_nodes;
  std::vector<int> room_areas;
  int route_location = -1;
  Route route;
  std::vector<std::string> route_lines;
  // What blocks the route, for the computation `route_blocker_of` and the location
  // `route_blocker_for`; worked out by the trial worker.
  std::string route_blocker;
  std::shared_ptr<const ReachabilityResult> route_blocker_of;
  int route_blocker_for = -1;
  // The question under way: for which computation and location.
  std::shared_ptr<const ReachabilityResult> route_asked_of;
  int route_asked_for = -1;
  wxRect route_box;
  UiMailbox route_mailbox;

  std::chrono::milliseconds ring_lifetime = kRingLifetime;
  wxTimer ring_timer{this};

  // The view follows the panel's size until the user zooms or pans; then it stays where it was
  // put, pushed back inside the map's edges when the panel is resized.
  bool fitted = true;
  MapView view;
  // A zoom asked for (SetZoom), which the view follows until the user changes it.
  std::optional<KeptZoom> wanted_zoom;

  // Where the last turn of the wheel would have put the map without its edges, at which point of
  // the panel, and for which size of the panel.
  std::optional<MapView> zoom_target;
  wxPoint zoom_point;
  wxSize zoom_panel;

  // A drag with the left button moves the map by as much as the pointer moved since it began; a
  // press and release that hardly moved is a click.
  bool dragging = false;
  wxPoint drag_start;
  MapView drag_view;

  // map_image, then copies of half the size before, each made from the one before: the map is
  // drawn from the smallest that is still at least as large as the view, so that shrinking it
  // never skips pixels and enlarging it always starts from the full-size picture.
  std::vector<wxImage> map_levels;
  wxBitmap scaled_map;
  wxSize scaled_panel;
  MapView scaled_view;
};
