#pragma once

// The window program's poster for the way to the user-interface thread (util/ui_thread.h): each
// call is queued on the application with the toolkit's thread-safe CallAfter and runs in its event
// loop. Install it once the application object exists, and uninstall it (SetUiThreadPoster with
// none) before the application object goes: calls still queued then go with it, unrun.

void UseWxForUiThread();
