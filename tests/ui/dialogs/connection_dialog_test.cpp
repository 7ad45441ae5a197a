// File > Connect driven as a user would, under Xvfb: the connection dialog's fields and history
// list, typed into and picked from with xdotool, then OK, Cancel or the close box. Checked: what
// the dialog shows, what is recorded in the configuration and written to config.yaml, which
// password reaches the real keyring (with-desktop.sh --keyring), and what the real test server on
// 127.0.0.1 receives from the connection that follows.

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/tracker_frame.h"
#include "config/app_config.h"
#include "config/secret_store.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/dialogs/dialog_driver.h"

namespace fs = std::filesystem;
using gui::milliseconds;

static void PrintTo(const ConnectionDetails& details, std::ostream* out) {
  *out << "{" << details.ap_server << ", " << details.ap_player << ", " << details.ap_password
       << "}";
}

namespace {

constexpr const char* kRoomPassword = "open sesame";
constexpr const char* kDialogTitle = "Connect to Archipelago";

class ConnectCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ap_test::ServerOptions options;
    options.password = kRoomPassword;
    options.slots = {ap_test::ServerSlot{}, ap_test::ServerSlot{}};
    options.slots[0].name = "Alice";
    options.slots[1].name = "Jörð";
    options.slots[1].slot = 2;
    server_ = new ap_test::APTestServer(options);
  }

  static void TearDownTestSuite() { delete server_; }

  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "run through with-desktop.sh --keyring";
    address_ = server_->address();
    FreshConfig();
  }

  void TearDown() override {
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
  }

  void Open() {
    frame_ = new TrackerFrame();
    ASSERT_TRUE(gui::ShowAndWait(frame_));
  }

  void ConnectFromTheMenu() { ChooseFromFileMenu(frame_, "c"); }
  void ConnectCommandEvent() { SendMenuCommand(frame_, ID_CONNECT); }

  std::string Status() const { return frame_->GetStatusBar()->GetStatusText(0).utf8_string(); }

  // What the server got in its last Connect packet: name and password.
  std::vector<std::string> LastConnect() const {
    std::vector<nlohmann::json> connects = server_->ReceivedCommands("Connect");
    if (connects.empty()) return {};
    return {connects.back().value("name", ""), connects.back().value("password", "")};
  }

  static ap_test::APTestServer* server_;
  std::string address_;
  wxWeakRef<TrackerFrame> frame_;
};

ap_test::APTestServer* ConnectCommand::server_ = nullptr;

// The three fields, in their order in the dialog: server, player, password.
struct Fields {
  wxTextCtrl* server = nullptr;
  wxTextCtrl* player = nullptr;
  wxTextCtrl* password = nullptr;
  wxListBox* history = nullptr;

  explicit Fields(wxDialog& dialog) {
    std::vector<wxTextCtrl*> fields = ControlsOf<wxTextCtrl>(dialog);
    std::vector<wxListBox*> lists = ControlsOf<wxListBox>(dialog);
    EXPECT_EQ(fields.size(), 3u);
    EXPECT_EQ(lists.size(), 1u);
    if (fields.size() == 3 && lists.size() == 1) {
      server = fields[0];
      player = fields[1];
      password = fields[2];
      history = lists[0];
    }
  }

  bool ok() const { return history != nullptr; }

  std::vector<std::string> Values() const {
    return {server->GetValue().utf8_string(), player->GetValue().utf8_string(),
            password->GetValue().utf8_string()};
  }
};

// The dialog's label with this text; null when there is none.
wxStaticText* LabelOf(wxDialog& dialog, const std::string& text) {
  for (wxStaticText* label : ControlsOf<wxStaticText>(dialog)) {
    if (label->GetLabel().utf8_string() == text) return label;
  }
  return nullptr;
}

// A label as the screen shows it: its text drawn dark on the dialog's light background.
void ExpectLabelShown(wxStaticText* label) {
  const wxImage shot = gui::GrabWindow(label);
  const int dark = gui::CountPixels(shot, wxRect(shot.GetSize()), [](const wxColour& c) {
    return c.Red() + c.Green() + c.Blue() < 3 * 110;
  });
  EXPECT_GT(dark, 30) << label->GetLabel() << gui::SaveImage(shot, "label");
}

