// The connection lifecycle of APState: Connect and its wait, the poll thread, the handlers that the
// client calls from inside its poll, and the refresh step that follows every change of the slot
// state.

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "connection/ap_client/ap_client.h"
#include "connection/ap_client/packets.h"
#include "connection/ap_state.h"
#include "connection/data_packages.h"
#include "connection/frame_link.h"
#include "slot_state/slot_state.h"
#include "util/log.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kGameName = "Lingo";
// Items from other worlds (1), from the slot's own world (2) and the starting inventory (4).
constexpr int kItemsHandling = 7;
// Servers from 0.6 on refuse clients below 0.5.0 on games generated with 0.6.2 or later; older
// servers only check a minimum far below.
constexpr APVersion kClientVersion{0, 6, 2};
// Looked for in the working directory, the one file the tracker does not find beside itself.
constexpr const char* kCertificateFile = "cacert.pem";
constexpr auto kPollInterval = 100ms;
constexpr int kConnectWaits = 100;
constexpr auto kConnectWait = kConnectWaits * kPollInterval;
constexpr int kClientIdBytes = 16;

constexpr const char* kReconnectingStatus =
    "Disconnected from Archipelago. Attempting to reconnect...";
constexpr const char* kDisconnectedStatus = "Disconnected from Archipelago.";
constexpr const char* kTimeoutMessage = "Timeout while connecting to Archipelago server.";
constexpr const char* kConnectedStatus = "Connected to Archipelago!";

std::string ConnectingStatus(const std::string& server) {
  return "Connecting to " + server + "\u2026";
}

// 32 lowercase hex digits, drawn afresh for every Connect from the system's random source (two
// trackers started in the same second must not send the same id) and kept nowhere.
std::string MakeClientId() {
  std::array<unsigned, kClientIdBytes> bytes{};
  try {
    std::random_device random;
    for (unsigned& byte : bytes) byte = random() & 0xff;
  } catch (const std::exception&) {
    // No random source in this environment: the clock and the address of a stack variable still
    // tell two processes apart.
    std::seed_seq seed{
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
        static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&bytes))};
    std::mt19937 generator(seed);
    for (unsigned& byte : bytes) byte = generator() & 0xff;
  }
  std::string id;
  id.reserve(2 * kClientIdBytes);
  for (unsigned byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    id += digits;
  }
  return id;
}

std::string CertificatePath() {
  std::error_code error;
  return std::filesystem::exists(kCertificateFile, error) ? kCertificateFile : "";
}

// "Could not connect to Archipelago." and one sentence per refusal code, in the order received.
std::string RefusalMessage(const std::vector<std::string>& errors) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kSentences = {{
      {"InvalidSlot", "Invalid player name."},
      {"InvalidGame", "The specified player is not playing Lingo."},
      {"IncompatibleVersion", "The Archipelago server is not the correct version for this client."},
      {"InvalidPassword", "Incorrect password."},
      {"InvalidItemsHandling",
       "Invalid item handling flag. This is a bug with the tracker. Please report it to the "
       "vantrel GitHub."},
  }};
  std::string message = "Could not connect to Archipelago.";
  for (const std::string& error : errors) {
    std::string_view sentence = "Unknown error.";
    for (const auto& [code, text] : kSentences) {
      if (code == error) sentence = text;
    }
    message += ' ';
    message += sentence;
  }
  return message;
}

}  // namespace

void APConnect(std::string server, std::string player, std::string password) {
  GetAPState().Connect(std::move(server), std::move(player), std::move(password));
}

void APStartConnect(std::string server, std::string player, std::string password) {
  GetAPState().StartConnect(std::move(server), std::move(player), std::move(password));
}

void APState::SetTrackerFrame(FrameLink* frame) {
  std::lock_guard lock(frame_mutex);
  tracker_frame = frame;
}

void APState::SetStatusMessage(std::string text) {
  std::lock_guard lock(frame_mutex);
  if (tracker_frame) tracker_frame->SetStatusMessage(std::move(text));
}

void APState::QueueConnectionError(std::string text) {
  std::lock_guard lock(frame_mutex);
  if (tracker_frame) tracker_frame->QueueConnectionError(std::move(text));
}

void APState::ShowConnectionError(std::string text) {
  // The box is modal, so frame_mutex is not held while it is open; only this thread changes the
  // frame, so the pointer stays good meanwhile.
  FrameLink* frame = nullptr;
  {
    std::lock_guard lock(frame_mutex);
    frame = tracker_frame;
  }
  if (frame) frame->ShowConnectionError(std::move(text));
}

