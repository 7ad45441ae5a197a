#pragma once

// Help > Diagnostics: what the tracker knows of the game it follows, for a player who wonders
// whether the map can be trusted: the program's and the world data's versions, the game (server,
// seed, slot), what hints cost, and the findings of the drift check, which compares the game's
// Lingo data with the tracker's (connection/drift_check.h), in a text that can be copied.
// User-interface thread only.

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxTextCtrl;

// The dialog's text, a line each.
std::vector<std::string> DiagnosticsLines();

class DiagnosticsDialog : public wxDialog {
 public:
  // Modal over `parent` (the main window).
  explicit DiagnosticsDialog(wxWindow* parent);

  wxTextCtrl* GetText() const { return text_; }

 private:
  wxTextCtrl* text_ = nullptr;
};
