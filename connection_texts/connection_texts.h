#pragma once

// What the views make of the connection's events, which the connection only reports: the window's
// status bar and when its "Connection failed" box comes up, and vantrel-watch's lines and when it
// gives up, in the same words.

#include <optional>
#include <string>
#include <vector>

#include "connection/connection_events.h"

// "This game was made with other Lingo data than the tracker's: 3 locations and 1 item are
// unknown to it; the map may be wrong. See Help > Diagnostics.", for the counts of the event.
std::string DriftNotice(const DataDriftEvent& event);

// The status texts an event brings, in order: none (the slot's changes), one, or two (an
// accepted slot that the world data cannot show right).
std::vector<std::string> StatusTexts(const ConnectionEvent& event);

// The text of the "Connection failed" box when the event calls for one: a refusal, or a failure
// that ends an attempt.
std::optional<std::string> ConnectionFailedText(const ConnectionEvent& event);
