/*
 * Gathers a text report from the About lines, the slot state and the connection, and shows it in a
 * read-only field. DiagnosticsLines does the gathering without a window; the dialog joins its
 * lines once, when it is built, so an open box does not follow later changes.
 */
#include "app/diagnostics_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <optional>

#include "app/about_box.h"
#include "connection/ap_state.h"
#include "connection/drift_check.h"
#include "slot_state/hint_points.h"
#include "slot_state/slot_state.h"
#include "ui/utf8_text.h"

std::vector<std::string> DiagnosticsLines() {
  std::vector<std::string> lines;
  const std::vector<wxString> about = AboutLines();
  // The heading and the world data's line.
  lines.push_back(about.front().utf8_string());
  // Index 2 is the world data's line in AboutLines, so a change of order there must be followed
  // here.
  if (about.size() > 2) lines.push_back(about[2].utf8_string());
  lines.emplace_back();

  // A copy, so its texts do not depend on how long the snapshot lives. An empty seed name stands
  // for no game followed yet; a game that has gone offline is still reported, with a note.
  const SlotGame game = GetSlotState().Snapshot()->Game();
  if (game.seed_name.empty()) {
    lines.emplace_back("No game has been followed since the tracker started.");
  } else {
    lines.push_back("Game " + game.seed_name + ", slot " + game.slot_name + " (" +
                    std::to_string(game.slot) + ") on " + game.server + ", server version " +
                    game.server_version +
                    (GetAPState().IsSlotOnline() ? "" : "; not followed at the moment"));
  }
  const HintPoints points = GetAPState().GetHintPoints();
  // Both the cost and the slot's points must be known; with only one of them the line is left out.
  if (const std::optional<int64_t> cost = HintCost(points); cost && points.points) {
    lines.push_back("Hints cost " + std::to_string(*cost) + " points; the slot has " +
                    std::to_string(*points.points) + ".");
  }
  lines.emplace_back();
  if (const std::optional<DriftFindings> findings = GetAPState().GetDriftFindings()) {
    for (const std::string& line : DriftReport(*findings)) lines.push_back(line);
  } else {
    lines.emplace_back("The game's data has not been checked against the tracker's yet.");
  }
  return lines;
}

DiagnosticsDialog::DiagnosticsDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Diagnostics", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  wxString text;
  for (const std::string& line : DiagnosticsLines()) text += FromUtf8(line) + "\n";
  // Long lines scroll sideways instead of wrapping, so each finding stays on one line.
  text_ = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, FromDIP(wxSize(640, 320)),
                         wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  auto* layout = new wxBoxSizer(wxVERTICAL);
  layout->Add(text_, wxSizerFlags(1).Expand().DoubleBorder(wxALL));
  layout->Add(CreateStdDialogButtonSizer(wxOK),
              wxSizerFlags().Expand().DoubleBorder(wxLEFT | wxRIGHT | wxBOTTOM));
  SetSizerAndFit(layout);
  CentreOnParent();
  // Otherwise the text field, created first, could take the focus.
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->SetFocus();
}
