// The broadcast window beside the main window on a real X server, through a game session with
// the test server on 127.0.0.1 on the sample world: opened by its key, it shows the main window's
// map states and follows an item's arrival on screen as the main window does, with the counts and
// the last items in its strip; it names neither the slot, the server nor the password unless the
// player allows the first two; its background is the chosen colour on screen; closing it leaves
// the tracker running, and what it was is kept in config.yaml for the next start.

#include "app/broadcast_window.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/tracker_frame.h"
#include "config/app_config.h"
#include "connection/ap_state.h"
#include "game_data/world.h"
#include "live_page/live_state.h"
#include "slot_state/slot_state.h"
#include "tests/app/sample_game.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/dialogs/dialog_driver.h"
#include "tracker/tracker_view.h"
#include "ui/marker_style.h"
#include "ui/tracker_panel.h"

using gui::milliseconds;

namespace {

// Side by side on the test's 1920 x 1200 screen, so that neither covers the other's pixels.
const wxRect kMainPlace(0, 0, 940, 700);
const WindowGeometry kBroadcastPlace{
    .x = 960, .y = 0, .width = 900, .height = 700, .maximized = false, .side_pane_width = {}};
// Off both windows: no pointer over a marker takes its ring off.
const wxPoint kAside(1910, 1190);

class Broadcast : public testing::Test {
 protected:
  void SetUp() override {
    FreshConfig().broadcast.window = kBroadcastPlace;
    if (wxGetMousePosition() != kAside) {
      ASSERT_TRUE(gui::MoveMouseTo(kAside));
    }
    Open();
  }

  void TearDown() override {
    GetAPState().Disconnect();
    // The next test starts without a slot.
    GetSlotState().ResetSlotState();
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_ && !broadcast_; }));
  }

  void Open() {
    GetTrackerConfig().window = {.x = kMainPlace.x,
                                 .y = kMainPlace.y,
                                 .width = kMainPlace.width,
                                 .height = kMainPlace.height,
                                 .maximized = false,
                                 .side_pane_width = {}};
    frame_ = new TrackerFrame();
    ASSERT_TRUE(gui::ShowAndWait(frame_));
    ASSERT_TRUE(gui::PumpUntil([this] { return !frame_->IsPlacing(); }));
  }

  // Waits for the broadcast window to be on the screen where it was put.
  ::testing::AssertionResult BroadcastShown() {
    if (!gui::PumpUntil([this] { return frame_->GetBroadcastWindow() != nullptr; })) {
      return ::testing::AssertionFailure() << "no broadcast window";
    }
    broadcast_ = frame_->GetBroadcastWindow();
    if (!gui::PumpUntil([this] { return broadcast_->IsShown() && !broadcast_->IsPlacing(); })) {
      return ::testing::AssertionFailure() << "the broadcast window was not placed";
    }
    gui::PumpFor(milliseconds(200));
    return ::testing::AssertionSuccess();
  }

  static wxImage Shot(wxWindow* window) {
    window->Refresh();
    window->Update();
    gui::PumpFor(milliseconds(150));
    return gui::GrabWindow(window);
  }

  // Every text the broadcast window shows: its title, the map's names and numbers, the map's
  // note and the strip, as their last paint drew them.
  std::vector<std::string> ShownTexts() {
    Shot(broadcast_);
    std::vector<std::string> texts = {broadcast_->GetTitle().utf8_string(),
                                      broadcast_->GetMapPanel()->GetNoteText().utf8_string()};
    for (const DrawnText& text : broadcast_->GetMapPanel()->GetDrawnTexts()) {
      texts.push_back(text.text);
    }
    for (const BroadcastStrip::Text& text : broadcast_->GetStrip()->LastTexts()) {
      texts.push_back(text.text);
    }
    return texts;
  }

  std::string StripText() {
    Shot(broadcast_->GetStrip());
    std::string line;
    for (const BroadcastStrip::Text& text : broadcast_->GetStrip()->LastTexts()) {
      line += (line.empty() ? "" : "|") + text.text;
    }
    return line;
  }

  // The broadcast map shows each area as the main one does.
  void ExpectSameStates() {
    const std::vector<AreaIndicator>& main = frame_->GetMapPanel()->GetAreaIndicators();
    const std::vector<AreaIndicator>& shown = broadcast_->GetMapPanel()->GetAreaIndicators();
    ASSERT_EQ(shown.size(), main.size());
    for (size_t i = 0; i < main.size(); ++i) {
      SCOPED_TRACE(WorldArea(main[i].area_id).name);
      EXPECT_EQ(shown[i].area_id, main[i].area_id);
      EXPECT_EQ(shown[i].active, main[i].active);
      EXPECT_EQ(shown[i].state, main[i].state);
      EXPECT_EQ(shown[i].in_reach, main[i].in_reach);
      EXPECT_EQ(shown[i].hinted, main[i].hinted);
      EXPECT_EQ(shown[i].ring_until, main[i].ring_until);
    }
  }

  wxWeakRef<TrackerFrame> frame_;
  wxWeakRef<BroadcastWindow> broadcast_;
};

