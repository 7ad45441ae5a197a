#include "ui/tracker_panel.h"

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include "config/app_config.h"
#include "game_data/world.h"
#include "map_file/map_file.h"
#include "ui/area_popup.h"
#include "ui/utf8_text.h"
#include "util/log.h"
#include "util/paths.h"
#include "workers/trial_worker.h"

namespace {

// Marker size and outline width in pixels of the full-size map; a position in areas.yaml is the
// marker's centre.
constexpr int kMarkerSize = 74;
constexpr int kMarkerHalf = 37;
constexpr int kOutlineWidth = 5;
// However far the map is zoomed out, a marker stays at least this large on the screen.
constexpr int kSmallestMarker = DrawnMap::kSmallestMarker;
// The map may be zoomed in up to this many times its own size; one notch of the wheel zooms by
// kZoomStep.
constexpr double kLargestZoom = 4.0;
// The drawn map stays sharp however large it is drawn: it may be zoomed twice as far.
constexpr double kLargestDrawnZoom = 8.0;
constexpr double kZoomStep = 1.25;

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

// How far a dimmed picture is darkened, out of 255.
constexpr unsigned char kDimming = 140;
// The legend keeps this far from the panel's corner; a popup keeps this far from its marker's
// ring.
constexpr int kLegendMargin = 8;
constexpr int kPopupGap = 2;
// A press and release of the left button no further apart than this is a click, not a drag.
constexpr int kClickSlop = 4;
constexpr const char* kDimmedNote = "Not connected: the map shows the last state the server sent";
// What a map without a slot says, in the middle of the panel.
constexpr const char* kConnectNote =
    "Not connected to a slot. Choose File > Connect to follow one.";
constexpr const wchar_t* kAttemptNote =
    L"Connecting\u2026 The map shows the slot once the server accepts it.";

// White text on a dark box with a grey edge, `padding` in from the box's top-left corner.
void DrawNote(wxDC& dc, const wxRect& box, const wxString& text, wxSize padding) {
  dc.SetPen(wxPen(wxColour(90, 90, 90), 1));
  dc.SetBrush(wxBrush(wxColour(16, 16, 16)));
  dc.DrawRectangle(box);
  dc.SetTextForeground(*wxWHITE);
  dc.DrawText(text, box.x + padding.x, box.y + padding.y);
}

}  // namespace

TrackerPanel::TrackerPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  // A picture of the player's own takes the drawn map's place; nothing else makes one.
  const std::string picture = GetWorldDataPath("lingo_map.png");
  std::error_code error;
  if (std::filesystem::exists(picture, error)) {
    // wx would report a broken file in a box of its own; the log says enough.
    wxLogNull quiet;
    if (!map_image.LoadFile(picture, wxBITMAP_TYPE_PNG)) {
      WriteLog("The map picture " + picture + " cannot be read; the map is drawn instead");
    }
  }
  if (!map_image.IsOk()) {
    const std::string path = GetWorldDataPath(kMapFileName);
    std::string reason;
    if (std::optional<MapFile> file = ReadMapFile(path, &reason)) {
      drawn_map.emplace(std::move(*file));
    } else {
      WriteLog("The map " + path + " cannot be read: " + reason);
    }
  }
  if (!HasMap()) {
    ApplyView(TrackerView::Empty(GetWorldData()));
    return;
  }
  if (map_image.IsOk() && map_image.HasAlpha()) {
    // A picture of screen depth has no alpha: see-through parts of the map are black like the
    // bars, not the window's background showing through.
    unsigned char* rgb = map_image.GetData();
    const unsigned char* alpha = map_image.GetAlpha();
    for (int64_t i = 0, n = int64_t{map_image.GetWidth()} * map_image.GetHeight(); i < n;
         ++i, rgb += 3) {
      for (int c = 0; c < 3; ++c) rgb[c] = static_cast<unsigned char>(rgb[c] * alpha[i] / 255);
    }
    map_image.ClearAlpha();
  }
  Init();
}

TrackerPanel::TrackerPanel(wxWindow* parent, const TrackerPanel& shown)
    : wxPanel(parent, wxID_ANY), mirror(true) {
  if (shown.drawn_map) drawn_map.emplace(shown.drawn_map->File());
  map_image = shown.map_image;
  if (HasMap()) {
    Init();
  }
  ShowStatesOf(shown);
}

void TrackerPanel::Init() {
  if (map_image.IsOk()) map_levels.push_back(map_image);

  for (const Area& area : WorldAreas()) {
    AreaIndicator indicator{area.id, nullptr};
    if (drawn_map) indicator.node = drawn_map->NodeNamed(area.name);
    areas.push_back(indicator);
  }
  FindRoomPlaces();
  // The panel takes the keyboard for Home (see PopupOf).
  SetCanFocus(true);
  ApplyView(TrackerView::Empty(GetWorldData()));
  Redraw();

  Bind(wxEVT_PAINT, &TrackerPanel::OnPaint, this);
  Bind(wxEVT_MOTION, &TrackerPanel::OnMouseMove, this);
  Bind(wxEVT_LEAVE_WINDOW, &TrackerPanel::OnMouseLeave, this);
  Bind(wxEVT_TIMER, &TrackerPanel::OnRingTimer, this, ring_timer.GetId());
  Bind(wxEVT_MOUSEWHEEL, &TrackerPanel::OnMouseWheel, this);
  Bind(wxEVT_LEFT_DOWN, &TrackerPanel::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &TrackerPanel::OnLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &TrackerPanel::OnLeftDoubleClick, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &TrackerPanel::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &TrackerPanel::OnKeyDown, this);
  // The way to a location is the main window's: a panel that shows another leaves its right
  // clicks to its window.
  if (!mirror) Bind(wxEVT_CONTEXT_MENU, &TrackerPanel::OnContextMenu, this);
}

TrackerPanel::~TrackerPanel() { route_mailbox.Close(); }

void TrackerPanel::UpdateIndicators(std::shared_ptr<const TrackerView> shown) {
  for (AreaIndicator& area : areas) {
    if (area.popup != nullptr) area.popup->UpdateIndicators(shown);
  }
  ApplyView(std::move(shown));
  RedrawIfChanged();
}

void TrackerPanel::RedrawIfChanged() {
  if (HasMap() && GetClientSize() == (drawn_map ? drawn_size : RenderedSize()) &&
      CurrentPicture() == drawn) {
    // The same picture; a shown popup may have grown or shrunk with its rows.
    for (AreaIndicator& indicator : areas) {
      if (IsShown(indicator)) PlacePopup(indicator);
    }
    return;
  }
  Redraw();
  Refresh(false);
}

