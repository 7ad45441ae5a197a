// File > Settings driven as a user would, under Xvfb: the check boxes clicked with xdotool,
// then OK, Cancel or the close box. Checked: the boxes' labels and starting states, what reaches
// the configuration and config.yaml, and the map redrawn with the new settings from the last
// reachability result, which is not recomputed (the sample world beside the program).

#include "ui/dialogs/settings_dialog.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tracker_frame.h"
#include "app/update_check.h"
#include "config/app_config.h"
#include "connection/ap_state.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/live_page/page_client.h"
#include "tests/ui/dialogs/dialog_driver.h"
#include "ui/marker_style.h"
#include "ui/tracker_panel.h"

using gui::milliseconds;

namespace {

constexpr int kBlack = 444400001;

int LocationId(const std::string& qualified_panel) {
  return WorldPanel(GetWorldData().panel_ids_by_name.at(qualified_panel)).location_id;
}

class SettingsCommand : public testing::Test {
 protected:
  void SetUp() override {
    const AppConfig& config = FreshConfig();
    // A file in another hand's words: a save rewrites them as true and false.
    WriteWholeFile(config.file_path,
                   "ap_server: ''\nap_player: ''\nasked_to_check_for_updates: yes\n"
                   "should_check_for_updates: no\nhybrid_areas: no\nshow_hunt_panels: no\n");

    SlotState& state = GetSlotState();
    state.ResetSlotState();
    state.ReadSlotOptions(nlohmann::json{{"shuffle_colors", true}});
    state.SetDataStoragePrefix(1);

    // A build with an update host, so that the dialog has its three boxes; the question has been
    // answered and no check is due, so nothing asks the host. Its model computes when told.
    GetUpdateServer().host = "https://updates.invalid";
    frame_ = new TrackerFrame(TrackerModel::Threading::kCallerOnly);
    ASSERT_TRUE(gui::ShowAndWait(frame_));

    // Colours shuffled and none received: the Starting Room's HELLO is in reach, its WELCOME
    // (black) is not. Then black arrives without a recomputation, as if its refresh were due.
    frame_->GetModel().RecalculateReachability();
    state.CountReceivedItems({kBlack});
    ASSERT_TRUE(gui::PumpUntil([this] { return !frame_->IsRedrawPending(); }));
    welcome_ = LocationId("Starting Room - WELCOME");
    ASSERT_FALSE(IsLocationReachable(welcome_));
    ASSERT_TRUE(IsLocationReachable(LocationId("Starting Room - HELLO")));
    panel_ = frame_->GetMapPanel();
    ASSERT_NE(panel_, nullptr);
    frame_->Bind(STATE_CHANGED, [this](wxCommandEvent& event) {
      ++redraws_;
      event.Skip();
    });
  }

  void TearDown() override {
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
  }

  // As the window's model has it.
  bool IsLocationReachable(int location_id) const {
    return frame_->GetModel().View()->reach->IsLocationReachable(location_id);
  }

  void SettingsFromTheMenu() { ChooseFromFileMenu(frame_, "s"); }
  void SettingsCommandEvent() { SendMenuCommand(frame_, ID_SETTINGS); }

  // The Starting Room's marker on screen: its upper-left and lower-right quarters.
  std::vector<wxColour> StartingRoomMarker() {
    const int area = GetWorldData().area_ids_by_name.at("Starting Room");
    for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
      if (indicator.area_id != area) continue;
      panel_->Refresh();
      gui::PumpFor(milliseconds(150));
      const wxImage shot = gui::GrabWindow(panel_);
      const int quarter = (indicator.x2 - indicator.x1) / 4;
      return {gui::ColourAt(shot, indicator.x1 + quarter, indicator.y1 + quarter),
              gui::ColourAt(shot, indicator.x2 - quarter, indicator.y2 - quarter)};
    }
    ADD_FAILURE() << "no Starting Room marker";
    return {};
  }

  wxWeakRef<TrackerFrame> frame_;
  TrackerPanel* panel_ = nullptr;
  int redraws_ = 0;
  int welcome_ = -1;
};

