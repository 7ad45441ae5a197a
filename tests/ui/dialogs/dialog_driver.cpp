#include "tests/ui/dialogs/dialog_driver.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"

namespace {

using Clock = std::chrono::steady_clock;
using gui::milliseconds;

// How long a dialog may stay open after its script is done: what ends it (a click, a key) is
// handled by then.
constexpr milliseconds kGrace(3000);

wxDialog* FindModalDialog(const std::string& title) {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog != nullptr && dialog->IsModal() && dialog->GetTitle().utf8_string() == title) {
      return dialog;
    }
  }
  return nullptr;
}

wxPoint CentreOf(wxWindow* control) {
  const wxRect rect = control->GetScreenRect();
  return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

}  // namespace

bool DriveDialog(const std::string& title, const std::function<void()>& open,
                 const std::function<void(wxDialog&)>& script, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  wxWeakRef<wxDialog> dialog;
  wxRect last_rect;
  int stable_ticks = 0;
  bool busy = false;
  bool scripted = false;
  bool forced = false;
  Clock::time_point scripted_at;

  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (busy) return;  // the script pumps events itself
    // A script that failed halfway leaves the dialog open; so does one that never began.
    if (Clock::now() >= deadline || (scripted && Clock::now() >= scripted_at + kGrace)) {
      // Whatever is still open would block the test for good.
      if (wxDialog* open_dialog = FindModalDialog(title)) {
        forced = true;
        open_dialog->EndModal(wxID_CANCEL);
      }
      return;
    }
    if (scripted) return;
    if (!dialog) dialog = FindModalDialog(title);
    if (!dialog || !dialog->IsShownOnScreen()) return;
    // Wait until the window manager has placed it and it keeps still.
    const wxRect rect = gui::ScreenRect(dialog);
    stable_ticks = rect == last_rect ? stable_ticks + 1 : 0;
    last_rect = rect;
    if (stable_ticks < 4) return;
    busy = true;
    if (gui::Activate(dialog)) {
      script(*dialog);
    } else {
      ADD_FAILURE() << "the dialog \"" << title << "\" could not be activated";
    }
    busy = false;
    scripted = true;
    scripted_at = Clock::now();
  });
  timer.Start(50);
  open();
  timer.Stop();
  if (!scripted) ADD_FAILURE() << "no dialog \"" << title << "\" was driven";
  if (forced) ADD_FAILURE() << "the dialog \"" << title << "\" was left open and cancelled";
  return scripted && !forced;
}

bool ClickOn(wxWindow* control) {
  if (control == nullptr) return false;
  return gui::ClickAt(CentreOf(control));
}

bool TypeInto(wxTextCtrl* field, const std::string& text) {
  if (!ClickOn(field) || !gui::PressKeys("ctrl+a")) return false;
  if (text.empty()) {
    if (!gui::PressKeys("BackSpace")) return false;
  } else if (!gui::TypeText(text)) {
    return false;
  }
  if (gui::PumpUntil([&] { return field->GetValue().utf8_string() == text; }, milliseconds(3000))) {
    return true;
  }
  ADD_FAILURE() << "typed \"" << text << "\", the field holds \"" << field->GetValue().utf8_string()
                << "\"";
  return false;
}

bool PickLine(wxListBox* list, int line) {
  // Lines have the list's own height; find one point inside the wanted line.
  const wxSize size = list->GetClientSize();
  for (int y = 1; y < size.y; y += 2) {
    if (list->HitTest(wxPoint(size.x / 2, y)) == line) {
      // A few pixels further down, clear of the line's top edge.
      const wxPoint point = list->ClientToScreen(wxPoint(size.x / 2, y + 4));
      if (!gui::ClickAt(point)) return false;
      return gui::PumpUntil([&] { return list->GetSelection() == line; }, milliseconds(3000));
    }
  }
  return false;
}

bool PressButton(wxDialog& dialog, int id) {
  return ClickOn(dynamic_cast<wxButton*>(dialog.FindWindow(id)));
}

bool CloseBox(wxDialog& dialog) {
  // The window manager's close action sends the same request as a click on the close box.
  return gui::Activate(&dialog) && gui::PressKeys("alt+F4");
}

void ChooseFromFileMenu(wxTopLevelWindow* frame, const std::string& mnemonic) {
  gui::Activate(frame);
  gui::PressKeys("alt+f");
  gui::PumpFor(milliseconds(200));
  gui::PressKeys(mnemonic);
}

void SendMenuCommand(wxWindow* frame, int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  frame->ProcessWindowEvent(event);
}

std::vector<std::string> LinesOf(wxListBox* list) {
  std::vector<std::string> lines;
  for (unsigned i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetString(i).utf8_string());
  return lines;
}

AppConfig& FreshConfig() {
  AppConfig& config = GetTrackerConfig();
  config = AppConfig();
  const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  config.file_path = (ScratchDirectory(test) / "config.yaml").string();
  config.asked_to_check_for_updates = true;
  config.should_check_for_updates = false;
  return config;
}
