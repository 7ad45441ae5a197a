// What the map view shows of hints and one-item trials, on a real X server: the mark of a hinted
// row and the dot on its area's marker, the tooltip that explains a row out of reach, and the
// pages "Next items" and "Hints".

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "slot_state/hints.h"
#include "slot_state/slot_state.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/hint_json.h"
#include "tests/ui/ui_test_support.h"
#include "ui/hints_pane.h"
#include "ui/marker_style.h"
#include "ui/next_items_pane.h"
#include "workers/trial_worker.h"

namespace {

using nlohmann::json;

// Our slot 1 plays beside Other (slot 2), whose game's names are known.
void SetHints(const json& hints) {
  SlotState& state = GetSlotState();
  state.SetPlayerNames({{1, "Me"}, {2, "Other"}});
  state.SetHintSlot(0, 1, {{1, "Lingo"}, {2, "Zelda"}});
  state.StoreGameNames(*ReadGameNames("Zelda", {{"item_name_to_id", {{"Hookshot", 77}}},
                                                {"location_name_to_id", {{"Pond", 9000}}}}));
  state.StoreHints(hints);
}

bool IsHintColour(const wxColour& colour) { return gui::IsNear(colour, HintColour(), 40); }

// The pointer comes to rest at a point, as a hand moves it: a warp alone may leave the window
// under it without a motion event.
// Before a test's window goes: the pointer leaves its rows, so that GTK hides a tooltip as it
// would for a user. One still shown as its window goes keeps the next test's tooltips from coming
// up.
void LeaveTheRows() {
  if (wxGetMousePosition() != wxPoint(0, 0)) {
    EXPECT_TRUE(gui::MoveMouseTo(wxPoint(0, 0)));
  }
  EXPECT_TRUE(gui::PumpUntil([] { return gui::ShownTooltipRect().IsEmpty(); }));
}

void HoverAt(const wxPoint& screen_point) {
  ASSERT_TRUE(gui::MoveMouseTo(screen_point - wxPoint(3, 3)));
  gui::PumpFor(gui::milliseconds(50));
  ASSERT_TRUE(gui::MoveMouseTo(screen_point));
}

class HintsOnTheMap : public MapPanelTest {
 protected:
  void SetUp() override {
    MapPanelTest::SetUp();
    Open(wxSize(1001, 600));
    worker_ = std::make_unique<TrialWorker>();
    panel_->SetTrialWorker(worker_.get());
  }
  void TearDown() override {
    LeaveTheRows();
    MapPanelTest::TearDown();
    worker_.reset();
  }

