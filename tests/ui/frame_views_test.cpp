// The main window's two views as the program builds them: the achievements page and the map side
// by side, first drawn before any reachability result, then redrawn by STATE_CHANGED; and a window
// whose map or icon pictures are missing. Nothing in this program computes reachability before
// the first test's own step, so its first drawing is the one a fresh start shows.

#include <gtest/gtest.h>
#include <wx/choicebk.h>
#include <wx/splitter.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/tracker_frame.h"
#include "config/app_config.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/dialogs/dialog_driver.h"
#include "tests/ui/ui_test_support.h"
#include "ui/achievements_pane.h"
#include "ui/received_items_pane.h"
#include "ui/side_pane.h"

namespace {

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    WriteAssets();
    LoadMapWorld();
    ResetSlot();
    GetTrackerConfig().hybrid_areas = false;
    GetTrackerConfig().show_hunt_panels = false;
    // Not a first start: no question about update checks, and no automatic check.
    GetTrackerConfig().asked_to_check_for_updates = true;
    GetTrackerConfig().should_check_for_updates = false;
    // Off the window: a pointer that a popup opens under would have its row explained from the
    // world of an earlier test, which LoadMapWorld has just replaced.
    if (wxGetMousePosition() != wxPoint(0, 0)) {
      ASSERT_TRUE(gui::MoveMouseTo(wxPoint(0, 0)));
    }
  }

  void TearDown() override {
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
  }

  void Open() {
    // Its model computes when the test says, as the connection's refresh step did.
    frame_ = new TrackerFrame(TrackerModel::Threading::kCallerOnly);
    ASSERT_TRUE(gui::ShowAndWait(frame_));
    book_ = frame_->GetSidePane();
    panel_ = frame_->GetMapPanel();
    ASSERT_NE(book_, nullptr);
    ASSERT_NE(panel_, nullptr);
    ASSERT_EQ(book_->GetPageCount(), 5u);
    pane_ = dynamic_cast<AchievementsPane*>(book_->GetPage(0));
    ASSERT_NE(pane_, nullptr);
    items_ = dynamic_cast<ReceivedItemsPane*>(book_->GetPage(1));
    ASSERT_NE(items_, nullptr);
  }

  // Queues STATE_CHANGED as the connection does and waits until the frame has handled it.
  void StateChanged() {
    int handled = 0;
    frame_->Bind(STATE_CHANGED, [&handled](wxCommandEvent& event) {
      ++handled;
      event.Skip();
    });
    frame_->UpdateIndicators();
    ASSERT_TRUE(gui::PumpUntil([&] { return handled == 1; }));
  }

  const AreaIndicator& Indicator(const std::string& area) const {
    for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
      if (indicator.area_id == AreaId(area)) return indicator;
    }
    throw std::out_of_range(area);
  }

  wxImage PopupPicture(const std::string& area) {
    AreaPopup* popup = panel_->GetPopup(AreaId(area));
    panel_->PinPopup(AreaId(area));
    wxImage shot = ShotAfterRepaint(popup);
    panel_->HidePopups();
    return shot;
  }

  wxWeakRef<TrackerFrame> frame_;
  wxChoicebook* book_ = nullptr;
  TrackerPanel* panel_ = nullptr;
  AchievementsPane* pane_ = nullptr;
  ReceivedItemsPane* items_ = nullptr;
};

}  // namespace

