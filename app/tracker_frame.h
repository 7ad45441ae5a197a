#pragma once

// TrackerFrame: the one main window, "Vantrel", with its File and Help menus and the status bar.
// It is also where the connection layer hands work to the user-interface thread: through
// FrameLink, any thread may ask for a redraw (STATE_CHANGED), a status text (STATUS_CHANGED) or a
// "Connection failed" box; each request is only queued and is carried out later, on the
// user-interface thread, in the order the requests were made.

#include <wx/event.h>
#include <wx/frame.h>

#include <functional>
#include <string>

#include "app/https_get.h"
#include "app/password_saves.h"
#include "connection/frame_link.h"

class AchievementsPane;
class TrackerPanel;

// Something the views show has changed: redraw every view. Carries nothing.
wxDECLARE_EVENT(STATE_CHANGED, wxCommandEvent);
// A new status-bar text, carried as the event's string.
wxDECLARE_EVENT(STATUS_CHANGED, wxCommandEvent);

// Menu command identifiers.
enum TrackerMenuId : int {
  ID_CONNECT = 1,
  ID_CHECK_FOR_UPDATES = 2,
  ID_SETTINGS = 3,
};

class TrackerFrame : public wxFrame, public FrameLink {
 public:
  TrackerFrame();
  // Unregisters from the connection layer, so that its thread stops reaching this window.
  ~TrackerFrame() override;

  // Any thread.
  void UpdateIndicators() override;
  void SetStatusMessage(std::string text) override;
  void QueueConnectionError(std::string text) override;

  // User-interface thread; returns once the box is closed.
  void ShowConnectionError(std::string text) override;

  // User-interface thread. Starts an update check and returns at once; the outcome is handled
  // when it arrives. `manual`: the user asked (Help menu), so the check always answers. Only in
  // builds with an update host (IsUpdateCheckAvailable).
  void CheckForUpdates(bool manual);

  // User-interface thread. Saves the configuration after a change: config.yaml at once, and the
  // passwords off this thread (PasswordSaves). When config.yaml cannot be written the settings
  // stay in memory for this run, and the status bar says "Settings could not be saved: REASON";
  // the first such failure of a run is also shown in a box and logged, so the user is told once
  // even when the status text is soon replaced. `then`, if given, runs on this thread once the
  // passwords are stored or the store gave up, unless the window is gone by then.
  void SaveConfiguration(std::function<void()> then = {});

 private:
  void OnAbout(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnConnect(wxCommandEvent& event);
  void OnSettings(wxCommandEvent& event);
  void OnCheckForUpdates(wxCommandEvent& event);
  void OnStateChanged(wxCommandEvent& event);
  void OnStatusChanged(wxCommandEvent& event);

  // Child windows, destroyed by the toolkit with the frame.
  TrackerPanel* tracker_panel_ = nullptr;
  AchievementsPane* achievements_pane_ = nullptr;  // the page control's only page
  // The update checks' requests; their outcomes are dropped once the frame is destroyed.
  HttpsRequests update_requests_{this};
  PasswordSaves password_saves_{this};
};

// The About box's text: "Vantrel v<major>.<minor>.<revision> by <author>".
wxString AboutText();
