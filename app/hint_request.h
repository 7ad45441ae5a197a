#pragma once

// Asking the server for a hint from the window: the player confirms a box ("Request hint") that
// shows the request, what it costs in hint points and the points the slot has, and only then is
// it sent (APState::RequestHint). When the slot cannot pay for it, or the server has not said,
// the box says why and nothing is sent. User-interface thread.

#include <wx/window.h>

#include "slot_state/hint_points.h"

// Returns once the box is closed: true when the request went on its way.
bool RunHintRequest(wxWindow* parent, const HintRequest& request);