  std::unique_ptr<TrialWorker> worker_;
};

TEST_F(HintsOnTheMap, AHintedRowSaysWhatItHoldsAndItsMarkerWearsADot) {
  const int reachable = LocationId("Starting Room", "REACHABLE");
  wxImage before = Update();
  const AreaIndicator& starting_room = Indicator("Starting Room");
  const wxPoint badge(starting_room.x2, starting_room.y1);
  EXPECT_FALSE(IsHintColour(gui::ColourAt(before, badge.x, badge.y)));
  const int plain_width = Popup("Starting Room")->GetContentSize().x;

  SetHints(json::array({HintJson(2, 1, reachable, 77), HintJson(2, 2, 9000, 77)}));
  wxImage shot = Update();
  gui::SaveImage(shot, "hint_dot");
  EXPECT_TRUE(IsHintColour(gui::ColourAt(shot, badge.x, badge.y)));
  EXPECT_FALSE(
      IsHintColour(gui::ColourAt(shot, Indicator("Hub Room").x2, Indicator("Hub Room").y1)));

  AreaPopup* popup = Popup("Starting Room");
  EXPECT_EQ(popup->GetHintText(0), "holds Hookshot for Other");
  EXPECT_EQ(popup->GetHintText(1), "");
  EXPECT_GT(popup->GetContentSize().x, plain_width + 100) << "the row's mark widens the list";
  panel_->PinPopup(AreaId("Starting Room"));
  wxImage list = ShotAfterRepaint(popup);
  gui::SaveImage(list, "hinted_row");
  // The mark beside REACHABLE's name, in the first row; nothing of it in the second.
  const int first_row = list.GetHeight() - 2 * 42;
  EXPECT_GT(gui::CountPixels(list, wxRect(60, first_row, list.GetWidth() - 60, 32), IsHintColour),
            40);
  EXPECT_EQ(gui::CountPixels(list, wxRect(0, first_row + 42, list.GetWidth(), 32), IsHintColour),
            0);

  // The legend explains the dot.
  GetTrackerConfig().show_legend = true;
  shot = Update();
  ASSERT_FALSE(panel_->GetLegendRect().IsEmpty());
  EXPECT_GT(gui::CountPixels(shot, panel_->GetLegendRect(), IsHintColour), 10);
  GetTrackerConfig().show_legend = false;

  // Checked, the hint is done: the row keeps its mark, the marker loses its dot.
  CheckLocations({reachable});
  shot = Update();
  EXPECT_FALSE(IsHintColour(gui::ColourAt(shot, badge.x, badge.y)));
}

TEST_F(HintsOnTheMap, ARowOutOfReachExplainsItselfInItsTooltip) {
  panel_->PinPopup(AreaId("Starting Room"));
  AreaPopup* popup = Popup("Starting Room");
  ASSERT_TRUE(gui::PumpUntil([&] { return popup->IsShownOnScreen(); }));
  ShotAfterRepaint(popup);
  const wxRect on_screen = gui::ScreenRect(popup);
  const int first_row = on_screen.GetBottom() + 1 - 2 * 42;

  // SEALED needs Sealed Room, which nothing leads into.
  const wxPoint sealed(on_screen.x + 60, first_row + 42 + 16);
  // Under the popup, below the pointer: the map until the tooltip comes up there, a dark box
  // with its text in light letters.
  const wxRect below(sealed.x - 80, on_screen.GetBottom() + 4, 160, 16);
  auto dark = [](const wxColour& c) { return c.Red() < 40 && c.Green() < 40 && c.Blue() < 40; };
  auto light = [](const wxColour& c) { return c.Red() > 180 && c.Green() > 180 && c.Blue() > 180; };
  EXPECT_EQ(gui::CountPixels(gui::GrabScreen(below), wxRect(below.GetSize()), dark), 0);
  HoverAt(sealed);
  EXPECT_TRUE(gui::PumpUntil([&] {
    return popup->GetToolTipText() == "Needs several items; the nearest: Sealed Room (not reached)";
  })) << popup->GetToolTipText();
  // Where GTK shows it, which depends on the pointer's picture: just under the pointer, and the
  // screen shows it there.
  wxImage tip;
  EXPECT_TRUE(gui::PumpUntil([&] {
    const wxRect shown = gui::ShownTooltipRect();
    if (shown.IsEmpty() || shown.x > sealed.x || sealed.x > shown.GetRight() ||
        shown.y <= sealed.y || shown.y >= sealed.y + 40) {
      return false;
    }
    tip = gui::GrabScreen(shown);
    const wxRect all(tip.GetSize());
    return gui::CountPixels(tip, all, dark) > all.width * all.height / 2 &&
           gui::CountPixels(tip, all, light) > 20;
  })) << "the tooltip shows under the pointer";
  gui::SaveImage(tip, "tooltip");
  // REACHABLE is in reach and has nothing to explain.
  HoverAt(wxPoint(on_screen.x + 60, first_row + 16));
  EXPECT_TRUE(gui::PumpUntil([&] { return popup->GetToolTipText().empty(); }))
      << popup->GetToolTipText();
}

TEST_F(HintsOnTheMap, OurOwnItemReadsForYouAndOtherGamesNamesCannotBreakTheRow) {
  const int reachable = LocationId("Starting Room", "REACHABLE");
  const int sealed = LocationId("Starting Room", "SEALED");
  // REACHABLE holds our own item; SEALED an item of Other's game whose name has a line break, for
  // a player whose name turns the text around.
  SetHints(json::array({HintJson(1, 1, reachable, 5), HintJson(2, 1, sealed, 78)}));
  SlotState& state = GetSlotState();
  state.SetPlayerNames({{1, "Me"}, {2, "Ot\u202eher"}});
  state.StoreGameNames(*ReadGameNames("Zelda", {{"item_name_to_id", {{"Hook\nshot\tand bow", 78}}},
                                                {"location_name_to_id", json::object()}}));
  panel_->UpdateIndicators(CurrentView());
  AreaPopup* popup = Popup("Starting Room");
  EXPECT_EQ(popup->GetHintText(0), "holds item 5 for you");
  EXPECT_EQ(popup->GetHintText(1), "holds Hook\\x0Ashot\\x09and bow for Ot\\u202Eher");

  panel_->PinPopup(AreaId("Starting Room"));
  wxImage list = ShotAfterRepaint(popup);
  gui::SaveImage(list, "escaped_hint");
  // Each mark on one line beside its own row's icon: nothing of it in the gaps between the rows
  // or below the last one.
  const int first_row = list.GetHeight() - 2 * 42;
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    const int top = first_row + row * 42;
    EXPECT_GT(gui::CountPixels(list, wxRect(60, top, list.GetWidth() - 60, 32), IsHintColour), 40);
    EXPECT_EQ(gui::CountPixels(list, wxRect(0, top + 32, list.GetWidth(), 10), IsHintColour), 0);
  }
}

