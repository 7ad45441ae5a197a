#pragma once

// What the connection reports as it happens, as typed events, to the one ConnectionListener that
// the program registers. The views decide what they show of each: the words and whether a box
// comes up (connection_texts/connection_texts.h), when to redraw.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "slot_state/hint_points.h"

// An attempt starts: Connect or StartConnect was called, or the client opens a socket again by
// itself to regain a lost connection.
struct ConnectingEvent {
  std::string server;  // as typed
  bool reconnection = false;
};

// The server's room information has come; the slot's credentials are being sent.
struct AuthenticatingEvent {
  std::string server;
  std::string player;
};

// The server accepted the slot, on the first connection or on one that regained it.
struct AcceptedEvent {
  std::string server;  // as typed
  std::string seed;
  std::string slot_name;
  int slot = -1;
  int team = -1;
  std::string server_version;  // "0.6.2"
  bool reconnection = false;
  // Why the world data cannot show this slot right, when it cannot: a sentence for the user.
  std::string world_mismatch;
};

// The connection was lost, or is still being regained. It comes when the slot and then its socket
// close, each without `next_attempt`; then, while the client waits to try again, whenever the
// whole number of seconds left changes.
struct LostEvent {
  // The slot was online on the socket that closed (a second event follows for the socket itself).
  bool slot_lost = false;
  // False once the client will not open a socket again by itself (the slot was refused on it).
  bool will_reconnect = true;
  std::optional<std::chrono::steady_clock::time_point> next_attempt;
  int seconds_to_next_attempt = 0;  // rounded up, at least 1, with `next_attempt`
  // Why the last try to regain the connection failed, a sentence, when the client said so.
  std::string why;
};

// The server refused the slot.
struct RefusedEvent {
  std::vector<std::string> codes;  // as the server sent them
  std::string message;             // "Could not connect to Archipelago." and a sentence per code
};

// Connecting failed. During an attempt this ends it, and no client stays behind; once the slot
// had been accepted (`reconnecting`), the client goes on trying and this tells why it has not got
// back yet.
struct FailedEvent {
  enum class Reason {
    kTimeout,          // no answer within the attempt's ten seconds
    kUnreachable,      // no socket could be opened (refused, no such host, no answer)
    kCertificate,      // TLS: the server's certificate did not verify
    kMalformedAnswer,  // the server's answer to Connect could not be read
    kBadAddress,       // the address cannot be used at all
  };
  Reason reason = Reason::kTimeout;
  std::string message;  // a sentence for the user
  bool reconnecting = false;
};

// The user ended the session (Disconnect); the slot state stays, no longer followed.
struct DisconnectedEvent {};

// The game was made with other Lingo data than the world the tracker loaded, in ways that can
// change what the map shows (the drift check, drift_check.h): how many of the slot's locations, of
// the game's items and of the slot_data keys the tracker does not know as the game has them. It
// comes once a game's data has been checked, and again only when more is found (an unknown item
// received later); nothing comes when everything matches. The details are in the log.
struct DataDriftEvent {
  size_t locations = 0;
  size_t items = 0;
  size_t options = 0;
};

// A hint request (APState::RequestHint) was sent to the server as a chat message, or could not be.
struct HintRequestedEvent {
  HintRequest request;
  bool sent = false;
};

// The slot state changed; `changes` says what, as SlotChange bits.
struct SlotChangedEvent {
  enum SlotChange : unsigned {
    kItems = 1u << 0,        // received items
    kChecks = 1u << 1,       // checked locations
    kDataStorage = 1u << 2,  // achievements, hunt panels, the goal
    kHints = 1u << 3,
    kNames = 1u << 4,   // item, location and player names (data packages, the room's players)
    kSlot = 1u << 5,    // a slot of its own: options, its locations, its game; or none any more
    kOnline = 1u << 6,  // whether the slot is followed: lost, regained, or the session ended
  };
  unsigned changes = 0;

  // Whether what is in reach may have changed, as opposed to only what is shown.
  bool ChangesReach() const { return (changes & (kItems | kChecks | kDataStorage | kSlot)) != 0; }
};

using ConnectionEvent = std::variant<ConnectingEvent, AuthenticatingEvent, AcceptedEvent, LostEvent,
                                     RefusedEvent, FailedEvent, DisconnectedEvent, SlotChangedEvent,
                                     DataDriftEvent, HintRequestedEvent>;

// The program's receiver of the events. Called on the network thread for what the server does,
// and on the user-interface thread for what Connect, StartConnect and Disconnect do themselves;
// one call at a time, in the order things happened. It only queues: it must not block, and must
// not call back into APState.
class ConnectionListener {
 public:
  virtual ~ConnectionListener() = default;
  virtual void OnConnectionEvent(ConnectionEvent event) = 0;
};
