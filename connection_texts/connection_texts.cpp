/*
 * Turns a connection event into the words the views show for it. StatusTexts hands the event to
 * the TextsOf overload for its type, and that overload returns the status lines.
 * ConnectionFailedText looks at the same event on its own and gives the text of a box for a
 * refusal, or for a failure that is not reconnecting. The texts depend on the event alone, as no
 * state is kept between calls.
 */
#include "connection_texts/connection_texts.h"

#include <variant>

#include "connection/drift_check.h"

std::string DriftNotice(const DataDriftEvent& event) {
  // The verb follows the sum of the three counts: a single unknown option takes "is", while 1
  // location and 1 item make 2 and take "are".
  const bool one = event.locations + event.items + event.options == 1;
  return "This game was made with other Lingo data than the tracker's: " +
         DriftCounts(event.locations, event.items, event.options) + (one ? " is" : " are") +
         " unknown to it; the map may be wrong. See Help > Diagnostics.";
}

namespace {

constexpr const char* kDisconnectedStatus = "Disconnected from Archipelago.";
constexpr const char* kReconnectingStatus =
    "Disconnected from Archipelago. Attempting to reconnect...";

std::string ConnectingStatus(const std::string& server) {
  return "Connecting to " + server + "\u2026";
}

std::vector<std::string> TextsOf(const ConnectingEvent& event) {
  return {ConnectingStatus(event.server)};
}

std::vector<std::string> TextsOf(const AuthenticatingEvent&) {
  return {"Connected to Archipelago server. Authenticating..."};
}

std::vector<std::string> TextsOf(const AcceptedEvent& event) {
  std::vector<std::string> texts = {"Connected to Archipelago! \u2014 " + event.slot_name + " on " +
                                    event.server};
  if (!event.world_mismatch.empty()) texts.push_back(event.world_mismatch);
  return texts;
}

std::vector<std::string> TextsOf(const LostEvent& event) {
  if (!event.next_attempt)
    return {event.will_reconnect ? kReconnectingStatus : kDisconnectedStatus};
  // With a next attempt planned, the reason comes first, or the plain disconnected line when the
  // reason is empty, and the wait in seconds follows as a second sentence.
  return {(event.why.empty() ? std::string(kDisconnectedStatus) : event.why) + " Next attempt in " +
          std::to_string(event.seconds_to_next_attempt) + " s."};
}

std::vector<std::string> TextsOf(const RefusedEvent&) { return {kDisconnectedStatus}; }

std::vector<std::string> TextsOf(const FailedEvent& event) {
  // A timeout puts only the disconnected line in the status; its message still reaches
  // ConnectionFailedText when the event is not reconnecting.
  if (event.reason == FailedEvent::Reason::kTimeout) return {kDisconnectedStatus};
  return {event.message};
}

std::vector<std::string> TextsOf(const DisconnectedEvent&) { return {kDisconnectedStatus}; }

std::vector<std::string> TextsOf(const SlotChangedEvent&) { return {}; }

std::vector<std::string> TextsOf(const DataDriftEvent& event) { return {DriftNotice(event)}; }

std::vector<std::string> TextsOf(const HintRequestedEvent& event) {
  if (!event.sent) return {"The hint request could not be sent: the slot is not connected."};
  const bool item = event.request.kind == HintRequest::Kind::kItem;
  return {"Asked the server " + std::string(item ? "where " : "what ") + event.request.name +
          (item ? " is." : " holds.")};
}

}  // namespace

std::vector<std::string> StatusTexts(const ConnectionEvent& event) {
  // The generic lambda lets overload resolution pick by type, so an event type without a matching
  // TextsOf stops the build here.
  return std::visit([](const auto& alternative) { return TextsOf(alternative); }, event);
}

std::optional<std::string> ConnectionFailedText(const ConnectionEvent& event) {
  if (const auto* refused = std::get_if<RefusedEvent>(&event)) return refused->message;
  if (const auto* failed = std::get_if<FailedEvent>(&event); failed && !failed->reconnecting) {
    return failed->message;
  }
  return std::nullopt;
}