// The marker with its ring's room around it.
wxRect AroundMarker(const AreaIndicator& indicator) {
  const int side = indicator.x2 - indicator.x1;
  return wxRect(indicator.x1, indicator.y1, side, side).Inflate(RingMargin(side) + 1);
}

int DifferingPixels(const wxImage& a, const wxImage& b, const wxRect& area) {
  const wxRect inside = area.Intersect(wxRect(a.GetSize())).Intersect(wxRect(b.GetSize()));
  int differing = 0;
  for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y) {
    for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x) {
      differing += gui::ColourAt(a, x, y) == gui::ColourAt(b, x, y) ? 0 : 1;
    }
  }
  return differing;
}

bool ContainsAny(const std::vector<std::string>& texts, const std::vector<std::string>& words,
                 std::string* found) {
  for (const std::string& text : texts) {
    for (const std::string& word : words) {
      if (text.find(word) != std::string::npos) {
        *found = text;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

TEST_F(Broadcast, ShowsTheMainWindowsMapAndFollowsItemsAsItDoes) {
  // Its key in the main window opens it: a window of its own, without menus or status bar.
  ASSERT_TRUE(gui::Activate(frame_));
  ASSERT_TRUE(gui::PressKeys("ctrl+b"));
  ASSERT_TRUE(BroadcastShown());
  EXPECT_EQ(broadcast_->GetTitle(), "Vantrel broadcast");
  EXPECT_EQ(broadcast_->GetMenuBar(), nullptr);
  EXPECT_EQ(broadcast_->GetStatusBar(), nullptr);
  EXPECT_EQ(gui::FrameRect(broadcast_), wxRect(960, 0, 900, 700));
  EXPECT_TRUE(broadcast_->GetMapPanel()->ShowsNoSlot());
  EXPECT_EQ(StripText(), "Not connected");

  ap_test::ServerOptions game = SampleGame();
  game.password = "swordfish-42";
  ap_test::APTestServer server(game);
  APStartConnect(server.address(), "Tester", game.password);
  TrackerPanel* main = frame_->GetMapPanel();
  TrackerPanel* shown = broadcast_->GetMapPanel();
  ASSERT_TRUE(
      gui::PumpUntil([&] { return main->GetProgress().known && main->GetProgress().in_reach > 0; },
                     milliseconds(10000)));
  // Past the settling of the first exchange, whose reach is the slot's as it was.
  gui::PumpFor(TrackerViewBuilder::kSettleTime + milliseconds(200));
  ASSERT_TRUE(gui::PumpUntil([&] { return !frame_->IsRedrawPending(); }));
  ExpectSameStates();
  EXPECT_EQ(StripText(), frame_->GetStatusBar()->GetStatusText(1).utf8_string() + "|Received:|Red");

  // Nothing of the slot, the server or the password on the stream while the box is off.
  const std::vector<std::string> secrets = {"Tester", server.address(), game.password};
  std::string found;
  EXPECT_FALSE(ContainsAny(ShownTexts(), secrets, &found)) << found;

  // Black arrives: the areas it opens change on both screens, and wear their rings on both.
  const std::vector<AreaIndicator> before = main->GetAreaIndicators();
  const wxImage main_before = Shot(main);
  const wxImage shown_before = Shot(shown);
  server.SendItems({ap_test::ServerItem{kBlack, 5, 2, 1}});
  ASSERT_TRUE(
      gui::PumpUntil([&] { return main->GetProgress().new_in_reach > 0; }, milliseconds(10000)));
  ExpectSameStates();
  const wxImage main_after = Shot(main);
  const wxImage shown_after = Shot(shown);
  int changed = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const AreaIndicator& now = main->GetAreaIndicators()[i];
    if (!now.active || (now.state == before[i].state && !now.ring_until)) continue;
    SCOPED_TRACE(WorldArea(now.area_id).name);
    ++changed;
    EXPECT_GT(DifferingPixels(main_before, main_after, AroundMarker(now)), 0);
    EXPECT_GT(
        DifferingPixels(shown_before, shown_after, AroundMarker(shown->GetAreaIndicators()[i])), 0)
        << gui::SaveImage(shown_after, "broadcast_after_black");
  }
  EXPECT_GT(changed, 0);

  // The pointer visits a ringed marker of the main window: the ring goes from the broadcast
  // window and from what the live page is sent at once, not at the next item.
  const std::vector<AreaIndicator>& markers = main->GetAreaIndicators();
  const auto ringed = std::find_if(markers.begin(), markers.end(), [](const AreaIndicator& a) {
    return a.active && a.ring_until.has_value();
  });
  ASSERT_NE(ringed, markers.end());
  const size_t ringed_index = static_cast<size_t>(ringed - markers.begin());
  auto live_ring = [&] {
    for (const LiveArea& area : frame_->GetLivePage().GetState().areas) {
      if (area.name == WorldArea(markers[ringed_index].area_id).name) return area.ring_ms;
    }
    return -1;
  };
  EXPECT_GT(live_ring(), 0);
  // Coming in from off the window is no motion over the map yet: the pointer moves on over it.
  for (const int inside : {4, 8}) {
    ASSERT_TRUE(
        gui::MoveMouseTo(main->ClientToScreen(wxPoint(ringed->x1 + inside, ringed->y1 + inside))));
    gui::PumpFor(milliseconds(50));
  }
  ASSERT_TRUE(gui::PumpUntil([&] { return !markers[ringed_index].ring_until; }));
  ExpectSameStates();
  EXPECT_EQ(live_ring(), 0);
  ASSERT_TRUE(gui::MoveMouseTo(kAside));
  EXPECT_EQ(StripText(), frame_->GetStatusBar()->GetStatusText(1).utf8_string() +
                             "|Received:|Black| \u00b7 |Red");
  EXPECT_FALSE(ContainsAny(ShownTexts(), secrets, &found)) << found;

  // Allowed to name them: the slot and the server, and still never the password.
  GetTrackerConfig().stream_shows_connection = true;
  frame_->UpdateIndicators();
  EXPECT_TRUE(gui::PumpUntil([&] {
    return StripText().find("|Tester on " + server.address()) != std::string::npos;
  })) << StripText();
  EXPECT_FALSE(ContainsAny(ShownTexts(), {game.password}, &found)) << found;

  // The connection ends: the map is shown dimmed, but a colour to key out stays as it is.
  broadcast_->SetBackground(0x00ff00);
  GetAPState().Disconnect();
  ASSERT_TRUE(gui::PumpUntil([&] { return main->IsDimmed() && shown->IsDimmed(); }));
  EXPECT_EQ(gui::ColourAt(Shot(shown), 0, 0), wxColour(0, 255, 0));

  // Closed through the window manager: the tracker goes on, and the window stays closed next
  // time.
  ASSERT_TRUE(gui::Activate(broadcast_));
  ASSERT_TRUE(gui::PressKeys("alt+F4"));
  ASSERT_TRUE(gui::PumpUntil([&] { return !broadcast_; }));
  gui::PumpFor(milliseconds(200));
  ASSERT_TRUE(frame_);
  EXPECT_TRUE(frame_->IsShown());
  EXPECT_EQ(frame_->GetBroadcastWindow(), nullptr);
  const std::string file = ReadWholeFile(GetTrackerConfig().file_path);
  EXPECT_NE(file.find("broadcast_window: false\nbroadcast_x: 960\nbroadcast_y: 0\n"
                      "broadcast_width: 900\nbroadcast_height: 700\n"),
            std::string::npos)
      << file;
}

TEST_F(Broadcast, ItsBackgroundStripAndZoomAreChosenInItsMenuAndKeptForTheNextStart) {
  frame_->OpenBroadcastWindow();
  ASSERT_TRUE(BroadcastShown());
  TrackerPanel* shown = broadcast_->GetMapPanel();
  const std::unique_ptr<wxMenu> menu = broadcast_->MakeContextMenu();
  auto item_named = [&](const std::string& label) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
      if (item->GetItemLabelText() == label) return item;
      if (wxMenu* sub = item->GetSubMenu()) {
        for (wxMenuItem* inner : sub->GetMenuItems()) {
          if (inner->GetItemLabelText() == label) return inner;
        }
      }
    }
    ADD_FAILURE() << "no item " << label;
    return static_cast<wxMenuItem*>(nullptr);
  };
  ASSERT_TRUE(item_named("The map's own")->IsChecked());
  ASSERT_TRUE(item_named("Show the counts and the last items")->IsChecked());

  // Magenta: the sample world's map is a picture, which lies on it edge to edge, and the strip
  // keeps its own dark ground.
  SendMenuCommand(broadcast_, item_named("Magenta")->GetId());
  const wxColour magenta(255, 0, 255);
  wxImage shot = Shot(broadcast_);
  const wxRect map_area(shown->GetPosition(), shown->GetSize());
  // Every pixel around the picture that no marker, note or legend covers.
  const MapView fitted = shown->GetMapView();
  const wxRect picture(fitted.x, fitted.y, fitted.width, fitted.height);
  int around = 0;
  int keyed = 0;
  for (int y = 0; y < map_area.height; ++y) {
    for (int x = 0; x < map_area.width; ++x) {
      const wxPoint point(x, y);
      if (picture.Contains(point) || shown->GetNoteRect().Contains(point) ||
          shown->GetLegendRect().Contains(point) || shown->GetLegendButtonRect().Contains(point)) {
        continue;
      }
      if (std::any_of(shown->GetAreaIndicators().begin(), shown->GetAreaIndicators().end(),
                      [&](const AreaIndicator& marker) {
                        return marker.active && AroundMarker(marker).Contains(point);
                      })) {
        continue;
      }
      ++around;
      keyed += gui::ColourAt(shot, map_area.x + x, map_area.y + y) == magenta ? 1 : 0;
    }
  }
  EXPECT_GT(around, map_area.width * map_area.height / 10);
  EXPECT_EQ(keyed, around) << gui::SaveImage(shot, "magenta");
  for (const wxPoint& corner : {map_area.GetTopLeft(), map_area.GetBottomRight()}) {
    EXPECT_EQ(gui::ColourAt(shot, corner.x, corner.y), magenta) << corner.x << "," << corner.y;
  }
  const wxRect strip_area(broadcast_->GetStrip()->GetPosition(), broadcast_->GetStrip()->GetSize());
  EXPECT_EQ(gui::CountPixels(shot, strip_area, [&](const wxColour& c) { return c == magenta; }), 0);
  EXPECT_TRUE(broadcast_->MakeContextMenu()->FindItem(item_named("Magenta")->GetId())->IsChecked());
  EXPECT_NE(ReadWholeFile(GetTrackerConfig().file_path).find("broadcast_background: \"#ff00ff\""),
            std::string::npos);

  // The map's own ground again, which is black around a picture; then the strip goes and the
  // map takes its room.
  SendMenuCommand(broadcast_, item_named("The map's own")->GetId());
  shot = Shot(broadcast_);
  EXPECT_EQ(gui::ColourAt(shot, map_area.x, map_area.y), *wxBLACK);
  SendMenuCommand(broadcast_, item_named("Blue")->GetId());
  SendMenuCommand(broadcast_, item_named("Show the counts and the last items")->GetId());
  EXPECT_FALSE(broadcast_->GetStrip()->IsShown());
  EXPECT_TRUE(gui::PumpUntil([&] { return shown->GetSize() == broadcast_->GetClientSize(); }));

  // Zoomed in, then the main window closes: the broadcast window goes with it, open as it was.
  shown->ZoomAt(wxPoint(shown->GetClientSize().x / 2, shown->GetClientSize().y / 2), 2.0);
  const std::optional<KeptZoom> zoom = shown->GetZoom();
  ASSERT_TRUE(zoom);
  EXPECT_EQ(zoom->percent, 200);
  frame_->Close();
  ASSERT_TRUE(gui::PumpUntil([this] { return !frame_ && !broadcast_; }));
  const BroadcastSettings kept = GetTrackerConfig().broadcast;
  EXPECT_EQ(kept, (BroadcastSettings{.open = true,
                                     .window = kBroadcastPlace,
                                     .zoom_percent = zoom->percent,
                                     .zoom_x = zoom->x,
                                     .zoom_y = zoom->y,
                                     .strip = false,
                                     .background = 0x0000ff}));

  // The next start, from what was saved: open again, as it was.
  AppConfig& config = GetTrackerConfig();
  const std::string file = ReadWholeFile(config.file_path);
  config = AppConfig();
  config.file_path = FreshConfig().file_path;
  WriteWholeFile(config.file_path, file);
  config.Load();
  EXPECT_EQ(config.broadcast, kept);
  Open();
  frame_->RestoreBroadcastWindow();
  ASSERT_TRUE(BroadcastShown());
  EXPECT_EQ(gui::FrameRect(broadcast_), wxRect(960, 0, 900, 700));
  EXPECT_EQ(broadcast_->GetMapPanel()->GetZoom(), zoom);
  EXPECT_FALSE(broadcast_->IsStripShown());
  // Fitted again from its menu: blue around the picture.
  SendMenuCommand(broadcast_, item_named("Fit the map")->GetId());
  EXPECT_FALSE(broadcast_->GetMapPanel()->GetZoom());
  EXPECT_EQ(gui::ColourAt(Shot(broadcast_->GetMapPanel()), 0, 0), wxColour(0, 0, 255));
}
