/*
 * Puts the program's description together as plain lines and lays them out in a small dialog.
 * AboutLines needs no window, so the diagnostics text can take lines from it too. The world data's
 * line is settled in two steps: first whether the files in use are the user's own without a
 * description, and otherwise what the description file says. A description that cannot be used
 * ends in a fixed text, not in an exception that would keep the box from opening.
 */
#include "app/about_box.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <exception>

#include "app/program_icons.h"
#include "app/version.h"
#include "game_data/data_file.h"
#include "ui/utf8_text.h"
#include "util/paths.h"

std::string WorldDataText(const std::string& path) {
  try {
    const YAML::Node description = LoadDataFile(path);
    std::string texts[3];
    const char* const keys[] = {"name", "version", "licence"};
    for (int i = 0; i < 3; ++i) {
      // Anything but a mapping yields an empty node here, so a file that holds just a list ends
      // like one whose text is empty. An unquoted 1.2 passes as a version, since a YAML scalar
      // keeps its text.
      const YAML::Node value = description.IsMap() ? description[keys[i]] : YAML::Node();
      if (!value.IsScalar() || value.Scalar().empty()) return "World data: version unknown";
      texts[i] = value.Scalar();
    }
    return "World data: " + texts[0] + ", version " + texts[1] + ", " + texts[2];
  } catch (const std::exception&) {
    return "World data: version unknown";
  }
}

namespace {

// The world data in use: the user's own world files are described by a world-data.yaml beside
// them, if any; the shipped description would tell of files that are not read.
std::string WorldDataLine() {
  bool users_world = false, users_ids = false, users_description = false;
  GetWorldDataPath("LL1.yaml", &users_world);
  GetWorldDataPath("ids.yaml", &users_ids);
  const std::string description = GetWorldDataPath("world-data.yaml", &users_description);
  // One file of the user's is enough: an own ids.yaml beside the shipped LL1.yaml, with no own
  // world-data.yaml, already gives the folder's line.
  if ((users_world || users_ids) && !users_description) {
    return "World data: your own files in " + GetProgramPaths().user_data_directory;
  }
  return WorldDataText(description);
}

}  // namespace

std::vector<wxString> AboutLines() {
  // The order is relied on: DiagnosticsLines takes the first line and the one at index 2.
  return {
      wxString::Format("%s v%d.%d.%d", kProgramDisplayName, kTrackerVersion.major,
                       kTrackerVersion.minor, kTrackerVersion.revision),
      "A progress tracker for the puzzle game Lingo played in an Archipelago multiworld.",
      FromUtf8(WorldDataLine()),
      wxString::Format("by the %s developers", kProgramDisplayName),
  };
}

AboutBox::AboutBox(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString("About ") + kProgramDisplayName, wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
  SetIcons(ProgramIcons());

  auto* texts = new wxBoxSizer(wxVERTICAL);
  const std::vector<wxString> lines = AboutLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    auto* text = new wxStaticText(this, wxID_ANY, lines[i]);
    if (i == 0) text->SetFont(text->GetFont().Bold().Larger());
    texts->Add(text, wxSizerFlags().Border(wxBOTTOM, i == 0 ? 8 : 2));
  }

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(this, wxID_ANY, ProgramIconBitmap(kIconSize)),
           wxSizerFlags().DoubleBorder(wxALL).CentreVertical());
  row->Add(texts, wxSizerFlags(1).DoubleBorder(wxTOP | wxBOTTOM | wxRIGHT).CentreVertical());

  auto* layout = new wxBoxSizer(wxVERTICAL);
  layout->Add(row, wxSizerFlags(1).Expand());
  layout->Add(CreateStdDialogButtonSizer(wxOK), wxSizerFlags().Border().Right());
  SetSizerAndFit(layout);
  CentreOnParent();
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->SetFocus();
}