// A port that nothing listens on now, and a socket that holds another one.
struct Ports {
  Ports() {
    for (int* port : {&free_port, &taken_port}) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      socklen_t length = sizeof address;
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
      *port = ntohs(address.sin_port);
      if (port == &taken_port) {
        listen(fd, 1);
        taken = fd;
      } else {
        close(fd);
      }
    }
  }
  ~Ports() { close(taken); }
  int free_port = 0;
  int taken_port = 0;
  int taken = -1;
};

std::vector<wxCheckBox*> BoxesOf(wxDialog& dialog, size_t expected = 5) {
  std::vector<wxCheckBox*> boxes = ControlsOf<wxCheckBox>(dialog);
  EXPECT_EQ(boxes.size(), expected);
  return boxes;
}

}  // namespace

// Some in reach: the upper-left half in its colour, the other half empty; two-coloured, the
// colours of all and of none in reach.
const std::vector<wxColour> kPartial{MarkerColour(MarkerState::kSomeInReach), EmptyMarkerColour()};
const std::vector<wxColour> kHybrid{MarkerColour(MarkerState::kAllInReach),
                                    MarkerColour(MarkerState::kNoneInReach)};

TEST_F(SettingsCommand, ClickedBoxesAreSavedAndTheMapIsRedrawnFromTheLastResult) {
  EXPECT_EQ(StartingRoomMarker(), kPartial);

  const bool driven = DriveDialog(
      "Settings", [this] { SettingsFromTheMenu(); },
      [](wxDialog& dialog) {
        std::vector<wxCheckBox*> boxes = BoxesOf(dialog);
        ASSERT_EQ(boxes.size(), 5u);
        std::vector<std::string> labels;
        for (wxCheckBox* box : boxes) labels.push_back(box->GetLabel().utf8_string());
        EXPECT_EQ(labels, (std::vector<std::string>{
                              "Check for updates when the tracker opens",
                              "Use two colors to show that an area has partial availability",
                              "Show hunt panels", "Show the legend on the map",
                              "Tracker only: never send anything (no hint requests)"}));
        EXPECT_EQ(
            (std::vector<bool>{boxes[0]->GetValue(), boxes[1]->GetValue(), boxes[2]->GetValue(),
                               boxes[3]->GetValue(), boxes[4]->GetValue()}),
            (std::vector<bool>{false, false, false, true, false}));
        // The platform's margins: no box and no button near an edge of the dialog, the boxes
        // apart from each other.
        gui::SaveImage(gui::GrabWindow(&dialog), "settings_dialog");
        const wxSize client = dialog.GetClientSize();
        std::vector<wxWindow*> controls(boxes.begin(), boxes.end());
        for (int id : {wxID_OK, wxID_CANCEL}) controls.push_back(dialog.FindWindow(id));
        for (wxWindow* control : controls) {
          ASSERT_NE(control, nullptr);
          const wxRect rect = control->GetRect();
          EXPECT_GE(rect.GetLeft(), 10) << control->GetLabel();
          EXPECT_GE(rect.GetTop(), 10) << control->GetLabel();
          EXPECT_GE(client.x - 1 - rect.GetRight(), 10) << control->GetLabel();
          EXPECT_GE(client.y - 1 - rect.GetBottom(), 10) << control->GetLabel();
        }
        for (size_t i = 1; i < boxes.size(); ++i) {
          EXPECT_GE(boxes[i]->GetRect().GetTop() - boxes[i - 1]->GetRect().GetBottom(), 4);
        }
        ASSERT_TRUE(ClickOn(boxes[1]));
        ASSERT_TRUE(ClickOn(boxes[2]));
        ASSERT_TRUE(ClickOn(boxes[3]));
        ASSERT_TRUE(ClickOn(boxes[4]));
        EXPECT_TRUE(gui::PumpUntil([&] {
          return boxes[1]->GetValue() && boxes[2]->GetValue() && !boxes[3]->GetValue() &&
                 boxes[4]->GetValue();
        }));
        EXPECT_FALSE(boxes[0]->GetValue());
        PressButton(dialog, wxID_OK);
      });
  ASSERT_TRUE(driven);

  const AppConfig& config = GetTrackerConfig();
  EXPECT_FALSE(config.should_check_for_updates);
  EXPECT_TRUE(config.hybrid_areas);
  EXPECT_TRUE(config.show_hunt_panels);
  EXPECT_FALSE(config.show_legend);
  const std::string file = ReadWholeFile(config.file_path);
  EXPECT_NE(file.find("should_check_for_updates: false\nhybrid_areas: true\n"
                      "show_hunt_panels: true"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("show_legend: false\n"), std::string::npos) << file;
  // Tracker only: from now on the connection sends nothing of its own.
  EXPECT_TRUE(config.tracker_only);
  EXPECT_NE(file.find("tracker_only: true\n"), std::string::npos) << file;
  EXPECT_FALSE(GetAPState().IsSendingAllowed());

  // One redraw, queued; the marker is now drawn in two colours from the same result, and the
  // legend is gone.
  EXPECT_TRUE(gui::PumpUntil([this] { return redraws_ == 1; }));
  EXPECT_EQ(StartingRoomMarker(), kHybrid);
  EXPECT_TRUE(panel_->GetLegendRect().IsEmpty());
  EXPECT_FALSE(IsLocationReachable(welcome_));
  EXPECT_EQ(redraws_, 1);
}

TEST_F(SettingsCommand, CancelAndTheCloseBoxChangeNothingAndAnUnchangedOkStillSaves) {
  struct Case {
    const char* name;
    bool click_boxes;
    int end_with;  // wxID_OK, wxID_CANCEL, or 0 for the close box
  };
  const std::string file_before = ReadWholeFile(GetTrackerConfig().file_path);
  int expected_redraws = 0;
  for (const Case& c : {Case{"Cancel", true, wxID_CANCEL}, Case{"close box", true, 0},
                        Case{"OK, nothing changed", false, wxID_OK}}) {
    SCOPED_TRACE(c.name);
    const bool driven = DriveDialog(
        "Settings", [this] { SettingsCommandEvent(); },
        [&c](wxDialog& dialog) {
          std::vector<wxCheckBox*> boxes = BoxesOf(dialog);
          ASSERT_EQ(boxes.size(), 5u);
          if (c.click_boxes) {
            for (wxCheckBox* box : boxes) ASSERT_TRUE(ClickOn(box));
            EXPECT_TRUE(gui::PumpUntil([&] { return boxes[0]->GetValue(); }));
          }
          EXPECT_TRUE(c.end_with == 0 ? CloseBox(dialog) : PressButton(dialog, c.end_with));
        });
    ASSERT_TRUE(driven);
    const AppConfig& config = GetTrackerConfig();
    EXPECT_FALSE(config.should_check_for_updates);
    EXPECT_FALSE(config.hybrid_areas);
    EXPECT_FALSE(config.show_hunt_panels);
    EXPECT_TRUE(config.show_legend);
    EXPECT_FALSE(config.tracker_only);
    EXPECT_TRUE(GetAPState().IsSendingAllowed());
    const std::string file = ReadWholeFile(config.file_path);
    if (c.end_with == wxID_OK) {
      ++expected_redraws;
      EXPECT_NE(file.find("asked_to_check_for_updates: true\nshould_check_for_updates: false\n"
                          "hybrid_areas: false\nshow_hunt_panels: false"),
                std::string::npos)
          << file;
      EXPECT_TRUE(gui::PumpUntil([&] { return redraws_ == expected_redraws; }));
    } else {
      EXPECT_EQ(file, file_before);
      gui::PumpFor(milliseconds(200));
    }
    EXPECT_EQ(redraws_, expected_redraws);
  }
  EXPECT_EQ(StartingRoomMarker(), kPartial);
}

TEST_F(SettingsCommand, ASaveThatFailsIsToldOnceAndTheSettingsStayInMemory) {
  // A config directory that cannot be made: a plain file stands where it would go (as root too).
  AppConfig& config = GetTrackerConfig();
  const std::filesystem::path blocked = std::filesystem::path(config.file_path).parent_path() / "x";
  WriteWholeFile(blocked, "");
  config.file_path = (blocked / "vantrel" / "config.yaml").string();

  auto change_a_box = [this](int index) {
    return DriveDialog(
        "Settings", [this] { SettingsCommandEvent(); },
        [index](wxDialog& dialog) {
          std::vector<wxCheckBox*> boxes = BoxesOf(dialog);
          ASSERT_EQ(boxes.size(), 5u);
          ASSERT_TRUE(ClickOn(boxes[index]));
          EXPECT_TRUE(gui::PumpUntil([&] { return boxes[index]->GetValue(); }));
          PressButton(dialog, wxID_OK);
        });
  };

  bool driven = false;
  auto seen = gui::AnswerMessageBox("Settings not saved", "OK", [&] { driven = change_a_box(1); });
  EXPECT_TRUE(driven);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->kind, "warning");
  const std::string reason = (blocked / "vantrel").string() + ": Not a directory";
  EXPECT_NE((seen->text + seen->secondary_text).find("Settings could not be saved: " + reason),
            std::string::npos)
      << seen->text;
  EXPECT_TRUE(config.hybrid_areas);
  EXPECT_TRUE(gui::PumpUntil([this] { return redraws_ == 1; }));

  // The next failure is not told again; the change is kept all the same.
  driven = false;
  seen = gui::AnswerMessageBox(
      "Settings not saved", "OK", [&] { driven = change_a_box(2); }, milliseconds(3000));
  EXPECT_TRUE(driven);
  EXPECT_FALSE(seen.has_value());
  EXPECT_TRUE(config.hybrid_areas);
  EXPECT_TRUE(config.show_hunt_panels);
  EXPECT_TRUE(gui::PumpUntil([this] { return redraws_ == 2; }));
  EXPECT_FALSE(std::filesystem::exists(config.file_path));
}

