#pragma once

// APState: the one process-wide link to the Archipelago server. It owns the client and its network
// thread, and writes what the server tells it about the slot into the slot state
// (slot_state/slot_state.h).
//
// Connection threads: Connect runs on the user-interface thread. The first Connect starts the
// network thread, detached and never stopped, which runs the current client's event loop: it
// sleeps on the socket and the client's timers, and every client handler runs on it, one at a
// time. Handlers never wait for the user-interface thread: they tell the program what happened
// through the ConnectionListener's events (connection_events.h), which only queue. A client is
// replaced or ended by stopping its loop and waiting until the network thread has left it, so no
// handler of an old client runs beside a new one.
//
// The slot state has its own lock, a leaf lock that is never held across the refresh step. What
// the views show is worked out from the slot state by the tracker's model (tracker/), which
// follows the slot state's changes by itself; this layer never waits for it.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection/connection_events.h"
#include "connection/drift_check.h"
#include "slot_state/hint_points.h"

class APClient;
enum class APConnectionError;
struct NetworkItem;

class APState {
 public:
  APState();
  ~APState();
  APState(const APState&) = delete;
  APState& operator=(const APState&) = delete;

  // --- Connection lifecycle ---

  // The one receiver of the connection's events. Set on the user-interface thread before any
  // Connect; null unregisters it and waits for a call to it that is under way.
  void SetListener(ConnectionListener* listener);
  // User-interface thread. Replaces any old client with a new one for this server and slot, then
  // waits (at most ten seconds) until the slot is accepted or refused, and reports a time-out
  // itself. Reports only through events and the log.
  void Connect(const std::string& server, const std::string& player, const std::string& password);
  // The same without the wait, for the window, which keeps drawing meanwhile: returns once the
  // new client exists. The network thread ends an attempt that has no answer after the same ten
  // seconds and reports the time-out.
  void StartConnect(const std::string& server, const std::string& player,
                    const std::string& password);
  // User-interface thread. Ends the session for good: the client is closed and destroyed and
  // does not reconnect; the slot state stays as it was, for the window to show. Does nothing
  // without a client.
  void Disconnect();
  // Any thread, without locks. Whether a client exists (connecting, connected, reconnecting or
  // refused): what Disconnect would end.
  bool HasSession() const { return session_active; }
  // Any thread, without locks. Whether the server has accepted the slot on the socket that is
  // open now; false while a lost connection is being regained.
  bool IsSlotOnline() const { return slot_online; }
  // Any thread, without locks. Whether an attempt is waiting for its answer: the server has not
  // accepted or refused the slot yet, and the attempt has not failed or timed out.
  bool IsConnecting() const { return session_active && !connection_settled; }
  // After a change of the slot state (`changes`, as SlotChangedEvent's bits), on the network
  // thread inside a handler or on the user-interface thread: reports the change. What the views
  // show is worked out by the tracker's model, which follows the slot state by itself.
  void RefreshTracker(unsigned changes);
  // Whether a client exists: none before the first Connect and after a time-out.
  bool HasClient() const;
  // --- Hint requests ---

  // Any thread. What a hint costs and the points the slot has, as the server last said, with the
  // slot's number of locations; all unknown before a slot is accepted and after a new attempt or
  // a refusal.
  HintPoints GetHintPoints() const;
  // Any thread. Whether the tracker may send the server anything beyond what following the slot
  // needs: hint requests. Off until the program allows it (the window, from its settings).
  void SetSendingAllowed(bool allowed) { sending_allowed = allowed; }
  bool IsSendingAllowed() const { return sending_allowed; }
  // User-interface thread. Sends the request's chat command (HintCommand) to the server, when
  // sending is allowed, the slot is online and has the points (HintRefusal); its outcome comes as
  // a HintRequestedEvent. Otherwise nothing is sent, and the reason is returned.
  std::optional<std::string> RequestHint(const HintRequest& request);

  // --- Drift check ---

  // Any thread. The drift check's findings for the game followed now, once it has been checked;
  // nothing before that, and after a new attempt or a game of another seed.
  std::optional<DriftFindings> GetDriftFindings() const;
  // Any thread. The slot_data of the slot followed now, as the server sent it; null before a
  // slot is accepted and after a new attempt or a game of another seed.
  nlohmann::json GetSlotData() const;

