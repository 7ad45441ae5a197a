#include "app/tracker_frame.h"

#include <wx/datetime.h>
#include <wx/dirdlg.h>
#include <wx/image.h>
#include <wx/infobar.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/about_box.h"
#include "app/broadcast_window.h"
#include "app/diagnostics_dialog.h"
#include "app/hint_request.h"
#include "app/menu_commands.h"
#include "app/program_icons.h"
#include "app/progress_text.h"
#include "app/update_check.h"
#include "app/version.h"
#include "config/app_config.h"
#include "connection/ap_state.h"
#include "connection_texts/connection_texts.h"
#include "diagnostics/diagnostics_bundle.h"
#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "tracker/locations_page.h"
#include "ui/achievements_pane.h"
#include "ui/hints_pane.h"
#include "ui/locations_pane.h"
#include "ui/next_items_pane.h"
#include "ui/received_items_pane.h"
#include "ui/side_pane.h"
#include "ui/tracker_panel.h"
#include "ui/utf8_text.h"
#include "util/log.h"
#include "workers/trial_worker.h"

wxDEFINE_EVENT(STATE_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(STATUS_CHANGED, wxCommandEvent);

namespace {

// Neither pane of the sash gets narrower than this.
constexpr int kSmallestPane = 120;

// The name the server knows a Locations page row's location by, when a hint may be asked for what
// it holds: an unchecked location of the slot, while the settings allow hint requests.
std::string HintableLocation(const LocationsPageRow& row) {
  if (row.IsArea() || row.checked || GetTrackerConfig().tracker_only) return "";
  const std::vector<Area>& areas = WorldAreas();
  if (row.area_id < 0 || static_cast<size_t>(row.area_id) >= areas.size()) return "";
  const Area& area = areas[static_cast<size_t>(row.area_id)];
  if (row.location_index < 0 || static_cast<size_t>(row.location_index) >= area.locations.size()) {
    return "";
  }
  return area.locations[static_cast<size_t>(row.location_index)].server_location_name;
}

}  // namespace

TrackerFrame::TrackerFrame(TrackerModel::Threading threading)
    : wxFrame(nullptr, wxID_ANY, kProgramDisplayName, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE) {
  // The map and the area popups load PNG images.
  wxInitAllImageHandlers();
  SetIcons(ProgramIcons());

  // Before the connection can ask for a redraw; the world is loaded here if nothing has yet.
  model_ = std::make_unique<TrackerModel>(
      GetWorldData(), GetSlotState(), [this] { RequestRedraw(); }, threading,
      TrackerSettings{GetTrackerConfig().show_hunt_panels});
  GetAPState().SetListener(this);

  auto* file_menu = new wxMenu();
  file_menu->Append(ID_CONNECT, "&Connect");
  file_menu->Append(ID_DISCONNECT, "&Disconnect");
  file_menu->Append(ID_SETTINGS, "&Settings");
  file_menu->Append(wxID_EXIT, "");
  file_menu->Enable(ID_DISCONNECT, false);

  auto* view_menu = new wxMenu();
  view_menu->AppendCheckItem(ID_BROADCAST, "&Broadcast window\tCtrl+B");
  view_menu->AppendSeparator();
  view_menu->Append(ID_FIND_LOCATION, "&Find Location\tCtrl+F");
  view_menu->AppendCheckItem(ID_HIDE_DONE_AREAS, "&Hide Done Areas\tCtrl+H");
  view_menu->Check(ID_HIDE_DONE_AREAS, GetTrackerConfig().hide_done_areas);

  auto* help_menu = new wxMenu();
  help_menu->Append(wxID_ABOUT, "");
  if (IsUpdateCheckAvailable()) help_menu->Append(ID_CHECK_FOR_UPDATES, "Check for Updates");
  help_menu->Append(ID_DIAGNOSTICS, "&Diagnostics...");
  help_menu->Append(ID_EXPORT_DIAGNOSTICS, "&Export Diagnostics...");

  auto* menu_bar = new wxMenuBar();
  menu_bar->Append(file_menu, "&File");
  menu_bar->Append(view_menu, "&View");
  menu_bar->Append(help_menu, "&Help");
  SetMenuBar(menu_bar);

  wxStatusBar* status_bar = CreateStatusBar(2);
  // The counts keep their width; the connection's text takes the rest.
  const int counts_width =
      status_bar->GetTextExtent(ProgressText({true, 8888, 8888, 8888, 0})).x + 24;
  const int widths[] = {-1, counts_width};
  status_bar->SetStatusWidths(2, widths);
  ShowStatus("Not connected to Archipelago.");
  // A config.yaml that could not be read is worth more than the usual first text.
  if (const std::string& problem = GetTrackerConfig().load_problem; !problem.empty()) {
    ShowStatus(FromUtf8(problem));
  }

  Bind(wxEVT_MENU, &TrackerFrame::OnAbout, this, wxID_ABOUT);
  Bind(wxEVT_MENU, &TrackerFrame::OnExit, this, wxID_EXIT);
  Bind(wxEVT_MENU, &TrackerFrame::OnConnect, this, ID_CONNECT);
  Bind(wxEVT_MENU, &TrackerFrame::OnSettings, this, ID_SETTINGS);
  Bind(wxEVT_MENU, &TrackerFrame::OnCheckForUpdates, this, ID_CHECK_FOR_UPDATES);
  Bind(wxEVT_MENU, &TrackerFrame::OnDisconnect, this, ID_DISCONNECT);
  Bind(wxEVT_MENU, &TrackerFrame::OnBroadcast, this, ID_BROADCAST);
  Bind(wxEVT_MENU, &TrackerFrame::OnDiagnostics, this, ID_DIAGNOSTICS);
  Bind(wxEVT_MENU, &TrackerFrame::OnExportDiagnostics, this, ID_EXPORT_DIAGNOSTICS);
  Bind(wxEVT_MENU, &TrackerFrame::OnFindLocation, this, ID_FIND_LOCATION);
  Bind(wxEVT_MENU, &TrackerFrame::OnHideDoneAreas, this, ID_HIDE_DONE_AREAS);
  Bind(STATE_CHANGED, &TrackerFrame::OnStateChanged, this);
  Bind(STATUS_CHANGED, &TrackerFrame::OnStatusChanged, this);
  Bind(wxEVT_TIMER, &TrackerFrame::OnRedrawDue, this, redraw_timer_.GetId());
  Bind(wxEVT_TIMER, &TrackerFrame::OnNoticeOver, this, notice_timer_.GetId());
  Bind(wxEVT_MENU_OPEN, &TrackerFrame::OnMenuOpen, this);
  Bind(wxEVT_ACTIVATE, &TrackerFrame::OnActivate, this);
  Bind(wxEVT_CLOSE_WINDOW, &TrackerFrame::OnClose, this);

  splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_LIVE_UPDATE | wxSP_NOBORDER);
  splitter_->SetMinimumPaneSize(kSmallestPane);
  // The side pane keeps its width when the window is resized, as far as its share of a small
  // window allows (SidePane::FollowSplitter); the map takes the rest.
  splitter_->SetSashGravity(0.0);

  side_pane_ = new SidePane(splitter_);
  achievements_pane_ = new AchievementsPane(side_pane_);
  side_pane_->AddSidePage(achievements_pane_, "Achievements");
  received_items_pane_ = new ReceivedItemsPane(side_pane_);
  side_pane_->AddSidePage(received_items_pane_, "Items received");
  trial_worker_ = std::make_unique<TrialWorker>();
  next_items_pane_ = new NextItemsPane(side_pane_, trial_worker_.get());
  side_pane_->AddSidePage(next_items_pane_, "Next items");
  hints_pane_ = new HintsPane(side_pane_);
  side_pane_->AddSidePage(hints_pane_, "Hints");

  tracker_panel_ = new TrackerPanel(splitter_);
  tracker_panel_->SetTrialWorker(trial_worker_.get());
  // A ring the pointer took off goes from the stream's views too.
  tracker_panel_->SetOnRingsTaken([this] { ShowMapElsewhere(); });
  // Its areas follow the drawn map's reading order.
  const DrawnMap* drawn_map = tracker_panel_->GetDrawnMap();
  locations_pane_ = new LocationsPane(side_pane_, drawn_map ? &drawn_map->File() : nullptr);
  locations_pane_->SetShowOnMap([this](const LocationsPageRow& row) {
    tracker_panel_->ShowArea(row.area_id, row.IsArea() ? -1 : row.location_id);
  });
  // The way there, from a location's row; an area's row has no one place to go to.
  locations_pane_->AddRowCommand(
      "Show the way",
      [this](const LocationsPageRow& row) { tracker_panel_->ShowRouteTo(row.location_id); },
      [](const LocationsPageRow& row) { return !row.IsArea(); });
  locations_pane_->SetSaveSettings([this] { SaveConfiguration(); });
  locations_pane_->AddRowCommand(
      "Request hint...", [this](const LocationsPageRow& row) { RequestLocationHint(row); },
      [](const LocationsPageRow& row) { return !HintableLocation(row).empty(); });
  side_pane_->AddSidePage(locations_pane_, "Locations");
  // What the model has until its first computation.
  tracker_panel_->UpdateIndicators(model_->View());
  side_pane_->UpdateIndicators(model_->View());

  // Hints are asked for only once the player has confirmed them, and never in "tracker only".
  GetAPState().SetSendingAllowed(!GetTrackerConfig().tracker_only);
  const HintRequester requester = [this](const HintRequest& request) { RequestHint(request); };
  next_items_pane_->GetHintMenu().SetRequester(requester);
  hints_pane_->GetHintMenu().SetRequester(requester);

  drift_notice_ = new wxInfoBar(this);
  // "Details" opens the diagnostics; either button closes the notice.
  drift_notice_->AddButton(ID_DIAGNOSTICS, "Details");
  drift_notice_->AddButton(wxID_CLOSE, "Close");
  drift_notice_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    event.Skip();
    if (event.GetId() == ID_DIAGNOSTICS) CallAfter([this] { ShowDiagnostics(); });
  });

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(drift_notice_, 0, wxEXPAND);
  sizer->Add(splitter_, 1, wxEXPAND);
  SetSizer(sizer);
  RestoreGeometry(GetTrackerConfig().window);
  SetStatusText(ProgressText(tracker_panel_->GetProgress()), 1);
  // A page that cannot be served is told where the connection's news go; the window works on.
  if (const std::string problem = live_page_.Apply(GetTrackerConfig()); !problem.empty()) {
    ShowStatus(FromUtf8(problem));
  }
  live_page_.Publish(*tracker_panel_, false, false);

  // The first-run question and the automatic check come before the window is shown.
  if (RunUpdateStartupSteps([this] { SaveConfiguration(); })) CheckForUpdates(false);
}