TrackerPanel::Picture TrackerPanel::CurrentPicture() const {
  Picture picture;
  picture.markers.reserve(2 * areas.size());
  for (const AreaIndicator& indicator : areas) {
    picture.markers.push_back((indicator.active ? 1 : 0) | (indicator.ring_until ? 2 : 0) |
                              (indicator.hinted ? 4 : 0) |
                              (static_cast<int>(indicator.state) << 3));
    picture.markers.push_back(indicator.in_reach);
  }
  const AppConfig& config = GetTrackerConfig();
  picture.dimmed = dimmed;
  picture.no_slot = no_slot;
  picture.attempt_under_way = attempt_under_way;
  picture.hybrid_areas = config.hybrid_areas;
  picture.show_legend = config.show_legend;
  picture.route = route_lines;
  return picture;
}

namespace {

MarkerState MarkerOf(AreaState state) {
  switch (state) {
    case AreaState::kDone:
      return MarkerState::kDone;
    case AreaState::kAllInReach:
      return MarkerState::kAllInReach;
    case AreaState::kSomeInReach:
      return MarkerState::kSomeInReach;
    case AreaState::kNoneInReach:
      return MarkerState::kNoneInReach;
    case AreaState::kNoSlot:
      return MarkerState::kNoSlot;
  }
  return MarkerState::kNoSlot;
}

}  // namespace

void TrackerPanel::ApplyView(std::shared_ptr<const TrackerView> next) {
  const auto now = std::chrono::steady_clock::now();
  // What came in reach since the view shown before, which a redraw of the same view repeats not.
  const TrackerView* shown_before = view_.get();
  const uint64_t shown_version = shown_before != nullptr ? shown_before->version : 0;
  no_slot = !next->has_slot;
  const bool hide_done = GetTrackerConfig().hide_done_areas;
  progress = next->progress;
  progress.new_in_reach = shown_before != nullptr ? next->NewInReachSince(shown_before) : 0;
  for (AreaIndicator& indicator : areas) {
    if (indicator.area_id < 0 || static_cast<size_t>(indicator.area_id) >= next->areas.size()) {
      continue;
    }
    const AreaView& area = next->areas[indicator.area_id];
    // Done areas may be left off the map, markers and all, while a slot is followed.
    indicator.active = area.shown && !(hide_done && !no_slot && area.state == AreaState::kDone);
    if (!area.shown || no_slot) {
      indicator.ring_until.reset();
      indicator.in_reach = 0;
      if (no_slot) {
        indicator.state = MarkerState::kNoSlot;
        indicator.hinted = false;
      }
      continue;
    }
    indicator.state = MarkerOf(area.state);
    indicator.hinted = area.hinted;
    indicator.in_reach = area.in_reach;
    if (next->GainedSince(area, shown_version)) indicator.ring_until = now + ring_lifetime;
  }
  view_ = std::move(next);
  ScheduleRingTimer();
  if (no_slot) route_location = -1;
  UpdateRoute();
}

void TrackerPanel::ScheduleRingTimer() {
  std::optional<std::chrono::steady_clock::time_point> first;
  for (const AreaIndicator& indicator : areas) {
    if (indicator.ring_until && (!first || *indicator.ring_until < *first)) {
      first = indicator.ring_until;
    }
  }
  ring_timer.Stop();
  if (!first) return;
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(*first - std::chrono::steady_clock::now());
  ring_timer.StartOnce(
      static_cast<int>(std::clamp<int64_t>(wait.count(), 1, int64_t{3600} * 1000)));
}

void TrackerPanel::ShowStatesOf(const TrackerPanel& shown) {
  // Both panels hold the world's areas in the same order.
  for (size_t i = 0; i < areas.size() && i < shown.areas.size(); ++i) {
    AreaIndicator& indicator = areas[i];
    const AreaIndicator& other = shown.areas[i];
    indicator.active = other.active;
    indicator.state = other.state;
    indicator.ring_until = other.ring_until;
    indicator.hinted = other.hinted;
    indicator.in_reach = other.in_reach;
  }
  view_ = shown.view_;
  progress = shown.progress;
  no_slot = shown.no_slot;
  dimmed = shown.dimmed;
  attempt_under_way = shown.attempt_under_way;
  ScheduleRingTimer();
  RedrawIfChanged();
}

void TrackerPanel::SetGround(std::optional<wxColour> colour) {
  ground = std::move(colour);
  if (drawn_map) {
    drawn_map->SetGround(ground.value_or(
        wxColour(MapPalette::kGround[0], MapPalette::kGround[1], MapPalette::kGround[2])));
  }
  // A picture's bars are drawn anew.
  scaled_map = wxBitmap();
  SetBackgroundColour(ground.value_or(*wxBLACK));
  Redraw();
}

void TrackerPanel::OnRingTimer(wxTimerEvent&) {
  const auto now = std::chrono::steady_clock::now();
  for (AreaIndicator& indicator : areas) {
    if (indicator.ring_until && *indicator.ring_until <= now) indicator.ring_until.reset();
  }
  ScheduleRingTimer();
  Redraw();
  Refresh(false);
}

void TrackerPanel::SetDimmed(bool dim) { dimmed = dim; }

void TrackerPanel::SetTrialWorker(TrialWorker* worker) {
  trial_worker = worker;
  for (AreaIndicator& indicator : areas) {
    if (indicator.popup != nullptr) indicator.popup->SetTrialWorker(worker);
  }
}

AreaPopup& TrackerPanel::PopupOf(AreaIndicator& indicator) {
  if (indicator.popup == nullptr) {
    auto* popup = new AreaPopup(this, indicator.area_id, view_);
    popup->Move(0, 0);
    popup->Bind(wxEVT_MOTION, &TrackerPanel::OnPopupMotion, this);
    popup->Bind(wxEVT_ENTER_WINDOW, &TrackerPanel::OnPopupMotion, this);
    popup->Bind(wxEVT_CONTEXT_MENU, &TrackerPanel::OnPopupContextMenu, this);
    popup->SetTrialWorker(trial_worker);
    popup->SetPinned(indicator.area_id == pinned_area);
    indicator.popup = popup;
    // A child that could take the focus makes the toolkit take it away from the panel itself;
    // the panel needs it for Home, and the popups never do.
    const bool focused = wxWindow::FindFocus() == this;
    SetCanFocus(true);
    if (focused) SetFocusIgnoringChildren();
  }
  return *indicator.popup;
}

AreaPopup* TrackerPanel::GetPopup(int area_id) {
  if (mirror) return nullptr;
  for (AreaIndicator& indicator : areas) {
    if (indicator.area_id == area_id) return &PopupOf(indicator);
  }
  return nullptr;
}

bool TrackerPanel::IsShown(const AreaIndicator& indicator) {
  return indicator.popup != nullptr && indicator.popup->IsShown();
}

void TrackerPanel::ShowPopupOf(AreaIndicator& indicator) {
  PlacePopup(indicator);
  PopupOf(indicator).Show();
}