TEST_F(SettingsCommand, WithoutAnUpdateHostThereIsNoUpdateBoxAndTheOldAnswerIsKept) {
  GetUpdateServer().host.clear();
  AppConfig& config = GetTrackerConfig();
  config.should_check_for_updates = true;  // answered in a build that had an update check
  const bool driven = DriveDialog(
      "Settings", [this] { SettingsCommandEvent(); },
      [](wxDialog& dialog) {
        std::vector<wxCheckBox*> boxes = BoxesOf(dialog, 4);
        ASSERT_EQ(boxes.size(), 4u);
        EXPECT_EQ(boxes[0]->GetLabel(),
                  "Use two colors to show that an area has partial availability");
        EXPECT_EQ(boxes[1]->GetLabel(), "Show hunt panels");
        EXPECT_EQ(boxes[2]->GetLabel(), "Show the legend on the map");
        EXPECT_EQ(boxes[3]->GetLabel(), "Tracker only: never send anything (no hint requests)");
        ASSERT_TRUE(ClickOn(boxes[0]));
        EXPECT_TRUE(gui::PumpUntil([&] { return boxes[0]->GetValue(); }));
        PressButton(dialog, wxID_OK);
      });
  ASSERT_TRUE(driven);
  EXPECT_TRUE(config.should_check_for_updates);
  EXPECT_TRUE(config.hybrid_areas);
  const std::string file = ReadWholeFile(config.file_path);
  EXPECT_NE(file.find("should_check_for_updates: true\nhybrid_areas: true\n"), std::string::npos)
      << file;
}