void APState::RequestRedraw() {
  std::lock_guard lock(frame_mutex);
  if (tracker_frame) tracker_frame->UpdateIndicators();
}

void APState::RefreshTracker() {
  WriteLog("Refreshing display...");
  if (recalculation) recalculation();
  RequestRedraw();
}

void APState::PollOnce() {
  std::lock_guard lock(client_lock);
  if (!client) return;
  // A handler that throws leaves this poll only; the client stays usable and the thread goes on.
  try {
    client->poll();
    CheckAttemptLocked();
    ReportReconnectingLocked();
  } catch (const std::exception& failure) {
    WriteLog(std::string("Error while handling the Archipelago server's messages: ") +
             failure.what());
  } catch (...) {
    WriteLog("Error while handling the Archipelago server's messages");
  }
}

void APState::DestroyClientLocked() {
  if (!client) return;
  client->reset();  // closes its connection; no handler runs after this
  client.reset();
  session_active = false;
}

bool APState::HasClient() const {
  std::lock_guard lock(client_lock);
  return client != nullptr;
}

bool APState::StartPollThread() {
  try {
    std::thread([this] {
      pthread_setname_np(pthread_self(), "vantrel-poll");
      for (;;) {
        PollOnce();
        std::this_thread::sleep_for(kPollInterval);
      }
    }).detach();
  } catch (const std::system_error& failure) {
    WriteLog(std::string("Cannot start the poll thread: ") + failure.what());
    return false;
  }
  return true;
}

void APState::StopPollingAtExit() {
  if (polling_stopped_at_exit.exchange(true)) return;
  // Never unlocked: the poll thread waits here until the process is gone. No client code runs
  // at exit, since the libraries beneath it may already have destroyed their own statics.
  client_lock.lock();
}

void APState::BeginAttempt(std::string server, std::string player, std::string password) {
  if (!initialized) {
    WriteLog("Initializing APState...");
    if (StartPollThread()) {
      try {
        GetSlotState().BuildTrackedKeys();
      } catch (const std::exception& failure) {
        WriteLog(std::string("Cannot list the data-storage keys to watch: ") + failure.what());
      }
      initialized = true;
    }
  }

  SetStatusMessage(ConnectingStatus(server));
  WriteLog("Connecting to Archipelago server (" + server + ")...");
  WriteLog("Destroying old AP client...");
  const bool had_slot = HasSlot();

  {
    std::lock_guard lock(client_lock);
    DestroyClientLocked();
    std::string certificate_path = CertificatePath();
    std::string client_id = MakeClientId();
    try {
      client = std::make_unique<APClient>(std::move(client_id), kGameName, server,
                                          std::move(certificate_path));
    } catch (const std::exception& failure) {
      // Nothing will answer; the wait times out and says so.
      WriteLog(std::string("Cannot create the Archipelago client: ") + failure.what());
    }
    session_active = client != nullptr;
    GetSlotState().ResetSlotState();
    pending_packages.clear();
    connected = false;
    connection_settled = false;
    connection_failed = false;
    slot_online = false;
    attempt_deadline.reset();
    reconnecting_text.clear();
    reconnect_failure.clear();
    attempt_server = server;
    if (client) RegisterHandlers(server, player, password);
  }
  // Only now can the poll thread reach the new client, with all its handlers and a fresh state.
  RegisterExitHook();
  // The views forget the old slot now: whatever the new attempt comes to, nothing of the old
  // room stays on screen as if it were followed.
  if (had_slot) RequestRedraw();
}

void APState::Connect(std::string server, std::string player, std::string password) {
  BeginAttempt(std::move(server), std::move(player), std::move(password));

  for (int waits = 0; !connection_settled && waits < kConnectWaits; ++waits) {
    std::this_thread::sleep_for(kPollInterval);
  }
  if (!connection_settled) TimeOut();
  // The attempt ended in a failure that the client's retries would not mend; its box is queued.
  if (connection_failed) {
    std::lock_guard lock(client_lock);
    DestroyClientLocked();
  }
  RegisterExitHook();

  if (connected) {
    try {
      RefreshTracker();
    } catch (const std::exception& failure) {
      WriteLog(std::string("Cannot refresh the display: ") + failure.what());
    }
  }
}

