#pragma once

// TrackerFrame: the one main window, "Vantrel" (naming the slot and server while connected), with
// its File, View and Help menus (View opens the broadcast window, app/broadcast_window.h), the
// side pane of pages (achievements, items received, next items, hints, locations) and the map side
// by side with a sash between them, and a status bar of two fields: what the connection is doing,
// and how far the slot has come ("Checked C of N · R in reach"). After a redraw that
// brings new locations in reach, the first field says so for kNoticeTime. The window's size,
// place, maximised state and the side pane's width are kept in the configuration when it closes
// and restored when it opens.
// It is also the connection's listener: each of its events (connection/connection_events.h)
// becomes the window's requests, in the words of connection_texts/connection_texts.h: its status
// texts (STATUS_CHANGED), a "Connection failed" box for a refusal or a failed attempt, a redraw
// (STATE_CHANGED) for a change of the slot state, which goes through the window's model. Any thread
// may make these requests; each is only posted to the window's mailbox (util/ui_thread.h) and is
// carried out later, on the user-interface thread, in the order the requests were made, where the
// frame sends itself the event of the request. Once the frame is closed, requests still on their
// way are dropped.
//
// What the views show comes from the window's model (tracker/tracker_model.h), which follows the
// slot state on a worker of its own and asks for a redraw (RequestRedraw) with each view it
// publishes; the connection's own redraw requests (UpdateIndicators) go through the model too, so
// that a redraw never shows a view that is about to be replaced.
//
// Redraw requests are merged: at most one is pending, and a request made while one is pending
// only joins it, since the redraw shows whatever the latest view is by then. Redraws start at
// least kRedrawInterval apart. A burst of server messages costs the window one redraw per view
// of the model, which makes at most one per TrackerModel::kMergeInterval; each view repaints only
// what changed of it.

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/live_page_feed.h"
#include "app/window_placer.h"
#include "config/app_config.h"
#include "connection/connection_events.h"
#include "slot_state/hint_points.h"
#include "tracker/tracker_model.h"
#include "util/ui_thread.h"
#include "workers/https_get.h"
#include "workers/password_saves.h"

class AchievementsPane;
class BroadcastWindow;
class HintsPane;
class LocationsPane;
struct LocationsPageRow;
class NextItemsPane;
class ReceivedItemsPane;
class TrialWorker;
class SidePane;
class TrackerPanel;
class wxInfoBar;
class wxSplitterWindow;

// Something the views show has changed: redraw every view (when the last redraw is far enough
// back; see above). Carries nothing.
wxDECLARE_EVENT(STATE_CHANGED, wxCommandEvent);
// A new status-bar text, carried as the event's string.
wxDECLARE_EVENT(STATUS_CHANGED, wxCommandEvent);

// Menu command identifiers.
enum TrackerMenuId : int {
  ID_CONNECT = 1,
  ID_CHECK_FOR_UPDATES = 2,
  ID_SETTINGS = 3,
  ID_DISCONNECT = 4,
  ID_BROADCAST = 5,
  ID_DIAGNOSTICS = 6,
  ID_EXPORT_DIAGNOSTICS = 7,
  ID_FIND_LOCATION = 8,
  ID_HIDE_DONE_AREAS = 9,
};

class TrackerFrame : public wxFrame, public ConnectionListener {
 public:
  static constexpr std::chrono::milliseconds kRedrawInterval{15};
  // How long "N new locations in reach" stays in the status bar.
  static constexpr std::chrono::seconds kNoticeTime{5};

  // `threading`: whether the window's model works on a thread of its own (the program), or only
  // when told to, on the telling thread (tests that take each step themselves).
  explicit TrackerFrame(TrackerModel::Threading threading = TrackerModel::Threading::kWorker);
  // Unregisters from the connection layer, so that its thread stops reaching this window.
  ~TrackerFrame() override;
  // Closes the window's mailbox first: nothing posted to the window runs once it is closed.
  bool Destroy() override;

  // Any thread: what the window shows of the connection's event, as the requests below.
  void OnConnectionEvent(ConnectionEvent event) override;

  // Any thread. The connection's request: the model is asked to refresh the window.
  void UpdateIndicators();
  // Any thread. Queues a redraw of every view from the model's latest view (STATE_CHANGED).
  void RequestRedraw();
  void SetStatusMessage(std::string text);
  void QueueConnectionError(std::string text);

  // User-interface thread; returns once the box is closed.
  void ShowConnectionError(const std::string& text);

  // User-interface thread. The drift check's notice (DataDriftEvent) above the map, until the
  // player closes it, and in the status bar.
  void ShowDriftNotice(const wxString& text);
  // User-interface thread. Writes the diagnostics bundle of what the window shows now into a new
  // folder "vantrel-diagnostics-YYYYMMDD-HHMMSS" inside `folder`: its path, or nothing with the
  // reason in `error`. Help > Export Diagnostics asks for the folder, then calls this.
  std::optional<std::string> ExportDiagnostics(const std::string& folder, std::string& error);

  // The bar above the map that shows it, and the text it was given last.
  wxInfoBar* GetDriftNotice() const { return drift_notice_; }
  const wxString& GetDriftNoticeText() const { return drift_notice_text_; }

  // User-interface thread. "Request hint" of a page: asks the player to confirm the request with
  // its cost (RunHintRequest) and sends it. Returns once the box is closed; true when sent.
  bool RequestHint(const HintRequest& request);
  // The Locations page's "Request hint...": what the row's location holds, asked as RequestHint
  // asks. False when nothing was sent: the row is an area's or a checked location's, the settings
  // say "tracker only", or the box said no.
  bool RequestLocationHint(const LocationsPageRow& row);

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

  // User-interface thread. The settings changed: the model makes its views for them from now on
  // (without computing reachability anew), and the window is redrawn.
  void ApplySettings();