void TrackerPanel::SetPinnedArea(int area_id) {
  pinned_area = area_id;
  for (AreaIndicator& indicator : areas) {
    if (indicator.popup == nullptr) continue;
    indicator.popup->SetPinned(indicator.area_id == area_id);
    // A chosen row stands out only while its list is kept open.
    if (indicator.area_id != area_id) indicator.popup->SetHighlightedLocation(-1);
  }
}

void TrackerPanel::PinPopup(int area_id) {
  SetPinnedArea(area_id);
  if (mirror) return;
  for (AreaIndicator& indicator : areas) {
    if (indicator.area_id == area_id) {
      if (!IsShown(indicator)) ShowPopupOf(indicator);
    } else if (IsShown(indicator)) {
      indicator.popup->Hide();
    }
  }
}

wxPoint TrackerPanel::MarkerCentre(const AreaIndicator& indicator, const MapView& shown) const {
  const int iw = std::max(MapSize().x, 1);
  MapPoint centre{WorldArea(indicator.area_id).map_x, WorldArea(indicator.area_id).map_y};
  if (indicator.node >= 0) centre = drawn_map->File().nodes[indicator.node].centre;
  return wxPoint(Add(shown.x, MulDiv(centre.x, shown.width, iw)),
                 Add(shown.y, MulDiv(centre.y, shown.width, iw)));
}

bool TrackerPanel::ShowArea(int area_id, int location_id) {
  auto found = std::find_if(areas.begin(), areas.end(), [area_id](const AreaIndicator& indicator) {
    return indicator.area_id == area_id;
  });
  if (found == areas.end() || !HasMap()) return false;
  const wxSize size = GetClientSize();
  if (size.x > 0 && size.y > 0) {
    const MapView fit = FitView(size);
    const int iw = std::max(MapSize().x, 1);
    // The whole map leaves nothing to centre: it is zoomed in to twice its fitted size first.
    MapView to = fitted ? fit : view;
    if (to.width < 2 * fit.width) {
      to.width = static_cast<int>(std::min<double>(2.0 * fit.width, LargestZoom() * iw));
      to.height = MulDiv(MapSize().y, to.width, iw);
    }
    const wxPoint centre = MarkerCentre(*found, MapView{to.width, to.height, 0, 0});
    to.x = size.x / 2 - centre.x;
    to.y = size.y / 2 - centre.y;
    view = ClampView(to, size);
    fitted = view.width <= fit.width;
    zoom_target.reset();
  }
  SetPinnedArea(area_id);
  Redraw();
  Refresh(false);
  PopupOf(*found).SetHighlightedLocation(location_id);
  PinPopup(area_id);
  return true;
}

void TrackerPanel::OnPopupMotion(wxMouseEvent& event) {
  auto* popup = dynamic_cast<AreaPopup*>(event.GetEventObject());
  if (popup == nullptr || popup->GetAreaId() == pinned_area || dragging) {
    event.Skip();
    return;
  }
  ShowPopupsAt(ScreenToClient(popup->ClientToScreen(event.GetPosition())));
}

void TrackerPanel::HidePopups() {
  SetPinnedArea(-1);
  for (AreaIndicator& indicator : areas) {
    if (IsShown(indicator)) indicator.popup->Hide();
  }
}

wxSize TrackerPanel::RenderedSize() const {
  return rendered.IsOk() ? rendered.GetSize() : wxSize(0, 0);
}

MapView TrackerPanel::FitView(const wxSize& panel) const {
  const int W = panel.x;
  const int H = panel.y;
  const int iw = MapSize().x;
  const int ih = MapSize().y;
  if (int64_t{iw} * H > int64_t{ih} * W) {
    const int sh = MulDiv(ih, W, iw);
    return {W, sh, 0, (H - sh) / 2};
  }
  const int sw = MulDiv(iw, H, ih);
  return {sw, H, (W - sw) / 2, 0};
}

MapView TrackerPanel::ZoomedView(const KeptZoom& zoom, const wxSize& panel) const {
  const MapView fit = FitView(panel);
  const int iw = std::max(MapSize().x, 1);
  const int ih = std::max(MapSize().y, 1);
  const double largest = std::max<double>(fit.width, LargestZoom() * iw);
  MapView zoomed;
  zoomed.width = static_cast<int>(std::lround(
      std::clamp(fit.width * (zoom.percent / 100.0), static_cast<double>(fit.width), largest)));
  zoomed.height = MulDiv(ih, zoomed.width, iw);
  zoomed.x = panel.x / 2 - MulDiv(zoom.x, zoomed.width, iw);
  zoomed.y = panel.y / 2 - MulDiv(zoom.y, zoomed.height, ih);
  return ClampView(zoomed, panel);
}

std::optional<KeptZoom> TrackerPanel::GetZoom() const {
  if (wanted_zoom) return wanted_zoom;
  const wxSize size = GetClientSize();
  if (fitted || !HasMap() || size.x <= 0 || size.y <= 0 || view.width <= 0 || view.height <= 0) {
    return std::nullopt;
  }
  const MapView fit = FitView(size);
  KeptZoom zoom;
  zoom.percent =
      std::max(100, static_cast<int>(std::lround(view.width * 100.0 / std::max(fit.width, 1))));
  zoom.x = std::clamp(MulDiv(size.x / 2 - view.x, MapSize().x, view.width), 0, MapSize().x);
  zoom.y = std::clamp(MulDiv(size.y / 2 - view.y, MapSize().y, view.height), 0, MapSize().y);
  return zoom;
}

void TrackerPanel::SetZoom(std::optional<KeptZoom> zoom) {
  wanted_zoom = zoom;
  if (!zoom) fitted = true;
  Redraw();
  Refresh(false);
}

MapView TrackerPanel::ClampView(MapView moved, const wxSize& panel) const {
  auto clamp_axis = [](int& offset, int length, int panel_length) {
    offset =
        std::clamp(offset, std::min(panel_length - length, 0), std::max(panel_length - length, 0));
  };
  clamp_axis(moved.x, moved.width, panel.x);
  clamp_axis(moved.y, moved.height, panel.y);
  return moved;
}

const wxImage& TrackerPanel::MapLevelFor(int width) {
  size_t level = 0;
  while (true) {
    if (level + 1 == map_levels.size()) {
      const wxImage& last = map_levels.back();
      if (last.GetWidth() / 2 < std::max(width, 1) || last.GetHeight() < 2) break;
      map_levels.push_back(
          last.Scale(last.GetWidth() / 2, last.GetHeight() / 2, wxIMAGE_QUALITY_BOX_AVERAGE));
    }
    if (map_levels[level + 1].GetWidth() < width) break;
    ++level;
  }
  return map_levels[level];
}

