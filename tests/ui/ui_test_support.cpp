#include "tests/ui/ui_test_support.h"

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <filesystem>

#include "config/app_config.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/support/gui/gui_test.h"
#include "util/paths.h"

namespace {

void WritePlainImage(const std::string& name, wxSize size, const wxColour& colour) {
  wxImage image(size);
  image.SetRGB(wxRect(size), colour.Red(), colour.Green(), colour.Blue());
  std::filesystem::create_directories(GetAbsolutePath("assets"));
  ASSERT_TRUE(image.SaveFile(GetAbsolutePath("assets/" + name), wxBITMAP_TYPE_PNG));
}

int paints_seen = 0;

void CountPaint(wxPaintEvent& event) {
  ++paints_seen;
  event.Skip();
}

}  // namespace

void WriteAssets() {
  wxInitAllImageHandlers();
  WritePlainImage("lingo_map.png", kMapSize, kMapColour);
  WritePlainImage("checked.png", wxSize(64, 64), kCheckedIconColour);
  WritePlainImage("unchecked.png", wxSize(64, 64), kUncheckedIconColour);
}

void RemoveAsset(const std::string& name) {
  std::filesystem::remove(GetAbsolutePath("assets/" + name));
}

void LoadMapWorld() { SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/ui/map_world"); }

void ResetSlot(const nlohmann::json& overrides) {
  nlohmann::json slot_data = {
      {"shuffle_doors", 0},         {"shuffle_colors", 0},        {"shuffle_paintings", 0},
      {"mastery_achievements", 21}, {"level_2_requirement", 223}, {"location_checks", 0},
      {"victory_condition", 0},     {"sunwarp_access", 0},        {"shuffle_sunwarps", 0}};
  if (overrides.is_object()) slot_data.update(overrides);
  SlotState& state = GetSlotState();
  state.ResetSlotState();
  state.ReadSlotOptions(slot_data);
  state.SetDataStoragePrefix(1);
  state.SetVictoryKeyAndMakeKeyList(0, 1);
}

void CheckLocations(const std::vector<int64_t>& location_ids) {
  GetSlotState().RecordCheckedLocations(location_ids);
}

void NameSlotLocations(const std::vector<int64_t>& missing, const std::vector<int64_t>& checked) {
  GetSlotState().ReadConnectedLocations(missing, checked);
}

void StoreSlotValue(const std::string& suffix, const nlohmann::json& value) {
  GetSlotState().StoreDataStorageValue(GetSlotState().GetDataStoragePrefix() + suffix, value);
}

void StoreClientStatus(int status) {
  GetSlotState().StoreDataStorageValue("_read_client_status_0_1", status);
}

int LocationId(const std::string& room, const std::string& panel) {
  return WorldPanel(GetWorldData().panel_ids_by_name.at(room + " - " + panel)).location_id;
}

int AreaId(const std::string& name) { return GetWorldData().area_ids_by_name.at(name); }

wxImage ShotAfterRepaint(wxWindow* window) {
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

void MapPanelTest::SetUpTestSuite() {
  WriteAssets();
  LoadMapWorld();
}

void MapPanelTest::SetUp() {
  GetTrackerConfig().hybrid_areas = false;
  GetTrackerConfig().show_hunt_panels = false;
  ResetSlot();
  RecalculateReachability();
}

void MapPanelTest::TearDown() {
  if (frame_) frame_->Destroy();
  EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
}

void MapPanelTest::Open(wxSize panel_size) {
  frame_ = new wxFrame(nullptr, wxID_ANY, "Map");
  panel_ = new TrackerPanel(frame_);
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
  panel_->UpdateIndicators();
  return ShotAfterRepaint(panel_);
}

const AreaIndicator& MapPanelTest::Indicator(const std::string& area) const {
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    if (indicator.area_id == AreaId(area)) return indicator;
  }
  throw std::out_of_range("no indicator for " + area);
}

AreaPopup* MapPanelTest::Popup(const std::string& area) const { return Indicator(area).popup; }