TEST_F(MainWindow, ShowsBothViewsAndRedrawsThemOnStateChanged) {
  Open();
  EXPECT_EQ(frame_->GetSize(), wxSize(1280, 728));
  EXPECT_EQ(book_->GetPageText(0), "Achievements");
  EXPECT_EQ(book_->GetPageText(1), "Items received");
  EXPECT_EQ(book_->GetPageText(2), "Next items");
  EXPECT_EQ(book_->GetPageText(3), "Hints");
  EXPECT_EQ(book_->GetPageText(4), "Locations");
  EXPECT_EQ(book_->GetSelection(), 0);
  EXPECT_EQ(pane_->GetItemCount(), 6);
  // Side by side over the whole client area with the sash between them, the list a quarter of
  // the width. The quarter is taken before the window is on the screen, of the client width that
  // the toolkit expects from the window manager's frame, which may be off by a pixel or two after
  // other windows have come and gone.
  const wxSize client = frame_->GetClientSize();
  EXPECT_EQ(frame_->GetSplitter()->GetRect(), wxRect(client));
  EXPECT_EQ(book_->GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(book_->GetSize().y, client.y);
  EXPECT_NEAR(book_->GetSize().x, client.x / 4, 2);
  EXPECT_EQ(panel_->GetRect().GetRight(), client.x - 1);
  EXPECT_EQ(panel_->GetSize().y, client.y);
  EXPECT_NEAR(panel_->GetPosition().x, client.x / 4, 10);

  // No reachability result yet: every unchecked counted location reads as out of reach, so every
  // shown marker says none is in reach, and every listed name too.
  wxImage shot = ShotAfterRepaint(panel_);
  gui::SaveImage(shot, "first_drawing");
  int shown = 0;
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    if (!indicator.active) continue;
    ++shown;
    const std::string name = WorldArea(indicator.area_id).name;
    EXPECT_EQ(ReadMarker(shot, indicator), Marker::kNoneInReach) << name;
  }
  EXPECT_EQ(shown, 9);  // all but the hunt-only area
  wxImage hub = PopupPicture("Hub Room");
  wxRect rows(52, hub.GetHeight() - 42, hub.GetWidth() - 52, 42);
  EXPECT_GT(gui::CountPixels(hub, rows, IsOutOfReachText), 5);
  EXPECT_EQ(gui::CountPixels(hub, rows, IsWhitish), 0);

  // What a server message brings: a new reachability result, a checked location, an achievement.
  frame_->GetModel().RecalculateReachability();
  CheckLocations({LocationId("Done Room", "DONE")});
  StoreSlotValue("Achievement|The Finisher", true);
  StateChanged();
  shot = ShotAfterRepaint(panel_);
  EXPECT_EQ(ReadMarker(shot, Indicator("Hub Room")), Marker::kAllInReach);
  EXPECT_EQ(ReadMarker(shot, Indicator("Done Room")), Marker::kDone);
  EXPECT_EQ(ReadMarker(shot, Indicator("Sealed Room")), Marker::kNoneInReach);
  hub = PopupPicture("Hub Room");
  EXPECT_GT(gui::CountPixels(hub, rows, IsWhitish), 5);
  EXPECT_EQ(gui::CountPixels(hub, rows, IsOutOfReachText), 0);
  EXPECT_EQ(pane_->GetItemText(1), "The Finisher");
  EXPECT_EQ(pane_->GetItemTextColour(1), *wxBLACK);
  EXPECT_EQ(pane_->GetItemTextColour(0), UnachievedTextColour(pane_->GetBackgroundColour()));
}

// The side pane keeps the width it was given while the window is large enough, takes no more
// than its share of a small one, and has its width back when the window grows again; a width
// the sash is moved to is the one kept from then on, and saved.
TEST_F(MainWindow, TheSidePaneTakesItsShareOfASmallWindowAndItsWidthBackWhenItGrows) {
  Open();
  // A quarter of the client width the toolkit expected before the window was on the screen (see
  // above).
  const int chosen = book_->GetSize().x;
  EXPECT_NEAR(chosen, frame_->GetClientSize().x / 4, 2);
  auto resize_to = [&](int width) {
    frame_->SetSize(width, 560);
    return gui::PumpUntil([&] {
      return frame_->GetSplitter()->GetSize().x == frame_->GetClientSize().x &&
             frame_->GetClientSize().x < width + 8 && frame_->GetClientSize().x > width - 16;
    });
  };
  // Where the pane ends on the screen: its light list, then the map's black or blue.
  auto pane_edge_on_screen = [&] {
    const wxImage shot = ShotAfterRepaint(frame_);
    const int y = panel_->GetPosition().y + panel_->GetSize().y / 2;
    int x = 0;
    while (x < shot.GetWidth() && gui::ColourAt(shot, x, y).Red() > 150) ++x;
    return x;
  };

  struct Step {
    int window_width;
    int pane_width;  // 0: the chosen one
  };
  for (const Step& step : {Step{640, 0}, Step{500, 0}, Step{1280, 0}}) {
    SCOPED_TRACE(step.window_width);
    ASSERT_TRUE(resize_to(step.window_width));
    const int splitter = frame_->GetSplitter()->GetSize().x;
    const int expected = std::min(chosen, static_cast<int>(splitter * SidePane::kLargestShare));
    EXPECT_TRUE(gui::PumpUntil([&] { return book_->GetSize().x == expected; }))
        << book_->GetSize().x << " of " << splitter;
    EXPECT_EQ(panel_->GetPosition().x + panel_->GetSize().x, splitter) << "the map takes the rest";
    EXPECT_NEAR(pane_edge_on_screen(), expected, 12)
        << gui::SaveImage(ShotAfterRepaint(frame_), "side_pane");
  }

  // The sash moved: that width from now on, within the same share.
  frame_->GetSplitter()->SetSashPosition(420);
  ASSERT_TRUE(resize_to(640));
  EXPECT_TRUE(gui::PumpUntil([&] {
    return book_->GetSize().x == static_cast<int>(frame_->GetSplitter()->GetSize().x * 0.4);
  })) << book_->GetSize().x;
  ASSERT_TRUE(resize_to(1280));
  EXPECT_TRUE(gui::PumpUntil([&] { return book_->GetSize().x == 420; })) << book_->GetSize().x;
  ASSERT_TRUE(resize_to(640));
  EXPECT_EQ(frame_->CurrentGeometry().side_pane_width, 420) << "what is saved is the width chosen";
}