TEST_F(SettingsCommand, TheLivePageIsServedAtTheChosenPortWhileItIsSwitchedOn) {
  const Ports ports;
  const std::string address = "http://127.0.0.1:" + std::to_string(ports.free_port) + "/";
  // Off until the player switches it on; the port shown is the default, named beside it.
  auto switch_on = [&](int port) {
    return DriveDialog(
        "Settings", [this] { SettingsCommandEvent(); },
        [&](wxDialog& shown) {
          auto& dialog = dynamic_cast<SettingsDialog&>(shown);
          wxCheckBox* live_page = dialog.GetLivePageBox();
          EXPECT_EQ(live_page->GetLabel(), "Serve the map as a page for a browser source");
          EXPECT_EQ(dialog.GetStreamShowsConnectionBox()->GetLabel(),
                    "Show the slot name and the server address on the page and in the "
                    "broadcast window");
          EXPECT_FALSE(live_page->GetValue());
          EXPECT_FALSE(dialog.GetStreamShowsConnectionBox()->GetValue());
          EXPECT_FALSE(dialog.GetLivePagePortField()->IsEnabled());
          if (port == ports.taken_port) {
            EXPECT_EQ(dialog.GetLivePagePortField()->GetValue(), AppConfig::kDefaultLivePagePort);
            EXPECT_EQ(dialog.GetLivePageAddress()->GetValue().utf8_string(),
                      "http://127.0.0.1:38290/");
          }
          ASSERT_TRUE(ClickOn(live_page));
          EXPECT_TRUE(gui::PumpUntil([&] { return dialog.GetLivePagePortField()->IsEnabled(); }));
          dialog.GetLivePagePortField()->SetValue(port);
          wxSpinEvent changed(wxEVT_SPINCTRL, dialog.GetLivePagePortField()->GetId());
          dialog.GetLivePagePortField()->GetEventHandler()->ProcessEvent(changed);
          EXPECT_EQ(dialog.GetLivePageAddress()->GetValue().utf8_string(),
                    "http://127.0.0.1:" + std::to_string(port) + "/");
          gui::SaveImage(gui::GrabWindow(&dialog), "settings_live_page");
          PressButton(dialog, wxID_OK);
        });
  };

  // A port another program holds: the player is told, and the window goes on without the page.
  bool driven = false;
  auto seen =
      gui::AnswerMessageBox("Live page", "OK", [&] { driven = switch_on(ports.taken_port); });
  EXPECT_TRUE(driven);
  ASSERT_TRUE(seen.has_value());
  EXPECT_NE(seen->text.find("The live page could not start: 127.0.0.1:" +
                            std::to_string(ports.taken_port) + ": Address already in use"),
            std::string::npos)
      << seen->text;
  EXPECT_FALSE(frame_->GetLivePage().IsServing());
  GetTrackerConfig().live_page = false;

  // A free one: the page is there at once, and the setting is kept.
  ASSERT_TRUE(switch_on(ports.free_port));
  EXPECT_TRUE(frame_->GetLivePage().IsServing());
  EXPECT_EQ(frame_->GetLivePage().Address(), address);
  EXPECT_EQ(live_test::Get(static_cast<uint16_t>(ports.free_port), "/").status, 200);
  const std::string file = ReadWholeFile(GetTrackerConfig().file_path);
  EXPECT_NE(file.find("live_page: true\nlive_page_port: " + std::to_string(ports.free_port) +
                      "\nstream_shows_connection: false\n"),
            std::string::npos)
      << file;

  // Switched off: nothing listens there any more.
  ASSERT_TRUE(DriveDialog(
      "Settings", [this] { SettingsCommandEvent(); },
      [&](wxDialog& shown) {
        auto& dialog = dynamic_cast<SettingsDialog&>(shown);
        EXPECT_TRUE(dialog.GetLivePageBox()->GetValue());
        EXPECT_EQ(dialog.GetLivePagePortField()->GetValue(), ports.free_port);
        ASSERT_TRUE(ClickOn(dialog.GetLivePageBox()));
        EXPECT_TRUE(gui::PumpUntil([&] { return !dialog.GetLivePageBox()->GetValue(); }));
        PressButton(dialog, wxID_OK);
      }));
  EXPECT_FALSE(frame_->GetLivePage().IsServing());
  EXPECT_EQ(live_test::Get(static_cast<uint16_t>(ports.free_port), "/").status, 0);
}
