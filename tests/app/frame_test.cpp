// The main window on a real X server: its title, menus and status bar, the hand-off of status
// texts, redraws and connection errors from other threads, the About box and Exit, and what the
// screen shows.

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stockitem.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/about_box.h"
#include "app/tracker_frame.h"
#include "app/update_check.h"
#include "app/window_place.h"
#include "config/app_config.h"
#include "game_data/world.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/dialogs/dialog_driver.h"
#include "ui/tracker_panel.h"
#include "util/project_version.h"

using gui::milliseconds;

namespace {

class Frame : public testing::Test {
 protected:
  void SetUp() override {
    // The window's achievements list loads the world: the tests' sample world.
    SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/support/sample_world");
    // Not a first start: no question about update checks, and no automatic check.
    GetTrackerConfig().asked_to_check_for_updates = true;
    GetTrackerConfig().should_check_for_updates = false;
    // A build without an update host, whatever this one was configured with.
    GetUpdateServer().host.clear();
    frame_ = new TrackerFrame();
    ASSERT_TRUE(gui::ShowAndWait(frame_));
  }

  void TearDown() override {
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
  }

  std::string StatusText() const { return frame_->GetStatusBar()->GetStatusText(0).utf8_string(); }

  // The status bar's pixels on screen.
  wxImage StatusBarShot() const { return gui::GrabWindow(frame_->GetStatusBar()); }

  wxWeakRef<TrackerFrame> frame_;
};

struct MenuItemShape {
  int id;
  std::string label;
  bool enabled;
};

std::vector<MenuItemShape> ItemsOf(wxMenu* menu) {
  std::vector<MenuItemShape> items;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    // Only the toolkit's stock items (Exit, About) bring a help text of their own.
    if (!wxIsStockID(item->GetId())) {
      EXPECT_TRUE(item->GetHelp().empty()) << item->GetItemLabel();
    }
    items.push_back({item->GetId(), item->GetItemLabel().utf8_string(), item->IsEnabled()});
  }
  return items;
}

bool operator==(const MenuItemShape& a, const MenuItemShape& b) {
  return a.id == b.id && a.label == b.label && a.enabled == b.enabled;
}

void PrintTo(const MenuItemShape& item, std::ostream* out) {
  *out << "{" << item.id << ", " << item.label << ", " << (item.enabled ? "on" : "off") << "}";
}

// Pixels that belong to text drawn on the light window background.
bool IsDark(const wxColour& colour) {
  return colour.Red() + colour.Green() + colour.Blue() < 3 * 110;
}

}  // namespace

TEST_F(Frame, HasItsTitleMenusStatusAndSize) {
  EXPECT_EQ(frame_->GetTitle(), "Vantrel");
  EXPECT_TRUE(frame_->HasFlag(wxFULL_REPAINT_ON_RESIZE));
  EXPECT_EQ(frame_->GetSize(), wxSize(1280, 728));

  wxMenuBar* bar = frame_->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&File");
  EXPECT_EQ(bar->GetMenuLabel(1), "&View");
  EXPECT_EQ(bar->GetMenuLabel(2), "&Help");
  const std::string exit_label = wxGetStockLabel(wxID_EXIT).utf8_string();
  const std::string about_label = wxGetStockLabel(wxID_ABOUT).utf8_string();
  // Disconnect only once there is a connection to end.
  EXPECT_EQ(ItemsOf(bar->GetMenu(0)), (std::vector<MenuItemShape>{
                                          {ID_CONNECT, "&Connect", true},
                                          {ID_DISCONNECT, "&Disconnect", false},
                                          {ID_SETTINGS, "&Settings", true},
                                          {wxID_EXIT, exit_label, true},
                                      }));
  // The broadcast window and the map's commands, with their keys shown beside them.
  EXPECT_EQ(ItemsOf(bar->GetMenu(1)), (std::vector<MenuItemShape>{
                                          {ID_BROADCAST, "&Broadcast window\tCtrl+B", true},
                                          {wxID_SEPARATOR, "", true},
                                          {ID_FIND_LOCATION, "&Find Location\tCtrl+F", true},
                                          {ID_HIDE_DONE_AREAS, "&Hide Done Areas\tCtrl+H", true},
                                      }));
  EXPECT_TRUE(bar->GetMenu(1)->FindItem(ID_BROADCAST)->IsCheckable());
  EXPECT_TRUE(bar->GetMenu(1)->FindItem(ID_HIDE_DONE_AREAS)->IsCheckable());
  // No update check without an update host.
  EXPECT_EQ(ItemsOf(bar->GetMenu(2)), (std::vector<MenuItemShape>{
                                          {wxID_ABOUT, about_label, true},
                                          {ID_DIAGNOSTICS, "&Diagnostics...", true},
                                          {ID_EXPORT_DIAGNOSTICS, "&Export Diagnostics...", true},
                                      }));
  EXPECT_EQ((std::vector<int>{ID_CONNECT, ID_CHECK_FOR_UPDATES, ID_SETTINGS, ID_DISCONNECT,
                              ID_BROADCAST, ID_DIAGNOSTICS, ID_EXPORT_DIAGNOSTICS}),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

  // The connection's field, and beside it the field of the counts, empty while no slot is
  // followed (not the counts of default options); the map says how to connect.
  ASSERT_NE(frame_->GetStatusBar(), nullptr);
  EXPECT_EQ(frame_->GetStatusBar()->GetFieldsCount(), 2);
  EXPECT_EQ(StatusText(), "Not connected to Archipelago.");
  EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(1).utf8_string(), "");
  EXPECT_TRUE(frame_->GetMapPanel()->ShowsNoSlot());
  EXPECT_NE(frame_->GetMapPanel()->GetNoteText().Find("File > Connect"), wxNOT_FOUND);

  std::vector<std::string> titles = gui::VisibleWindowTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Vantrel"), titles.end());
}