TrackerFrame::~TrackerFrame() {
  mailbox_.Close();
  GetAPState().SetListener(nullptr);
  // Its worker reaches the members, which go before it otherwise.
  model_.reset();
  // Before the views: no answer of the worker reaches them after this, and nothing asks it.
  tracker_panel_->SetTrialWorker(nullptr);
  next_items_pane_->SetTrialWorker(nullptr);
  trial_worker_.reset();
}

bool TrackerFrame::Destroy() {
  mailbox_.Close();
  return wxFrame::Destroy();
}

void TrackerFrame::RestoreGeometry(const WindowGeometry& saved) {
  placer_.Restore(saved);
  const int side_width = saved.side_pane_width.value_or(GetClientSize().x / 4);
  splitter_->SplitVertically(side_pane_, tracker_panel_, std::max(side_width, kSmallestPane));
  side_pane_->FollowSplitter(splitter_, std::max(side_width, kSmallestPane));
}

WindowGeometry TrackerFrame::CurrentGeometry() const {
  WindowGeometry geometry = placer_.Current();
  geometry.side_pane_width = side_pane_->GetChosenWidth();
  return geometry;
}

void TrackerFrame::OnClose(wxCloseEvent& event) {
  AppConfig& config = GetTrackerConfig();
  config.window = CurrentGeometry();
  // Open as the tracker closes: it goes with it, and opens again at the next start.
  if (BroadcastWindow* broadcast = GetBroadcastWindow()) {
    config.broadcast = broadcast->CurrentSettings(true);
    broadcast->Destroy();
  }
  std::string reason;
  if (!config.SaveFile(&reason)) WriteLog("The window's place could not be saved: " + reason);
  event.Skip();
}

