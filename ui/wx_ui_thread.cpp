/*
 * Queues each posted call on the wx application; without an application object the call is
 * dropped.
 */
#include "ui/wx_ui_thread.h"

#include <wx/app.h>

#include <functional>
#include <utility>

#include "util/ui_thread.h"

void UseWxForUiThread() {
  SetUiThreadPoster([](std::function<void()> call) {
    if (wxAppConsole* app = wxTheApp) app->CallAfter([call = std::move(call)] { call(); });
  });
}
