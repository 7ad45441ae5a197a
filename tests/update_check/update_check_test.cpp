// The update check against a real HTTPS server on 127.0.0.1 (https_server.py, with a throwaway
// CA that only these tests trust): what a manual and an automatic check show for a newer, an
// equal or an unreadable release number, a missing document and a host that is down; the
// first-run question; the change log opened in the desktop's default browser (a recorder
// registered as the https handler of this private desktop); and an outcome for a window that has
// closed. The HTTPS layer's own tests run without a display (tests/workers).

#include "app/update_check.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tracker_frame.h"
#include "config/app_config.h"
#include "game_data/world.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/https_host/https_host.h"
#include "workers/https_curl.h"
#include "workers/https_get.h"

namespace fs = std::filesystem;
using gui::milliseconds;
using std::chrono::seconds;

namespace {

// Put in the status bar before each case of the table test, so that finding it afterwards shows
// the check wrote nothing there.
constexpr const char* kNotConnected = "Not connected to Archipelago.";
constexpr const char* kCheckFailed = "Could not check for updates.";

// A closing line break adds no empty entry: "a\nb\n" gives two lines and an empty text none, so
// the size of BrowserUrls is the number of addresses recorded.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A plain window that makes requests: its outcomes stop with it.
class RequestWindow : public wxFrame {
 public:
  RequestWindow() : wxFrame(nullptr, wxID_ANY, "requests") {}
  bool Destroy() override {
    mailbox.Close();
    return wxFrame::Destroy();
  }
  UiMailbox mailbox;
  HttpsRequests requests{mailbox};
};

class UpdateCheck : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseLibcurlForHttps();  // as the program does when it is built with an update host
    host_ = new TestHttpsHost("update_host");
    ASSERT_TRUE(host_->ok()) << host_->problem();
    fs::create_directories(host_->Site() / "vantrel/plain");
    InstallBrowserRecorder();
  }

  static void TearDownTestSuite() {
    delete host_;  // stops it
  }

  // The desktop's handler for https links: a script that writes down every address it is given.
  static void InstallBrowserRecorder() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(data_home && config_home) << "run through with-desktop.sh";
    const fs::path script = host_->Root() / "browser.sh";
    WriteWholeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + BrowserLog().string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(fs::path(data_home) / "applications");
    WriteWholeFile(fs::path(data_home) / "applications/vantrel-test-browser.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.string() +
                       " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    fs::create_directories(config_home);
    WriteWholeFile(fs::path(config_home) / "mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/https=vantrel-test-browser.desktop\n"
                   "x-scheme-handler/http=vantrel-test-browser.desktop\n");
  }

  static fs::path BrowserLog() { return host_->Root() / "browser.log"; }
  static std::vector<std::string> BrowserUrls() { return LinesOf(ReadWholeFile(BrowserLog())); }
  static std::string Host() { return host_->Url(); }

  void SetUp() override {
    SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/support/sample_world");
    AppConfig& config = GetTrackerConfig();
    config.file_path = (ScratchDirectory("config") / "config.yaml").string();
    config.asked_to_check_for_updates = true;
    config.should_check_for_updates = false;
    GetUpdateServer() = {Host(), host_->CaFile()};
    Publish("v0.6.5\n");
  }

  void TearDown() override {
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
    // Requests can outlive the window that made them; waiting for the count to reach zero keeps a
    // late one from running on into the next test.
    EXPECT_TRUE(gui::PumpUntil([] { return HttpsRequestsInFlight() == 0; }, seconds(20)));
  }

  // The VERSION document the host serves; none at all gives a 404.
  static void Publish(const std::optional<std::string>& body) {
    const fs::path file = host_->Site() / "vantrel/plain/VERSION";
    if (body) {
      WriteWholeFile(file, *body);
    } else {
      fs::remove(file);
    }
  }

  void Open() {
    frame_ = new TrackerFrame();
    ASSERT_TRUE(gui::ShowAndWait(frame_));
  }

  std::string Status() const { return frame_->GetStatusBar()->GetStatusText(0).utf8_string(); }

  // Waits until every check has been handled; false if one is still waiting (for instance on a
  // box that nobody answered).
  static bool Settled() {
    return gui::PumpUntil([] { return HttpsRequestsInFlight() == 0; }, seconds(20));
  }

  static TestHttpsHost* host_;
  wxWeakRef<TrackerFrame> frame_;
};

