#pragma once

// Driving the program's own modal dialogs (wxDialog) as a user would, with real input through
// xdotool. A modal dialog blocks the code that opened it, so the test's steps run from a timer
// inside the dialog's modal loop: DriveDialog runs `open`, waits there for the dialog to be on
// screen and active, and then runs `script` once. The script types, clicks and ends the dialog
// (OK, Cancel or the close box); a dialog still open well after the script is done, or one that
// never came, fails the test instead of hanging it.

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "config/app_config.h"

// True when the dialog came, the script ran and the dialog was ended by it.
bool DriveDialog(const std::string& title, const std::function<void()>& open,
                 const std::function<void(wxDialog&)>& script,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

// The dialog's child controls of one kind, in the order they were created.
template <typename T>
std::vector<T*> ControlsOf(wxWindow& parent) {
  std::vector<T*> found;
  for (wxWindow* child : parent.GetChildren()) {
    if (auto* control = dynamic_cast<T*>(child)) found.push_back(control);
  }
  return found;
}

// Clicks the middle of a control.
bool ClickOn(wxWindow* control);
// Clicks into the field, selects all it holds and types the text over it; true once the field
// holds exactly the text. ASCII only: xdotool's typing of other characters (it remaps a spare
// key for each) loses or stalls on some of them.
bool TypeInto(wxTextCtrl* field, const std::string& text);
// Clicks a line of the list; true once it is the selected line.
bool PickLine(wxListBox* list, int line);
// Clicks the dialog's button with this identifier (wxID_OK, wxID_CANCEL).
bool PressButton(wxDialog& dialog, int id);
// Closes the dialog through the window manager, as its close box does.
bool CloseBox(wxDialog& dialog);
// Opens a File menu item by keyboard, as a user does: the window activated, alt+f, then the
// item's mnemonic key. A dialog the item opens blocks in here until it is ended.
void ChooseFromFileMenu(wxTopLevelWindow* frame, const std::string& mnemonic);
// Sends the menu command the way the menu item does.
void SendMenuCommand(wxWindow* frame, int id);
// The texts of a list's lines.
std::vector<std::string> LinesOf(wxListBox* list);

// The configuration of a returning user (the update question answered, no automatic check), all
// else at its defaults, with its config.yaml in a fresh scratch directory of the running test.
AppConfig& FreshConfig();