void TrackerFrame::OnMenuOpen(wxMenuEvent& event) {
  tracker_panel_->HidePopups();
  GetMenuBar()->Enable(ID_DISCONNECT, GetAPState().HasSession());
  GetMenuBar()->Check(ID_BROADCAST, GetBroadcastWindow() != nullptr);
  event.Skip();
}

void TrackerFrame::OnActivate(wxActivateEvent& event) {
  // A popup belongs to the pointer over the map; another window in front means it has left.
  if (!event.GetActive() && tracker_panel_ != nullptr) tracker_panel_->HidePopups();
  event.Skip();
}

void TrackerFrame::OnDisconnect(wxCommandEvent&) { GetAPState().Disconnect(); }

void TrackerFrame::OnBroadcast(wxCommandEvent&) {
  if (GetBroadcastWindow() != nullptr) {
    CloseBroadcastWindow();
  } else {
    OpenBroadcastWindow();
  }
}

BroadcastWindow* TrackerFrame::GetBroadcastWindow() const {
  // A window that was closed is destroyed only once the toolkit is idle again.
  if (!broadcast_ || broadcast_->IsBeingDeleted()) return nullptr;
  return broadcast_.get();
}

void TrackerFrame::OpenBroadcastWindow() {
  if (BroadcastWindow* open = GetBroadcastWindow()) {
    open->Raise();
    return;
  }
  AppConfig& config = GetTrackerConfig();
  broadcast_ = new BroadcastWindow(this, *tracker_panel_, config.broadcast);
  broadcast_->Show();
  config.broadcast.open = true;
  std::string reason;
  if (!config.SaveFile(&reason)) {
    WriteLog("The broadcast window's settings could not be saved: " + reason);
  }
}

