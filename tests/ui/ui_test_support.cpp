/*
 * Lets map tests drive a real panel and read the result back from its pixels. Plain single-colour
 * images stand in for the assets, and one shared tracker model supplies the views the panel draws.
 * The fixture resets config and slot state before each test, opens the panel in a frame, and
 * destroys that frame afterwards. A usual test changes some state, calls Update to recalculate and
 * grab a screenshot, then has the marker of an area classified from a few sampled pixels.
 */
#include "tests/ui/ui_test_support.h"

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <filesystem>

#include "config/app_config.h"
#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "tests/support/gui/gui_test.h"
#include "util/paths.h"

namespace {

// A failed save ends only this function, as ASSERT_TRUE merely returns from it; the caller goes on
// to the next image.
void WritePlainImage(const std::string& name, wxSize size, const wxColour& colour) {
  wxImage image(size);
  image.SetRGB(wxRect(size), colour.Red(), colour.Green(), colour.Blue());
  std::filesystem::create_directories(GetAbsolutePath("assets"));
  ASSERT_TRUE(image.SaveFile(GetAbsolutePath("assets/" + name), wxBITMAP_TYPE_PNG));
}

int paints_seen = 0;

void CountPaint(wxPaintEvent& event) {
  ++paints_seen;
  // Without Skip the event would stop here and the window's own paint handler would not draw.
  event.Skip();
}

}  // namespace

void WriteAssets() {
  // The PNG handler must be registered before SaveFile can write that format.
  wxInitAllImageHandlers();
  WritePlainImage("lingo_map.png", kMapSize, kMapColour);
  WritePlainImage("checked.png", wxSize(64, 64), kCheckedIconColour);
  WritePlainImage("unchecked.png", wxSize(64, 64), kUncheckedIconColour);
}

void RemoveAsset(const std::string& name) {
  std::filesystem::remove(GetAbsolutePath("assets/" + name));
}

// Keeps one model per loaded world. A new load generation replaces it, which leaves references
// from earlier calls dangling, so fetch the model anew after loading a world.
TrackerModel& TestModel() {
  // Never destroyed: the slot state it follows outlives every test.
  static TrackerModel* model = nullptr;
  static uint64_t made_for = 0;
  const WorldData& world = GetWorldData();
  // By the load, not the address: a world loaded again may lie where the one before it did.
  if (model == nullptr || made_for != LoadedWorldGeneration()) {
    delete model;
    model = new TrackerModel(world, GetSlotState(), {}, TrackerModel::Threading::kCallerOnly);
    made_for = LoadedWorldGeneration();
  }
  return *model;
}

void RecalculateReachability() {
  TrackerModel& model = TestModel();
  // Config is copied in on every call, so a test that flips show_hunt_panels only has to
  // recalculate.
  model.SetSettings({GetTrackerConfig().show_hunt_panels});
  model.RecalculateReachability();
}

std::shared_ptr<const TrackerView> CurrentView() {
  RecalculateReachability();
  return TestModel().View();
}

wxImage ShotAfterRepaint(wxWindow* window) {
  // Zeroed before Refresh, so that only paints from here on end the wait. A timeout is recorded as
  // a failure, yet a shot is still returned.
  paints_seen = 0;
  window->Bind(wxEVT_PAINT, &CountPaint);
  window->Refresh();
  EXPECT_TRUE(gui::PumpUntil([] { return paints_seen > 0; }, gui::milliseconds(3000)));
  window->Unbind(wxEVT_PAINT, &CountPaint);
  gui::PumpFor(gui::milliseconds(20));
  return gui::GrabWindow(window);
}

bool IsWhitish(const wxColour& colour) {
  return colour.Red() > 200 && colour.Green() > 200 && colour.Blue() > 200;
}

bool IsReddish(const wxColour& colour) {
  return colour.Red() > 150 && colour.Green() < 60 && colour.Blue() < 60;
}

bool IsOutOfReachText(const wxColour& colour) {
  // The text colour, or a share of it blended into the black around the glyphs.
  const double red = colour.Red();
  // Blending into black scales all channels alike, so the bounds are shares of red. With red at
  // 200, green must lie between 60 and 130 and blue between 50 and 120.
  return red > 150 && colour.Green() > 0.3 * red && colour.Green() < 0.65 * red &&
         colour.Blue() > 0.25 * red && colour.Blue() < 0.6 * red;
}

const char* NameOf(Marker marker) {
  switch (marker) {
    case Marker::kDone:
      return "done";
    case Marker::kAllInReach:
      return "all in reach";
    case Marker::kSomeInReach:
      return "some in reach";
    case Marker::kNoneInReach:
      return "none in reach";
    case Marker::kHybrid:
      return "hybrid";
    case Marker::kNoSlot:
      return "no slot";
    case Marker::kUnknown:
      return "unknown";
  }
  return "?";
}

