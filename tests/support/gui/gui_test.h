#pragma once

// GUI test support: real windows on a real X server, checked by their pixels.
//
// A GUI test program links test_support_gui, which brings its own main(): it starts wxWidgets
// (a plain wxApp), runs every test inside one active event loop and shuts wx down afterwards. It
// needs an X display, so register the program with the desktop wrapper:
//
//   vantrel_add_test(NAME my_gui_tests SOURCES ... LIBRARIES app test_support_gui
//                    LABELS gui WRAPPER ${VANTREL_WITH_DESKTOP})
//
// What a test has:
//   - the event loop: Pump, PumpFor and PumpUntil (every wait bounded by time);
//   - screenshots taken from the X server itself, not from our own bitmaps: GrabScreen of a screen
//     rectangle, GrabWindow of a window's area, FrameRect of a top-level window with its window
//     manager decorations; SaveImage keeps one beside the test program for a look after a failure;
//   - pixel checks: ColourAt, IsNear, CountPixels, BoundingBox;
//   - real input through xdotool (XTEST events, which need the window manager that the wrapper
//     runs): Activate a top-level window, TypeText, PressKeys, MoveMouseTo, ClickAt;
//   - native GTK dialogs such as wxMessageBox, which wx does not expose as windows:
//     AnswerMessageBox waits for one by title, reads its texts and buttons and clicks a button.
//
// Everything here runs on the user-interface thread.

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gui {

using std::chrono::milliseconds;

// --- Event loop ---

// Handles what is waiting now: X and GTK events, queued wx events (QueueEvent, CallAfter) and
// idle processing.
void Pump();
// Pumps for the given time.
void PumpFor(milliseconds duration);
// Pumps until the condition holds or the time is up; returns the condition's last value.
bool PumpUntil(const std::function<bool()>& condition, milliseconds timeout = milliseconds(5000));
// Shows the window if needed and waits until it is mapped, has its final place and size and has
// painted; false if that did not happen within the time.
bool ShowAndWait(wxTopLevelWindow* window, milliseconds timeout = milliseconds(5000));
// Makes the X server finish everything drawn so far, so that a screenshot shows it.
void Flush();

// --- Screenshots from the X server ---

// The pixels of a rectangle of the screen (root window coordinates), as the X server has them.
wxImage GrabScreen(const wxRect& rect);
wxImage GrabScreen();
wxSize ScreenSize();
// The window's area on screen; for a top-level window, its client area without decorations.
wxRect ScreenRect(wxWindow* window);
// A top-level window's outer rectangle on screen, including the window manager's decorations.
wxRect FrameRect(wxTopLevelWindow* window);
wxImage GrabWindow(wxWindow* window);
// Saves the image as a PNG beside the test program (name without extension); returns the path.
std::string SaveImage(const wxImage& image, const std::string& name);

// --- Pixels ---

wxColour ColourAt(const wxImage& image, int x, int y);
// Whether each channel differs by at most `tolerance`.
bool IsNear(const wxColour& a, const wxColour& b, int tolerance = 8);
int CountPixels(const wxImage& image, const wxRect& area,
                const std::function<bool(const wxColour&)>& predicate);
// The smallest rectangle holding every pixel for which the predicate holds (empty if none).
wxRect BoundingBox(const wxImage& image, const std::function<bool(const wxColour&)>& predicate);

// --- Input through xdotool; each returns false if xdotool failed or did not finish in time ---

// Runs xdotool with these arguments, pumping events while it runs.
bool Xdotool(const std::vector<std::string>& arguments);
// Raises the window and gives it the keyboard focus through the window manager.
bool Activate(wxTopLevelWindow* window);
// Types the text into the focused window.
bool TypeText(const std::string& text);
// Presses a key or a chord into the focused window, in xdotool's names: "Return", "ctrl+q".
bool PressKeys(const std::string& keys);
bool MoveMouseTo(const wxPoint& screen_point);
bool ClickAt(const wxPoint& screen_point, int button = 1);

// --- Native dialogs (GTK message boxes) ---

struct MessageBoxSeen {
  std::string title;
  std::string text;                  // the main message
  std::string secondary_text;        // the extended message, if any
  std::string kind;                  // "info", "warning", "question", "error" or "other"
  std::vector<std::string> buttons;  // labels without mnemonic underscores, in order
};

// Waits for a visible GTK dialog titled `title` to appear, records what it shows and
// clicks its button labelled `button`, while `action` runs (typically the code that opens the box
// and blocks in it until it closes). With no action, events are pumped until the box has been
// answered. Gives up after `timeout`: if the box appeared but the click did not close it, it is
// closed by force so that the test can go on, and the result is empty.
std::optional<MessageBoxSeen> AnswerMessageBox(const std::string& title, const std::string& button,
                                               const std::function<void()>& action = {},
                                               milliseconds timeout = milliseconds(10000));

// Titles of the visible top-level GTK windows, wx's and native ones alike.
std::vector<std::string> VisibleWindowTitles();
// The title a top-level window of this program gives the window manager (_NET_WM_NAME), as the X
// server has it; empty when it has none.
std::string XWindowTitle(wxTopLevelWindow* window);
// Where on the screen GTK shows a tooltip now; empty when none is shown.
wxRect ShownTooltipRect();

// --- Another program's windows (an X window id, as FindWindow of process.h gives) ---

// The window's area on screen, without the window manager's frame; empty when it is unknown.
wxRect OtherWindowRect(const std::string& window);
// The sizes of the icons the window gives the window manager (_NET_WM_ICON), in its order.
std::vector<wxSize> OtherWindowIconSizes(const std::string& window);

}  // namespace gui
