// The connection lifecycle of APState: Connect and its wait, the network thread, the handlers that
// the client calls from inside its loop, and the refresh step that follows every change of the
// slot state.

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
#include "connection/connection_events.h"
#include "connection/data_packages.h"
#include "game_data/world.h"
#include "game_data/world_origin.h"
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
constexpr auto kConnectWait = 10s;
// How long the drift check waits for the game's Lingo data package before it checks without it.
constexpr auto kDriftPackageWait = 10s;
// Unknown item ids kept for the drift check of one game; a hostile server could name millions.
constexpr size_t kMostUnknownItemsKept = 10000;
constexpr int kClientIdBytes = 16;

// The client's own limits on one socket's steps, kept past the attempt's wait so that an attempt
// that gets no answer always ends as a time-out of the attempt, never as a lost socket that the
// client would try again a moment before the wait runs out.
APClientTimings ClientTimings() {
  APClientTimings timings;
  constexpr auto kPastTheWait =
      std::chrono::duration_cast<std::chrono::milliseconds>(kConnectWait + 2s);
  timings.open_timeout = std::max(timings.open_timeout, kPastTheWait);
  timings.room_info_timeout = std::max(timings.room_info_timeout, kPastTheWait);
  timings.connect_reply_timeout = std::max(timings.connect_reply_timeout, kPastTheWait);
  return timings;
}

constexpr const char* kTimeoutMessage = "Timeout while connecting to Archipelago server.";
constexpr const char* kConnectedLine = "Connected to Archipelago!";

using Change = SlotChangedEvent::SlotChange;