// The two fields hold the same text, each shown while it has the focus: their pictures differ
// in the text's place when the second masks it.
void ExpectMasked(wxTextCtrl* plain, wxTextCtrl* masked) {
  ASSERT_TRUE(ClickOn(plain));
  gui::PumpFor(milliseconds(100));
  const wxImage plain_shot = gui::GrabWindow(plain);
  ASSERT_TRUE(ClickOn(masked));
  gui::PumpFor(milliseconds(100));
  const wxImage masked_shot = gui::GrabWindow(masked);
  ASSERT_EQ(plain_shot.GetSize(), masked_shot.GetSize());
  int differing = 0;
  for (int y = 0; y < plain_shot.GetHeight(); ++y) {
    for (int x = 0; x < plain_shot.GetWidth(); ++x) {
      if (!gui::IsNear(gui::ColourAt(plain_shot, x, y), gui::ColourAt(masked_shot, x, y), 40)) {
        ++differing;
      }
    }
  }
  if (differing < 100) {
    gui::SaveImage(plain_shot, "plain_field");
    gui::SaveImage(masked_shot, "masked_field");
  }
  EXPECT_GE(differing, 100);
}

}  // namespace

TEST_F(ConnectCommand, TypedDetailsAreRecordedSavedKeptInTheKeyringAndConnected) {
  AppConfig& config = GetTrackerConfig();
  const ConnectionDetails old{"old.example.org:1234", "Jörð", "old secret"};
  config.RecordConnection(old);
  Open();

  const bool driven = DriveDialog(
      kDialogTitle, [this] { ConnectFromTheMenu(); },
      [&](wxDialog& dialog) {
        Fields fields(dialog);
        ASSERT_TRUE(fields.ok());
        // It starts from the last connection; the history hides passwords; the server field has
        // the keyboard focus; the password is masked.
        EXPECT_EQ(fields.Values(),
                  (std::vector<std::string>{old.ap_server, old.ap_player, old.ap_password}));
        EXPECT_EQ(LinesOf(fields.history), std::vector<std::string>{"Jörð (old.example.org:1234)"});
        EXPECT_EQ(wxWindow::FindFocus(), fields.server);
        EXPECT_TRUE(fields.password->HasFlag(wxTE_PASSWORD));
        EXPECT_FALSE(fields.server->HasFlag(wxTE_PASSWORD));
        gui::SaveImage(gui::GrabWindow(&dialog), "connection_dialog");
        // How an address is written, under the server field; the history's label above it.
        wxStaticText* format = LabelOf(dialog, "host:port, e.g. localhost:38281");
        wxStaticText* history_label = LabelOf(dialog, "Recent connections:");
        ASSERT_NE(format, nullptr);
        ASSERT_NE(history_label, nullptr);
        EXPECT_EQ(format->GetRect().GetLeft(), fields.server->GetRect().GetLeft());
        EXPECT_GT(format->GetRect().GetTop(), fields.server->GetRect().GetBottom());
        EXPECT_LT(format->GetRect().GetBottom(), fields.player->GetRect().GetTop());
        EXPECT_EQ(history_label->GetRect().GetLeft(), fields.history->GetRect().GetLeft());
        EXPECT_LT(history_label->GetRect().GetBottom(), fields.history->GetRect().GetTop());
        ExpectLabelShown(format);
        ExpectLabelShown(history_label);
        // Centred on the screen.
        const wxRect on_screen = gui::ScreenRect(&dialog);
        const wxSize screen = gui::ScreenSize();
        EXPECT_NEAR(on_screen.x + on_screen.width / 2, screen.x / 2, 40);
        EXPECT_NEAR(on_screen.y + on_screen.height / 2, screen.y / 2, 40);
        // The same text in the server field and in the password field: only the first shows it.
        ASSERT_TRUE(TypeInto(fields.server, kRoomPassword));
        ASSERT_TRUE(TypeInto(fields.password, kRoomPassword));
        ExpectMasked(fields.server, fields.password);
        ASSERT_TRUE(TypeInto(fields.server, address_));
        ASSERT_TRUE(TypeInto(fields.player, "Alice"));
        PressButton(dialog, wxID_OK);
      });
  ASSERT_TRUE(driven);

  // The connection was attempted after the details were saved, and was accepted: it enters the
  // history, and the file.
  const ConnectionDetails typed{address_, "Alice", kRoomPassword};
  EXPECT_TRUE(
      gui::PumpUntil([this] { return Status().starts_with("Connected to Archipelago! \u2014 "); }));
  EXPECT_EQ(LastConnect(), (std::vector<std::string>{"Alice", kRoomPassword}));
  EXPECT_EQ(config.connection_details, typed);
  // Alice twice in the file: as the last connection and as the history's first entry.
  EXPECT_TRUE(gui::PumpUntil([&] {
    return config.connection_history == std::deque<ConnectionDetails>{typed, old} &&
           ReadWholeFile(config.file_path).find("ap_player: Alice\n") !=
               ReadWholeFile(config.file_path).rfind("ap_player: Alice\n");
  }));
  EXPECT_EQ(config.connection_history, (std::deque<ConnectionDetails>{typed, old}));

  const std::string file = ReadWholeFile(config.file_path);
  EXPECT_NE(file.find("ap_server: " + address_ + "\n"), std::string::npos) << file;
  EXPECT_NE(file.find("ap_player: Alice"), std::string::npos) << file;
  EXPECT_NE(file.find("ap_player: Jörð"), std::string::npos) << file;
  EXPECT_EQ(file.find(kRoomPassword), std::string::npos) << file;
  EXPECT_EQ(file.find(old.ap_password), std::string::npos) << file;
  EXPECT_EQ(GetStoredPassword(address_, "Alice"), kRoomPassword);
  EXPECT_EQ(GetStoredPassword(old.ap_server, old.ap_player), old.ap_password);
}

