// What the views say of each connection event: the status texts and whether a "Connection
// failed" box comes up, with its text.

#include "connection_texts/connection_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "connection/connection_events.h"

namespace {

// Each event goes through both functions, since the status line and the box are decided
// separately: a failure can change the status without a box.
TEST(ConnectionTexts, EachEventHasItsStatusTextsAndOnlyFailedAttemptsABox) {
  const std::string refused = "Could not connect to the Archipelago server at h:1: refused.";
  AcceptedEvent accepted;
  accepted.server = "h:1";
  accepted.slot_name = "Player";
  // Copied after the server and the slot name are set, so this case differs from the plain one in
  // world_mismatch alone. The mismatch adds a second text and does not replace the first.
  AcceptedEvent mismatched = accepted;
  mismatched.world_mismatch = "This game uses panel shuffle.";
  LostEvent slot_lost;
  slot_lost.slot_lost = true;
  LostEvent for_good;
  for_good.will_reconnect = false;
  LostEvent countdown;
  // The time is now, yet the expected text says 3 s: the number shown comes from
  // seconds_to_next_attempt and not from the clock.
  countdown.next_attempt = std::chrono::steady_clock::now();
  countdown.seconds_to_next_attempt = 3;
  // With a reason in `why`, that reason takes the place of "Disconnected from Archipelago." in
  // front of the countdown.
  LostEvent countdown_after_failure = countdown;
  countdown_after_failure.why = refused;
  // An empty `texts` means the event leaves the status alone, and nullopt means no box. A time-out
  // gives its reason in the box alone, while an unreachable server has it in the status too; the
  // last field of FailedEvent, true while regaining a connection, holds the box back. The drift
  // counts are locations, items and options: {3, 1, 0} gives "3 locations and 1 item are", leaving
  // out the zero, and {0, 0, 1} gives "1 option is".
  const struct {
    const char* what;
    ConnectionEvent event;
    std::vector<std::string> texts;
    std::optional<std::string> box;
  } cases[] = {
      {"connecting", ConnectingEvent{"h:1", false}, {"Connecting to h:1\u2026"}, std::nullopt},
      {"authenticating",
       AuthenticatingEvent{"h:1", "Player"},
       {"Connected to Archipelago server. Authenticating..."},
       std::nullopt},
      {"accepted", accepted, {"Connected to Archipelago! \u2014 Player on h:1"}, std::nullopt},
      {"accepted on a world that cannot show it",
       mismatched,
       {"Connected to Archipelago! \u2014 Player on h:1", "This game uses panel shuffle."},
       std::nullopt},
      {"slot lost",
       slot_lost,
       {"Disconnected from Archipelago. Attempting to reconnect..."},
       std::nullopt},
      {"lost for good", for_good, {"Disconnected from Archipelago."}, std::nullopt},
      {"counting down",
       countdown,
       {"Disconnected from Archipelago. Next attempt in 3 s."},
       std::nullopt},
      {"counting down after a failed try",
       countdown_after_failure,
       {refused + " Next attempt in 3 s."},
       std::nullopt},
      {"refused",
       RefusedEvent{{"InvalidPassword"}, "Could not connect to Archipelago. Incorrect password."},
       {"Disconnected from Archipelago."},
       "Could not connect to Archipelago. Incorrect password."},
      {"timed out",
       FailedEvent{FailedEvent::Reason::kTimeout, "Timeout while connecting.", false},
       {"Disconnected from Archipelago."},
       "Timeout while connecting."},
      {"failed",
       FailedEvent{FailedEvent::Reason::kUnreachable, refused, false},
       {refused},
       refused},
      {"failed while regaining a connection",
       FailedEvent{FailedEvent::Reason::kUnreachable, refused, true},
       {refused},
       std::nullopt},
      {"disconnected", DisconnectedEvent{}, {"Disconnected from Archipelago."}, std::nullopt},
      {"slot changed", SlotChangedEvent{SlotChangedEvent::kItems}, {}, std::nullopt},
      {"other data, as the notice counts it",
       DataDriftEvent{3, 1, 0},
       {"This game was made with other Lingo data than the tracker's: 3 locations and 1 item "
        "are unknown to it; the map may be wrong. See Help > Diagnostics."},
       std::nullopt},
      {"other data: one option",
       DataDriftEvent{0, 0, 1},
       {"This game was made with other Lingo data than the tracker's: 1 option is unknown to "
        "it; the map may be wrong. See Help > Diagnostics."},
       std::nullopt},
      {"other data of every kind",
       DataDriftEvent{1, 2, 1},
       {"This game was made with other Lingo data than the tracker's: 1 location, 2 items and "
        "1 option are unknown to it; the map may be wrong. See Help > Diagnostics."},
       std::nullopt},
      {"a hint asked for",
       HintRequestedEvent{{HintRequest::Kind::kItem, "Starting Room - Back Right Door"}, true},
       {"Asked the server where Starting Room - Back Right Door is."},
       std::nullopt},
      {"a hint that could not be sent",
       HintRequestedEvent{{HintRequest::Kind::kLocation, "Starting Room - HI"}, false},
       {"The hint request could not be sent: the slot is not connected."},
       std::nullopt},
  };
  // The trace adds the case's name to a failure, which would otherwise point at the same two lines
  // for every row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StatusTexts(c.event), c.texts);
    // Both sides are optionals, so an empty string would not pass for "no box".
    EXPECT_EQ(ConnectionFailedText(c.event), c.box);
  }
}

}  // namespace
