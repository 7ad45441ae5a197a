/*
 * Fills three text fields from the last connection in the configuration and lists the earlier ones
 * beside them. Picking a line in the list copies that entry's server, player and password into the
 * fields, and the getters hand back whatever the fields hold by then, typed or copied. Line and
 * history entry are matched by position alone, so the list has to keep the order of the history.
 * Text is UTF-8 outside the dialog and wxString inside it, converted at both borders.
 */
#include "ui/dialogs/connection_dialog.h"

#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "config/app_config.h"

namespace {

// The configuration holds UTF-8 (player names and servers come from anywhere).
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

constexpr int kFieldWidth = 300;
constexpr int kGap = 10;
constexpr const char* kAddressFormat = "host:port, e.g. localhost:38281";
constexpr const char* kHistoryLabel = "Recent connections:";

}  // namespace

ConnectionDialog::ConnectionDialog()
    : wxDialog(nullptr, wxID_ANY, "Connect to Archipelago", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  const AppConfig& config = GetTrackerConfig();
  const ConnectionDetails& last = config.connection_details;
  const wxSize field_size(kFieldWidth, -1);
  // The controls are children of the dialog, which destroys them with itself, so the member
  // pointers own nothing. The order of creation is also the order in which Tab visits them.
  server_box_ =
      new wxTextCtrl(this, wxID_ANY, FromUtf8(last.ap_server), wxDefaultPosition, field_size);
  player_box_ =
      new wxTextCtrl(this, wxID_ANY, FromUtf8(last.ap_player), wxDefaultPosition, field_size);
  password_box_ = new wxTextCtrl(this, wxID_ANY, FromUtf8(last.ap_password), wxDefaultPosition,
                                 field_size, wxTE_PASSWORD);

  // Two columns, filled row by row: the order of the Add calls decides which label stands beside
  // which field.
  auto* form = new wxFlexGridSizer(2, kGap, kGap);
  // Extra width goes to the column of the fields; the labels keep theirs.
  form->AddGrowableCol(1);
  const wxSizerFlags label_flags = wxSizerFlags().Right().CentreVertical();
  const wxSizerFlags field_flags = wxSizerFlags().Expand();
  form->Add(new wxStaticText(this, wxID_ANY, "Server:"), label_flags);
  form->Add(server_box_, field_flags);
  // Under the server field, how an address is written.
  form->AddSpacer(0);
  form->Add(new wxStaticText(this, wxID_ANY, kAddressFormat), wxSizerFlags().Left());
  form->Add(new wxStaticText(this, wxID_ANY, "Player:"), label_flags);
  form->Add(player_box_, field_flags);
  form->Add(new wxStaticText(this, wxID_ANY, "Password:"), label_flags);
  form->Add(password_box_, field_flags);

  // Unsorted on purpose: the handler uses the line's index as an index into the history, which a
  // sorting style would break.
  history_list_ = new wxListBox(this, wxID_ANY);
  for (const ConnectionDetails& entry : config.connection_history) {
    // Passwords are never shown; lines that look alike still fill in their own.
    history_list_->Append(FromUtf8(entry.ap_player + " (" + entry.ap_server + ")"));
  }
  history_list_->Bind(wxEVT_LISTBOX, &ConnectionDialog::OnOldConnectionChosen, this);

  auto* history = new wxBoxSizer(wxVERTICAL);
  history->Add(new wxStaticText(this, wxID_ANY, kHistoryLabel), wxSizerFlags().Left());
  history->AddSpacer(kGap / 2);
  history->Add(history_list_, wxSizerFlags(1).Expand());

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  columns->Add(form, wxSizerFlags(3).Expand());
  columns->AddSpacer(kGap);
  columns->Add(history, wxSizerFlags(2).Expand());

  auto* layout = new wxBoxSizer(wxVERTICAL);
  layout->Add(new wxStaticText(this, wxID_ANY, "Enter the details to connect to Archipelago."),
              wxSizerFlags().DoubleBorder());
  layout->Add(columns, wxSizerFlags().DoubleBorder().Expand());
  layout->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Border().Centre());

  // Fitting comes after everything is added, as the size is taken from the sizers' contents;
  // centring needs that final size.
  SetSizerAndFit(layout);
  Centre(wxBOTH);
  server_box_->SetFocus();
}

std::string ConnectionDialog::GetServerValue() const {
  return server_box_->GetValue().utf8_string();
}

std::string ConnectionDialog::GetPlayerValue() const {
  return player_box_->GetValue().utf8_string();
}

std::string ConnectionDialog::GetPasswordValue() const {
  return password_box_->GetValue().utf8_string();
}

void ConnectionDialog::OnOldConnectionChosen(wxCommandEvent& event) {
  if (!event.IsSelection()) return;
  const auto& history = GetTrackerConfig().connection_history;
  const int index = event.GetSelection();
  // The history is read again here rather than kept from the constructor, so the index is checked
  // against its present length; wxNOT_FOUND, which is -1, is turned away too.
  if (index < 0 || static_cast<size_t>(index) >= history.size()) return;
  const ConnectionDetails& chosen = history[static_cast<size_t>(index)];
  server_box_->SetValue(FromUtf8(chosen.ap_server));
  player_box_->SetValue(FromUtf8(chosen.ap_player));
  password_box_->SetValue(FromUtf8(chosen.ap_password));
}
