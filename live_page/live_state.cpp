/*
 * Builds the JSON texts that the server sends to its pages. Both messages carry a "type" by which
 * they can be told apart, and both are dumped on one line with invalid UTF-8 replaced, since the
 * library's default is to throw on it.
 */
#include "live_page/live_state.h"

#include <cstdio>
#include <nlohmann/json.hpp>

using nlohmann::json;

const char* LiveMarkerName(LiveMarker marker) {
  switch (marker) {
    case LiveMarker::kDone:
      return "done";
    case LiveMarker::kAllInReach:
      return "all-in-reach";
    case LiveMarker::kSomeInReach:
      return "some-in-reach";
    case LiveMarker::kNoneInReach:
      return "none-in-reach";
    case LiveMarker::kNoSlot:
      return "no-slot";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "no-slot";
}

std::string LiveStateMessage(const LiveState& state) {
  json areas = json::array();
  for (const LiveArea& area : state.areas) {
    areas.push_back({{"name", area.name},
                     {"shown", area.shown},
                     {"state", LiveMarkerName(area.marker)},
                     {"in_reach", area.in_reach},
                     {"ring_ms", area.ring_ms},
                     {"hinted", area.hinted}});
  }
  json message = {{"type", "state"},        {"has_slot", state.has_slot},
                  {"dimmed", state.dimmed}, {"connecting", state.connecting},
                  {"hybrid", state.hybrid}, {"areas", std::move(areas)}};
  // Without a slot the "counts" key is absent, rather than present with zeros.
  if (state.has_slot) {
    message["counts"] = {
        {"checked", state.checked}, {"total", state.total}, {"in_reach", state.in_reach}};
  }
  // Both conditions must hold; the server's address is never sent without a slot name.
  if (state.show_connection && !state.slot_name.empty()) {
    message["connection"] = {{"slot", state.slot_name}, {"server", state.server}};
  }
  // A name that is not valid UTF-8 is sent with the replacement character, never refused.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string LiveMapMessage(const std::string& map_text, const std::string& problem,
                           const std::map<std::string, std::string>& style) {
  json message = {{"type", "map"}, {"style", style}};
  if (map_text.empty()) {
    message["map"] = nullptr;
    message["problem"] = problem;
  } else {
    // The text is the map file as written (its records one a line), which is JSON already.
    message["map"] = json::parse(map_text, nullptr, false);
    if (message["map"].is_discarded()) {
      // A discarded value would be dumped as "<discarded>", which is no JSON and would spoil the
      // whole message, so null takes its place.
      message["map"] = nullptr;
      message["problem"] = "the map file is not JSON";
    }
  }
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string LiveColour(unsigned char red, unsigned char green, unsigned char blue) {
  // Seven characters and the terminating null: each part is at most 255, so two digits always hold
  // it. 255, 128, 0 gives "#ff8000".
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
  return text;
}