const wxBitmap& TrackerPanel::ScaledMap(const wxSize& panel, const MapView& shown) {
  if (scaled_map.IsOk() && scaled_panel == panel && scaled_view == shown) return scaled_map;
  wxImage canvas(panel.x, panel.y, true);
  if (ground) canvas.SetRGB(wxRect(panel), ground->Red(), ground->Green(), ground->Blue());
  // The part of the panel that the map covers.
  const int left = std::max(shown.x, 0);
  const int top = std::max(shown.y, 0);
  const int right = static_cast<int>(std::min<int64_t>(panel.x, int64_t{shown.x} + shown.width));
  const int bottom = static_cast<int>(std::min<int64_t>(panel.y, int64_t{shown.y} + shown.height));
  if (shown.width > 0 && shown.height > 0 && left < right && top < bottom) {
    // The pixels of the chosen copy that cover that part, scaled to the panel pixels they fall
    // on; at most a pixel of the copy spills over each edge and is cut off by the panel.
    const wxImage& source = MapLevelFor(shown.width);
    const double fx = static_cast<double>(source.GetWidth()) / shown.width;
    const double fy = static_cast<double>(source.GetHeight()) / shown.height;
    const int x0 = std::max(0, static_cast<int>(std::floor((left - shown.x) * fx)));
    const int y0 = std::max(0, static_cast<int>(std::floor((top - shown.y) * fy)));
    const int x1 = std::min(source.GetWidth(), static_cast<int>(std::ceil((right - shown.x) * fx)));
    const int y1 =
        std::min(source.GetHeight(), static_cast<int>(std::ceil((bottom - shown.y) * fy)));
    const int to_x0 = static_cast<int>(std::lround(shown.x + x0 / fx));
    const int to_y0 = static_cast<int>(std::lround(shown.y + y0 / fy));
    const int to_x1 = static_cast<int>(std::lround(shown.x + x1 / fx));
    const int to_y1 = static_cast<int>(std::lround(shown.y + y1 / fy));
    if (x0 < x1 && y0 < y1 && to_x0 < to_x1 && to_y0 < to_y1) {
      const wxImage part = source.GetSubImage(wxRect(x0, y0, x1 - x0, y1 - y0));
      canvas.Paste(part.Scale(to_x1 - to_x0, to_y1 - to_y0, wxIMAGE_QUALITY_BILINEAR), to_x0,
                   to_y0);
    }
  }
  scaled_map = wxBitmap(canvas);
  scaled_panel = panel;
  scaled_view = shown;
  return scaled_map;
}

wxSize TrackerPanel::MapSize() const {
  if (drawn_map) return wxSize(drawn_map->File().width, drawn_map->File().height);
  return map_image.IsOk() ? map_image.GetSize() : wxSize(0, 0);
}

double TrackerPanel::LargestZoom() const { return drawn_map ? kLargestDrawnZoom : kLargestZoom; }

const std::vector<DrawnText>& TrackerPanel::GetDrawnTexts() const {
  static const std::vector<DrawnText> kNone;
  return drawn_map ? drawn_map->LastTexts() : kNone;
}

int TrackerPanel::GetFocusArea() const { return hovered_area >= 0 ? hovered_area : pinned_area; }

void TrackerPanel::PlaceMarkers(const MapView& shown) {
  const int sw = shown.width;
  const int iw = std::max(MapSize().x, 1);
  // Markers scale with the map, but never below a readable size nor above their own.
  const int natural = MulDiv(sw, kMarkerSize, iw);
  const int m = std::clamp(natural, kSmallestMarker, kMarkerSize);
  for (AreaIndicator& indicator : areas) {
    // A pinned popup stays beside its marker, also one that is not drawn.
    if (!indicator.active && indicator.area_id != pinned_area) continue;
    if (indicator.node >= 0) {
      const wxRect marker = drawn_map->MarkerRect(indicator.node, shown);
      indicator.x1 = marker.x;
      indicator.y1 = marker.y;
      indicator.x2 = Add(marker.x, marker.width);
      indicator.y2 = Add(marker.y, marker.height);
      continue;
    }
    // On a picture, or an area the drawn map lacks: where areas.yaml puts it.
    const Area& area = WorldArea(indicator.area_id);
    const int left = m == natural ? Add(shown.x, MulDiv(int64_t{area.map_x} - kMarkerHalf, sw, iw))
                                  : Add(shown.x, MulDiv(area.map_x, sw, iw) - m / 2);
    const int top = m == natural ? Add(shown.y, MulDiv(int64_t{area.map_y} - kMarkerHalf, sw, iw))
                                 : Add(shown.y, MulDiv(area.map_y, sw, iw) - m / 2);
    indicator.x1 = left;
    indicator.x2 = Add(left, m);
    indicator.y1 = top;
    indicator.y2 = Add(top, m);
  }
}

void TrackerPanel::PlaceLegend(wxDC& dc, const wxSize& panel) {
  legend_rect = wxRect();
  legend_button_rect = wxRect();
  if (!GetTrackerConfig().show_legend || no_slot) return;
  dc.SetFont(GetFont());
  const wxSize legend = LegendSize(dc);
  const wxSize button = LegendButtonSize(dc);
  // The corners, bottom left first.
  auto corners = [&](wxSize size) {
    const int right = panel.x - kLegendMargin - size.x;
    const int bottom = panel.y - kLegendMargin - size.y;
    return std::vector<wxRect>{wxRect(wxPoint(kLegendMargin, bottom), size),
                               wxRect(wxPoint(right, bottom), size),
                               wxRect(wxPoint(kLegendMargin, kLegendMargin), size),
                               wxRect(wxPoint(right, kLegendMargin), size)};
  };
  auto markers_under = [&](const wxRect& box) {
    int covered = 0;
    for (const AreaIndicator& indicator : areas) {
      if (!indicator.active) continue;
      const int ring = RingMargin(indicator.x2 - indicator.x1);
      const wxRect marker(indicator.x1 - ring, indicator.y1 - ring,
                          indicator.x2 - indicator.x1 + 2 * ring,
                          indicator.y2 - indicator.y1 + 2 * ring);
      covered += marker.Intersects(box) ? 1 : 0;
    }
    return covered;
  };
  if (legend.x + 2 * kLegendMargin > panel.x || legend.y + 2 * kLegendMargin > panel.y) return;
  for (const wxRect& place : corners(legend)) {
    if (markers_under(place) == 0) {
      legend_rect = place;
      return;
    }
  }
  // No corner is free: a button in the corner that covers least, which opens the legend above
  // or below it while the pointer is there.
  std::optional<std::pair<int, wxRect>> best;
  const std::vector<wxRect> places = corners(button);
  for (const wxRect& place : places) {
    const int covered = markers_under(place);
    if (!best || covered < best->first) best = {covered, place};
  }
  legend_button_rect = best->second;
  if (legend_opened) {
    const bool bottom = legend_button_rect.y > panel.y / 2;
    const bool right = legend_button_rect.x > panel.x / 2;
    legend_rect = wxRect(
        wxPoint(right ? legend_button_rect.GetRight() + 1 - legend.x : legend_button_rect.x,
                bottom ? legend_button_rect.y - legend.y : legend_button_rect.GetBottom() + 1),
        legend);
  }
}

