#pragma once

// The program's icon for its windows, from the PNGs built into it (packaging/program_icon.h).
// User-interface thread.

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// Every size, for a top-level window's SetIcons: the window manager picks the one it shows.
wxIconBundle ProgramIcons();

// The icon at `size` pixels, scaled from the nearest larger rendering.
wxBitmap ProgramIconBitmap(int size);