void APState::StartConnect(std::string server, std::string player, std::string password) {
  BeginAttempt(std::move(server), std::move(player), std::move(password));
  std::lock_guard lock(client_lock);
  if (!connection_settled) attempt_deadline = std::chrono::steady_clock::now() + kConnectWait;
}

void APState::RegisterExitHook() {
  // Exit runs this before it destroys anything made until now: the log, the world and whatever
  // the client's libraries made while connecting. A new registration after every attempt keeps
  // that true for what later attempts make.
  std::atexit([] { GetAPState().StopPollingAtExit(); });
}

void APState::CheckAttemptLocked() {
  if (!attempt_deadline) return;
  if (connection_settled) {
    // Answered: what the client's libraries made for it is older than this registration.
    attempt_deadline.reset();
    RegisterExitHook();
    // A failure that the client's retries would not mend ends it; its box is queued.
    if (connection_failed) DestroyClientLocked();
    return;
  }
  if (std::chrono::steady_clock::now() < *attempt_deadline) return;
  attempt_deadline.reset();
  connected = false;
  connection_settled = true;
  DestroyClientLocked();
  SetStatusMessage(kDisconnectedStatus);
  WriteLog(kTimeoutMessage);
  QueueConnectionError(kTimeoutMessage);
}

void APState::ReportReconnectingLocked() {
  // Only once the slot was accepted: until then the attempt's own texts stand.
  std::string text;
  if (client && connected && connection_settled && !slot_online) {
    if (client->state() == APClientState::kSocketConnecting) {
      text = ConnectingStatus(attempt_server);
    } else if (auto next = client->next_attempt()) {
      const auto left =
          std::chrono::ceil<std::chrono::seconds>(*next - std::chrono::steady_clock::now());
      text = (reconnect_failure.empty() ? std::string(kDisconnectedStatus) : reconnect_failure) +
             " Next attempt in " + std::to_string(std::max<int64_t>(left.count(), 1)) + " s.";
    }
  }
  if (text == reconnecting_text) return;
  reconnecting_text = text;
  if (!text.empty()) SetStatusMessage(std::move(text));
}

void APState::Disconnect() {
  {
    std::lock_guard lock(client_lock);
    if (!client) return;
    DestroyClientLocked();
    connected = false;
    connection_settled = true;
    slot_online = false;
    attempt_deadline.reset();
    reconnecting_text.clear();
  }
  WriteLog("Disconnected from Archipelago.");
  SetStatusMessage(kDisconnectedStatus);
  // The map shows the slot state it has, as no longer followed.
  RequestRedraw();
}

void APState::TimeOut() {
  connected = false;
  connection_settled = true;
  slot_online = false;
  {
    std::lock_guard lock(client_lock);
    DestroyClientLocked();
    // A slot accepted between the last wait and this lock has no client any more.
    connected = false;
  }
  SetStatusMessage(kDisconnectedStatus);
  WriteLog(kTimeoutMessage);
  ShowConnectionError(kTimeoutMessage);
}