// A row's tooltip comes up under the pointer, and again under it on the next row: on the world
// whose Starting Room lists HI (in reach), then RED, PURPLE and LOCKED, each out of reach for
// reasons of its own.
class TooltipsOnTheMap : public HintsOnTheMap {
 protected:
  void SetUp() override {
    SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/reachability/explain");
    HintsOnTheMap::SetUp();
    ResetSlot({{"shuffle_doors", 2}, {"shuffle_colors", 1}});
    RecalculateReachability();
    panel_->UpdateIndicators(CurrentView());
  }
  void TearDown() override {
    HintsOnTheMap::TearDown();
    LoadMapWorld();
  }
};

TEST_F(TooltipsOnTheMap, TheTooltipFollowsTheRowUnderThePointer) {
  panel_->PinPopup(AreaId("Starting Room"));
  AreaPopup* popup = Popup("Starting Room");
  ASSERT_TRUE(gui::PumpUntil([&] { return popup->IsShownOnScreen(); }));
  ShotAfterRepaint(popup);
  const wxRect on_screen = gui::ScreenRect(popup);
  // RED, PURPLE and LOCKED are the last three rows.
  auto row_point = [&](int row, int dx) {
    return wxPoint(on_screen.x + 60 + dx, on_screen.GetBottom() + 1 - (3 - row) * 42 + 16);
  };
  // Where the tooltip shows, if it shows just under the pointer, centred on it whatever the width
  // of the tooltip before (the rows' texts differ in length by much more than the leeway).
  auto tooltip_under = [](const wxPoint& pointer) {
    const wxRect tip = gui::ShownTooltipRect();
    const bool under = !tip.IsEmpty() && std::abs(tip.x + tip.width / 2 - pointer.x) <= 24 &&
                       tip.y > pointer.y && tip.y < pointer.y + 40;
    return under ? tip : wxRect();
  };

  // Row by row, back to one whose explanation is known by then, and on along a row.
  struct Visit {
    int row;
    int dx;
  };
  std::vector<wxString> texts(3);
  wxRect tip;
  for (const Visit& visit : {Visit{0, 0}, Visit{1, 40}, Visit{0, 80}, Visit{2, 20}, Visit{1, 0}}) {
    SCOPED_TRACE(visit.row);
    const wxPoint pointer = row_point(visit.row, visit.dx);
    HoverAt(pointer);
    EXPECT_TRUE(gui::PumpUntil([&] {
      const wxString text = popup->GetToolTipText();
      if (text.empty() || text.StartsWith("Working out")) return false;
      if (texts[visit.row].empty()) texts[visit.row] = text;
      tip = tooltip_under(pointer);
      return text == texts[visit.row] && !tip.IsEmpty();
    })) << popup->GetToolTipText()
        << "; the tooltip at " << gui::ShownTooltipRect().y - pointer.y << " below the pointer, "
        << gui::ShownTooltipRect().x + gui::ShownTooltipRect().width / 2 - pointer.x
        << " beside it";
  }
  EXPECT_NE(texts[0], texts[1]);
  EXPECT_NE(texts[1], texts[2]);
  // Where GTK says it is, the screen shows it: a dark box with light letters.
  ASSERT_FALSE(tip.IsEmpty());
  const wxImage shown = gui::GrabScreen(tip);
  gui::SaveImage(shown, "following_tooltip");
  auto dark = [](const wxColour& c) { return c.Red() < 60 && c.Green() < 60 && c.Blue() < 60; };
  auto light = [](const wxColour& c) { return c.Red() > 180 && c.Green() > 180 && c.Blue() > 180; };
  const wxRect all(shown.GetSize());
  EXPECT_GT(gui::CountPixels(shown, all, dark), all.width * all.height / 2);
  EXPECT_GT(gui::CountPixels(shown, all, light), 20);
}

