// main() of every GUI test program: wxWidgets started once with a plain application object,
// all tests run inside one active event loop, then every window closed and wx shut down.
// A failed wx assertion fails the running test instead of opening a dialog nobody answers.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/gui/gui_test.h"
#include "ui/wx_ui_thread.h"
#include "util/ui_thread.h"

namespace {

class GuiTestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

void FailOnAssert(const wxString& file, int line, const wxString& function,
                  const wxString& condition, const wxString& message) {
  ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion failed in " << function.utf8_str() << ": "
                                        << condition.utf8_str() << " " << message.utf8_str();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "GUI tests need an X display: run them through with-desktop.sh\n");
    return 1;
  }
  wxSetAssertHandler(FailOnAssert);
  wxApp::SetInstance(new GuiTestApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wxWidgets could not start on display %s\n", std::getenv("DISPLAY"));
    return 1;
  }
  // As in the program: calls for the windows go through the application's queue, and only
  // informational messages and above are logged.
  UseWxForUiThread();
  wxLog::SetLogLevel(wxLOG_Info);
  int result = 0;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    // wx learns the window manager's decoration sizes from the first window it shows, and until
    // then may get a top-level window's outer size wrong; a throwaway frame shown first makes
    // every test's windows come out at the sizes they ask for.
    auto* warm_up = new wxFrame(nullptr, wxID_ANY, "warm-up");
    gui::ShowAndWait(warm_up);
    warm_up->Destroy();
    gui::PumpFor(gui::milliseconds(50));
    result = RUN_ALL_TESTS();
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    gui::PumpFor(gui::milliseconds(50));
  }
  SetUiThreadPoster(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