TEST_F(Frame, ABuildWithAnUpdateHostOffersTheCheckInItsHelpMenu) {
  GetUpdateServer().host = "https://updates.invalid";
  wxWeakRef<TrackerFrame> with_host = new TrackerFrame();
  GetUpdateServer().host.clear();
  EXPECT_EQ(ItemsOf(with_host->GetMenuBar()->GetMenu(2)),
            (std::vector<MenuItemShape>{
                {wxID_ABOUT, wxGetStockLabel(wxID_ABOUT).utf8_string(), true},
                {ID_CHECK_FOR_UPDATES, "Check for Updates", true},
                {ID_DIAGNOSTICS, "&Diagnostics...", true},
                {ID_EXPORT_DIAGNOSTICS, "&Export Diagnostics...", true},
            }));
  with_host->Destroy();
  EXPECT_TRUE(gui::PumpUntil([&with_host] { return !with_host; }));
}

TEST_F(Frame, TheScreenShowsTheWindowAtItsSize) {
  wxRect outer = gui::FrameRect(frame_);
  EXPECT_EQ(outer.GetSize(), wxSize(1280, 728));

  // The wrapper's root window is black: whatever is not black is our window and its frame.
  wxImage screen = gui::GrabScreen();
  gui::SaveImage(screen, "screen");
  wxRect drawn =
      gui::BoundingBox(screen, [](const wxColour& c) { return !gui::IsNear(c, *wxBLACK, 0); });
  EXPECT_EQ(drawn, outer);

  // Inside: a menu bar and a status bar, each with its text.
  wxImage window = gui::GrabWindow(frame_);
  wxPoint screen_origin = gui::ScreenRect(frame_).GetPosition();
  wxRect client_in_shot(frame_->ClientToScreen(wxPoint(0, 0)) - screen_origin,
                        frame_->GetClientSize());
  wxRect menu_band(0, 0, window.GetWidth(), client_in_shot.GetTop());
  wxRect status_band = frame_->GetStatusBar()->GetScreenRect();
  status_band.Offset(-screen_origin);
  EXPECT_GT(gui::CountPixels(window, menu_band, IsDark), 20);
  EXPECT_GT(gui::CountPixels(window, status_band, IsDark), 50);
}