// The pages alone in a window, on a world with doors, a color and a progressive item.
class SidePages : public testing::Test {
 protected:
  void SetUp() override {
    wxInitAllImageHandlers();  // for the shots kept beside the test
    SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/reachability/explain");
    ResetSlot({{"shuffle_doors", 2}, {"shuffle_colors", 1}});
    RecalculateReachability();
    worker_ = std::make_unique<TrialWorker>();
    frame_ = new wxFrame(nullptr, wxID_ANY, "Pages", wxDefaultPosition, wxSize(600, 400));
  }
  void TearDown() override {
    LeaveTheRows();
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
    worker_.reset();
    LoadMapWorld();
  }

  std::unique_ptr<TrialWorker> worker_;
  wxWeakRef<wxFrame> frame_;
};

TEST_F(SidePages, NextItemsListsWhatEachItemWouldOpenBestFirst) {
  auto* page = new NextItemsPane(frame_, worker_.get());
  ASSERT_TRUE(gui::ShowAndWait(frame_));
  EXPECT_EQ(page->GetItemCount(), 0) << "nothing asked before the page is updated";
  page->UpdateIndicators(CurrentView());
  ASSERT_TRUE(gui::PumpUntil([&] { return page->GetItemCount() == 5; }));
  EXPECT_EQ(page->GetItemText(0, 0), "Starting Room - Plain Door");
  EXPECT_EQ(page->GetItemText(0, 1), "2");
  EXPECT_EQ(page->GetItemText(1, 0), "Red");
  wxImage shot = ShotAfterRepaint(page);
  gui::SaveImage(shot, "next_items");
  EXPECT_GT(gui::CountPixels(shot, wxRect(shot.GetSize()),
                             [](const wxColour& c) { return c.Red() < 80 && c.Blue() < 80; }),
            100)
      << "the rows' text is drawn";

  // Once the door is held, its locations are no longer worth it, and the next one leads.
  ResetSlot({{"shuffle_doors", 2}, {"shuffle_colors", 1}});
  GetSlotState().CountReceivedItems({100});
  RecalculateReachability();
  page->UpdateIndicators(CurrentView());
  EXPECT_TRUE(gui::PumpUntil([&] { return page->GetItemText(0, 0) == "Plain Room - Far Door"; }))
      << page->GetItemText(0, 0);
}

