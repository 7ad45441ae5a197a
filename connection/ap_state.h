#pragma once

// APState: the one process-wide link to the Archipelago server. It owns the client and its poll
// thread, and writes what the server tells it about the slot into the slot state
// (slot_state/slot_state.h).
//
// Connection threads: Connect runs on the user-interface thread. The first Connect starts the poll
// thread, detached and never stopped, which polls the current client every 100 ms with
// client_lock held; every client handler runs inside that poll, one at a time. Handlers therefore
// never take client_lock and never wait for the user-interface thread: they reach the window only
// through the FrameLink calls that queue work.
//
// The slot state has its own lock, a leaf lock that is never held across the refresh step, so its
// accessors work from inside handlers that hold the client lock (which never guards the slot
// state).
//
// The refresh step runs the reachability computation through a hook that the program sets at
// start-up (SetRecalculation), so that this layer does not depend on the computation's.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

class APClient;
class FrameLink;

class APState {
 public:
  APState();
  ~APState();
  APState(const APState&) = delete;
  APState& operator=(const APState&) = delete;

  // --- Connection lifecycle ---

  // The window that receives status texts, redraw requests and error boxes. Set once on the
  // user-interface thread before any Connect; null unregisters it and waits for a call to it that
  // is under way on the poll thread.
  void SetTrackerFrame(FrameLink* frame);
  // User-interface thread. Replaces any old client with a new one for this server and slot, then
  // waits (at most 100 steps of 100 ms) until the slot is accepted or refused; on a time-out it
  // shows the "Connection failed" box itself. Reports only through status texts, the log and boxes.
  void Connect(std::string server, std::string player, std::string password);
  // The same without the wait, for the window, which keeps drawing meanwhile: returns once the
  // new client exists. The poll thread ends an attempt that has no answer after the same ten
  // seconds and queues the "Connection failed" box.
  void StartConnect(std::string server, std::string player, std::string password);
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
  // After every change of the slot state, on the poll thread inside a handler or on the
  // user-interface thread: recomputes reachability and asks the window to redraw.
  void RefreshTracker();
  // Start-up, before any Connect: what RefreshTracker runs before it asks for a redraw (the
  // reachability computation). Without one, a refresh only redraws.
  void SetRecalculation(std::function<void()> recalculate);
  // One step of the poll thread: polls the current client, if any, with client_lock held, and
  // logs whatever a handler throws. Not from inside a handler.
  void PollOnce();
  // Whether a client exists: none before the first Connect and after a time-out. Takes
  // client_lock, so not from inside a handler.
  bool HasClient() const;

 private:
  // False, logged, when the thread cannot be started; the next Connect tries again.
  bool StartPollThread();
  // What Connect and StartConnect share: the one-time set-up, the texts and a new client with a
  // fresh slot state.
  void BeginAttempt(std::string server, std::string player, std::string password);
  // With client_lock held, after a poll: ends an unanswered StartConnect attempt at its deadline,
  // and tells how a lost connection is being regained.
  void CheckAttemptLocked();
  // Makes exit keep the poll thread away from the client (StopPollingAtExit) before it destroys
  // anything made until now.
  void RegisterExitHook();
  void ReportReconnectingLocked();
  // Called with client_lock held, on the new client.
  void RegisterHandlers(const std::string& server, const std::string& player,
                        const std::string& password);
  // With client_lock held: resets and destroys the client, if any.
  void DestroyClientLocked();
  void OnRoomInfo(const std::string& player, const std::string& password);
  void OnSlotConnected(const std::string& server, const std::string& player,
                       const nlohmann::json& slot_data);
  // The slot is no longer online: a lost slot or socket.
  void OnConnectionLost();
  void OnSlotRefused(const std::vector<std::string>& errors);
  void OnConnectionError(const std::string& message);
  // Slot connected: the names of the games that the team plays (GamesToName), from the cache or
  // asked of the server.
  void RequestDataPackages(const std::map<int, std::string>& games_by_slot);
  void OnDataPackage(const std::string& game, const nlohmann::json& package);
  void TimeOut();
  // At process exit: keeps the poll thread away from the client for good, so that it touches
  // nothing that exit destroys. Never from inside a handler.
  void StopPollingAtExit();

  // The ways to the window, each a no-op while no frame is registered.
  void SetStatusMessage(std::string text);
  // A redraw without a new reachability computation, for what only changes what is shown.
  void RequestRedraw();
  void QueueConnectionError(std::string text);
  void ShowConnectionError(std::string text);

  // The current client; null before the first connect and after a time-out. Guarded by
  // client_lock: created, reset, destroyed and polled only under it.
  std::unique_ptr<APClient> client;
  // The one-time set-up of the first Connect is done. User-interface thread only.
  bool initialized = false;
  // Not owned. Guarded by frame_mutex, which is held across each call to it (they only queue
  // work), except the modal ShowConnectionError on the user-interface thread.
  FrameLink* tracker_frame = nullptr;
  std::mutex frame_mutex;
  // Guards client. Lock order: client_lock, then frame_mutex, then the slot-state lock.
  mutable std::mutex client_lock;
  // The server has accepted the slot. Written on the poll thread (and at a time-out), read by the
  // waiting Connect.
  std::atomic<bool> connected{false};
  // The current attempt has its answer: accepted, refused or timed out.
  std::atomic<bool> connection_settled{false};
  // The current attempt failed in a way the client's retries would not mend (a certificate that
  // did not verify, a malformed answer to Connect): Connect ends the client after its wait.
  std::atomic<bool> connection_failed{false};
  // Mirrors client != nullptr for readers that must not wait for client_lock.
  std::atomic<bool> session_active{false};
  // The slot is accepted on the open socket. Written on the poll thread and by the
  // user-interface thread's Connect, TimeOut and Disconnect.
  std::atomic<bool> slot_online{false};
  // Guarded by client_lock. The server of the current client, as typed; when an attempt that
  // StartConnect made without waiting ends unanswered; the last text that told how a lost
  // connection is being regained (empty when none is showing); and why the last try to regain
  // it failed, when the client said so.
  std::string attempt_server;
  std::optional<std::chrono::steady_clock::time_point> attempt_deadline;
  std::string reconnecting_text;
  std::string reconnect_failure;
  // The process is exiting and client_lock is held for good.
  std::atomic<bool> polling_stopped_at_exit{false};

  // The games whose data packages were asked of the server and have not come, with the checksum
  // the room named for each (empty for none). Guarded by client_lock: written by the handlers and
  // emptied by Connect.
  std::map<std::string, std::string> pending_packages;

  // Set once at start-up, before the poll thread exists; read by every refresh.
  std::function<void()> recalculation;
};

// The process-wide APState, created on first use (thread-safe) and never destroyed: the detached
// poll thread may still be running when the process exits.
APState& GetAPState();

// Connect of the process-wide APState, waiting for the answer (the tools and tests).
void APConnect(std::string server, std::string player, std::string password);
// How the main window starts a connection: StartConnect of the process-wide APState.
void APStartConnect(std::string server, std::string player, std::string password);