void TrackerPanel::DrawOverlay(wxDC& dc, const wxSize& panel) {
  const int W = panel.x;
  const int H = panel.y;
  // Rings over every marker, so that a neighbour's marker never hides one; the hints' dots
  // over them, on the markers' top right corners.
  for (const AreaIndicator& indicator : areas) {
    if (indicator.active && indicator.ring_until) {
      DrawRing(dc, wxPoint(indicator.x1, indicator.y1), indicator.x2 - indicator.x1);
    }
  }
  for (const AreaIndicator& indicator : areas) {
    if (indicator.active && indicator.hinted) {
      DrawHintDot(dc, wxPoint(indicator.x1, indicator.y1), indicator.x2 - indicator.x1);
    }
  }

  if (dimmed) {
    // A colour of the player's own behind the map is one that a streaming program keys out: it
    // stays as it is, and the note alone tells.
    if (!ground) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(wxColour(0, 0, 0, kDimming)));
      dc.DrawRectangle(0, 0, W, H);
    }
    dc.SetFont(GetFont());
    const wxSize note = dc.GetTextExtent(kDimmedNote);
    DrawNote(dc, wxRect((W - note.x) / 2 - 8, 8, note.x + 16, note.y + 8), kDimmedNote,
             wxSize(8, 4));
  }

  DrawRoute(dc, panel);

  note_rect = wxRect();
  if (no_slot) DrawNoSlotNote(dc, W, H);

  PlaceLegend(dc, panel);
  dc.SetFont(GetFont());
  if (!legend_button_rect.IsEmpty()) DrawLegendButton(dc, legend_button_rect.GetTopLeft());
  if (!legend_rect.IsEmpty()) {
    DrawLegend(dc, legend_rect.GetTopLeft(), GetTrackerConfig().hybrid_areas);
  }
}

void TrackerPanel::PaintDrawnMap(wxDC& dc, const wxSize& panel) {
  std::vector<MapNodeLook> looks(drawn_map->File().nodes.size());
  for (const AreaIndicator& indicator : areas) {
    if (indicator.node < 0) continue;
    looks[indicator.node] = {indicator.active, indicator.state, indicator.in_reach};
  }
  int focus = -1;
  if (const int area = GetFocusArea(); area >= 0) {
    for (const AreaIndicator& indicator : areas) {
      if (indicator.area_id == area && indicator.active) focus = indicator.node;
    }
  }
  drawn_map->Draw(dc, panel, view, looks, focus, GetTrackerConfig().hybrid_areas);
  // The areas that the drawn map lacks stand where areas.yaml puts them.
  for (const AreaIndicator& indicator : areas) {
    if (indicator.active && indicator.node < 0) {
      const int m = indicator.x2 - indicator.x1;
      DrawMarker(dc, wxPoint(indicator.x1, indicator.y1), m,
                 std::max(1, m * kOutlineWidth / kMarkerSize), indicator.state,
                 GetTrackerConfig().hybrid_areas);
    }
  }
  DrawOverlay(dc, panel);
}

void TrackerPanel::Redraw() {
  if (!HasMap()) return;
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;

  const MapView fit = FitView(size);
  if (wanted_zoom) {
    view = ZoomedView(*wanted_zoom, size);
    fitted = view.width <= fit.width;
  } else if (fitted || view.width <= fit.width) {
    fitted = true;
    view = fit;
  } else {
    view = ClampView(view, size);
  }
  PlaceMarkers(view);

  if (drawn_map) {
    // Drawn straight onto the screen at the next paint: nothing is kept but the geometry.
    rendered = wxBitmap();
    drawn_size = size;
    wxBitmap measure(1, 1);
    wxMemoryDC dc(measure);
    PlaceLegend(dc, size);
    Refresh(false);
  } else {
    // The picture starts as a copy of the scaled map; drawing into it leaves the kept one alone.
    rendered = ScaledMap(size, view);
    wxMemoryDC dc(rendered);
    const AppConfig& config = GetTrackerConfig();
    for (AreaIndicator& indicator : areas) {
      if (!indicator.active) continue;
      const int side = indicator.x2 - indicator.x1;
      // Markers wholly outside the panel cost nothing to leave out.
      const int margin = RingMargin(side);
      if (indicator.x2 + margin < 0 || indicator.y2 + margin < 0 ||
          indicator.x1 - margin > size.x || indicator.y1 - margin > size.y) {
        continue;
      }
      DrawMarker(dc, wxPoint(indicator.x1, indicator.y1), side, side * kOutlineWidth / kMarkerSize,
                 indicator.state, config.hybrid_areas);
    }
    DrawOverlay(dc, size);
  }

  for (AreaIndicator& indicator : areas) {
    if (IsShown(indicator)) PlacePopup(indicator);
  }
  drawn = CurrentPicture();
}

wxString TrackerPanel::GetNoteText() const {
  if (!no_slot) return wxString();
  return attempt_under_way ? wxString(kAttemptNote) : wxString(kConnectNote);
}

void TrackerPanel::DrawNoSlotNote(wxDC& dc, int width, int height) {
  const wxString note_text = GetNoteText();
  wxFont font = GetFont();
  font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.25);
  dc.SetFont(font.Bold());
  const wxSize text = dc.GetTextExtent(note_text);
  constexpr int kPadding = 14;
  const wxRect box((width - text.x) / 2 - kPadding, (height - text.y) / 2 - kPadding,
                   text.x + 2 * kPadding, text.y + 2 * kPadding);
  DrawNote(dc, box, note_text, wxSize(kPadding, kPadding));
  note_rect = box.Intersect(wxRect(0, 0, width, height));
}

void TrackerPanel::PlacePopup(AreaIndicator& indicator) {
  const wxSize panel = GetClientSize();
  AreaPopup* popup = &PopupOf(indicator);
  popup->SetCut(popup->GetListSize().y > panel.y);
  const wxSize size = PopupSize(popup, panel.y);
  popup->SetSize(size);

  // Beside the marker and its ring, never over them: left or right, whichever has more room,
  // else above or below; when it fits nowhere, on the side with the most room, kept inside the
  // panel.
  const int gap = RingMargin(indicator.x2 - indicator.x1) + kPopupGap;
  const int right = panel.x - (indicator.x2 + gap);
  const int left = indicator.x1 - gap;
  const int below = panel.y - (indicator.y2 + gap);
  const int above = indicator.y1 - gap;
  auto clamp_x = [&](int x) { return std::clamp(x, 0, std::max(panel.x - size.x, 0)); };
  auto clamp_y = [&](int y) { return std::clamp(y, 0, std::max(panel.y - size.y, 0)); };
  struct Side {
    int room;
    int needed;
    wxPoint position;
  };
  Side sides[] = {
      {right, size.x, {indicator.x2 + gap, clamp_y(indicator.y1)}},
      {left, size.x, {indicator.x1 - gap - size.x, clamp_y(indicator.y1)}},
      {below, size.y, {clamp_x(indicator.x1), indicator.y2 + gap}},
      {above, size.y, {clamp_x(indicator.x1), indicator.y1 - gap - size.y}},
  };
  if (sides[1].room > sides[0].room) std::swap(sides[0], sides[1]);
  if (sides[3].room > sides[2].room) std::swap(sides[2], sides[3]);
  const Side* chosen = nullptr;
  for (const Side& side : sides) {
    if (side.room >= side.needed) {
      chosen = &side;
      break;
    }
  }
  wxPoint position;
  if (chosen != nullptr) {
    position = chosen->position;
  } else {
    const Side& roomiest = *std::max_element(
        std::begin(sides), std::end(sides),
        [](const Side& a, const Side& b) { return a.room - a.needed < b.room - b.needed; });
    position = wxPoint(clamp_x(roomiest.position.x), clamp_y(roomiest.position.y));
  }
  popup->Move(position);
}