void TrackerFrame::CloseBroadcastWindow() {
  if (BroadcastWindow* open = GetBroadcastWindow()) open->Close();
}

void TrackerFrame::RestoreBroadcastWindow() {
  if (GetTrackerConfig().broadcast.open) OpenBroadcastWindow();
}

void TrackerFrame::OnFindLocation(wxCommandEvent&) {
  const std::vector<SidePage*>& pages = side_pane_->GetSidePages();
  const auto page = std::find(pages.begin(), pages.end(), locations_pane_);
  if (page != pages.end()) side_pane_->SetSelection(static_cast<size_t>(page - pages.begin()));
  locations_pane_->FocusSearch();
}

void TrackerFrame::OnHideDoneAreas(wxCommandEvent& event) {
  GetTrackerConfig().hide_done_areas = event.IsChecked();
  SaveConfiguration();
  // The map's markers, and the broadcast window's and the live page's after them.
  RedrawViews();
}

void TrackerFrame::ShowStatus(const wxString& text) {
  status_text_ = text;
  notice_timer_.Stop();
  SetStatusText(text, 0);
}

void TrackerFrame::ShowNotice(const wxString& text) {
  SetStatusText(text, 0);
  notice_timer_.StartOnce(
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kNoticeTime).count()));
}

void TrackerFrame::OnNoticeOver(wxTimerEvent&) { SetStatusText(status_text_, 0); }

