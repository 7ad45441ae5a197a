#include "app/tracker_frame.h"

#include <wx/choicebk.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "app/about_box.h"
#include "app/menu_commands.h"
#include "app/program_icons.h"
#include "app/update_check.h"
#include "config/app_config.h"
#include "connection/ap_state.h"
#include "ui/achievements_pane.h"
#include "ui/tracker_panel.h"
#include "util/log.h"

wxDEFINE_EVENT(STATE_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(STATUS_CHANGED, wxCommandEvent);

namespace {

// Texts from the connection layer are UTF-8 (server messages, player names).
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

TrackerFrame::TrackerFrame()
    : wxFrame(nullptr, wxID_ANY, "Vantrel", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE) {
  // The map and the area popups load PNG images.
  wxInitAllImageHandlers();
  SetIcons(ProgramIcons());

  GetAPState().SetTrackerFrame(this);

  auto* file_menu = new wxMenu();
  file_menu->Append(ID_CONNECT, "&Connect");
  file_menu->Append(ID_SETTINGS, "&Settings");
  file_menu->Append(wxID_EXIT, "");

  auto* help_menu = new wxMenu();
  help_menu->Append(wxID_ABOUT, "");
  if (IsUpdateCheckAvailable()) help_menu->Append(ID_CHECK_FOR_UPDATES, "Check for Updates");

  auto* menu_bar = new wxMenuBar();
  menu_bar->Append(file_menu, "&File");
  menu_bar->Append(help_menu, "&Help");
  SetMenuBar(menu_bar);

  CreateStatusBar(1);
  SetStatusText("Not connected to Archipelago.");
  // A config.yaml that could not be read is worth more than the usual first text.
  if (const std::string& problem = GetTrackerConfig().load_problem; !problem.empty()) {
    SetStatusText(FromUtf8(problem));
  }

  Bind(wxEVT_MENU, &TrackerFrame::OnAbout, this, wxID_ABOUT);
  Bind(wxEVT_MENU, &TrackerFrame::OnExit, this, wxID_EXIT);
  Bind(wxEVT_MENU, &TrackerFrame::OnConnect, this, ID_CONNECT);
  Bind(wxEVT_MENU, &TrackerFrame::OnSettings, this, ID_SETTINGS);
  Bind(wxEVT_MENU, &TrackerFrame::OnCheckForUpdates, this, ID_CHECK_FOR_UPDATES);
  Bind(STATE_CHANGED, &TrackerFrame::OnStateChanged, this);
  Bind(STATUS_CHANGED, &TrackerFrame::OnStatusChanged, this);
  Bind(wxEVT_TIMER, &TrackerFrame::OnRedrawDue, this, redraw_timer_.GetId());

  // The achievements list is the first user of the world data, so the world loads here.
  auto* choicebook = new wxChoicebook(this, wxID_ANY);
  achievements_pane_ = new AchievementsPane(choicebook);
  choicebook->AddPage(achievements_pane_, "Achievements");

  tracker_panel_ = new TrackerPanel(this);

  // The map takes three quarters of the width.
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(choicebook, 1, wxEXPAND);
  sizer->Add(tracker_panel_, 3, wxEXPAND);
  SetSizerAndFit(sizer);
  SetSize(1280, 728);

  // The first-run question and the automatic check come before the window is shown.
  if (RunUpdateStartupSteps([this] { SaveConfiguration(); })) CheckForUpdates(false);
}

TrackerFrame::~TrackerFrame() { GetAPState().SetTrackerFrame(nullptr); }

void TrackerFrame::UpdateIndicators() {
  // A request made while one is pending joins it: that redraw has not read the slot state yet.
  if (!redraw_requested_.exchange(true)) QueueEvent(new wxCommandEvent(STATE_CHANGED, 0));
}

void TrackerFrame::SetStatusMessage(std::string text) {
  auto* event = new wxCommandEvent(STATUS_CHANGED, 0);
  // wxString shares its buffer between copies; a string built here from the bytes is owned by the
  // event alone, so nothing of it is shared with the calling thread.
  event->SetString(FromUtf8(text));
  QueueEvent(event);
}

void TrackerFrame::ShowConnectionError(std::string text) {
  wxMessageBox(FromUtf8(text), "Connection failed", wxOK | wxICON_ERROR);
}

void TrackerFrame::QueueConnectionError(std::string text) {
  CallAfter([this, text = std::move(text)] { ShowConnectionError(text); });
}

void TrackerFrame::OnAbout(wxCommandEvent&) {
  AboutBox box(this);
  box.ShowModal();
}

void TrackerFrame::OnExit(wxCommandEvent&) { Close(true); }

void TrackerFrame::OnConnect(wxCommandEvent&) { RunConnectCommand(*this); }

void TrackerFrame::OnSettings(wxCommandEvent&) { RunSettingsCommand(*this); }

void TrackerFrame::OnCheckForUpdates(wxCommandEvent&) { CheckForUpdates(true); }

void TrackerFrame::CheckForUpdates(bool manual) {
  StartUpdateCheck(update_requests_, manual,
                   [this](const std::string& text) { SetStatusText(FromUtf8(text), 0); });
}

void TrackerFrame::SaveConfiguration(std::function<void()> then) {
  const AppConfig& config = GetTrackerConfig();
  static bool failure_told = false;
  std::string reason;
  if (!config.SaveFile(&reason)) {
    const std::string text = "Settings could not be saved: " + reason;
    SetStatusMessage(text);
    if (!failure_told) {
      failure_told = true;
      WriteLog(text);
      wxMessageBox(FromUtf8(text + ".\n\nThe changes are kept until the tracker closes."),
                   "Settings not saved", wxOK | wxICON_WARNING);
    }
  }
  password_saves_.Store(config.PasswordsToStore(), std::move(then));
}

void TrackerFrame::OnStateChanged(wxCommandEvent&) {
  using namespace std::chrono;
  const auto since_last = last_redraw_ ? steady_clock::now() - *last_redraw_ : kRedrawInterval;
  if (since_last >= kRedrawInterval) {
    RedrawViews();
  } else if (!redraw_timer_.IsRunning()) {
    redraw_timer_.StartOnce(
        static_cast<int>(ceil<milliseconds>(kRedrawInterval - since_last).count()));
  }
}

void TrackerFrame::OnRedrawDue(wxTimerEvent&) { RedrawViews(); }

void TrackerFrame::RedrawViews() {
  // Cleared first: a request made while the views draw needs a redraw of its own.
  redraw_requested_ = false;
  redraw_timer_.Stop();
  last_redraw_ = std::chrono::steady_clock::now();
  // The popups are updated first, inside the map panel's update: its redraw sizes them.
  tracker_panel_->UpdateIndicators();
  achievements_pane_->UpdateIndicators();
  Refresh(true);
}

void TrackerFrame::OnStatusChanged(wxCommandEvent& event) { SetStatusText(event.GetString(), 0); }