void TrackerPanel::OnPaint(wxPaintEvent& event) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  if (drawn_map) {
    if (drawn_size != size) Redraw();
    if (size.x > 0 && size.y > 0) PaintDrawnMap(dc, size);
  } else {
    if (RenderedSize() != size) Redraw();
    if (rendered.IsOk()) dc.DrawBitmap(rendered, 0, 0, false);
  }
  event.Skip();
}

void TrackerPanel::ZoomAt(const wxPoint& panel_point, double factor) {
  const wxSize size = GetClientSize();
  if (!HasMap() || size.x <= 0 || size.y <= 0 || !(factor > 0)) return;
  wanted_zoom.reset();
  const int iw = MapSize().x;
  const int ih = MapSize().y;
  const MapView fit = FitView(size);
  // Turning the wheel on at the same spot zooms on from where the last notch would have put the
  // map without its edges: the spot ends up under the pointer once the map is large enough.
  const bool zooming_on = !fitted && zoom_target && zoom_point == panel_point &&
                          zoom_panel == size && view == ClampView(*zoom_target, size);
  const MapView from = zooming_on ? *zoom_target : fitted ? fit : ClampView(view, size);
  const double largest = std::max<double>(fit.width, LargestZoom() * iw);
  const double width = std::clamp(from.width * factor, static_cast<double>(fit.width), largest);
  zoom_target.reset();
  if (width < fit.width + 1) {
    fitted = true;
  } else {
    // The spot of the map under the point, as a fraction of the map's size, stays there.
    const double spot_x = (panel_point.x - from.x) / static_cast<double>(std::max(from.width, 1));
    const double spot_y = (panel_point.y - from.y) / static_cast<double>(std::max(from.height, 1));
    MapView to;
    to.width = static_cast<int>(std::lround(width));
    to.height = MulDiv(ih, to.width, iw);
    to.x = static_cast<int>(std::lround(panel_point.x - spot_x * to.width));
    to.y = static_cast<int>(std::lround(panel_point.y - spot_y * to.height));
    view = ClampView(to, size);
    fitted = false;
    zoom_target = to;
    zoom_point = panel_point;
    zoom_panel = size;
  }
  ViewChanged(panel_point);
}

void TrackerPanel::FitToWindow() {
  wanted_zoom.reset();
  fitted = true;
  ViewChanged(ScreenToClient(wxGetMousePosition()));
}

void TrackerPanel::ViewChanged(const wxPoint& pointer) {
  Redraw();
  Refresh(false);
  if (!dragging) ShowPopupsAt(pointer);
}

bool TrackerPanel::OverLegendOrNote(const wxPoint& point) const {
  return legend_rect.Contains(point) || legend_button_rect.Contains(point) ||
         note_rect.Contains(point);
}

AreaIndicator* TrackerPanel::MarkerAt(const wxPoint& point) {
  if (OverLegendOrNote(point)) return nullptr;
  for (AreaIndicator& indicator : areas) {
    if (indicator.active && indicator.x1 <= point.x && point.x < indicator.x2 &&
        indicator.y1 <= point.y && point.y < indicator.y2) {
      return &indicator;
    }
  }
  return nullptr;
}

void TrackerPanel::ShowPopupsAt(const wxPoint& point) {
  // The folded legend opens while the pointer is over its button, and stays open over itself.
  const bool open_legend =
      !legend_button_rect.IsEmpty() &&
      (legend_button_rect.Contains(point) || (legend_opened && legend_rect.Contains(point)));
  bool redraw = open_legend != legend_opened;
  legend_opened = open_legend;
  if (redraw) Redraw();
  const bool in_legend = OverLegendOrNote(point);
  bool rings_changed = false;
  int hovered = -1;
  for (AreaIndicator& indicator : areas) {
    const bool under = !in_legend && indicator.active && indicator.x1 <= point.x &&
                       point.x < indicator.x2 && indicator.y1 <= point.y && point.y < indicator.y2;
    if (under && hovered < 0) hovered = indicator.area_id;
    if (under && indicator.ring_until && !mirror) {
      indicator.ring_until.reset();
      rings_changed = true;
    }
    const bool show = !mirror && (under || indicator.area_id == pinned_area);
    if (show && !IsShown(indicator)) {
      ShowPopupOf(indicator);
    } else if (!show && IsShown(indicator)) {
      indicator.popup->Hide();
    }
  }
  if (hovered != hovered_area) {
    hovered_area = hovered;
    // The passages of the area in focus stand out on the drawn map.
    redraw |= drawn_map.has_value();
  }
  if (rings_changed) {
    ScheduleRingTimer();
    Redraw();
  }
  if (redraw || rings_changed) Refresh(false);
  if (rings_changed && on_rings_taken) on_rings_taken();
}

void TrackerPanel::OnMouseMove(wxMouseEvent& event) {
  if (dragging && event.LeftIsDown()) {
    if (!fitted) {
      MapView moved = drag_view;
      moved.x = Add(moved.x, event.GetX() - drag_start.x);
      moved.y = Add(moved.y, event.GetY() - drag_start.y);
      if (!(moved == view)) {
        wanted_zoom.reset();
        view = moved;
        ViewChanged(event.GetPosition());
      }
    }
  } else {
    ShowPopupsAt(event.GetPosition());
  }
  event.Skip();
}

void TrackerPanel::OnMouseLeave(wxMouseEvent& event) {
  // The pointer going onto a popup leaves the panel too, but stays over it.
  if (!wxRect(GetClientSize()).Contains(ScreenToClient(wxGetMousePosition()))) {
    for (AreaIndicator& indicator : areas) {
      if (indicator.area_id != pinned_area && IsShown(indicator)) indicator.popup->Hide();
    }
    if (hovered_area >= 0 || legend_opened) {
      hovered_area = -1;
      legend_opened = false;
      Redraw();
      Refresh(false);
    }
  }
  event.Skip();
}

