// File > Connect while the Secret Service makes the user wait: the session has no default
// keyring, so storing the room's password makes the service ask for a new keyring's password,
// and its prompt answers only after a while. Meanwhile the window must go on drawing, and the
// connection must start once the answer is in, with the password stored.

#include <gtest/gtest.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/tracker_frame.h"
#include "config/app_config.h"
#include "config/secret_store.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/secret_service/secret_service_stub.h"
#include "tests/ui/dialogs/dialog_driver.h"

using gui::milliseconds;

namespace {

constexpr const char* kRoomPassword = "open sesame";
constexpr milliseconds kPromptDelay(2500);

// Pixels that belong to text drawn on the light window background.
bool IsDark(const wxColour& colour) {
  return colour.Red() + colour.Green() + colour.Blue() < 3 * 110;
}

}  // namespace

TEST(SecretPrompt, TheWindowDrawsWhileTheKeyringAsksAndConnectsOnceItHasAnswered) {
  SecretServiceStub secrets(kPromptDelay);
  ASSERT_TRUE(secrets.ok()) << "run through with-desktop.sh --bus";
  ap_test::ServerOptions options;
  options.password = kRoomPassword;
  options.slots = {ap_test::ServerSlot{}};
  options.slots[0].name = "Alice";
  ap_test::APTestServer server(options);
  FreshConfig();

  wxWeakRef<TrackerFrame> frame = new TrackerFrame();
  ASSERT_TRUE(gui::ShowAndWait(frame));
  auto status = [&frame] { return frame->GetStatusBar()->GetStatusText(0).utf8_string(); };

  const bool driven = DriveDialog(
      "Connect to Archipelago", [&] { SendMenuCommand(frame, ID_CONNECT); },
      [&](wxDialog& dialog) {
        std::vector<wxTextCtrl*> fields = ControlsOf<wxTextCtrl>(dialog);
        ASSERT_EQ(fields.size(), 3u);
        ASSERT_TRUE(TypeInto(fields[0], server.address()));
        ASSERT_TRUE(TypeInto(fields[1], "Alice"));
        ASSERT_TRUE(TypeInto(fields[2], kRoomPassword));
        PressButton(dialog, wxID_OK);
      });
  ASSERT_TRUE(driven);

  // The menu command has returned while the keyring still asks.
  ASSERT_TRUE(gui::PumpUntil([&] { return secrets.PromptShowing(); }));
  const auto prompt_seen = std::chrono::steady_clock::now();
  EXPECT_EQ(server.ReceivedCommands("Connect").size(), 0u);
  const std::vector<std::string> titles = gui::VisibleWindowTitles();
  EXPECT_EQ(std::find(titles.begin(), titles.end(), "Connect to Archipelago"), titles.end());

  // The window draws meanwhile: a status text from another thread reaches the screen.
  const wxRect field = frame->GetStatusBar()->GetScreenRect();
  const wxImage before = gui::GrabScreen(field);
  std::thread([&frame] { frame->SetStatusMessage("Still drawing while the keyring asks"); }).join();
  ASSERT_TRUE(gui::PumpUntil([&] { return status() == "Still drawing while the keyring asks"; },
                             milliseconds(1000)));
  gui::PumpFor(milliseconds(200));
  gui::Flush();
  const wxImage after = gui::GrabScreen(field);
  EXPECT_TRUE(secrets.PromptShowing());
  const wxRect band(0, 0, after.GetWidth(), after.GetHeight());
  EXPECT_NE(gui::CountPixels(before, band, IsDark), gui::CountPixels(after, band, IsDark));
  EXPECT_LT(std::chrono::steady_clock::now() - prompt_seen, kPromptDelay);

  // Once the keyring has answered, the password is stored and the connection follows.
  ASSERT_TRUE(
      gui::PumpUntil([&] { return status().starts_with("Connected to Archipelago! \u2014 "); },
                     kPromptDelay + milliseconds(10000)));
  EXPECT_FALSE(secrets.PromptShowing());
  EXPECT_EQ(secrets.PromptsShown(), 1);
  const std::vector<nlohmann::json> connects = server.ReceivedCommands("Connect");
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].value("password", ""), kRoomPassword);
  const std::map<std::string, std::string> stored = secrets.Stored();
  ASSERT_EQ(stored.count(PasswordServiceName(server.address(), "Alice")), 1u);
  EXPECT_EQ(stored.at(PasswordServiceName(server.address(), "Alice")), kRoomPassword);

  frame->Destroy();
  EXPECT_TRUE(gui::PumpUntil([&] { return !frame; }));
}