void TrackerFrame::SendEvent(const wxEventType& type, const wxString& text) {
  wxCommandEvent event(type, 0);
  event.SetString(text);
  ProcessWindowEvent(event);
}

void TrackerFrame::OnConnectionEvent(ConnectionEvent event) {
  if (std::holds_alternative<SlotChangedEvent>(event)) {
    UpdateIndicators();
    return;
  }
  for (std::string& text : StatusTexts(event)) SetStatusMessage(std::move(text));
  if (std::optional<std::string> box = ConnectionFailedText(event)) {
    QueueConnectionError(std::move(*box));
  }
  if (const auto* drift = std::get_if<DataDriftEvent>(&event)) {
    mailbox_.Post([this, text = DriftNotice(*drift)] { ShowDriftNotice(FromUtf8(text)); });
  }
}

void TrackerFrame::ShowDriftNotice(const wxString& text) {
  drift_notice_text_ = text;
  drift_notice_->ShowMessage(text, wxICON_WARNING);
  Layout();
}

bool TrackerFrame::RequestLocationHint(const LocationsPageRow& row) {
  const std::string name = HintableLocation(row);
  return !name.empty() && RequestHint({HintRequest::Kind::kLocation, name});
}

bool TrackerFrame::RequestHint(const HintRequest& request) {
  tracker_panel_->HidePopups();
  return RunHintRequest(this, request);
}

void TrackerFrame::OnDiagnostics(wxCommandEvent&) { ShowDiagnostics(); }

void TrackerFrame::ShowDiagnostics() {
  tracker_panel_->HidePopups();
  DiagnosticsDialog dialog(this);
  dialog.ShowModal();
}

std::optional<std::string> TrackerFrame::ExportDiagnostics(const std::string& folder,
                                                           std::string& error) {
  const std::filesystem::path bundle =
      std::filesystem::path(folder) /
      wxDateTime::Now().Format("vantrel-diagnostics-%Y%m%d-%H%M%S").utf8_string();
  error = WriteDiagnosticsBundle(bundle, GatherDiagnostics(model_->View()));
  if (!error.empty()) return std::nullopt;
  WriteLog("Diagnostics written to " + bundle.string());
  return bundle.string();
}

void TrackerFrame::OnExportDiagnostics(wxCommandEvent&) {
  tracker_panel_->HidePopups();
  wxDirDialog chooser(this, "Choose the folder to put the diagnostics in", wxGetHomeDir(),
                      wxDD_DEFAULT_STYLE);
  if (chooser.ShowModal() != wxID_OK) return;
  std::string error;
  const std::optional<std::string> written =
      ExportDiagnostics(chooser.GetPath().utf8_string(), error);
  wxMessageDialog box(this,
                      written ? "The diagnostics are in " + FromUtf8(*written) +
                                    ". They hold no password; attach the folder to a report."
                              : "The diagnostics could not be written: " + FromUtf8(error),
                      "Export Diagnostics", wxOK | (written ? wxICON_INFORMATION : wxICON_ERROR));
  box.ShowModal();
}

void TrackerFrame::UpdateIndicators() { model_->Refresh(); }

void TrackerFrame::RequestRedraw() {
  // A request made while one is pending joins it: that redraw has not read the view yet.
  if (!redraw_requested_.exchange(true)) mailbox_.Post([this] { SendEvent(STATE_CHANGED); });
}

void TrackerFrame::ApplySettings() {
  // What the model counts; the rest of the settings change only how the views draw.
  model_->SetSettings({GetTrackerConfig().show_hunt_panels});
  RequestRedraw();
}

void TrackerFrame::SetStatusMessage(std::string text) {
  // The toolkit's string is made on the user-interface thread: wxString shares its buffer
  // between copies, so none may be made on the calling thread.
  mailbox_.Post([this, text = std::move(text)] { SendEvent(STATUS_CHANGED, FromUtf8(text)); });
}