void TrackerPanel::OnMouseWheel(wxMouseEvent& event) {
  if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() == 0) {
    event.Skip();
    return;
  }
  // The map takes the keyboard too, so that Home works once the user has zoomed.
  SetFocusIgnoringChildren();
  const double notches = static_cast<double>(event.GetWheelRotation()) / event.GetWheelDelta();
  ZoomAt(event.GetPosition(), std::pow(kZoomStep, notches));
}

void TrackerPanel::OnLeftDown(wxMouseEvent& event) {
  SetFocusIgnoringChildren();
  dragging = true;
  drag_start = event.GetPosition();
  drag_view = view;
  for (AreaIndicator& indicator : areas) {
    if (indicator.area_id != pinned_area && IsShown(indicator)) indicator.popup->Hide();
  }
  if (!HasCapture()) CaptureMouse();
  event.Skip();
}

void TrackerPanel::OnLeftUp(wxMouseEvent& event) {
  if (dragging) {
    // The toolkit may merge the last motions of a drag into the release.
    if (!fitted && event.GetPosition() != drag_start) {
      wanted_zoom.reset();
      view.x = Add(drag_view.x, event.GetX() - drag_start.x);
      view.y = Add(drag_view.y, event.GetY() - drag_start.y);
      Redraw();
      Refresh(false);
    }
    dragging = false;
    if (HasCapture()) ReleaseMouse();
    const wxPoint moved = event.GetPosition() - drag_start;
    if (std::abs(moved.x) <= kClickSlop && std::abs(moved.y) <= kClickSlop) {
      // A click pins the popup of the marker under it, or lets a pinned one go.
      const AreaIndicator* clicked = MarkerAt(event.GetPosition());
      SetPinnedArea(clicked != nullptr ? clicked->area_id : -1);
      // A click off the way shown lets it go.
      if (route_location >= 0 && !route_box.Contains(event.GetPosition())) {
        const std::vector<wxRect> places = GetRouteRects();
        if (std::none_of(places.begin(), places.end(), [&](const wxRect& place) {
              return place.Contains(event.GetPosition());
            })) {
          ClearRoute();
        }
      }
    }
    ShowPopupsAt(event.GetPosition());
  }
  event.Skip();
}

void TrackerPanel::OnLeftDoubleClick(wxMouseEvent& event) {
  FitToWindow();
  event.Skip();
}

void TrackerPanel::OnCaptureLost(wxMouseCaptureLostEvent&) { dragging = false; }

void TrackerPanel::OnKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_HOME || event.GetKeyCode() == WXK_NUMPAD_HOME) {
    FitToWindow();
    return;
  }
  if (event.GetKeyCode() == WXK_ESCAPE && route_location >= 0) {
    ClearRoute();
    return;
  }
  event.Skip();
}

namespace {

// How far a route's frame stands off its room's marker, and how wide its lines are.
constexpr int kRouteFrameGap = 3;
constexpr int kRouteFrameWidth = 3;
constexpr int kRouteLineWidth = 4;
const wxColour kClosedColour(235, 75, 65);
constexpr const char* kRouteHint = "Esc or a click elsewhere on the map clears the way";

}  // namespace

const wxColour& TrackerPanel::RouteColour() {
  static const wxColour colour(150, 255, 70);
  return colour;
}

void TrackerPanel::FindRoomPlaces() {
  const WorldData& world = GetWorldData();
  room_nodes.assign(world.rooms.size(), -1);
  room_areas.assign(world.rooms.size(), -1);
  auto room_named = [&](const std::string& name) {
    auto it = world.room_ids_by_name.find(name);
    return it == world.room_ids_by_name.end() ? -1 : it->second;
  };
  // A node or an area named after the room stands for it; else one that holds its locations.
  if (drawn_map) {
    const std::vector<MapNodeRecord>& nodes = drawn_map->File().nodes;
    for (size_t node = 0; node < nodes.size(); ++node) {
      if (const int room = room_named(nodes[node].name); room >= 0) {
        room_nodes[room] = static_cast<int>(node);
      }
    }
  }
  for (size_t index = 0; index < areas.size(); ++index) {
    const Area& area = WorldArea(areas[index].area_id);
    if (const int room = room_named(area.name); room >= 0)
      room_areas[room] = static_cast<int>(index);
  }
  for (size_t index = 0; index < areas.size(); ++index) {
    for (const AreaLocation& location : WorldArea(areas[index].area_id).locations) {
      const auto room = static_cast<size_t>(location.room);
      if (room >= room_areas.size()) continue;
      if (room_areas[room] < 0) room_areas[room] = static_cast<int>(index);
      if (room_nodes[room] < 0 && areas[index].node >= 0) room_nodes[room] = areas[index].node;
    }
  }
}

void TrackerPanel::ShowRouteTo(int location_id) {
  route_location = location_id;
  UpdateRoute();
  if (route_location >= 0) SetFocusIgnoringChildren();
  Redraw();
  Refresh(false);
}

void TrackerPanel::ClearRoute() {
  if (route_location < 0) return;
  route_location = -1;
  UpdateRoute();
  Redraw();
  Refresh(false);
}

void TrackerPanel::UpdateRoute() {
  if (route_location < 0 || !view_ || !view_->reach) {
    route = Route();
    route_lines.clear();
    route_box = wxRect();
    return;
  }
  route = FindRoute(*view_->reach, route_location);
  if (route.end == Route::End::kUnknownLocation) {
    route_location = -1;
    UpdateRoute();
    return;
  }
  std::string blocker;
  if (route.end != Route::End::kArrived) {
    const bool answered = route_blocker_of == view_->reach && route_blocker_for == route_location;
    if (answered) {
      blocker = route_blocker;
    } else if (trial_worker != nullptr) {
      blocker = "working out what would open it\u2026";
    }
    // Asked once per computation and location; the answer redraws the box.
    if (!answered && trial_worker != nullptr &&
        (route_asked_of != view_->reach || route_asked_for != route_location)) {
      route_asked_of = view_->reach;
      route_asked_for = route_location;
      const int location = route_location;
      std::shared_ptr<const ReachabilityResult> reach = view_->reach;
      trial_worker->ExplainRouteEnd(
          route_mailbox, view_, location,
          [this, location, reach](const std::optional<LocationExplanation>& answer) {
            if (location != route_location || !view_ || view_->reach != reach) return;
            route_blocker = answer ? answer->Text() : std::string();
            route_blocker_of = reach;
            route_blocker_for = location;
            route_asked_of.reset();
            UpdateRoute();
            Redraw();
            Refresh(false);
          });
    }
  }
  route_lines = RouteLines(GetWorldData(), route, blocker);
}

