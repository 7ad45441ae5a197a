/*
 * Builds the About dialog entirely in its constructor: a row with the icon and the text from
 * AboutText, and the OK button below it. No handler is bound here, since wxDialog itself ends a
 * modal dialog on wxID_OK.
 */
#include "app/about_box.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/program_icons.h"
#include "app/version.h"

wxString AboutText() {
  return wxString::Format("%s v%d.%d.%d by the %s developers", kProgramDisplayName,
                          kTrackerVersion.major, kTrackerVersion.minor, kTrackerVersion.revision,
                          kProgramDisplayName);
}

AboutBox::AboutBox(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString("About ") + kProgramDisplayName, wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
  SetIcons(ProgramIcons());

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(this, wxID_ANY, ProgramIconBitmap(kIconSize)),
           wxSizerFlags().DoubleBorder(wxALL).CentreVertical());
  row->Add(new wxStaticText(this, wxID_ANY, AboutText()),
           wxSizerFlags(1).DoubleBorder(wxTOP | wxBOTTOM | wxRIGHT).CentreVertical());

  auto* layout = new wxBoxSizer(wxVERTICAL);
  layout->Add(row, wxSizerFlags(1).Expand());
  layout->Add(CreateStdDialogButtonSizer(wxOK), wxSizerFlags().Border().Right());
  // Fits the dialog to its contents; this comes before CentreOnParent, which works from the final
  // size.
  SetSizerAndFit(layout);
  CentreOnParent();
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->SetFocus();
}
