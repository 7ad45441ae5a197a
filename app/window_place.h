#pragma once

// Where the main window opens: its saved unmaximised place and size, made to fit the screens
// there are now. Pure; the screens are passed in, so any arrangement of them can be tried.

#include <wx/gdicmn.h>

#include <vector>

#include "config/app_config.h"

// The size of a window that has none saved.
inline const wxSize kDefaultWindowSize(1280, 728);
// The window is never smaller than this; a saved size below it (a window that the toolkit once
// cut down to nothing) is taken as no size at all.
inline const wxSize kSmallestWindowSize(480, 320);

// The outer rectangle, decorations included, of a window whose saved geometry is `saved` on
// screens whose usable areas are `screens` (the first is the main one; none stands for one of
// the default size):
// - the size is the saved one, else `default_size`; never larger than the screen it opens on, and
//   never smaller than kSmallestWindowSize unless that screen is;
// - a window saved maximised whose unmaximised size already fills its screen (a file written
//   while the window was maximised) gets `default_size` to return to;
// - the screen it opens on is the one that shows most of the saved rectangle; a window partly
//   off that screen is moved onto it, and one saved on no screen there is now (or with no
//   place saved) is centred on the main screen.
wxRect PlaceWindow(const WindowGeometry& saved, const std::vector<wxRect>& screens,
                   const wxSize& default_size = kDefaultWindowSize);