TestHttpsHost* UpdateCheck::host_ = nullptr;

// The installed version is written out here and has to change with kTrackerVersion. The latest one
// is passed without the line break of the document: "v0.7.0\n" is shown as v0.7.0.
std::string NewerText(const std::string& latest) {
  return "There is a newer version of Vantrel available. You have v0.6.5, and the latest version "
         "is " +
         latest + ". Would you like to update?";
}

}  // namespace

TEST_F(UpdateCheck, ManualAndAutomaticChecksAnswerAsTheHostSays) {
  struct Case {
    const char* name;
    std::optional<std::string> body;  // none: a 404
    bool host_down;
    bool manual;
    // The box the user sees (none when the title is empty), and the button pressed.
    std::string title;
    std::string text;
    std::string kind;
    std::string press;
    std::string status;  // the status text afterwards
  };
  const std::string up_to_date = "Vantrel is up to date!";
  const Case cases[] = {
      {"newer, manual, from the menu", "v0.7.0\n", false, true, "Update available",
       NewerText("v0.7.0"), "question", "No", kNotConnected},
      {"newer again, automatic", "v0.7.0\n", false, false, "Update available", NewerText("v0.7.0"),
       "question", "Yes", kNotConnected},
      {"0.10.0", "v0.10.0", false, true, "Update available", NewerText("v0.10.0"), "question", "No",
       kNotConnected},
      {"1.0.0", "v1.0.0", false, false, "Update available", NewerText("v1.0.0"), "question", "No",
       kNotConnected},
      {"equal, manual", "v0.6.5", false, true, "Vantrel", up_to_date, "info", "OK", kNotConnected},
      {"equal, automatic", "v0.6.5\n", false, false, "", "", "", "", kNotConnected},
      {"garbage, manual", "<html>Welcome!</html>", false, true, "Vantrel", up_to_date, "info", "OK",
       kNotConnected},
      {"garbage, automatic", "v0.7", false, false, "", "", "", "", kNotConnected},
      {"404, manual", std::nullopt, false, true, "Error", kCheckFailed, "error", "OK",
       kNotConnected},
      {"404, automatic", std::nullopt, false, false, "", "", "", "", kCheckFailed},
      {"down, manual", "v0.7.0", true, true, "Error", kCheckFailed, "error", "OK", kNotConnected},
      {"down, automatic", "v0.7.0", true, false, "", "", "", "", kCheckFailed},
  };
  Open();
  ASSERT_TRUE(BrowserUrls().empty());
  size_t opened = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Publish(c.body);
    GetUpdateServer().host =
        c.host_down ? "https://127.0.0.1:" + std::to_string(UnusedLocalPort()) : Host();
    frame_->SetStatusText(kNotConnected);

    std::function<void()> start = [&] { frame_->CheckForUpdates(c.manual); };
    if (&c == &cases[0]) {
      // As the user asks: Help, then its second item.
      ASSERT_TRUE(gui::Activate(frame_));
      ASSERT_TRUE(gui::PressKeys("alt+h"));
      gui::PumpFor(milliseconds(200));
      ASSERT_TRUE(gui::PressKeys("Down"));
      start = [] { gui::PressKeys("Return"); };
    }
    if (c.title.empty()) {
      start();
    } else {
      // The box may open while the action still runs, so it is answered from inside it.
      auto seen = gui::AnswerMessageBox(c.title, c.press, start);
      ASSERT_TRUE(seen.has_value());
      EXPECT_EQ(seen->text, c.text);
      EXPECT_EQ(seen->kind, c.kind);
      std::vector<std::string> buttons = seen->buttons;
      std::sort(buttons.begin(), buttons.end());
      const std::vector<std::string> expected_buttons =
          c.press == "OK" ? std::vector<std::string>{"OK"} : std::vector<std::string>{"No", "Yes"};
      EXPECT_EQ(buttons, expected_buttons);
    }
    // A box blocks the outcome's handling until it is answered: settled means none is open.
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Status(), c.status);

    if (c.press == "Yes") {
      ++opened;
      EXPECT_TRUE(gui::PumpUntil([&] { return BrowserUrls().size() == opened; }));
    }
    EXPECT_EQ(BrowserUrls(),
              std::vector<std::string>(opened, Host() + "/vantrel/about/CHANGELOG.md"));
  }
  EXPECT_NE(host_->Requests().find("GET /vantrel/plain/VERSION 200"), std::string::npos);
}