TEST_F(ConnectCommand, AHistoryLineFillsAllThreeFieldsAndWhatIsEditedAfterwardsCounts) {
  AppConfig& config = GetTrackerConfig();
  const ConnectionDetails alice{address_, "Alice", kRoomPassword};
  const ConnectionDetails wrong{address_, "Jörð", "not the password"};
  const ConnectionDetails elsewhere{"old.example.org:1234", "Jörð", "old secret"};
  for (const ConnectionDetails& entry : {elsewhere, alice, wrong}) config.RecordConnection(entry);
  config.connection_details = {};
  Open();

  const bool driven = DriveDialog(
      kDialogTitle, [this] { ConnectCommandEvent(); },
      [&](wxDialog& dialog) {
        Fields fields(dialog);
        ASSERT_TRUE(fields.ok());
        EXPECT_EQ(fields.Values(), (std::vector<std::string>{"", "", ""}));
        EXPECT_EQ(LinesOf(fields.history),
                  (std::vector<std::string>{"Jörð (" + address_ + ")", "Alice (" + address_ + ")",
                                            "Jörð (old.example.org:1234)"}));
        for (int line : {1, 2, 0}) {
          const ConnectionDetails& entry = config.connection_history[line];
          ASSERT_TRUE(PickLine(fields.history, line)) << line;
          EXPECT_EQ(fields.Values(),
                    (std::vector<std::string>{entry.ap_server, entry.ap_player, entry.ap_password}))
              << line;
        }
        // The line with the wrong password, then the password typed over: what is typed counts.
        ASSERT_TRUE(TypeInto(fields.password, kRoomPassword));
        PressButton(dialog, wxID_OK);
      });
  ASSERT_TRUE(driven);

  EXPECT_TRUE(
      gui::PumpUntil([this] { return Status().starts_with("Connected to Archipelago! \u2014 "); }));
  EXPECT_EQ(LastConnect(), (std::vector<std::string>{"Jörð", kRoomPassword}));
  // One entry for the server and player, with the password that worked, at the front.
  const ConnectionDetails right{address_, "Jörð", kRoomPassword};
  EXPECT_TRUE(gui::PumpUntil([&] { return config.connection_history.front() == right; }));
  EXPECT_EQ(config.connection_history, (std::deque<ConnectionDetails>{right, alice, elsewhere}));
  // The password just used is the one kept for this server and player.
  EXPECT_TRUE(gui::PumpUntil([&] { return GetStoredPassword(address_, "Jörð") == kRoomPassword; }));
}