void APState::RegisterHandlers(const std::string& server, const std::string& player,
                               const std::string& password) {
  client->set_room_info_handler([this, player, password] { OnRoomInfo(player, password); });
  client->set_location_checked_handler([this](const std::vector<int64_t>& locations) {
    GetSlotState().RecordCheckedLocations(locations);
    RefreshTracker();
  });
  client->set_slot_disconnected_handler([this] {
    SetStatusMessage(kReconnectingStatus);
    WriteLog("Slot disconnected from Archipelago. Attempting to reconnect...");
    OnConnectionLost();
  });
  client->set_socket_disconnected_handler([this] {
    // The socket of a refused slot is not opened again (the slot would only be refused again),
    // so its end promises no reconnect; the next Connect starts over.
    if (!client->will_reconnect()) {
      SetStatusMessage(kDisconnectedStatus);
      WriteLog("Socket disconnected from Archipelago.");
      OnConnectionLost();
      return;
    }
    SetStatusMessage(kReconnectingStatus);
    WriteLog("Socket disconnected from Archipelago. Attempting to reconnect...");
    OnConnectionLost();
  });
  client->set_items_received_handler([this](const std::vector<NetworkItem>& items) {
    std::vector<ReceivedItem> received;
    received.reserve(items.size());
    for (const NetworkItem& item : items) {
      received.push_back({item.item, item.location, item.player, item.index});
    }
    GetSlotState().RecordReceivedItems(received);
    RefreshTracker();
  });
  client->set_retrieved_handler([this](const std::map<std::string, json>& values) {
    SlotState& slot = GetSlotState();
    slot.StoreRetrievedValues(values);
    if (const std::string hints_key = slot.GetHintsKey(); !hints_key.empty()) {
      if (auto hints = values.find(hints_key); hints != values.end())
        slot.StoreHints(hints->second);
    }
    RefreshTracker();
  });
  client->set_set_reply_handler([this](const std::string& key, const json& value, const json&) {
    SlotState& slot = GetSlotState();
    // Hints change what the popups and the Hints page show, not what is in reach.
    if (const std::string hints_key = slot.GetHintsKey(); !hints_key.empty() && key == hints_key) {
      slot.StoreHints(value);
      RequestRedraw();
      return;
    }
    slot.StoreDataStorageValue(key, value);
    RefreshTracker();
  });
  client->set_data_package_handler(
      [this](const std::string& game, const json& package) { OnDataPackage(game, package); });
  client->set_slot_connected_handler([this, server, player](const json& slot_data) {
    OnSlotConnected(server, player, slot_data);
  });
  client->set_slot_refused_handler(
      [this](const std::vector<std::string>& errors) { OnSlotRefused(errors); });
  client->set_connection_error_handler(
      [this](const std::string& message) { OnConnectionError(message); });
}

void APState::OnRoomInfo(const std::string& player, const std::string& password) {
  // The server sends the slot's whole item list again after every (re)connection; behind the
  // same address another game may run now, and nothing of the old one may stay.
  const std::string seed_name = client->get_seed_name();
  const bool another_game = GetSlotState().StartRoom(seed_name);
  if (another_game) WriteLog("Connected to a different game (seed " + seed_name + ")");
  // Whether a password is given, never the password.
  WriteLog("Connected to Archipelago server. Authenticating as " + player +
           (password.empty() ? " without password" : " with password"));
  SetStatusMessage("Connected to Archipelago server. Authenticating...");
  client->ConnectSlot(player, password, kItemsHandling, {"Tracker"}, kClientVersion);
  // The views forget the old game now, even if the new one refuses the slot.
  if (another_game) RefreshTracker();
}

void APState::OnSlotConnected(const std::string& server, const std::string& player,
                              const json& slot_data) {
  SetStatusMessage(std::string(kConnectedStatus) + " \u2014 " + player + " on " + server);
  WriteLog(kConnectedStatus);
  SlotState& slot = GetSlotState();
  slot.SetDataStoragePrefix(client->get_player_number());
  std::map<int, std::string> names;
  for (const NetworkPlayer& other : client->get_players()) {
    if (other.team == client->get_team_number()) names[other.slot] = other.alias;
  }
  slot.SetPlayerNames(std::move(names));
  slot.ReadSlotOptions(slot_data);
  slot.ReadConnectedLocations(client->get_missing_locations(), client->get_checked_locations());
  slot.SetGame({VersionText(client->get_server_version()), client->get_seed_name(), player,
                client->get_player_number(), server});
  // A map drawn from a world that lacks what the slot uses would look right and be wrong.
  if (std::string mismatch = GetWorldMismatchMessage(); !mismatch.empty()) {
    WriteLog(mismatch);
    SetStatusMessage(std::move(mismatch));
  }
  connected = true;
  connection_settled = true;
  slot_online = true;
  reconnect_failure.clear();
  RefreshTracker();
  const int team = client->get_team_number();
  std::vector<std::string> keys =
      slot.SetVictoryKeyAndMakeKeyList(team, client->get_player_number());
  std::map<int, std::string> games;
  for (const NetworkPlayer& other : client->get_players()) {
    if (other.team == team) games[other.slot] = other.game;
  }
  slot.SetHintSlot(team, client->get_player_number(), games);
  // Before the goal key, which stays the last.
  keys.insert(keys.end() - 1, slot.GetHintsKey());
  client->Get(keys);
  client->SetNotify(keys);
  RequestDataPackages(games);
}

