#pragma once

// ConnectionDialog: "Connect to Archipelago", where the user types the server address, player
// name and password, or picks one of the recent connections. Under the server field it shows how
// an address is written; the list of recent connections has a label. It starts from the
// configuration's last connection and lists its history; it changes nothing itself, the Connect
// command reads the three values after OK. User-interface thread only.

#include <wx/dialog.h>

#include <string>

class wxCommandEvent;
class wxListBox;
class wxTextCtrl;

class ConnectionDialog : public wxDialog {
 public:
  ConnectionDialog();

  // The fields' current texts, as UTF-8.
  std::string GetServerValue() const;
  std::string GetPlayerValue() const;
  std::string GetPasswordValue() const;

 private:
  // A history line picked: its three values replace whatever the fields hold.
  void OnOldConnectionChosen(wxCommandEvent& event);

  wxTextCtrl* server_box_ = nullptr;
  wxTextCtrl* player_box_ = nullptr;
  wxTextCtrl* password_box_ = nullptr;  // masked
  wxListBox* history_list_ = nullptr;   // one "player (server)" line per history entry
};
