// The achievements pane on a real X server: one row per achievement panel in sorted order, a
// muted red until the slot's stored value or the panel's checked location says the achievement
// is done, then black with a tick, under a header that counts them.

#include "ui/achievements_pane.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/gui/gui_test.h"
#include "tests/ui/ui_test_support.h"

namespace {

// How far from a row's left the tick's column reaches: the list's margin and the 16 pixels of
// its picture.
constexpr int kIconColumn = 22;

// Dark text on the list's light background.
bool IsDarkText(const wxColour& c) { return c.Red() < 90 && c.Green() < 90 && c.Blue() < 90; }

double ContrastRatio(const wxColour& a, const wxColour& b) {
  auto luminance = [](const wxColour& colour) {
    auto channel = [](unsigned char value) {
      const double c = value / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.Red()) + 0.7152 * channel(colour.Green()) +
           0.0722 * channel(colour.Blue());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class Achievements : public testing::Test {
 protected:
  void SetUp() override {
    wxInitAllImageHandlers();  // for the shot kept beside the test
    LoadMapWorld();
    ResetSlot();
    frame_ = new wxFrame(nullptr, wxID_ANY, "Achievements");
    pane_ = new AchievementsPane(frame_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(pane_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    frame_->SetClientSize(400, 300);
    ASSERT_TRUE(gui::ShowAndWait(frame_));
  }

  void TearDown() override {
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
  }

  std::vector<std::string> RowTexts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < pane_->GetItemCount(); ++i) {
      texts.push_back(pane_->GetItemText(i).utf8_string());
    }
    return texts;
  }

  std::string Header() const {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    EXPECT_TRUE(pane_->GetColumn(0, column));
    return column.GetText().utf8_string();
  }

  // Each row as the screen shows it: true when its text is red, false when it is dark, which a
  // done row is with a dark tick in its icon column and nowhere else.
  std::vector<bool> RowsShownRed() {
    wxImage shot = ShotAfterRepaint(pane_);
    const wxPoint origin = pane_->GetScreenPosition();
    std::vector<bool> red;
    for (int i = 0; i < pane_->GetItemCount(); ++i) {
      wxRect row;
      EXPECT_TRUE(pane_->GetItemRect(i, row));
      row.SetPosition(pane_->ClientToScreen(row.GetPosition()) - origin);
      // The tick's column, then the name.
      const wxRect icon(row.x, row.y, kIconColumn, row.height);
      const wxRect label(row.x + kIconColumn, row.y, row.width - kIconColumn, row.height);
      int reds = gui::CountPixels(shot, label, IsReddish);
      int darks = gui::CountPixels(shot, label, IsDarkText);
      int tick = gui::CountPixels(shot, icon, IsDarkText);
      EXPECT_TRUE((reds > 5) != (darks > 5)) << "row " << i << ": " << reds << " red, " << darks
                                             << " dark" << gui::SaveImage(shot, "achievements");
      EXPECT_EQ(tick > 5, darks > 5) << "row " << i << ": " << tick << " tick pixels";
      EXPECT_EQ(pane_->HasTick(i), darks > 5) << "row " << i;
      red.push_back(reds > darks);
    }
    return red;
  }

  wxWeakRef<wxFrame> frame_;
  AchievementsPane* pane_ = nullptr;
};

}  // namespace

TEST_F(Achievements, OneRowPerAchievementPanelInByteOrder) {
  // The world names them Zebra Crossing, The Wanderer, An Early Start, The Finisher, a quiet one
  // and The Wanderer again; lower case sorts after upper case.
  const std::vector<std::string> sorted = {"An Early Start", "The Finisher",   "The Wanderer",
                                           "The Wanderer",   "Zebra Crossing", "a quiet one"};
  EXPECT_EQ(RowTexts(), sorted);
  EXPECT_EQ(pane_->GetAchievementNames(), sorted);
  EXPECT_EQ(pane_->GetColumnCount(), 1);
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
  ASSERT_TRUE(pane_->GetColumn(0, column));
  EXPECT_EQ(column.GetText().utf8_string(), "Achievements \u2014 0 of 6");
  EXPECT_EQ(column.GetAlign(), wxLIST_FORMAT_LEFT);
  EXPECT_TRUE(pane_->InReportView());
}

TEST_F(Achievements, RowsTurnBlackAndBackWithTheStoredValues) {
  EXPECT_EQ(RowsShownRed(), std::vector<bool>(6, true));

  StoreSlotValue("Achievement|The Wanderer", true);
  StoreSlotValue("Achievement|a quiet one", true);
  StoreSlotValue("Achievement|An Early Start", false);
  pane_->UpdateIndicators(CurrentView());
  // Both The Wanderer rows alike.
  EXPECT_EQ(RowsShownRed(), (std::vector<bool>{true, true, false, false, true, false}));
  EXPECT_EQ(pane_->GetItemTextColour(2), *wxBLACK);
  EXPECT_EQ(Header(), "Achievements \u2014 3 of 6");

  StoreSlotValue("Achievement|The Wanderer", false);
  pane_->UpdateIndicators(CurrentView());
  EXPECT_EQ(RowsShownRed(), (std::vector<bool>{true, true, true, true, true, false}));
  EXPECT_EQ(Header(), "Achievements \u2014 1 of 6");
}

TEST_F(Achievements, ACheckedLocationOfItsPanelTicksAnAchievementToo) {
  // The Wanderer is carried by Hub Room - GO and Long Hall - P01: either one checked ticks both
  // rows, whatever the stored value says.
  StoreSlotValue("Achievement|The Wanderer", false);
  CheckLocations({LocationId("Long Hall", "P01"), LocationId("Starting Room", "SEALED")});
  pane_->UpdateIndicators(CurrentView());
  EXPECT_EQ(RowsShownRed(), (std::vector<bool>{true, true, false, false, true, true}));
  EXPECT_EQ(Header(), "Achievements \u2014 2 of 6");

  CheckLocations({LocationId("Starting Room", "REACHABLE")});
  pane_->UpdateIndicators(CurrentView());
  EXPECT_EQ(RowsShownRed(), (std::vector<bool>{true, true, false, false, false, true}));
}

TEST_F(Achievements, RowsStillToGetAreACalmerRedThatStaysReadable) {
  const wxColour colour = pane_->GetItemTextColour(0);
  EXPECT_NE(colour, *wxRED);
  EXPECT_TRUE(IsReddish(colour)) << colour.GetAsString().utf8_string();
  // Against the background the list is drawn on, beside the row's text.
  wxImage shot = ShotAfterRepaint(pane_);
  wxRect row;
  ASSERT_TRUE(pane_->GetItemRect(0, row));
  const wxPoint beside =
      pane_->ClientToScreen(row.GetBottomRight() - wxPoint(4, 2)) - pane_->GetScreenPosition();
  const wxColour background = gui::ColourAt(shot, beside.x, beside.y);
  EXPECT_GE(ContrastRatio(colour, background), 4.5) << background.GetAsString().utf8_string();
  EXPECT_LT(ContrastRatio(colour, background), ContrastRatio(*wxBLACK, background))
      << "quieter than the done rows' black";
}