  // User-interface thread. Redraws every view now from the model's latest view: every area popup
  // and the map, the side pages and the counts; each view repaints what changed of it.
  void RedrawViews();
  // Any thread. Whether a redraw has been requested and has not started yet.
  bool IsRedrawPending() const { return redraw_requested_; }
  // User-interface thread. When the last redraw started; none before the first.
  std::optional<std::chrono::steady_clock::time_point> LastRedraw() const { return last_redraw_; }

  // User-interface thread. Starts, moves or stops the live page as the configuration now says;
  // when it cannot be started, says why in a box.
  void ApplyLivePageSetting();
  const LivePageFeed& GetLivePage() const { return live_page_; }

  // Where the window's workers post what is meant for it; closed as the window closes.
  const UiMailbox& GetMailbox() const { return mailbox_; }
  TrackerModel& GetModel() const { return *model_; }

  // User-interface thread. Opens the broadcast window (View > Broadcast window), or brings it to
  // the front when it is open; closes it. RestoreBroadcastWindow opens it when it was open as the
  // tracker last closed.
  void OpenBroadcastWindow();
  void CloseBroadcastWindow();
  void RestoreBroadcastWindow();
  // The broadcast window while it is open; null otherwise.
  BroadcastWindow* GetBroadcastWindow() const;

  TrackerPanel* GetMapPanel() const { return tracker_panel_; }
  SidePane* GetSidePane() const { return side_pane_; }
  LocationsPane* GetLocationsPane() const { return locations_pane_; }
  wxSplitterWindow* GetSplitter() const { return splitter_; }
  // The connection's latest status text, which a notice may be covering for a moment.
  const wxString& GetConnectionStatus() const { return status_text_; }

  // The geometry the window has now, as it would be saved (the size and place it has when not
  // maximised).
  WindowGeometry CurrentGeometry() const;
  // Whether the window has yet to get where it was saved: from its construction until, once
  // shown, it is there (and maximised when it was saved so) or has had its time.
  bool IsPlacing() const { return placer_.IsPlacing(); }

 private:
  void OnAbout(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnConnect(wxCommandEvent& event);
  void OnSettings(wxCommandEvent& event);
  void OnCheckForUpdates(wxCommandEvent& event);
  void OnStateChanged(wxCommandEvent& event);
  void OnStatusChanged(wxCommandEvent& event);
  void OnRedrawDue(wxTimerEvent& event);
  void OnDisconnect(wxCommandEvent& event);
  void OnBroadcast(wxCommandEvent& event);
  void OnDiagnostics(wxCommandEvent& event);
  void OnExportDiagnostics(wxCommandEvent& event);
  void ShowDiagnostics();
  void OnFindLocation(wxCommandEvent& event);
  void OnHideDoneAreas(wxCommandEvent& event);
  void OnMenuOpen(wxMenuEvent& event);
  void OnActivate(wxActivateEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnNoticeOver(wxTimerEvent& event);
  // The first status field's text, as the connection's status (kept under a notice) or a notice.
  void ShowStatus(const wxString& text);
  void ShowNotice(const wxString& text);
  // "Vantrel", and once the slot is online "Vantrel — SLOT on SERVER".
  void ShowTitle();
  // The map's states and rings to the broadcast window and the live page.
  void ShowMapElsewhere();
  // Sizes and places the window as the configuration says it was (WindowPlacer), and splits it
  // at the side pane's saved width.
  void RestoreGeometry(const WindowGeometry& saved);

  // Sends the window's own event of a request that has come through the mailbox.
  void SendEvent(const wxEventType& type, const wxString& text = wxString());

  UiMailbox mailbox_;
  // Made first and destroyed before the members its worker reaches; what it posts goes through
  // the mailbox.
  std::unique_ptr<TrackerModel> model_;
  // Child windows, destroyed by the toolkit with the frame.
  wxSplitterWindow* splitter_ = nullptr;
  wxInfoBar* drift_notice_ = nullptr;
  wxString drift_notice_text_;
  TrackerPanel* tracker_panel_ = nullptr;
  SidePane* side_pane_ = nullptr;
  AchievementsPane* achievements_pane_ = nullptr;  // the side pane's first page
  ReceivedItemsPane* received_items_pane_ = nullptr;
  NextItemsPane* next_items_pane_ = nullptr;
  HintsPane* hints_pane_ = nullptr;
  LocationsPane* locations_pane_ = nullptr;
  // The one-item trials behind the popups' tooltips and the Next items page, off this thread.
  // Made before the views that ask it and stopped before they go.
  std::unique_ptr<TrialWorker> trial_worker_;
  // The first status field: the connection's latest text, and a notice shown over it for a time.
  wxString status_text_;
  wxTimer notice_timer_{this};
  // Where the window opens, and the size and place it is saved with.
  WindowPlacer placer_{*this};
  // The broadcast window, a top-level child of this one, while it is open.
  wxWeakRef<BroadcastWindow> broadcast_;
  // The update checks' requests and the password saves; what they bring is dropped once the
  // window's mailbox is closed.
  HttpsRequests update_requests_{mailbox_};
  PasswordSaves password_saves_{mailbox_};
  // The live page's server, while the settings have it on; it gets each redraw's states.
  LivePageFeed live_page_;

  // A redraw is requested and has not started yet. Set by UpdateIndicators on any thread, cleared
  // on the user-interface thread as a redraw starts.
  std::atomic<bool> redraw_requested_{false};
  // User-interface thread only: when the last redraw started, and the timer that starts a
  // request's redraw once kRedrawInterval has passed since then.
  std::optional<std::chrono::steady_clock::time_point> last_redraw_;
  wxTimer redraw_timer_{this};
};