  // At the end of the program, on its main thread before it leaves main: ends the connection for
  // good and waits until the network thread has left the client. Exit does the same by itself,
  // but only once what it destroys first may already be gone, while a handler still runs.
  void Shutdown();

 private:
  // False, logged, when the thread cannot be started; the next Connect tries again.
  bool StartNetworkThread();
  // The network thread: runs each new client's loop until it is stopped, logging what a handler
  // throws, and destroys the clients that ended themselves.
  void RunNetworkThread();
  // What Connect and StartConnect share: the one-time set-up, the texts and a new client with a
  // fresh slot state.
  void BeginAttempt(const std::string& server, const std::string& player,
                    const std::string& password);
  // Network thread, at the deadline of an attempt that StartConnect made: ends it unless it has
  // its answer.
  void OnAttemptDeadline(APClient& attempt);
  // Makes exit keep the network thread away from the client (StopNetworkAtExit) before it
  // destroys anything made until now.
  void RegisterExitHook();
  // Network thread: the same, once an attempt has its answer (once per attempt).
  void RegisterExitHookForAttempt();
  // Network thread: a round of attempts starts (no time) or the next is planned; tells how a lost
  // connection is being regained, counting down to the next attempt once a second.
  void OnAttempt(APClient& attempt, std::optional<std::chrono::steady_clock::time_point> next);
  void CountDown(APClient& attempt, uint64_t countdown);
  void ReportReconnecting();
  // Called with client_lock held, on the new client.
  void RegisterHandlers(APClient& ap_client, const std::string& server, const std::string& player,
                        const std::string& password);
  // User-interface thread, with client_lock held in `lock`: stops the client, if any, waits until
  // the network thread has left every client's loop, and destroys it.
  void DestroyClient(std::unique_lock<std::mutex>& lock);
  // Network thread, inside the client's loop: closes it for good; it is gone for everyone else at
  // once and destroyed once its loop has returned.
  void EndClientFromItsLoop(APClient& ending);
  // The answer of the attempt is in: releases a waiting Connect.
  void Settle();
  void OnRoomInfo(APClient& ap_client, const std::string& player, const std::string& password);
  void OnSlotConnected(APClient& ap_client, const std::string& server, const std::string& player,
                       const nlohmann::json& slot_data);
  // The slot is no longer online: a lost slot or socket.
  void OnConnectionLost();
  void OnSlotRefused(const std::vector<std::string>& errors);
  void OnConnectionError(APClient& ap_client, APConnectionError kind, const std::string& message);
  // Slot connected: the names of the games that the team plays (GamesToName), from the cache or
  // asked of the server.
  void RequestDataPackages(APClient& ap_client, const std::map<int, std::string>& games_by_slot);
  void OnDataPackage(const std::string& game, const nlohmann::json& package);
  // After each DataPackage packet: the game asked for first of those still to be answered, if
  // it did not come, has no package on the server.
  void OnDataPackageAnswered();
  // Network thread. The drift check of the current game starts afresh: a new attempt, or a room
  // of another seed.
  void ResetDrift();
  // Network thread, from the slot-connected handler: what the Connected packet says of the game.
  void StartDriftCheck(APClient& ap_client, const nlohmann::json& slot_data);
  // Network thread: notes the received items that the world does not know; true when one is new.
  bool NoteUnknownItems(const std::vector<NetworkItem>& items);
  // Network thread: the game's Lingo package has come (null: it will not, or could not be read).
  void SettleDriftPackage(std::shared_ptr<const GameNames> names);
  // Network thread: checks the game's data once the Connected frame and the Lingo package are in,
  // logs the findings and reports a DataDriftEvent when what can change the map has grown.
  void CheckDriftNow();
  // Network thread: the hint points the client holds now, published for GetHintPoints.
  void PublishHintPoints(APClient& ap_client);
  void TimeOut();
  // At process exit: keeps the network thread away from the client for good, so that it touches
  // nothing that exit destroys.
  void StopNetworkAtExit();
  // With client_lock held in `lock`: no client runs from now on, and none is running on return
  // (unless called from a handler).
  void StopNetworkLocked(std::unique_lock<std::mutex>& lock);

  // Hands the listener an event, if one is registered.
  void Report(ConnectionEvent event);
  // A change without a new reachability computation, for what only changes what is shown.
  void ReportChange(unsigned changes);