TEST_F(UpdateCheck, TheFirstStartAsksOnceAndYesStartsAnAutomaticCheck) {
  for (const std::string answer : {"No", "Yes"}) {
    SCOPED_TRACE(answer);
    AppConfig& config = GetTrackerConfig();
    config.asked_to_check_for_updates = false;
    config.should_check_for_updates = false;
    // The automatic check that Yes starts finds the host down.
    GetUpdateServer().host = "https://127.0.0.1:" + std::to_string(UnusedLocalPort());

    TrackerFrame* created = nullptr;
    auto seen =
        gui::AnswerMessageBox("Vantrel", answer, [&created] { created = new TrackerFrame(); });
    frame_ = created;
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->text, "Check for updates automatically when the tracker is opened?");
    ASSERT_NE(frame_, nullptr);
    EXPECT_FALSE(frame_->IsShown());  // asked before the window is shown

    AppConfig saved;
    saved.file_path = config.file_path;
    saved.Load();
    EXPECT_TRUE(saved.asked_to_check_for_updates);
    EXPECT_EQ(saved.should_check_for_updates, answer == "Yes");
    EXPECT_TRUE(config.asked_to_check_for_updates);
    EXPECT_EQ(config.should_check_for_updates, answer == "Yes");

    ASSERT_TRUE(gui::ShowAndWait(frame_));
    if (answer == "Yes") {
      EXPECT_TRUE(gui::PumpUntil([this] { return Status() == kCheckFailed; }));
    } else {
      EXPECT_EQ(HttpsRequestsInFlight(), 0);
    }
    EXPECT_TRUE(Settled());
    frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
  }
}

TEST_F(UpdateCheck, WithoutAHostThereIsNoQuestionNoCheckAndNoMenuItem) {
  GetUpdateServer().host.clear();
  AppConfig& config = GetTrackerConfig();
  config.asked_to_check_for_updates = false;
  config.should_check_for_updates = true;  // an answer from a build that had a host
  TrackerFrame* created = nullptr;
  auto seen = gui::AnswerMessageBox(
      "Vantrel", "No", [&created] { created = new TrackerFrame(); }, milliseconds(1000));
  frame_ = created;
  EXPECT_FALSE(seen.has_value());
  ASSERT_NE(frame_, nullptr);
  EXPECT_EQ(HttpsRequestsInFlight(), 0);
  wxMenu* help = frame_->GetMenuBar()->GetMenu(frame_->GetMenuBar()->FindMenu("Help"));
  // About and the two for diagnostics only.
  EXPECT_EQ(help->GetMenuItemCount(), 3u);
  EXPECT_EQ(help->FindItem(ID_CHECK_FOR_UPDATES), nullptr);
  // Nothing was asked, so nothing was answered or saved.
  EXPECT_FALSE(config.asked_to_check_for_updates);
  EXPECT_FALSE(fs::exists(config.file_path));
}

TEST_F(UpdateCheck, AFailedAutomaticCheckReachesTheWindowOnlyThroughItsCallback) {
  GetUpdateServer().host = "https://127.0.0.1:" + std::to_string(UnusedLocalPort());
  // A window with no status bar: the check touches nothing of it.
  auto* window = new RequestWindow();
  std::vector<std::string> statuses;
  StartUpdateCheck(window->requests, false,
                   [&statuses](const std::string& text) { statuses.push_back(text); });
  EXPECT_TRUE(Settled());
  EXPECT_EQ(statuses, std::vector<std::string>{kCheckFailed});
  window->Destroy();
}

// The main window closed during an automatic check: no box, nothing touched.
TEST_F(UpdateCheck, AnOutcomeForAClosedWindowIsDropped) {
  Publish("v9.0.0");
  Open();
  GetUpdateServer().host = Host() + "/slow";
  frame_->CheckForUpdates(false);
  frame_->Destroy();
  EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
  EXPECT_TRUE(Settled());
}
