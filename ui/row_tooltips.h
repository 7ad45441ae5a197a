#pragma once

// Tooltips that belong to a part of a window (a row of a list) rather than to the whole window.
// GTK keeps a shown tooltip where it first came up for as long as the pointer stays over the same
// window, only changing its text; limited to the part it came up over, it closes as the pointer
// leaves that part and comes up again beside the next one. User-interface thread only.

#include <wx/gdicmn.h>
#include <wx/window.h>

#include <functional>

// From now on each tooltip of `window` lasts while the pointer stays inside the rectangle that
// `part_at` gives for the point it came up at (window coordinates; an empty one for no limit).
// The tooltip's text is still the one set on the window. `part_at` is kept as long as the window.
void LimitTooltipsToParts(wxWindow* window, std::function<wxRect(const wxPoint&)> part_at);