TEST_F(SidePages, HintsListsWhatWeAreToReceiveFoundOnesLastInGrey) {
  SetHints(json::array({HintJson(1, 2, 9000, 200, true), HintJson(1, 2, 9001, 201),
                        HintJson(2, 1, 10, 77), HintJson(1, 1, 11, 202)}));
  auto* page = new HintsPane(frame_);
  ASSERT_TRUE(gui::ShowAndWait(frame_));
  page->UpdateIndicators(CurrentView());
  ASSERT_EQ(page->GetItemCount(), 3) << "only the hints of our items";
  EXPECT_EQ(page->GetItemText(1, 0), "item 202");
  EXPECT_EQ(page->GetItemText(1, 1), "you") << "in our own world";
  EXPECT_EQ(page->GetItemText(0, 0), "item 201") << "our own game's names are unknown here";
  EXPECT_EQ(page->GetItemText(0, 1), "Other");
  EXPECT_EQ(page->GetItemText(0, 2), "location 9001");
  EXPECT_EQ(page->GetItemText(0, 3), "");
  EXPECT_EQ(page->GetItemText(2, 2), "Pond");
  EXPECT_EQ(page->GetItemText(2, 3), "Found");

  wxImage shot = ShotAfterRepaint(page);
  gui::SaveImage(shot, "hints_page");
  wxRect first, second;
  ASSERT_TRUE(page->GetItemRect(0, first));
  ASSERT_TRUE(page->GetItemRect(2, second));
  auto dark = [](const wxColour& c) { return c.Red() < 60 && c.Green() < 60 && c.Blue() < 60; };
  auto grey = [](const wxColour& c) {
    return c.Red() > 100 && c.Red() < 160 && std::abs(c.Red() - c.Blue()) < 12;
  };
  EXPECT_GT(gui::CountPixels(shot, first, dark), 20) << "a hint still to find is black";
  EXPECT_EQ(gui::CountPixels(shot, second, dark), 0) << "a found one is grey";
  EXPECT_GT(gui::CountPixels(shot, second, grey), 20);
}

}  // namespace

namespace {

// The list's window of rows, below its header, which takes the rows' tooltips.
wxWindow* RowsWindow(wxListView& page) {
  wxWindow* rows = nullptr;
  for (wxWindow* child : page.GetChildren()) {
    if (rows == nullptr || child->GetPosition().y > rows->GetPosition().y) rows = child;
  }
  EXPECT_NE(rows, nullptr);
  return rows != nullptr ? rows : &page;
}

// What each column of a page's list needs: its widest text (with the list's margins), never
// less than its heading.
std::vector<int> NeededWidths(wxListView& page) {
  std::vector<int> needed;
  for (int column = 0; column < page.GetColumnCount(); ++column) {
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    page.GetColumn(column, heading);
    int widest = page.GetTextExtent(heading.GetText()).x;
    for (int row = 0; row < page.GetItemCount(); ++row) {
      widest = std::max(widest, page.GetTextExtent(page.GetItemText(row, column)).x);
    }
    needed.push_back(widest + 8);
  }
  return needed;
}

}  // namespace