void TrackerFrame::ShowConnectionError(const std::string& text) {
  tracker_panel_->HidePopups();
  wxMessageBox(FromUtf8(text), "Connection failed", wxOK | wxICON_ERROR);
}

void TrackerFrame::QueueConnectionError(std::string text) {
  mailbox_.Post([this, text = std::move(text)] { ShowConnectionError(text); });
}

void TrackerFrame::OnAbout(wxCommandEvent&) {
  tracker_panel_->HidePopups();
  AboutBox box(this);
  box.ShowModal();
}

void TrackerFrame::OnExit(wxCommandEvent&) { Close(true); }

void TrackerFrame::OnConnect(wxCommandEvent&) {
  tracker_panel_->HidePopups();
  RunConnectCommand(*this);
}

void TrackerFrame::OnSettings(wxCommandEvent&) {
  tracker_panel_->HidePopups();
  RunSettingsCommand(*this);
}

void TrackerFrame::OnCheckForUpdates(wxCommandEvent&) { CheckForUpdates(true); }

void TrackerFrame::CheckForUpdates(bool manual) {
  StartUpdateCheck(update_requests_, manual,
                   [this](const std::string& text) { ShowStatus(FromUtf8(text)); });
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
  // Once followed, a slot state that is no longer is shown as such.
  RecordConnectionOnceAccepted(*this);
  const std::shared_ptr<const TrackerView> view = model_->View();
  tracker_panel_->SetDimmed(view->slot->HasSlotLocationList() && !GetAPState().IsSlotOnline());
  tracker_panel_->SetAttemptUnderWay(GetAPState().IsConnecting());
  tracker_panel_->UpdateIndicators(view);
  ShowMapElsewhere();
  side_pane_->UpdateIndicators(view);
  ShowTitle();
  const MapProgress& progress = tracker_panel_->GetProgress();
  // Laid out again only when it changed: a burst of items mostly leaves the counts as they were.
  if (const wxString counts = ProgressText(progress); counts != GetStatusBar()->GetStatusText(1)) {
    SetStatusText(counts, 1);
  }
  if (progress.new_in_reach > 0) {
    ShowNotice(progress.new_in_reach == 1
                   ? wxString("1 new location in reach")
                   : wxString::Format("%d new locations in reach", progress.new_in_reach));
  }
}

void TrackerFrame::ShowMapElsewhere() {
  if (BroadcastWindow* broadcast = GetBroadcastWindow()) broadcast->ShowStatesOf(*tracker_panel_);
  live_page_.Publish(*tracker_panel_, tracker_panel_->IsDimmed(),
                     tracker_panel_->IsAttemptUnderWay());
}

void TrackerFrame::ApplyLivePageSetting() {
  const std::string problem = live_page_.Apply(GetTrackerConfig());
  if (problem.empty()) return;
  ShowStatus(FromUtf8(problem));
  wxMessageBox(FromUtf8(problem + ".\n\nChoose another port in File > Settings, or close the "
                                  "program that uses this one."),
               "Live page", wxOK | wxICON_WARNING, this);
}

void TrackerFrame::OnStatusChanged(wxCommandEvent& event) {
  ShowStatus(event.GetString());
  // Every step that starts or ends an attempt comes with a status text; a map without a slot
  // says which it is.
  const bool under_way = GetAPState().IsConnecting();
  if (tracker_panel_->ShowsNoSlot() && under_way != tracker_panel_->IsAttemptUnderWay()) {
    RequestRedraw();
  }
  // The connection's news come with a status text, and a redraw after them.
  ShowTitle();
}

void TrackerFrame::ShowTitle() {
  wxString title = kProgramDisplayName;
  if (GetAPState().IsSlotOnline()) {
    const SlotGame& game = model_->View()->slot->Game();
    if (!game.slot_name.empty()) {
      title += FromUtf8(" \u2014 " + game.slot_name + " on " + game.server);
    }
  }
  if (GetTitle() != title) SetTitle(title);
}
