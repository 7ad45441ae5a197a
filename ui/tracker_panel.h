#pragma once

// TrackerPanel: the map view. It shows the map image scaled to the panel with its aspect ratio
// kept (black bars fill the rest) and one square marker per map area, coloured by the area's
// unchecked locations: grey when none is left, green when all are in reach, red when none is,
// yellow (or, with hybrid markers on, half green and half red) when some are. Each area has an
// AreaPopup, shown while the pointer is over the marker. User-interface thread only.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>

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

class TrackerPanel : public wxPanel {
 public:
  // Loads assets/lingo_map.png; without it the panel stays empty and has no popups.
  explicit TrackerPanel(wxWindow* parent);
  ~TrackerPanel() override;

  // Updates every area popup, then redraws the map from the last reachability result.
  void UpdateIndicators();

  const std::vector<AreaIndicator>& GetAreaIndicators() const { return areas; }

 private:
  // Rescales the map to the panel, paints the markers into `rendered`, records the marker
  // rectangles and places the popups.
  void Redraw();
  // The scaled map with its bars, for the size of the panel (kept while the size stays).
  const wxBitmap& ScaledMap(int width, int height, int scaled_width, int scaled_height,
                            int x_offset, int y_offset);
  wxSize RenderedSize() const;
  void OnPaint(wxPaintEvent& event);
  void OnMouseMove(wxMouseEvent& event);

  wxImage map_image;  // full size, never modified
  wxBitmap rendered;  // the last picture, the panel's size when it was drawn
  std::vector<AreaIndicator> areas;
  wxBitmap scaled_map;
};