// Narrowed, a page keeps its counts and "Found" whole and in view; the long names give up width.
TEST_F(SidePages, ColumnsFitTheListTheCountsAndFoundStayInView) {
  SetHints(json::array({HintJson(1, 2, 9000, 200, true), HintJson(1, 2, 9001, 201)}));
  GetSlotState().StoreGameNames(*ReadGameNames(
      "Zelda", {{"item_name_to_id", json::object()},
                {"location_name_to_id",
                 {{"Pond", 9000},
                  {"Inside the Deku Tree - Queen Gohma's Chamber Behind the Boss Door", 9001}}}}));
  auto* hints = new HintsPane(frame_);
  auto* next = new NextItemsPane(frame_, worker_.get());
  ASSERT_TRUE(gui::ShowAndWait(frame_));
  hints->UpdateIndicators(CurrentView());
  next->UpdateIndicators(CurrentView());
  ASSERT_TRUE(gui::PumpUntil([&] { return next->GetItemCount() == 5; }));

  for (const int page_width : {700, 300, 210}) {
    SCOPED_TRACE(page_width);
    frame_->SetClientSize(2 * page_width, 300);
    hints->SetSize(0, 0, page_width, 300);
    next->SetSize(page_width, 0, page_width, 300);
    ASSERT_TRUE(gui::PumpUntil(
        [&] { return hints->GetSize().x == page_width && next->GetSize().x == page_width; }));
    gui::PumpFor(gui::milliseconds(50));
    for (wxListView* page : {static_cast<wxListView*>(hints), static_cast<wxListView*>(next)}) {
      const int last = page->GetColumnCount() - 1;
      const std::vector<int> needed = NeededWidths(*page);
      const int rows_width = RowsWindow(*page)->GetClientSize().x;
      int right = 0;
      for (int column = 0; column <= last; ++column) right += page->GetColumnWidth(column);
      EXPECT_LE(right, rows_width) << "no column out of view";
      EXPECT_GE(page->GetColumnWidth(last), needed[last]) << "the last column whole";
      // The others cut only when they cannot all have what they need.
      bool cut = false;
      int all_needed = 0;
      for (int column = 0; column <= last; ++column) {
        cut |= page->GetColumnWidth(column) < needed[column];
        all_needed += needed[column];
      }
      EXPECT_EQ(cut, all_needed > rows_width) << all_needed << " needed";
    }
    // On the screen: the found row's "Found" in its grey, the first row's count in black, each
    // inside its column.
    wxImage shot = ShotAfterRepaint(frame_);
    gui::SaveImage(shot, "pages_" + std::to_string(page_width));
    const wxPoint hints_origin = frame_->ScreenToClient(hints->ClientToScreen(wxPoint(0, 0)));
    const wxPoint next_origin = frame_->ScreenToClient(next->ClientToScreen(wxPoint(0, 0)));
    wxRect found, count;
    ASSERT_TRUE(hints->GetSubItemRect(1, 3, found));
    ASSERT_TRUE(next->GetSubItemRect(0, 1, count));
    found.Offset(hints_origin);
    count.Offset(next_origin);
    auto grey = [](const wxColour& p) {
      return p.Red() > 100 && p.Red() < 160 && std::abs(p.Red() - p.Blue()) < 12;
    };
    auto dark = [](const wxColour& p) { return p.Red() < 60 && p.Green() < 60 && p.Blue() < 60; };
    EXPECT_GT(gui::CountPixels(shot, found, grey), 20);
    EXPECT_GT(gui::CountPixels(shot, count, dark), 5);
  }

  // Hovered, a row with cut texts shows them whole in its tooltip, under the pointer; a row with
  // none cut shows none.
  wxWindow* hint_rows = RowsWindow(*hints);
  wxWindow* next_rows = RowsWindow(*next);
  struct Hover {
    wxListView* page;
    wxWindow* rows;
    int row;
    const char* tooltip;
  };
  for (const Hover& hover :
       {Hover{hints, hint_rows, 0,
              "item 201\nInside the Deku Tree - Queen Gohma's Chamber Behind "
              "the Boss Door"},
        Hover{next, next_rows, 2, "Starting Room - East Door"}, Hover{next, next_rows, 1, ""},
        Hover{next, next_rows, 3, "Starting Room - Second Step"}}) {
    SCOPED_TRACE(hover.row);
    wxRect row;
    ASSERT_TRUE(hover.page->GetItemRect(hover.row, row));
    const wxPoint pointer = hover.page->ClientToScreen(row.GetPosition() + wxPoint(30, 8));
    HoverAt(pointer);
    EXPECT_TRUE(gui::PumpUntil([&] { return hover.rows->GetToolTipText() == hover.tooltip; }))
        << hover.rows->GetToolTipText();
    if (*hover.tooltip != '\0') {
      EXPECT_TRUE(gui::PumpUntil([&] {
        const wxRect tip = gui::ShownTooltipRect();
        return !tip.IsEmpty() && tip.y > pointer.y && tip.y < pointer.y + 40;
      })) << gui::ShownTooltipRect().y - pointer.y;
    }
  }
}
