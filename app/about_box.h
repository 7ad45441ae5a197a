#pragma once

// The About box: the program's icon beside its name, version and authors, with an OK button.
// User-interface thread.

#include <wx/dialog.h>
#include <wx/string.h>

// "Vantrel v<major>.<minor>.<revision> by <author>".
wxString AboutText();

class AboutBox : public wxDialog {
 public:
  // Modal over `parent` (the main window), centred on it.
  explicit AboutBox(wxWindow* parent);

  // The icon's size in the box, in pixels.
  static constexpr int kIconSize = 64;
};