TEST_F(Frame, StatusTextsFromAnotherThreadAppearOnceHandledInOrder) {
  std::vector<std::string> handled;
  frame_->Bind(STATUS_CHANGED, [&handled](wxCommandEvent& event) {
    handled.push_back(event.GetString().utf8_string());
    event.Skip();
  });
  const wxImage before = StatusBarShot();

  std::thread([this] { frame_->SetStatusMessage("Connected to Archipelago! Jörð ✓"); }).join();
  EXPECT_EQ(StatusText(), "Not connected to Archipelago.");  // queued, not yet handled
  ASSERT_TRUE(gui::PumpUntil([&] { return !handled.empty(); }));
  EXPECT_EQ(StatusText(), "Connected to Archipelago! Jörð ✓");
  gui::PumpFor(milliseconds(100));
  wxImage after = StatusBarShot();
  ASSERT_EQ(after.GetSize(), before.GetSize());
  EXPECT_NE(0, memcmp(after.GetData(), before.GetData(),
                      static_cast<size_t>(after.GetWidth() * after.GetHeight() * 3)));

  handled.clear();
  std::vector<std::string> sent;
  for (int i = 0; i < 300; ++i) sent.push_back("Status " + std::to_string(i));
  std::thread([&] {
    for (const std::string& text : sent) frame_->SetStatusMessage(text);
  }).join();
  ASSERT_TRUE(gui::PumpUntil([&] { return handled.size() >= sent.size(); }));
  EXPECT_EQ(handled, sent);
  EXPECT_EQ(StatusText(), "Status 299");
}

// The configuration's troubles reach the status bar: a config.yaml that could not be read when
// the window opens, and one that cannot be written when something is saved.
TEST_F(Frame, ConfigurationTroubleIsShownInTheStatusBar) {
  AppConfig& config = GetTrackerConfig();
  const AppConfig saved = config;
  config.load_problem = "config.yaml could not be read; the old file is kept as config.yaml.broken";
  wxWeakRef<TrackerFrame> second = new TrackerFrame();
  EXPECT_EQ(second->GetStatusBar()->GetStatusText(0), config.load_problem);
  second->Destroy();
  config.load_problem.clear();

  // A plain file where the config directory belongs (which holds as root too). The first failure
  // of a run is told in a box as well; the status bar tells each one.
  const std::filesystem::path blocked = ScratchDirectory("blocked") / "file";
  WriteWholeFile(blocked, "");
  config.file_path = (blocked / "config.yaml").string();
  const std::string expected =
      "Settings could not be saved: " + blocked.string() + ": Not a directory";
  auto seen =
      gui::AnswerMessageBox("Settings not saved", "OK", [this] { frame_->SaveConfiguration(); });
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(gui::PumpUntil([&] { return StatusText() == expected; }));
  frame_->SetStatusMessage("something else");
  frame_->SaveConfiguration();
  EXPECT_TRUE(gui::PumpUntil([&] { return StatusText() == expected; }));
  config = saved;
  EXPECT_TRUE(gui::PumpUntil([&second] { return !second; }));
}

// Requests queued while one is pending join it, and one made right after a redraw is not lost.
TEST_F(Frame, RedrawRequestsAreMerged) {
  int redraws = 0;
  frame_->Bind(STATE_CHANGED, [&redraws](wxCommandEvent& event) {
    ++redraws;
    event.Skip();
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 50; ++i) frame_->UpdateIndicators();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(redraws, 0);
  EXPECT_TRUE(frame_->IsRedrawPending());
  EXPECT_TRUE(gui::PumpUntil([this] { return !frame_->IsRedrawPending(); }));
  gui::PumpFor(milliseconds(50));
  EXPECT_EQ(redraws, 1);

  // Right after that redraw, the next request is drawn too, at the latest once the interval
  // between redraws is over.
  std::thread([this] { frame_->UpdateIndicators(); }).join();
  EXPECT_TRUE(gui::PumpUntil([&] { return redraws == 2 && !frame_->IsRedrawPending(); }));
}

TEST_F(Frame, AConnectionErrorQueuedFromAnotherThreadShowsItsBox) {
  std::thread([this] { frame_->QueueConnectionError("Could not reach localhost:38281"); }).join();
  auto seen = gui::AnswerMessageBox("Connection failed", "OK");
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->text, "Could not reach localhost:38281");
  EXPECT_EQ(seen->kind, "error");
  EXPECT_EQ(seen->buttons, std::vector<std::string>{"OK"});

  bool returned = false;
  seen = gui::AnswerMessageBox("Connection failed", "OK", [&] {
    frame_->ShowConnectionError("Slot refused: InvalidSlot");
    returned = true;
  });
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(returned);
  EXPECT_EQ(seen->text, "Slot refused: InvalidSlot");
}