// Server messages in a burst, each asking for a redraw as the connection does: the window draws a
// few times a second while it lasts, and shows the last message once it is over.
TEST_F(MainWindow, ABurstOfChangesIsDrawnAFewTimesASecondEndingWithTheLast) {
  Open();
  frame_->GetModel().RecalculateReachability();
  int redraws = 0;
  frame_->Bind(STATE_CHANGED, [&redraws](wxCommandEvent& event) {
    ++redraws;
    event.Skip();
  });
  ASSERT_NE(ReadMarker(ShotAfterRepaint(panel_), Indicator("Done Room")), Marker::kDone);

  std::atomic<bool> done{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread burst([this, &done] {
    // About 200 messages a second for 0.6 s, the last of which checks the Done Room's location.
    for (int i = 0; i < 120; ++i) {
      StoreSlotValue("Achievement|The Finisher", i % 2 == 0);
      frame_->UpdateIndicators();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CheckLocations({LocationId("Done Room", "DONE")});
    frame_->UpdateIndicators();
    done = true;
  });
  while (!done) gui::Pump();
  burst.join();
  ASSERT_TRUE(gui::PumpUntil([this] { return !frame_->IsRedrawPending(); }));
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_GE(redraws, 2);  // during the burst, not only after it
  EXPECT_LE(redraws, elapsed / TrackerFrame::kRedrawInterval + 2);
  EXPECT_EQ(ReadMarker(ShotAfterRepaint(panel_), Indicator("Done Room")), Marker::kDone);
}

TEST_F(MainWindow, WithoutTheMapPictureTheMapSideStaysEmptyAndTheRestWorks) {
  RemoveAsset("lingo_map.png");
  Open();
  EXPECT_TRUE(panel_->GetAreaIndicators().empty());
  EXPECT_TRUE(panel_->GetChildren().empty());
  EXPECT_EQ(pane_->GetItemCount(), 6);
  StateChanged();
  wxImage shot = ShotAfterRepaint(panel_);
  wxColour background = gui::ColourAt(shot, 0, 0);
  EXPECT_EQ(gui::CountPixels(shot, wxRect(shot.GetSize()),
                             [&](const wxColour& c) { return !gui::IsNear(c, background, 0); }),
            0);
}

TEST_F(MainWindow, WithoutTheIconPicturesTheRowsShowTheirNamesOnly) {
  RemoveAsset("checked.png");
  RemoveAsset("unchecked.png");
  Open();
  StateChanged();
  wxImage shot = PopupPicture("Starting Room");
  gui::SaveImage(shot, "popup_without_icons");
  wxRect rows(0, shot.GetHeight() - 84, shot.GetWidth(), 84);
  // The icon column is plain black; the names are there, red before any reachability result.
  EXPECT_EQ(gui::CountPixels(shot, wxRect(0, rows.y, 52, rows.height),
                             [](const wxColour& c) { return !gui::IsNear(c, *wxBLACK, 0); }),
            0);
  EXPECT_GT(gui::CountPixels(shot, rows, IsOutOfReachText), 10);
}

// A popup belongs to the pointer over the map: another window in front, or a dialog, closes it,
// a pinned one too.
TEST_F(MainWindow, PopupsCloseWhenAnotherWindowTakesTheFocusOrADialogOpens) {
  Open();
  AreaPopup* hub = panel_->GetPopup(AreaId("Hub Room"));
  ASSERT_TRUE(gui::Activate(frame_));
  panel_->PinPopup(AreaId("Hub Room"));
  ASSERT_TRUE(hub->IsShown());

  wxWeakRef<wxFrame> other = new wxFrame(nullptr, wxID_ANY, "Another program");
  ASSERT_TRUE(gui::ShowAndWait(other));
  ASSERT_TRUE(gui::Activate(other));
  EXPECT_TRUE(gui::PumpUntil([&] { return !hub->IsShown(); }));
  EXPECT_EQ(panel_->GetPinnedArea(), -1);
  other->Destroy();
  ASSERT_TRUE(gui::PumpUntil([&] { return !other; }));

  ASSERT_TRUE(gui::Activate(frame_));
  panel_->PinPopup(AreaId("Hub Room"));
  ASSERT_TRUE(hub->IsShown());
  bool seen_closed = false;
  EXPECT_TRUE(DriveDialog(
      "About Vantrel", [this] { SendMenuCommand(frame_, wxID_ABOUT); },
      [&](wxDialog& box) {
        seen_closed = !hub->IsShown();
        PressButton(box, wxID_OK);
      }));
  EXPECT_TRUE(seen_closed);
}
