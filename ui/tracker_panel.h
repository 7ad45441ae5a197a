#pragma once

// TrackerPanel: the map view. It shows the map image scaled to the panel with its aspect ratio
// kept (black bars fill the rest) and one square marker per map area, coloured by the area's
// unchecked locations: grey when none is left, green when all are in reach, red when none is,
// yellow (or, with hybrid markers on, half green and half red) when some are. Each area has an
// AreaPopup, shown while the pointer is over the marker. The mouse wheel zooms around the
// pointer, dragging with the left button pans, and a double click or the Home key fits the whole
// map again; markers keep a readable size at every zoom. User-interface thread only.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <optional>
#include <vector>

class AreaPopup;

// One map area's marker and popup.
struct AreaIndicator {
  int area_id = -1;
  AreaPopup* popup = nullptr;  // a child of the panel, destroyed with it
  // The marker in panel pixels from the last drawing, x1 <= x < x2 and y1 <= y < y2.
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  // The marker was drawn last time and reacts to the pointer.
  bool active = true;
};

// The part of the map the panel shows: the whole map scaled to width x height panel pixels, its
// top-left corner at (x, y) in the panel (left of or above the panel once zoomed in).
struct MapView {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool operator==(const MapView&) const = default;
};

class TrackerPanel : public wxPanel {
 public:
  // Loads assets/lingo_map.png; without it the panel stays empty and has no popups.
  explicit TrackerPanel(wxWindow* parent);
  ~TrackerPanel() override;

  // Updates every area popup, then redraws the map from the last reachability result.
  void UpdateIndicators();

  // Zooms by `factor` (above 1: in) around a point of the panel, which keeps showing the same
  // spot of the map unless an edge of the map would come inside the panel. The map stays
  // between the size that fits the panel and four times its own size.
  void ZoomAt(const wxPoint& panel_point, double factor);
  // Shows the whole map again, fitted to the panel.
  void FitToWindow();

  const std::vector<AreaIndicator>& GetAreaIndicators() const { return areas; }
  // The view of the last drawing.
  const MapView& GetMapView() const { return view; }

 private:
  // Scales the map into the panel for the current view, paints the markers into `rendered`,
  // records the marker rectangles and places the popups.
  void Redraw();
  // The view that fits the whole map into a panel of this size, with bars around it.
  MapView FitView(const wxSize& panel) const;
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
  // Shows the popups of the markers under the point and hides the others.
  void ShowPopupsAt(const wxPoint& point);
  void OnPaint(wxPaintEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKeyDown(wxKeyEvent& event);

  wxImage map_image;  // full size, as loaded, with see-through parts made black
  wxBitmap rendered;  // the last picture, the panel's size when it was drawn
  std::vector<AreaIndicator> areas;

  // The view follows the panel's size until the user zooms or pans; then it stays where it was
  // put, pushed back inside the map's edges when the panel is resized.
  bool fitted = true;
  MapView view;

  // Where the last turn of the wheel would have put the map without its edges, at which point of
  // the panel, and for which size of the panel.
  std::optional<MapView> zoom_target;
  wxPoint zoom_point;
  wxSize zoom_panel;

  // A drag with the left button moves the map by as much as the pointer moved since it began.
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