FailedEvent::Reason FailureReason(APConnectionError kind) {
  switch (kind) {
    case APConnectionError::kUnreachable:
      return FailedEvent::Reason::kUnreachable;
    case APConnectionError::kCertificate:
      return FailedEvent::Reason::kCertificate;
    case APConnectionError::kMalformedAnswer:
      return FailedEvent::Reason::kMalformedAnswer;
    case APConnectionError::kBadAddress:
      return FailedEvent::Reason::kBadAddress;
  }
  return FailedEvent::Reason::kUnreachable;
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
  id.reserve(std::size_t{2} * kClientIdBytes);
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

void APConnect(const std::string& server, const std::string& player, const std::string& password) {
  GetAPState().Connect(server, player, password);
}

void APStartConnect(const std::string& server, const std::string& player,
                    const std::string& password) {
  GetAPState().StartConnect(server, player, password);
}

void APState::SetListener(ConnectionListener* new_listener) {
  std::lock_guard lock(listener_mutex);
  listener = new_listener;
}

void APState::Report(ConnectionEvent event) {
  std::lock_guard lock(listener_mutex);
  if (listener) listener->OnConnectionEvent(std::move(event));
}

void APState::ReportChange(unsigned changes) { Report(SlotChangedEvent{changes}); }

void APState::RefreshTracker(unsigned changes) {
  WriteLog("Refreshing display...");
  ReportChange(changes);
}

void APState::RunNetworkThread() {
  std::unique_lock lock(client_lock);
  network_thread = std::this_thread::get_id();
  for (;;) {
    client_changed.wait(lock,
                        [&] { return exiting || (client && generation_run != client_generation); });
    if (exiting) {
      // No client code runs at exit, since the libraries beneath it may already have destroyed
      // their own statics: the thread waits here until the process is gone.
      for (;;) client_changed.wait(lock);
    }
    APClient* const running = client.get();
    generation_run = client_generation;
    running_client = running;
    lock.unlock();
    // A handler that throws leaves run() only; the client stays usable and the thread goes on.
    for (bool stopped = false; !stopped;) {
      try {
        running->run();
        stopped = true;
      } catch (const std::exception& failure) {
        WriteLog(std::string("Error while handling the Archipelago server's messages: ") +
                 failure.what());
      } catch (...) {
        WriteLog("Error while handling the Archipelago server's messages");
      }
    }
    lock.lock();
    running_client = nullptr;
    if (ended_client.get() == running) ended_client.reset();
    client_changed.notify_all();
  }
}

void APState::DestroyClient(std::unique_lock<std::mutex>& lock) {
  if (client) client->stop();
  // Also a client that ended itself may still be finishing the handler that ended it.
  client_changed.wait(lock, [&] { return running_client == nullptr; });
  client.reset();
  session_active = false;
}

void APState::EndClientFromItsLoop(APClient& ending) {
  ending.reset();  // closes its connection; no handler runs after this
  ending.stop();
  std::lock_guard lock(client_lock);
  if (client.get() != &ending) return;
  ended_client = std::move(client);
  session_active = false;
}

void APState::Settle() {
  {
    std::lock_guard lock(client_lock);
    connection_settled = true;
  }
  client_changed.notify_all();
}

void APState::RegisterExitHookForAttempt() {
  if (exit_hook_for_attempt) return;
  exit_hook_for_attempt = true;
  RegisterExitHook();
}

bool APState::HasClient() const {
  std::lock_guard lock(client_lock);
  return client != nullptr;
}

bool APState::StartNetworkThread() {
  try {
    std::thread([this] {
      pthread_setname_np(pthread_self(), "vantrel-network");
      RunNetworkThread();
    }).detach();
  } catch (const std::system_error& failure) {
    WriteLog(std::string("Cannot start the network thread: ") + failure.what());
    return false;
  }
  return true;
}

void APState::Shutdown() {
  std::unique_lock lock(client_lock);
  StopNetworkLocked(lock);
}

void APState::StopNetworkLocked(std::unique_lock<std::mutex>& lock) {
  exiting = true;
  // From a handler: the network thread stays where it is.
  if (std::this_thread::get_id() == network_thread) return;
  if (client) client->stop();
  if (ended_client) ended_client->stop();
  client_changed.wait(lock, [&] { return running_client == nullptr; });
}

void APState::StopNetworkAtExit() {
  if (network_stopped_at_exit.exchange(true)) return;
  std::unique_lock lock(client_lock);
  StopNetworkLocked(lock);
  // Never unlocked: nothing touches the client from here on.
  lock.release();
}

void APState::BeginAttempt(const std::string& server, const std::string& player,
                           const std::string& password) {
  if (!initialized) {
    WriteLog("Initializing APState...");
    if (StartNetworkThread()) {
      try {
        GetSlotState().BuildTrackedKeys();
      } catch (const std::exception& failure) {
        WriteLog(std::string("Cannot list the data-storage keys to watch: ") + failure.what());
      }
      initialized = true;
    }
  }

  Report(ConnectingEvent{server, false});
  WriteLog("Connecting to Archipelago server (" + server + ")...");
  WriteLog("Destroying old AP client...");
  const bool had_slot = HasSlot();

  {
    std::unique_lock lock(client_lock);
    DestroyClient(lock);
    std::string certificate_path = CertificatePath();
    std::string client_id = MakeClientId();
    try {
      client = std::make_unique<APClient>(std::move(client_id), kGameName, server,
                                          std::move(certificate_path), ClientTimings());
    } catch (const std::exception& failure) {
      // Nothing will answer; the wait times out and says so.
      WriteLog(std::string("Cannot create the Archipelago client: ") + failure.what());
    }
    session_active = client != nullptr;
    GetSlotState().ResetSlotState();
    pending_packages.clear();
    packages_asked.clear();
    connected = false;
    connection_settled = false;
    slot_online = false;
    reported_regaining.reset();
    reconnect_failure.clear();
    next_attempt.reset();
    exit_hook_for_attempt = false;
    attempt_server = server;
    ResetDrift();
    if (client) {
      RegisterHandlers(*client, server, player, password);
      ++client_generation;
    }
  }
  // Only now can the network thread reach the new client, with all its handlers and a fresh
  // state.
  client_changed.notify_all();
  RegisterExitHook();
  // The views forget the old slot now: whatever the new attempt comes to, nothing of the old
  // room stays on screen as if it were followed.
  if (had_slot) ReportChange(Change::kSlot);
}

void APState::Connect(const std::string& server, const std::string& player,
                      const std::string& password) {
  BeginAttempt(server, player, password);

  bool settled = false;
  {
    std::unique_lock lock(client_lock);
    settled =
        client_changed.wait_for(lock, kConnectWait, [&] { return connection_settled.load(); });
  }
  if (!settled) TimeOut();
  RegisterExitHook();

  if (connected) {
    try {
      RefreshTracker(Change::kSlot);
    } catch (const std::exception& failure) {
      WriteLog(std::string("Cannot refresh the display: ") + failure.what());
    }
  }
}

void APState::StartConnect(const std::string& server, const std::string& player,
                           const std::string& password) {
  const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
  BeginAttempt(server, player, password);
  std::lock_guard lock(client_lock);
  if (APClient* const attempt = client.get()) {
    attempt->post_at(deadline, [this, attempt] { OnAttemptDeadline(*attempt); });
  }
}

void APState::RegisterExitHook() {
  // Exit runs this before it destroys anything made until now: the log, the world and whatever
  // the client's libraries made while connecting. A new registration after every attempt keeps
  // that true for what later attempts make.
  std::atexit([] { GetAPState().StopNetworkAtExit(); });
}

void APState::OnAttemptDeadline(APClient& attempt) {
  if (connection_settled) return;
  connected = false;
  EndClientFromItsLoop(attempt);
  Settle();
  WriteLog(kTimeoutMessage);
  Report(FailedEvent{FailedEvent::Reason::kTimeout, kTimeoutMessage, false});
}

void APState::OnAttempt(APClient& attempt,
                        std::optional<std::chrono::steady_clock::time_point> next) {
  next_attempt = next;
  CountDown(attempt, ++countdown_generation);
}

void APState::CountDown(APClient& attempt, uint64_t countdown) {
  if (countdown != countdown_generation) return;
  ReportReconnecting();
  if (!next_attempt) return;
  // The count changes whenever a whole number of seconds is left; the last one ends with the
  // attempt, which reports itself.
  const auto whole =
      std::chrono::floor<std::chrono::seconds>(*next_attempt - std::chrono::steady_clock::now());
  if (whole < 1s) return;
  attempt.post_at(*next_attempt - whole,
                  [this, &attempt, countdown] { CountDown(attempt, countdown); });
}

void APState::ReportReconnecting() {
  // Only once the slot was accepted: until then the attempt's own events stand.
  if (!connected || !connection_settled || slot_online) {
    reported_regaining.reset();
    return;
  }
  Regaining now;
  if (next_attempt) {
    const auto left =
        std::chrono::ceil<std::chrono::seconds>(*next_attempt - std::chrono::steady_clock::now());
    now.seconds_left = static_cast<int>(std::max<int64_t>(left.count(), 1));
    now.why = reconnect_failure;
  }
  if (now == reported_regaining) return;
  reported_regaining = now;
  if (!next_attempt) {
    Report(ConnectingEvent{attempt_server, true});
    return;
  }
  LostEvent countdown;
  countdown.next_attempt = next_attempt;
  countdown.seconds_to_next_attempt = now.seconds_left;
  countdown.why = now.why;
  Report(std::move(countdown));
}

void APState::Disconnect() {
  {
    std::unique_lock lock(client_lock);
    if (!client) return;
    DestroyClient(lock);
    connected = false;
    connection_settled = true;
    slot_online = false;
    reported_regaining.reset();
    next_attempt.reset();
  }
  WriteLog("Disconnected from Archipelago.");
  Report(DisconnectedEvent{});
  // The map shows the slot state it has, as no longer followed.
  ReportChange(Change::kOnline);
}

void APState::TimeOut() {
  connected = false;
  connection_settled = true;
  slot_online = false;
  {
    std::unique_lock lock(client_lock);
    DestroyClient(lock);
    // A slot accepted between the end of the wait and this lock has no client any more.
    connected = false;
  }
  WriteLog(kTimeoutMessage);
  Report(FailedEvent{FailedEvent::Reason::kTimeout, kTimeoutMessage, false});
}

void APState::RegisterHandlers(APClient& ap_client, const std::string& server,
                               const std::string& player, const std::string& password) {
  APClient* const client_ptr = &ap_client;
  client_ptr->set_room_info_handler(
      [this, client_ptr, player, password] { OnRoomInfo(*client_ptr, player, password); });
  client_ptr->set_location_checked_handler([this](const std::vector<int64_t>& locations) {
    GetSlotState().RecordCheckedLocations(locations);
    RefreshTracker(Change::kChecks);
  });
  client_ptr->set_slot_disconnected_handler([this] {
    LostEvent lost;
    lost.slot_lost = true;
    Report(std::move(lost));
    WriteLog("Slot disconnected from Archipelago. Attempting to reconnect...");
    OnConnectionLost();
  });
  client_ptr->set_socket_disconnected_handler([this, client_ptr] {
    // The socket of a refused slot is not opened again (the slot would only be refused again),
    // so its end promises no reconnect; the next Connect starts over.
    const bool will_reconnect = client_ptr->will_reconnect();
    LostEvent lost;
    lost.will_reconnect = will_reconnect;
    Report(std::move(lost));
    WriteLog(will_reconnect ? "Socket disconnected from Archipelago. Attempting to reconnect..."
                            : "Socket disconnected from Archipelago.");
    OnConnectionLost();
  });
  client_ptr->set_items_received_handler([this](const std::vector<NetworkItem>& items) {
    std::vector<ReceivedItem> received;
    received.reserve(items.size());
    for (const NetworkItem& item : items) {
      received.push_back({item.item, item.location, item.player, item.index});
    }
    GetSlotState().RecordReceivedItems(received);
    RefreshTracker(Change::kItems);
    if (NoteUnknownItems(items)) CheckDriftNow();
  });
  client_ptr->set_retrieved_handler([this](const std::map<std::string, json>& values) {
    SlotState& slot = GetSlotState();
    slot.StoreRetrievedValues(values);
    unsigned changes = Change::kDataStorage;
    if (const std::string hints_key = slot.GetHintsKey(); !hints_key.empty()) {
      if (auto hints = values.find(hints_key); hints != values.end()) {
        slot.StoreHints(hints->second);
        changes |= Change::kHints;
      }
    }
    RefreshTracker(changes);
  });
  client_ptr->set_set_reply_handler([this](const std::string& key, const json& value, const json&) {
    SlotState& slot = GetSlotState();
    // Hints change what the popups and the Hints page show, not what is in reach.
    if (const std::string hints_key = slot.GetHintsKey(); !hints_key.empty() && key == hints_key) {
      slot.StoreHints(value);
      ReportChange(Change::kHints);
      return;
    }
    slot.StoreDataStorageValue(key, value);
    RefreshTracker(Change::kDataStorage);
  });
  client_ptr->set_data_package_handler(
      [this](const std::string& game, const json& package) { OnDataPackage(game, package); });
  client_ptr->set_data_package_answered_handler([this] { OnDataPackageAnswered(); });
  client_ptr->set_slot_connected_handler([this, client_ptr, server, player](const json& slot_data) {
    OnSlotConnected(*client_ptr, server, player, slot_data);
  });
  client_ptr->set_slot_refused_handler(
      [this](const std::vector<std::string>& errors) { OnSlotRefused(errors); });
  client_ptr->set_connection_error_handler(
      [this, client_ptr](APConnectionError kind, const std::string& message) {
        OnConnectionError(*client_ptr, kind, message);
      });
  client_ptr->set_attempt_handler(
      [this, client_ptr](std::optional<std::chrono::steady_clock::time_point> next) {
        OnAttempt(*client_ptr, next);
      });
  client_ptr->set_hint_points_handler([this, client_ptr] { PublishHintPoints(*client_ptr); });
}

void APState::OnRoomInfo(APClient& ap_client, const std::string& player,
                         const std::string& password) {
  // The server sends the slot's whole item list again after every (re)connection; behind the
  // same address another game may run now, and nothing of the old one may stay.
  const std::string seed_name = ap_client.get_seed_name();
  const bool another_game = GetSlotState().StartRoom(seed_name);
  if (another_game) {
    WriteLog("Connected to a different game (seed " + seed_name + ")");
    ResetDrift();
  }
  // Whether a password is given, never the password.
  WriteLog("Connected to Archipelago server. Authenticating as " + player +
           (password.empty() ? " without password" : " with password"));
  Report(AuthenticatingEvent{attempt_server, player});
  ap_client.ConnectSlot(player, password, kItemsHandling, {"Tracker"}, kClientVersion);
  // The views forget the old game now, even if the new one refuses the slot.
  if (another_game) RefreshTracker(Change::kSlot);
}

void APState::OnSlotConnected(APClient& ap_client, const std::string& server,
                              const std::string& player, const json& slot_data) {
  WriteLog(kConnectedLine);
  SlotState& slot = GetSlotState();
  slot.SetDataStoragePrefix(ap_client.get_player_number());
  std::map<int, std::string> names;
  for (const NetworkPlayer& other : ap_client.get_players()) {
    if (other.team == ap_client.get_team_number()) names[other.slot] = other.alias;
  }
  slot.SetPlayerNames(std::move(names));
  slot.ReadSlotOptions(slot_data);
  slot.ReadConnectedLocations(ap_client.get_missing_locations(), ap_client.get_checked_locations());
  // Before a waiting Connect returns, like the rest of what the Connected packet says.
  PublishHintPoints(ap_client);
  slot.SetGame({VersionText(ap_client.get_server_version()), ap_client.get_seed_name(), player,
                ap_client.get_player_number(), server});
  AcceptedEvent accepted;
  accepted.server = server;
  accepted.seed = ap_client.get_seed_name();
  accepted.slot_name = player;
  accepted.slot = ap_client.get_player_number();
  accepted.team = ap_client.get_team_number();
  accepted.server_version = VersionText(ap_client.get_server_version());
  accepted.reconnection = connected;
  // A map drawn from a world that lacks what the slot uses would look right and be wrong.
  accepted.world_mismatch = GetWorldMismatchMessage();
  if (!accepted.world_mismatch.empty()) WriteLog(accepted.world_mismatch);
  connected = true;
  slot_online = true;
  // Told before a waiting Connect returns.
  Report(std::move(accepted));
  Settle();
  reconnect_failure.clear();
  reported_regaining.reset();
  RefreshTracker(Change::kSlot | Change::kOnline);
  const int team = ap_client.get_team_number();
  std::vector<std::string> keys =
      slot.SetVictoryKeyAndMakeKeyList(team, ap_client.get_player_number());
  std::map<int, std::string> games;
  for (const NetworkPlayer& other : ap_client.get_players()) {
    if (other.team == team) games[other.slot] = other.game;
  }
  slot.SetHintSlot(team, ap_client.get_player_number(), games);
  // Before the goal key, which stays the last.
  keys.insert(keys.end() - 1, slot.GetHintsKey());
  ap_client.Get(keys);
  ap_client.SetNotify(keys);
  StartDriftCheck(ap_client, slot_data);
  {
    std::lock_guard lock(published_mutex);
    slot_data_received = slot_data;
  }
  RequestDataPackages(ap_client, games);
  if (!pending_packages.contains(kGameName) && !drift.package_settled) SettleDriftPackage(nullptr);
  // Answered: what the client's libraries and the first refresh made for the attempt is older
  // than this registration.
  RegisterExitHookForAttempt();
}

void APState::RequestDataPackages(APClient& ap_client,
                                  const std::map<int, std::string>& games_by_slot) {
  // What an earlier socket asked for will never come on this one.
  pending_packages.clear();
  packages_asked.clear();
  SlotState& slot = GetSlotState();
  const std::map<std::string, std::string>& checksums = ap_client.get_datapackage_checksums();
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
      if (game == kGameName) SettleDriftPackage(std::make_shared<const GameNames>(*names));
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
  if (const size_t unplayed = CountUnplayedGames(ap_client.get_room_games(), games_by_slot)) {
    line += "; " + std::to_string(unplayed) +
            " more games that the room lists are played by no one of the team";
  }
  WriteLog(line);
  if (from_cache > 0) ReportChange(Change::kNames);
  // One game per request, so that each answer stays a frame of one game's size.
  for (const std::string& game : wanted) {
    if (!ap_client.GetDataPackage({game})) break;
    auto named = checksums.find(game);
    pending_packages[game] = named == checksums.end() ? "" : named->second;
    packages_asked.push_back(game);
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
  if (game == kGameName) {
    SettleDriftPackage(names ? std::make_shared<const GameNames>(*names) : nullptr);
  }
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
  ReportChange(Change::kNames);
}

void APState::OnDataPackageAnswered() {
  if (packages_asked.empty()) return;
  const std::string game = packages_asked.front();
  packages_asked.pop_front();
  // Still pending once its answer is over: the server has no package of the game.
  if (pending_packages.erase(game) == 0) return;
  WriteLog("Data package of \"" + ap::ForLog(game, 80) + "\": the server has none");
  if (game == kGameName) SettleDriftPackage(nullptr);
}

void APState::OnConnectionError(APClient& ap_client, APConnectionError kind,
                                const std::string& message) {
  WriteLog(message);
  // After the slot was accepted the client goes on trying by itself, and the views say why it
  // has not got back yet. While Connect waits, this is its answer.
  if (connection_settled) {
    reconnect_failure = message;
    Report(FailedEvent{FailureReason(kind), message, true});
    ReportReconnecting();
    return;
  }
  // Settled before the views hear of it: the window reads the attempt's state with it. The
  // attempt ends with it; no client stays behind to try again.
  connected = false;
  EndClientFromItsLoop(ap_client);
  Settle();
  Report(FailedEvent{FailureReason(kind), message, false});
}

void APState::OnConnectionLost() {
  if (!slot_online.exchange(false)) return;
  // The map shows the slot state it has, as no longer followed.
  ReportChange(Change::kOnline);
}

void APState::OnSlotRefused(const std::vector<std::string>& errors) {
  connected = false;
  slot_online = false;
  Settle();
  // A refused slot is followed no more; a reconnection refused in a game of another seed has
  // nothing but default options. Either way the views show no slot, as before the first
  // connection.
  const bool had_slot = HasSlot();
  GetSlotState().ResetSlotState();
  pending_packages.clear();
  packages_asked.clear();
  ResetDrift();
  std::string message = RefusalMessage(errors);
  WriteLog(message);
  Report(RefusedEvent{errors, std::move(message)});
  if (had_slot) ReportChange(Change::kSlot);
  RegisterExitHookForAttempt();
}

void APState::ResetDrift() {
  const uint64_t generation = drift.generation + 1;
  drift = DriftState{};
  drift.generation = generation;
  std::lock_guard lock(published_mutex);
  drift_findings.reset();
  slot_data_received = nullptr;
  hint_points = {};
}

void APState::StartDriftCheck(APClient& ap_client, const json& slot_data) {
  // What the items and the package of an earlier socket of the same game brought stays.
  DriftInputs& inputs = drift.inputs;
  inputs.slot_locations = ap_client.get_missing_locations();
  const std::vector<int64_t>& checked = ap_client.get_checked_locations();
  inputs.slot_locations.insert(inputs.slot_locations.end(), checked.begin(), checked.end());
  inputs.slot_data_keys.clear();
  if (slot_data.is_object()) {
    for (const auto& [key, value] : slot_data.items()) inputs.slot_data_keys.push_back(key);
  }
  const APVersion generator = ap_client.get_generator_version();
  inputs.generator_version = generator.major == 0 && generator.minor == 0 && generator.build == 0
                                 ? ""
                                 : VersionText(generator);
  const std::map<std::string, std::string>& checksums = ap_client.get_datapackage_checksums();
  auto checksum = checksums.find(kGameName);
  inputs.lingo_checksum = checksum == checksums.end() ? "" : checksum->second;
  drift.connected = false;
  drift.package_settled = false;
  const uint64_t generation = ++drift.generation;
  // Once the rest of the Connected frame (the slot's items) has been handled.
  ap_client.post([this, generation] {
    if (drift.generation != generation) return;
    drift.connected = true;
    CheckDriftNow();
  });
  ap_client.post_at(std::chrono::steady_clock::now() + kDriftPackageWait, [this, generation] {
    if (drift.generation != generation || drift.package_settled) return;
    WriteLog("Data check: the Lingo data package did not come; checking without it");
    SettleDriftPackage(nullptr);
  });
}

bool APState::NoteUnknownItems(const std::vector<NetworkItem>& items) {
  bool noted = false;
  try {
    for (const NetworkItem& item : items) {
      if (drift.inputs.received_items.size() < kMostUnknownItemsKept &&
          WorldItemName(item.item).empty()) {
        noted = drift.inputs.received_items.insert(item.item).second || noted;
      }
    }
  } catch (const std::exception&) {
    // No world to compare with: the drift check says so when it runs.
  }
  return noted;
}

void APState::SettleDriftPackage(std::shared_ptr<const GameNames> names) {
  if (names) {
    if (drift.inputs.lingo_checksum.empty()) drift.inputs.lingo_checksum = names->checksum;
    drift.inputs.lingo_names = std::move(names);
  }
  drift.package_settled = true;
  CheckDriftNow();
}

void APState::CheckDriftNow() {
  if (!drift.connected || !drift.package_settled) return;
  DriftFindings findings;
  try {
    findings =
        CheckDrift(GetWorldData(), ReadWorldDataOrigin(WorldDescriptionPath()), drift.inputs);
  } catch (const std::exception& failure) {
    WriteLog(std::string("Data check: the world cannot be compared: ") + failure.what());
    return;
  }
  const std::array<size_t, 3> counts = {findings.MapLocations().size(), findings.MapItems().size(),
                                        findings.unknown_options.size()};
  const bool grown = drift.reported != counts;
  drift.reported = counts;
  const bool changes_map = findings.ChangesMap();
  std::vector<std::string> report;
  if (grown) report = DriftReport(findings);
  {
    std::lock_guard lock(published_mutex);
    drift_findings = std::move(findings);
  }
  for (const std::string& line : report) WriteLog(line);
  if (grown && changes_map) Report(DataDriftEvent{counts[0], counts[1], counts[2]});
}

void APState::PublishHintPoints(APClient& ap_client) {
  const APHintPoints& server = ap_client.get_hint_points();
  std::lock_guard lock(published_mutex);
  hint_points.cost_percent = server.hint_cost;
  hint_points.points_per_check = server.location_check_points;
  hint_points.points = server.hint_points;
  hint_points.slot_locations = GetSlotState().Snapshot()->SlotLocations().size();
}

HintPoints APState::GetHintPoints() const {
  std::lock_guard lock(published_mutex);
  return hint_points;
}

json APState::GetSlotData() const {
  std::lock_guard lock(published_mutex);
  return slot_data_received;
}

std::optional<DriftFindings> APState::GetDriftFindings() const {
  std::lock_guard lock(published_mutex);
  return drift_findings;
}

std::optional<std::string> APState::RequestHint(const HintRequest& request) {
  if (!sending_allowed) {
    return "Hint requests are switched off: the tracker sends the server nothing but what "
           "following the slot needs (File > Settings).";
  }
  if (request.name.empty()) return "There is nothing to ask a hint for.";
  if (!slot_online) return "The slot is not connected to the server.";
  if (std::optional<std::string> refusal = HintRefusal(GetHintPoints())) return refusal;
  std::lock_guard lock(client_lock);
  APClient* const target = client.get();
  if (target == nullptr) return "The slot is not connected to the server.";
  target->post([this, target, request] {
    const std::string command = HintCommand(request);
    // The settings may have changed since the request was made.
    const bool sent = sending_allowed && target->Say(command);
    WriteLog(sent ? "Sent the hint request \"" + command + "\""
                  : "The hint request \"" + command + "\" could not be sent");
    Report(HintRequestedEvent{request, sent});
  });
  return std::nullopt;
}
