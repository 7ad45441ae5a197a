#include "ui/tracker_panel.h"

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "config/app_config.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "ui/area_popup.h"
#include "util/paths.h"

namespace {

// Marker size and outline width in pixels of the full-size map; a position in areas.yaml is the
// marker's centre.
constexpr int kMarkerSize = 74;
constexpr int kMarkerHalf = 37;
constexpr int kOutlineWidth = 5;

// a * b / c, truncating toward zero like int arithmetic, but without overflowing on the odd
// coordinate that a map-area file may hold; a result outside int is pinned to its range.
int MulDiv(int64_t a, int64_t b, int64_t c) {
  int64_t result = a * b / c;
  return static_cast<int>(std::clamp<int64_t>(result, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

int Add(int a, int b) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{a} + b, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

struct AreaProgress {
  bool has_reachable = false;
  bool has_unreachable = false;
};

// Which of the area's counted locations are still unchecked, and whether they are in reach.
AreaProgress ProgressOf(const Area& area, bool show_hunt_panels) {
  AreaProgress progress;
  for (const AreaLocation& location : area.locations) {
    bool checked;
    if (IsVictoryLocation(location)) {
      checked = HasReachedGoal();
    } else if (IsCountedLocation(location)) {
      checked = IsLocationChecked(location.location_id);
    } else if (location.hunt && show_hunt_panels) {
      checked = IsHuntPanelSolved(location.location_id);
    } else {
      continue;
    }
    if (checked) continue;
    if (IsLocationReachable(location.location_id)) {
      progress.has_reachable = true;
    } else {
      progress.has_unreachable = true;
    }
  }
  return progress;
}

// The popup's window size for a client area as wide as its list and as tall as the list or the
// panel, whichever is less. Worked out here rather than with SetClientSize: on GTK that leaves
// out whichever scroll bars are shown at the moment, which lags behind the size, so a cut list
// would come out a scroll bar too tall and too narrow.
wxSize PopupSize(AreaPopup* popup, int panel_height) {
  const wxSize content = popup->GetContentSize();
  const int client_height = std::min(content.y, panel_height);
  const int scroll_bar =
      content.y > client_height ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, popup) : 0;
  return wxSize(content.x + std::max(scroll_bar, 0), client_height);
}

const wxBrush& MarkerBrush(const AreaProgress& progress) {
  if (progress.has_reachable && progress.has_unreachable) return *wxYELLOW_BRUSH;
  if (progress.has_reachable) return *wxGREEN_BRUSH;
  if (progress.has_unreachable) return *wxRED_BRUSH;
  return *wxGREY_BRUSH;
}

}  // namespace

TrackerPanel::TrackerPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  {
    // wx would report a missing or broken file in a box of its own; the empty panel says enough.
    wxLogNull quiet;
    map_image.LoadFile(GetDataPath("assets/lingo_map.png"), wxBITMAP_TYPE_PNG);
  }
  if (!map_image.IsOk()) return;

  for (const Area& area : WorldAreas()) {
    auto* popup = new AreaPopup(this, area.id);
    popup->Move(0, 0);
    areas.push_back(AreaIndicator{area.id, popup});
  }
  Redraw();

  Bind(wxEVT_PAINT, &TrackerPanel::OnPaint, this);
  Bind(wxEVT_MOTION, &TrackerPanel::OnMouseMove, this);
}

TrackerPanel::~TrackerPanel() = default;

void TrackerPanel::UpdateIndicators() {
  for (AreaIndicator& area : areas) area.popup->UpdateIndicators();
  Redraw();
}

wxSize TrackerPanel::RenderedSize() const {
  return rendered.IsOk() ? rendered.GetSize() : wxSize(0, 0);
}

const wxBitmap& TrackerPanel::ScaledMap(int width, int height, int scaled_width, int scaled_height,
                                        int x_offset, int y_offset) {
  if (scaled_map.IsOk() && scaled_map.GetSize() == wxSize(width, height)) return scaled_map;
  wxImage canvas;
  if (scaled_width > 0 && scaled_height > 0) {
    canvas = map_image.Scale(scaled_width, scaled_height, wxIMAGE_QUALITY_NORMAL)
                 .Size(wxSize(width, height), wxPoint(x_offset, y_offset), 0, 0, 0);
  } else {
    // A map far wider or taller than the panel shrinks to nothing: only the black remains.
    canvas = wxImage(width, height, true);
  }
  if (canvas.HasAlpha()) {
    // A picture of screen depth has no alpha: see-through parts of the map are black like the
    // bars, not the window's background showing through.
    unsigned char* rgb = canvas.GetData();
    const unsigned char* alpha = canvas.GetAlpha();
    for (int64_t i = 0, n = int64_t{width} * height; i < n; ++i, rgb += 3) {
      for (int c = 0; c < 3; ++c) rgb[c] = static_cast<unsigned char>(rgb[c] * alpha[i] / 255);
    }
    canvas.ClearAlpha();
  }
  scaled_map = wxBitmap(canvas);
  return scaled_map;
}

void TrackerPanel::Redraw() {
  if (!map_image.IsOk()) return;
  const wxSize size = GetClientSize();
  const int W = size.x;
  const int H = size.y;
  if (W <= 0 || H <= 0) return;
  const int iw = map_image.GetWidth();
  const int ih = map_image.GetHeight();

  int sw, sh, x_off, y_off;
  if (int64_t{iw} * H > int64_t{ih} * W) {
    sw = W;
    sh = MulDiv(ih, W, iw);
    x_off = 0;
    y_off = (H - sh) / 2;
  } else {
    sw = MulDiv(iw, H, ih);
    sh = H;
    x_off = (W - sw) / 2;
    y_off = 0;
  }

  // The picture starts as a copy of the scaled map; drawing into it leaves the kept one alone.
  rendered = ScaledMap(W, H, sw, sh, x_off, y_off);
  wxMemoryDC dc(rendered);

  const int m = MulDiv(sw, kMarkerSize, iw);
  const int w = m * kOutlineWidth / kMarkerSize;
  const wxPen outline(*wxBLACK, w);
  const AppConfig& config = GetTrackerConfig();

  for (AreaIndicator& indicator : areas) {
    const Area& area = WorldArea(indicator.area_id);
    const bool has_slot_location =
        std::any_of(area.locations.begin(), area.locations.end(), IsCountedLocation);
    if (!has_slot_location && !(area.hunt && config.show_hunt_panels)) {
      indicator.active = false;
      continue;
    }
    indicator.active = true;
    const AreaProgress progress = ProgressOf(area, config.show_hunt_panels);

    const int left = Add(x_off, MulDiv(int64_t{area.map_x} - kMarkerHalf, sw, iw));
    const int top = Add(y_off, MulDiv(int64_t{area.map_y} - kMarkerHalf, sw, iw));
    if (progress.has_reachable && progress.has_unreachable && config.hybrid_areas) {
      // Upper-left half green, lower-right half red, overlapping by a pixel on the diagonal.
      const wxPoint upper[] = {{0, 0}, {0, m}, {m, 0}};
      const wxPoint lower[] = {{0, m - 1}, {m - 1, 0}, {m, m}};
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(*wxGREEN_BRUSH);
      dc.DrawPolygon(3, upper, left, top, wxODDEVEN_RULE);
      dc.SetBrush(*wxRED_BRUSH);
      dc.DrawPolygon(3, lower, left, top, wxODDEVEN_RULE);
      dc.SetPen(outline);
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(left, top, m, m);
    } else {
      dc.SetPen(outline);
      dc.SetBrush(MarkerBrush(progress));
      dc.DrawRectangle(left, top, m, m);
    }
    indicator.x1 = left;
    indicator.x2 = Add(left, m);
    indicator.y1 = top;
    indicator.y2 = Add(top, m);

    // The popup's top-left corner sits at the marker's centre, pushed back inside the panel's
    // right and bottom edges; a list taller than the panel scrolls.
    int px = Add(x_off, MulDiv(sw, area.map_x, iw));
    int py = Add(y_off, MulDiv(sw, area.map_y, iw));
    const wxSize popup_size = PopupSize(indicator.popup, H);
    indicator.popup->SetSize(popup_size);
    if (int64_t{px} + popup_size.x > W) px = W - popup_size.x;
    if (int64_t{py} + popup_size.y > H) py = H - popup_size.y;
    indicator.popup->Move(px, py);
  }
}

void TrackerPanel::OnPaint(wxPaintEvent& event) {
  wxPaintDC dc(this);
  if (RenderedSize() != GetClientSize()) Redraw();
  if (rendered.IsOk()) dc.DrawBitmap(rendered, 0, 0, false);
  event.Skip();
}

void TrackerPanel::OnMouseMove(wxMouseEvent& event) {
  const int x = event.GetX();
  const int y = event.GetY();
  for (AreaIndicator& indicator : areas) {
    indicator.popup->Show(indicator.active && indicator.x1 <= x && x < indicator.x2 &&
                          indicator.y1 <= y && y < indicator.y2);
  }
  event.Skip();
}