// An attempt that fails (nothing listens there, or the server refuses the slot) adds nothing to
// the history; the dialog opens with what was typed, to be mended.
TEST_F(ConnectCommand, AConnectionThatFailsStaysOutOfTheHistory) {
  AppConfig& config = GetTrackerConfig();
  const ConnectionDetails old{address_, "Alice", kRoomPassword};
  config.RecordConnection(old);
  config.Save();
  std::string dead_port;
  {
    ap_test::APTestServer closed;  // only to find a free port; closed before the attempt
    dead_port = closed.address();
  }
  const struct {
    ConnectionDetails typed;
    std::string box;
  } cases[] = {
      {{dead_port, "Alice", ""},
       "Could not connect to the Archipelago server at " + dead_port + ": Connection refused."},
      {{address_, "Nobody", kRoomPassword},
       "Could not connect to Archipelago. Invalid player name."},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    const bool driven = DriveDialog(
        kDialogTitle, [this] { ConnectCommandEvent(); },
        [&](wxDialog& dialog) {
          Fields fields(dialog);
          ASSERT_TRUE(fields.ok());
          ASSERT_TRUE(TypeInto(fields.server, c.typed.ap_server));
          ASSERT_TRUE(TypeInto(fields.player, c.typed.ap_player));
          ASSERT_TRUE(TypeInto(fields.password, c.typed.ap_password));
          PressButton(dialog, wxID_OK);
        });
    ASSERT_TRUE(driven);
    const auto box = gui::AnswerMessageBox("Connection failed", "OK");
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, c.box);
    gui::PumpFor(milliseconds(300));
    EXPECT_EQ(config.connection_history, std::deque<ConnectionDetails>{old});
    EXPECT_EQ(config.connection_details, c.typed);
    // In the file: what was typed as the last connection, and the history as it was.
    const std::string file = ReadWholeFile(config.file_path);
    EXPECT_NE(
        file.find("ap_server: " + c.typed.ap_server + "\nap_player: " + c.typed.ap_player + "\n"),
        std::string::npos)
        << file;
    const size_t history = file.find("connection_history:");
    ASSERT_NE(history, std::string::npos) << file;
    EXPECT_EQ(file.substr(history, file.find("show_legend:") - history),
              "connection_history:\n  - ap_server: " + old.ap_server + "\n    ap_player: Alice\n")
        << file;
  }
}

TEST_F(ConnectCommand, CancelAndTheCloseBoxChangeNothing) {
  AppConfig& config = GetTrackerConfig();
  config.RecordConnection({"old.example.org", "Alice", "old secret"});
  config.Save();
  const AppConfig before = config;
  const std::string file_before = ReadWholeFile(config.file_path);
  Open();
  const int connections = server_->connections_accepted();

  struct Case {
    const char* name;
    std::function<bool(wxDialog&)> end;
  };
  const Case cases[] = {
      {"Cancel", [](wxDialog& dialog) { return PressButton(dialog, wxID_CANCEL); }},
      {"close box", [](wxDialog& dialog) { return CloseBox(dialog); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool driven = DriveDialog(
        kDialogTitle, [this] { ConnectCommandEvent(); },
        [&](wxDialog& dialog) {
          Fields fields(dialog);
          ASSERT_TRUE(fields.ok());
          ASSERT_TRUE(TypeInto(fields.server, address_));
          ASSERT_TRUE(TypeInto(fields.player, "Mallory"));
          EXPECT_TRUE(c.end(dialog));
        });
    ASSERT_TRUE(driven);
    gui::PumpFor(milliseconds(300));
    EXPECT_EQ(config.connection_details, before.connection_details);
    EXPECT_EQ(config.connection_history, before.connection_history);
    EXPECT_EQ(ReadWholeFile(config.file_path), file_before);
    EXPECT_EQ(GetStoredPassword(address_, "Mallory"), std::nullopt);
    EXPECT_EQ(server_->connections_accepted(), connections);
    EXPECT_EQ(Status(), "Not connected to Archipelago.");
  }
}