  // The current client; null before the first connect and after a time-out. Guarded by
  // client_lock: created and destroyed under it; its loop runs on the network thread without it.
  std::unique_ptr<APClient> client;
  // The one-time set-up of the first Connect is done. User-interface thread only.
  bool initialized = false;
  // Not owned. Guarded by listener_mutex, which is held across each call to it (they only queue
  // work), so that its calls come one at a time.
  ConnectionListener* listener = nullptr;
  std::mutex listener_mutex;
  // Guards client and the network thread's hand-over below. Lock order: client_lock, then
  // listener_mutex, then the slot-state lock.
  mutable std::mutex client_lock;
  // Signalled, with client_lock, when a new client is there to run, when the network thread has
  // left a client's loop, and when an attempt has its answer.
  std::condition_variable client_changed;
  // Counts the clients made; the network thread runs each one once, and notes which it ran last.
  uint64_t client_generation = 0;
  uint64_t generation_run = 0;
  // The client whose loop the network thread is in, if any, and the thread itself.
  const APClient* running_client = nullptr;
  std::thread::id network_thread;
  // A client that ended itself from inside its loop, destroyed once the loop has returned.
  std::unique_ptr<APClient> ended_client;
  // The process is exiting: the network thread runs no client any more.
  bool exiting = false;
  // The server has accepted the slot. Written on the network thread (and at a time-out), read by
  // the waiting Connect.
  std::atomic<bool> connected{false};
  // The current attempt has its answer: accepted, refused or timed out.
  std::atomic<bool> connection_settled{false};
  // Mirrors client != nullptr for readers that must not wait for client_lock.
  std::atomic<bool> session_active{false};
  // The slot is accepted on the open socket. Written on the network thread and by the
  // user-interface thread's Connect, TimeOut and Disconnect.
  std::atomic<bool> slot_online{false};
  // The network thread's, while a client's loop runs, and the user-interface thread's between two
  // clients (the hand-over under client_lock orders the two). The server of the current client,
  // as typed; what was last reported of a lost connection being regained (nothing while none
  // is); why the last try to regain it failed, when the client said so; when the next attempt is
  // due while the client waits to try again, and which countdown is current.
  std::string attempt_server;
  struct Regaining {
    int seconds_left = 0;  // 0 while a socket is being opened
    std::string why;
    bool operator==(const Regaining&) const = default;
  };
  std::optional<Regaining> reported_regaining;
  std::string reconnect_failure;
  std::optional<std::chrono::steady_clock::time_point> next_attempt;
  uint64_t countdown_generation = 0;
  bool exit_hook_for_attempt = false;
  // The games whose data packages were asked of the server and have not come, with the checksum
  // the room named for each (empty for none). Written by the handlers, emptied by Connect.
  std::map<std::string, std::string> pending_packages;
  // The games asked for on this socket, in the order asked, until their answers come.
  std::deque<std::string> packages_asked;

  // The drift check of the current game (DriftInputs of the Connected packet, the items received
  // and the Lingo package), whether its Connected frame has been read and its Lingo package has
  // come or will not, and the counts last reported. Network thread only, or under client_lock
  // while no client runs.
  struct DriftState {
    DriftInputs inputs;
    bool connected = false;
    bool package_settled = false;
    std::optional<std::array<size_t, 3>> reported;
    // Moves on with every reset and every Connected, so that a deadline of an earlier one does
    // nothing.
    uint64_t generation = 0;
  };
  DriftState drift;
  // What GetDriftFindings and GetHintPoints answer, guarded by published_mutex (a leaf lock).
  mutable std::mutex published_mutex;
  std::optional<DriftFindings> drift_findings;
  nlohmann::json slot_data_received;
  HintPoints hint_points;
  std::atomic<bool> sending_allowed{false};

  // The process is exiting and client_lock is held for good.
  std::atomic<bool> network_stopped_at_exit{false};
};

// The process-wide APState, created on first use (thread-safe) and never destroyed: the detached
// network thread may still be running when the process exits.
APState& GetAPState();

// Connect of the process-wide APState, waiting for the answer (the tools and tests).
void APConnect(const std::string& server, const std::string& player, const std::string& password);
// How the main window starts a connection: StartConnect of the process-wide APState.
void APStartConnect(const std::string& server, const std::string& player,
                    const std::string& password);