wxRect TrackerPanel::RoomRect(int room_id) const {
  if (room_id < 0 || static_cast<size_t>(room_id) >= room_nodes.size()) return wxRect();
  if (drawn_map && room_nodes[room_id] >= 0)
    return drawn_map->MarkerRect(room_nodes[room_id], view);
  const int index = room_areas[room_id];
  if (index < 0 || !areas[index].active) return wxRect();
  const AreaIndicator& indicator = areas[index];
  return wxRect(indicator.x1, indicator.y1, indicator.x2 - indicator.x1,
                indicator.y2 - indicator.y1);
}

std::vector<TrackerPanel::RoutePlace> TrackerPanel::RoutePlaces() const {
  std::vector<RoutePlace> places;
  for (const RouteStep& step : route.steps) {
    const wxRect rect = RoomRect(step.room);
    if (rect.IsEmpty()) continue;
    if (!places.empty() && places.back().rect == rect) {
      places.back().open = places.back().open && step.open;
      continue;
    }
    places.push_back({rect, step.open});
  }
  return places;
}

std::vector<wxRect> TrackerPanel::GetRouteRects() const {
  std::vector<wxRect> rects;
  if (route_location < 0) return rects;
  for (const RoutePlace& place : RoutePlaces()) rects.push_back(place.rect);
  return rects;
}

void TrackerPanel::DrawRoute(wxDC& dc, const wxSize& panel) {
  route_box = wxRect();
  if (route_location < 0 || route_lines.empty()) return;
  const std::vector<RoutePlace> places = RoutePlaces();
  auto centre = [](const wxRect& rect) {
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
  };
  // The links first, with a dark edge so that they show on the map's passages, then the frames.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 1; i < places.size(); ++i) {
      const bool open = places[i].open;
      if (pass == 0) {
        dc.SetPen(wxPen(*wxBLACK, kRouteLineWidth + 2));
      } else {
        dc.SetPen(wxPen(open ? RouteColour() : kClosedColour, kRouteLineWidth,
                        open ? wxPENSTYLE_SOLID : wxPENSTYLE_SHORT_DASH));
      }
      dc.DrawLine(centre(places[i - 1].rect), centre(places[i].rect));
    }
  }
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  for (const RoutePlace& place : places) {
    const wxRect frame = wxRect(place.rect).Inflate(kRouteFrameGap + kRouteFrameWidth / 2);
    dc.SetPen(wxPen(place.open ? RouteColour() : kClosedColour, kRouteFrameWidth));
    dc.DrawRectangle(frame);
  }

  // The steps, in a box in the top left corner.
  dc.SetFont(GetFont());
  std::vector<wxString> lines;
  for (const std::string& line : route_lines) lines.push_back(FromUtf8(line));
  lines.emplace_back(kRouteHint);
  constexpr int kPadding = 8;
  const int line_height = dc.GetCharHeight() + 2;
  int width = 0;
  for (const wxString& line : lines) width = std::max(width, dc.GetTextExtent(line).x);
  const wxSize box(std::min(width + 2 * kPadding, panel.x),
                   std::min(static_cast<int>(lines.size()) * line_height + 2 * kPadding, panel.y));
  // The top left corner, unless the way passes under it: then the first corner it leaves free.
  const int right = std::max(panel.x - kLegendMargin - box.x, 0);
  const int bottom = std::max(panel.y - kLegendMargin - box.y, 0);
  const wxPoint corners[] = {{kLegendMargin, kLegendMargin},
                             {right, kLegendMargin},
                             {kLegendMargin, bottom},
                             {right, bottom}};
  route_box = wxRect(corners[0], box);
  for (const wxPoint& corner : corners) {
    const wxRect place(corner, box);
    if (std::none_of(places.begin(), places.end(), [&](const RoutePlace& room) {
          return place.Intersects(wxRect(room.rect).Inflate(kRouteFrameGap + kRouteFrameWidth));
        })) {
      route_box = place;
      break;
    }
  }
  dc.SetPen(wxPen(RouteColour(), 1));
  dc.SetBrush(wxBrush(wxColour(16, 16, 16)));
  dc.DrawRectangle(route_box);
  dc.SetClippingRegion(route_box);
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool first = i == 0;
    const bool last = i + 1 == lines.size();
    dc.SetTextForeground(first ? RouteColour() : last ? wxColour(150, 150, 150) : *wxWHITE);
    if (!last && lines[i].StartsWith("Blocked")) dc.SetTextForeground(wxColour(255, 140, 130));
    dc.DrawText(lines[i], route_box.x + kPadding,
                route_box.y + kPadding + static_cast<int>(i) * line_height);
  }
  dc.DestroyClippingRegion();
}

void TrackerPanel::OfferWay(int location_id, const wxPoint& point) {
  if (location_id < 0) return;
  const WorldData& world = GetWorldData();
  wxString name;
  for (const Area& area : world.areas) {
    for (const AreaLocation& location : area.locations) {
      if (location.location_id == location_id) name = FromUtf8(location.name);
    }
  }
  wxMenu menu;
  constexpr int kShowWay = 1;
  constexpr int kClearWay = 2;
  menu.Append(kShowWay, "Show the way to " + name);
  if (route_location >= 0) menu.Append(kClearWay, "Clear the way");
  const int chosen = GetPopupMenuSelectionFromUser(menu, point);
  if (chosen == kShowWay) ShowRouteTo(location_id);
  if (chosen == kClearWay) ClearRoute();
}

void TrackerPanel::OnContextMenu(wxContextMenuEvent& event) {
  wxPoint point = event.GetPosition() == wxDefaultPosition ? ScreenToClient(wxGetMousePosition())
                                                           : ScreenToClient(event.GetPosition());
  const AreaIndicator* marker = MarkerAt(point);
  if (marker == nullptr || !view_ || static_cast<size_t>(marker->area_id) >= view_->areas.size()) {
    if (route_location >= 0) OfferWay(route_location, point);
    return;
  }
  // The area's way goes to the first of its rows still to check that is in reach, else to the
  // first still to check, else to its first row.
  const AreaView& area = view_->areas[marker->area_id];
  const LocationRow* chosen = nullptr;
  for (const LocationRow& row : area.rows) {
    if (!row.checked && row.reachable) {
      chosen = &row;
      break;
    }
  }
  for (const LocationRow& row : area.rows) {
    if (chosen == nullptr && !row.checked) chosen = &row;
  }
  if (chosen == nullptr && !area.rows.empty()) chosen = &area.rows.front();
  if (chosen != nullptr) OfferWay(chosen->location_id, point);
}

void TrackerPanel::OnPopupContextMenu(wxContextMenuEvent& event) {
  auto* popup = dynamic_cast<AreaPopup*>(event.GetEventObject());
  if (popup == nullptr) return;
  const wxPoint screen =
      event.GetPosition() == wxDefaultPosition ? wxGetMousePosition() : event.GetPosition();
  // The popup stays open while its menu is up.
  SetPinnedArea(popup->GetAreaId());
  OfferWay(popup->GetLocationAt(popup->ScreenToClient(screen)), ScreenToClient(screen));
}
