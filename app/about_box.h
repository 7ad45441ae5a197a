#pragma once

// The About box: the program's icon beside its name and version, what it is, the version and
// licence of the world data that ships with it, and its authors, with an OK button.
// User-interface thread.

#include <wx/dialog.h>
#include <wx/string.h>

#include <string>
#include <vector>

// The box's lines, the heading first: "Vantrel v<major>.<minor>.<revision>", what the program is,
// the world data's line (WorldDataText of the world-data.yaml in use, the shipped one unless the
// user's data folder has one; "World data: your own files in DIR" when the user's world files
// are read without one) and the authors.
std::vector<wxString> AboutLines();

// "World data: NAME, version VERSION, LICENCE", from the file at `path` that describes the world
// data beside it (a YAML mapping with the texts name, version and licence); "World data: version
// unknown" when it cannot be read or lacks one of them.
std::string WorldDataText(const std::string& path);

class AboutBox : public wxDialog {
 public:
  // Modal over `parent` (the main window), centred on it.
  explicit AboutBox(wxWindow* parent);

  // The icon's size in the box, in pixels.
  static constexpr int kIconSize = 64;
};