TEST_F(Frame, HelpAboutShowsTheVersionBesideTheProgramsIcon) {
  // What the shipped world data says of itself, beside the program.
  const std::filesystem::path description = GetDataPath("assets/world-data.yaml");
  WriteWholeFile(description, "name: the Lingo world\nversion: 1 of today\nlicence: MIT licence\n");

  // The window carries the icon at every size it was rendered at.
  EXPECT_EQ(frame_->GetIcons().GetIconCount(), 3u);

  ASSERT_TRUE(gui::Activate(frame_));
  const bool driven = DriveDialog(
      "About Vantrel",
      [] {
        gui::PressKeys("alt+h");
        gui::PumpFor(milliseconds(200));
        gui::PressKeys("a");
      },
      [](wxDialog& box) {
        std::vector<std::string> texts;
        for (wxStaticText* text : ControlsOf<wxStaticText>(box)) {
          texts.push_back(text->GetLabel().utf8_string());
        }
        EXPECT_EQ(texts, (std::vector<std::string>{
                             std::string("Vantrel v") + kProjectVersionText,
                             "A progress tracker for the puzzle game Lingo played in an "
                             "Archipelago multiworld.",
                             "World data: the Lingo world, version 1 of today, MIT licence",
                             "by the Vantrel developers",
                         }));
        EXPECT_EQ(box.GetIcons().GetIconCount(), 3u);

        // On screen: the icon's three marker colours where its picture is.
        std::vector<wxStaticBitmap*> pictures = ControlsOf<wxStaticBitmap>(box);
        ASSERT_EQ(pictures.size(), 1u);
        const wxImage shot = gui::GrabWindow(pictures[0]);
        gui::SaveImage(gui::GrabWindow(&box), "about_box");
        EXPECT_EQ(shot.GetSize(), wxSize(AboutBox::kIconSize, AboutBox::kIconSize));
        for (const wxColour& marker :
             {wxColour(0xe5, 0x48, 0x4d), wxColour(0xf5, 0xc8, 0x42), wxColour(0x3f, 0xc9, 0x5a)}) {
          EXPECT_GT(gui::CountPixels(shot, wxRect(shot.GetSize()),
                                     [&](const wxColour& c) { return gui::IsNear(c, marker, 12); }),
                    40)
              << marker.GetAsString(wxC2S_HTML_SYNTAX);
        }
        gui::PressKeys("Return");
      });
  EXPECT_TRUE(driven);
  EXPECT_TRUE(frame_);
  std::filesystem::remove(description);
}

TEST(AboutBox, TellsTheWorldDatasVersionAndLicenceFromItsDescription) {
  // The one that ships describes itself fully.
  const std::string shipped = WorldDataText(VANTREL_TEST_DATA_DIR "/../assets/world-data.yaml");
  EXPECT_EQ(shipped.rfind("World data: the Lingo world of the Archipelago randomizer, version ", 0),
            0u)
      << shipped;
  EXPECT_NE(shipped.find("MIT licence"), std::string::npos) << shipped;

  const std::filesystem::path directory = ScratchDirectory("world_data");
  struct Case {
    const char* text;  // nullptr: no file there at all
    const char* expected;
  };
  for (const Case& c : {
           Case{"name: N\nversion: 2\nlicence: L\n", "World data: N, version 2, L"},
           Case{"name: N\nversion: 2\n", "World data: version unknown"},
           Case{"name: N\nversion: [2]\nlicence: L\n", "World data: version unknown"},
           Case{"name: N\nversion: ''\nlicence: L\n", "World data: version unknown"},
           Case{"- a list\n", "World data: version unknown"},
           Case{"name: [unclosed\n", "World data: version unknown"},
           Case{nullptr, "World data: version unknown"},
       }) {
    SCOPED_TRACE(c.text == nullptr ? "no file" : c.text);
    const std::filesystem::path file = directory / "world-data.yaml";
    std::filesystem::remove(file);
    if (c.text != nullptr) WriteWholeFile(file, c.text);
    EXPECT_EQ(WorldDataText(file.string()), c.expected);
  }
  // A directory in its place is no description either.
  EXPECT_EQ(WorldDataText(directory.string()), "World data: version unknown");
}

