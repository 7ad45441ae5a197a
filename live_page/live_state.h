#pragma once

// What the live page shows, as plain values that the window hands over after each redraw, and
// the two messages that carry it to the page as JSON text: the map once (the map file's records
// and the colours to draw them in), then the states, whole, each time they change.
//
// Streams are public: the slot's name and the server's address go into a message only when the
// player has ticked the box for them, and the room's password has no place here at all.
//
// Plain C++17, since the server's WebSocket side (built as C++17) includes it.

#include <map>
#include <string>
#include <vector>

// What is left of an area's counted locations, as its marker shows it.
enum class LiveMarker {
  kDone,         // none unchecked
  kAllInReach,   // every unchecked one is in reach
  kSomeInReach,  // some are, some are not
  kNoneInReach,  // none is
  kNoSlot,       // no slot is followed: the area's place on the map, and nothing more
};

// The name the page knows a marker state by ("all-in-reach", ...).
const char* LiveMarkerName(LiveMarker marker);

struct LiveArea {
  std::string name;    // the area's name, as the map file names its node
  bool shown = false;  // drawn as a marker: the area has one of the slot's locations
  LiveMarker marker = LiveMarker::kNoSlot;
  int in_reach = 0;     // unchecked locations in reach, the number beside the marker
  int ring_ms = 0;      // how much longer the ring of newly reachable locations shows; 0: none
  bool hinted = false;  // a hint names one of its locations still to check: the marker's dot
};

struct LiveState {
  // A slot is followed; without one the markers only show where the areas are, and there are no
  // counts.
  bool has_slot = false;
  // A connection attempt is under way, which the note of a map without a slot tells.
  bool connecting = false;
  // The connection was lost: the map shows the last state the server sent.
  bool dimmed = false;
  // Markers of areas with some in reach are drawn in the two colours of all and none in reach.
  bool hybrid = false;
  // The slot's counts, as the window's status bar gives them.
  int checked = 0;
  int total = 0;
  int in_reach = 0;
  // The slot and its server while it is online; sent only when show_connection is set.
  bool show_connection = false;
  std::string slot_name;
  std::string server;
  std::vector<LiveArea> areas;
};

// {"type":"state", ...}: the whole state; the slot and server only with show_connection.
std::string LiveStateMessage(const LiveState& state);

// {"type":"map", "map": ..., "style": ...}: the map file's text (JSON, as MapFileText writes it)
// and the colours by name ("all_in_reach": "#50d2ff", ...). With an empty map_text the message
// carries the problem instead, which the page shows in place of the map.
std::string LiveMapMessage(const std::string& map_text, const std::string& problem,
                           const std::map<std::string, std::string>& style);

// "#rrggbb".
std::string LiveColour(unsigned char red, unsigned char green, unsigned char blue);