// Classifies by exact colour at a few points, so any blending there gives kUnknown. Only the width
// is measured; the marker is taken as square.
Marker ReadMarker(const wxImage& shot, const AreaIndicator& indicator) {
  const int m = indicator.x2 - indicator.x1;
  auto at = [&](int dx, int dy) {
    return gui::ColourAt(shot, indicator.x1 + dx, indicator.y1 + dy);
  };
  // For m = 16 the samples fall at (4,4), (11,11), (8,8) and (3,8).
  const wxColour upper_left = at(m / 4, m / 4);
  const wxColour lower_right = at(m - 1 - m / 4, m - 1 - m / 4);
  const wxColour centre = at(m / 2, m / 2);
  const wxColour frame = at(m / 8 + 1, m / 2);
  const wxColour all = MarkerColour(MarkerState::kAllInReach);
  const wxColour none = MarkerColour(MarkerState::kNoneInReach);
  const wxColour empty = EmptyMarkerColour();
  // Every marker has its black outline.
  if (at(0, m / 2) != *wxBLACK || at(m / 2, 0) != *wxBLACK) return Marker::kUnknown;
  if (upper_left == all && lower_right == all && centre == all) return Marker::kAllInReach;
  if (upper_left == MarkerColour(MarkerState::kSomeInReach) && lower_right == empty) {
    return Marker::kSomeInReach;
  }
  if (upper_left == all && lower_right == none) return Marker::kHybrid;
  if (frame == none && centre == empty) return Marker::kNoneInReach;
  if (upper_left == empty && lower_right == empty && centre == MarkerColour(MarkerState::kNoSlot)) {
    return Marker::kNoSlot;
  }
  if (upper_left == MarkerColour(MarkerState::kDone) && lower_right == upper_left) {
    // The tick: black across the marker's inside.
    const int tick = gui::CountPixels(
        shot, wxRect(indicator.x1 + m / 5, indicator.y1 + m / 5, m * 3 / 5, m * 3 / 5),
        [](const wxColour& c) { return c == *wxBLACK; });
    // A fill in the done colour is not enough. For m = 16 the 9 by 9 inner square needs more than
    // 8 black pixels.
    if (tick > m / 2) return Marker::kDone;
  }
  return Marker::kUnknown;
}

void MapPanelTest::SetUpTestSuite() {
  WriteAssets();
  LoadMapWorld();
}

void MapPanelTest::SetUp() {
  GetTrackerConfig().hybrid_areas = false;
  GetTrackerConfig().show_hunt_panels = false;
  GetTrackerConfig().show_legend = false;
  GetTrackerConfig().hide_done_areas = false;
  ResetSlot();
  // Comes last, so the shared model drops what the previous test left in config and slot.
  RecalculateReachability();
}

void MapPanelTest::TearDown() {
  if (frame_) frame_->Destroy();
  // Destroy may delete a top-level window later, from the event loop, so events are pumped until
  // frame_ reads as empty. It already does if no frame was opened.
  EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
}

void MapPanelTest::Open(wxSize panel_size) {
  frame_ = new wxFrame(nullptr, wxID_ANY, "Map");
  panel_ = new TrackerPanel(frame_);
  // What the main window does as it builds its views.
  panel_->UpdateIndicators(TestModel().View());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel_, 1, wxEXPAND);
  frame_->SetSizer(sizer);
  frame_->SetClientSize(panel_size);
  ASSERT_TRUE(gui::ShowAndWait(frame_));
  ASSERT_EQ(panel_->GetClientSize(), panel_size);
}

void MapPanelTest::Resize(wxSize panel_size) {
  frame_->SetClientSize(panel_size);
  ASSERT_TRUE(gui::PumpUntil([&] { return panel_->GetClientSize() == panel_size; }));
}

wxImage MapPanelTest::Update() {
  panel_->UpdateIndicators(CurrentView());
  return ShotAfterRepaint(panel_);
}

const AreaIndicator& MapPanelTest::Indicator(const std::string& area) const {
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    if (indicator.area_id == AreaId(area)) return indicator;
  }
  // A reference cannot express "not found", so an unknown area throws and fails the test.
  throw std::out_of_range("no indicator for " + area);
}

Marker MapPanelTest::MarkerOf(const wxImage& shot, const std::string& area) const {
  // Positions come from the panel as it is now, so the shot must have been taken at the same
  // layout, not before a Resize.
  return ReadMarker(shot, Indicator(area));
}

AreaPopup* MapPanelTest::Popup(const std::string& area) const {
  return panel_->GetPopup(AreaId(area));
}