// With world files of the user's own (beside this test program, its portable layout's data
// folder), the box does not describe the shipped ones, unless the user's folder describes its own.
TEST(AboutBox, TellsOfTheUsersOwnWorldFilesWhenThoseAreRead) {
  const std::filesystem::path folder = GetProgramPaths().user_data_directory;
  WriteWholeFile(folder / "ids.yaml", "{}\n");
  EXPECT_EQ(AboutLines().at(2),
            wxString::FromUTF8("World data: your own files in " + folder.string()));
  WriteWholeFile(folder / "world-data.yaml", "name: N\nversion: 2\nlicence: L\n");
  EXPECT_EQ(AboutLines().at(2), "World data: N, version 2, L");
  std::filesystem::remove(folder / "ids.yaml");
  std::filesystem::remove(folder / "world-data.yaml");
}

TEST_F(Frame, ExitClosesTheWindowAtOnce) {
  ASSERT_TRUE(gui::Activate(frame_));
  gui::PressKeys("ctrl+q");
  EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }, milliseconds(3000)));
}

// Where a saved geometry opens, on a main screen of 1920x1080 with a second one of 1280x1024 to
// its right.
namespace {

// A saved geometry; absent values were never saved.
WindowGeometry Saved(std::optional<int> x, std::optional<int> y, std::optional<int> width,
                     std::optional<int> height, bool maximized = false) {
  WindowGeometry saved;
  saved.x = x;
  saved.y = y;
  saved.width = width;
  saved.height = height;
  saved.maximized = maximized;
  return saved;
}

}  // namespace

TEST(WindowPlace, TheSavedGeometryIsFittedToTheScreensThereAreNow) {
  const std::vector<wxRect> two_screens{wxRect(0, 0, 1920, 1080), wxRect(1920, 0, 1280, 1024)};
  struct Case {
    const char* name;
    WindowGeometry saved;
    std::vector<wxRect> screens;
    wxRect expected;
  };
  const Case cases[] = {
      {"nothing saved: the default size, centred on the main screen", WindowGeometry(), two_screens,
       wxRect(320, 176, 1280, 728)},
      {"on the second screen", Saved(2000, 100, 900, 600), two_screens,
       wxRect(2000, 100, 900, 600)},
      {"mostly on the second screen, past its right edge: moved onto it",
       Saved(2800, 600, 900, 600), two_screens, wxRect(2300, 424, 900, 600)},
      {"above the main screen's top: moved down onto it", Saved(100, -300, 900, 600), two_screens,
       wxRect(100, 0, 900, 600)},
      {"on a screen that is gone: centred on the main one", Saved(-3000, 200, 900, 600),
       two_screens, wxRect(510, 240, 900, 600)},
      {"larger than its screen: as large as the screen", Saved(1920, 0, 2500, 1400), two_screens,
       wxRect(1920, 0, 1280, 1024)},
      {"cut down to a pixel: the default size, at its place", Saved(300, 200, 1, 1), two_screens,
       wxRect(300, 200, 1280, 728)},
      {"too low to use: the default size", Saved(300, 200, 900, 50), two_screens,
       wxRect(300, 200, 1280, 728)},
      {"a size but no place: centred", Saved(std::nullopt, std::nullopt, 1000, 700), two_screens,
       wxRect(460, 190, 1000, 700)},
      {"maximised over a size that fills the screen: the default size to return to",
       Saved(0, 0, 1920, 1080, true), two_screens, wxRect(0, 0, 1280, 728)},
      {"maximised over a size of its own: that size", Saved(300, 200, 900, 600, true), two_screens,
       wxRect(300, 200, 900, 600)},
      {"a screen smaller than the smallest window: the screen",
       Saved(0, 0, 800, 600),
       {wxRect(0, 0, 400, 300)},
       wxRect(0, 0, 400, 300)},
      {"no screen known: one of the default size",
       Saved(50, 50, 900, 600),
       {},
       wxRect(50, 50, 900, 600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wxRect placed = PlaceWindow(c.saved, c.screens);
    EXPECT_EQ(placed, c.expected) << placed.x << "," << placed.y << " " << placed.width << "x"
                                  << placed.height;
  }
}