void APState::RequestDataPackages(const std::map<int, std::string>& games_by_slot) {
  // What an earlier socket asked for will never come on this one.
  pending_packages.clear();
  SlotState& slot = GetSlotState();
  const std::map<std::string, std::string>& checksums = client->get_datapackage_checksums();
  size_t left_out = 0;
  const std::vector<std::string> games = GamesToName(games_by_slot, &left_out);
  int from_cache = 0;
  std::vector<std::string> wanted;
  for (const std::string& game : games) {
    auto named = checksums.find(game);
    const std::string checksum = named == checksums.end() ? "" : named->second;
    if (!slot.NeedsGameNames(game, checksum)) continue;
    std::string problem;
    if (std::optional<GameNames> names = ReadCachedDataPackage(game, checksum, &problem)) {
      from_cache += KeepGameNames(std::move(*names));
      continue;
    }
    if (!problem.empty()) WriteLog("Data package cache: " + problem + "; asking the server");
    wanted.push_back(game);
  }
  std::string line = "Data packages: " + std::to_string(from_cache) + " from the cache, " +
                     std::to_string(wanted.size()) + " asked of the server";
  if (left_out > 0) {
    line += "; " + std::to_string(left_out) + " more games left unnamed (at most " +
            std::to_string(kMostGamesNamed) + " are named)";
  }
  if (const size_t unplayed = CountUnplayedGames(client->get_room_games(), games_by_slot)) {
    line += "; " + std::to_string(unplayed) +
            " more games that the room lists are played by no one of the team";
  }
  WriteLog(line);
  if (from_cache > 0) RequestRedraw();
  // One game per request, so that each answer stays a frame of one game's size.
  for (const std::string& game : wanted) {
    if (!client->GetDataPackage({game})) break;
    auto named = checksums.find(game);
    pending_packages[game] = named == checksums.end() ? "" : named->second;
  }
}

void APState::OnDataPackage(const std::string& game, const json& package) {
  auto pending = pending_packages.find(game);
  if (pending == pending_packages.end()) {
    WriteLog("Data package of \"" + ap::ForLog(game, 80) + "\" ignored: not asked for");
    return;
  }
  const std::string expected = pending->second;
  pending_packages.erase(pending);
  std::string problem;
  std::optional<GameNames> names = ReadGameNames(game, package, &problem);
  if (!names) {
    WriteLog("Data package of \"" + ap::ForLog(game, 80) + "\" " + problem +
             "; its names stay unknown");
    return;
  }
  WriteLog("Data package of \"" + ap::ForLog(game, 80) +
           "\": " + std::to_string(names->items.size()) + " items, " +
           std::to_string(names->locations.size()) + " locations");
  if (!expected.empty() && names->checksum != expected) {
    WriteLog("Data package of \"" + ap::ForLog(game, 80) +
             "\" has another checksum than the room named; kept under its own");
  }
  // A package refused for lack of room in memory is not cached either.
  const std::string checksum = names->checksum;
  if (!KeepGameNames(std::move(*names))) return;
  if (!checksum.empty() && !WriteCachedDataPackage(game, checksum, package, &problem)) {
    WriteLog("Data package cache: cannot keep the package of \"" + ap::ForLog(game, 80) +
             "\": " + problem);
  }
  RequestRedraw();
}

void APState::OnConnectionError(const std::string& message) {
  WriteLog(message);
  // After the slot was accepted the client goes on trying by itself, and the status says why it
  // has not got back yet. While Connect waits, this is its answer.
  if (connection_settled) {
    reconnect_failure = message;
    SetStatusMessage(message);
    return;
  }
  // Settled before the status text goes out: the window reads the attempt's state with it.
  connected = false;
  connection_failed = true;
  connection_settled = true;
  SetStatusMessage(message);
  QueueConnectionError(message);
}

void APState::OnConnectionLost() {
  if (!slot_online.exchange(false)) return;
  // The map shows the slot state it has, as no longer followed.
  RequestRedraw();
}

void APState::OnSlotRefused(const std::vector<std::string>& errors) {
  connected = false;
  connection_settled = true;
  slot_online = false;
  // A refused slot is followed no more; a reconnection refused in a game of another seed has
  // nothing but default options. Either way the views show no slot, as before the first
  // connection.
  const bool had_slot = HasSlot();
  GetSlotState().ResetSlotState();
  pending_packages.clear();
  SetStatusMessage(kDisconnectedStatus);
  std::string message = RefusalMessage(errors);
  WriteLog(message);
  if (had_slot) RequestRedraw();
  // The box belongs to the user-interface thread; this handler only hands it over.
  QueueConnectionError(std::move(message));
}
