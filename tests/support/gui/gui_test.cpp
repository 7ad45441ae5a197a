/*
 * Drives real GTK windows on an X11 display from a test and reads back what they show. Waits go
 * through Pump, which turns GLib's main context without blocking, so windows keep working while a
 * condition is polled or xdotool runs. ScreenRect, GrabScreen and the mouse functions share root
 * window coordinates, so a place measured by one can be handed to another. AnswerMessageBox polls
 * from a wx timer instead, because the action it runs may block inside the box's own loop. GDK's
 * default display must exist and be an X11 one.
 */
#include "tests/support/gui/gui_test.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/process.h"
#include "util/paths.h"

namespace gui {

namespace {

using Clock = std::chrono::steady_clock;

Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// Returns 0 while the widget has no GDK window, that is before it is realized; callers test for
// that before talking to X.
Window XWindowOf(wxWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window->GetHandle());
  return gdk_window != nullptr ? gdk_x11_window_get_xid(gdk_window) : 0;
}

bool IsMappedOnScreen(Window xid) {
  if (xid == 0) return false;
  XWindowAttributes attributes{};
  // The window may vanish between the lookup and the request. Without the trap, the resulting X
  // error would end the program.
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  Status ok = XGetWindowAttributes(XDisplay(), xid, &attributes);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  // IsViewable is stricter than mapped: the window's ancestors must be mapped as well.
  return ok != 0 && attributes.map_state == IsViewable;
}

// Counts the zero bits below the mask, so 0xFF0000 gives 16. The test for 0 keeps an empty mask
// from looping forever.
int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// GTK marks the access key with an underscore, so "_Open" becomes "Open" and tests can name
// buttons by their visible text. A null label gives an empty string.
std::string WithoutMnemonics(const char* label) {
  std::string text = label != nullptr ? label : "";
  text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
  return text;
}

// Walks the widget tree depth first and does not look inside a button once found.
// gtk_container_forall also visits a container's internal children, and its data pointer carries
// the vector because a C callback cannot capture.
void CollectButtons(GtkWidget* widget, std::vector<GtkWidget*>& buttons) {
  if (GTK_IS_BUTTON(widget)) {
    buttons.push_back(widget);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          CollectButtons(child, *static_cast<std::vector<GtkWidget*>*>(data));
        },
        &buttons);
  }
}

std::string ButtonLabel(GtkWidget* button) {
  if (const char* label = gtk_button_get_label(GTK_BUTTON(button))) return WithoutMnemonics(label);
  // A button with an image has its text in a label somewhere inside.
  std::string found;
  // A std::function, so that the lambda can call itself. The first label with text wins, and the
  // check at the top ends the rest of the walk.
  std::function<void(GtkWidget*)> search = [&](GtkWidget* widget) {
    if (!found.empty()) return;
    if (GTK_IS_LABEL(widget)) {
      found = WithoutMnemonics(gtk_label_get_label(GTK_LABEL(widget)));
    } else if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* c = children; c != nullptr; c = c->next) search(GTK_WIDGET(c->data));
      // The list belongs to the caller but the widgets in it do not, so just the list is freed.
      g_list_free(children);
    }
  };
  search(button);
  return found;
}

// The pointers are not referenced, so they are good only until the windows are destroyed; use them
// before pumping events again.
std::vector<GtkWindow*> VisibleToplevels() {
  std::vector<GtkWindow*> windows;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t != nullptr; t = t->next) {
    GtkWindow* window = GTK_WINDOW(t->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window))) windows.push_back(window);
  }
  g_list_free(toplevels);
  return windows;
}

std::string TitleOf(GtkWindow* window) {
  const char* title = gtk_window_get_title(window);
  return title != nullptr ? title : "";
}

// Closes a window the way its close box would, which ends a running gtk_dialog_run.
void CloseByForce(GtkWindow* window) {
  if (GTK_IS_DIALOG(window)) {
    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
  } else {
    gtk_window_close(window);
  }
}

// A window that is not a GtkMessageDialog keeps the kind "other" and empty texts, but its title
// and visible buttons are still reported.
MessageBoxSeen Describe(GtkWindow* window) {
  MessageBoxSeen seen;
  seen.title = TitleOf(window);
  seen.kind = "other";
  if (GTK_IS_MESSAGE_DIALOG(window)) {
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // g_object_get hands out copies of the strings, which is why both are freed below.
    g_object_get(window, "text", &text, "secondary-text", &secondary, "message-type", &type,
                 nullptr);
    seen.text = text != nullptr ? text : "";
    seen.secondary_text = secondary != nullptr ? secondary : "";
    g_free(text);
    g_free(secondary);
    switch (type) {
      case GTK_MESSAGE_INFO:
        seen.kind = "info";
        break;
      case GTK_MESSAGE_WARNING:
        seen.kind = "warning";
        break;
      case GTK_MESSAGE_QUESTION:
        seen.kind = "question";
        break;
      case GTK_MESSAGE_ERROR:
        seen.kind = "error";
        break;
      default:
        break;
    }
  }
  std::vector<GtkWidget*> buttons;
  CollectButtons(GTK_WIDGET(window), buttons);
  for (GtkWidget* button : buttons) {
    if (gtk_widget_get_visible(button)) seen.buttons.push_back(ButtonLabel(button));
  }
  return seen;
}

// Gives the button's middle in root window coordinates, or nothing while no mapped button has this
// label.
std::optional<wxPoint> ButtonCentre(GtkWindow* window, const std::string& label) {
  std::vector<GtkWidget*> buttons;
  CollectButtons(GTK_WIDGET(window), buttons);
  for (GtkWidget* button : buttons) {
    if (!gtk_widget_get_mapped(button) || ButtonLabel(button) != label) continue;
    GtkAllocation allocation;
    gtk_widget_get_allocation(button, &allocation);
    int x = 0, y = 0, origin_x = 0, origin_y = 0;
    // Converts the button's corner to the window's coordinates; adding the window's origin makes
    // it a screen position. With origin 100, x 20 and width 80, the centre is at 160.
    if (!gtk_widget_translate_coordinates(button, GTK_WIDGET(window), 0, 0, &x, &y)) continue;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &origin_x, &origin_y);
    return wxPoint(origin_x + x + allocation.width / 2, origin_y + y + allocation.height / 2);
  }
  return std::nullopt;
}

std::vector<std::string> XdotoolCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace

// Does not wait for events: the FALSE makes each iteration return at once when nothing is pending,
// which also ends the loop.
void Pump() {
  // One pass of GLib's main context is what wx's own main loop does: X and GTK events, timers,
  // and wx's idle source, which handles queued wx events and idle processing. A bounded number of
  // passes, since animations and busy idle handlers can keep the context pending forever.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  // Outside a running wx main loop, windows closed with Destroy() are only deleted, and idle
  // handlers only run, when idle processing is asked for.
  if (wxTheApp != nullptr) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

void PumpFor(milliseconds duration) {
  auto deadline = Clock::now() + duration;
  // The body runs before the clock is read, so even a duration of zero pumps once.
  do {
    Pump();
    std::this_thread::sleep_for(milliseconds(5));
  } while (Clock::now() < deadline);
}

// The condition is tested before the first pump and again after each, so it must be cheap and bear
// repeated calls.
bool PumpUntil(const std::function<bool()>& condition, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!condition()) {
    // Tested one last time, for a condition that came true just as the time ran out.
    if (Clock::now() >= deadline) return condition();
    Pump();
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

void Flush() {
  Pump();
  // Waits until the X server has handled the requests sent so far, so a screen grab that follows
  // sees their effect.
  gdk_display_sync(gdk_display_get_default());
}

// Returns true once the window is viewable and its rectangle has held still. After a timeout the
// window stays shown and the result is false.
bool ShowAndWait(wxTopLevelWindow* window, milliseconds timeout) {
  window->Show(true);
  wxRect last_rect;
  int stable_rounds = 0;
  bool ready = PumpUntil(
      [&] {
        if (!window->IsShownOnScreen() || !IsMappedOnScreen(XWindowOf(window))) return false;
        // The place too: a window may move itself once it is mapped.
        const wxRect rect = ScreenRect(window);
        // Counts polls in a row with the same rectangle; one change sets it back to 0. Ten of
        // them, with a 5 ms sleep between polls, mean at least about 50 ms without movement.
        stable_rounds = rect == last_rect ? stable_rounds + 1 : 0;
        last_rect = rect;
        return stable_rounds >= 10;
      },
      timeout);
  // GTK paints on its frame clock: give it a few frames after the size has settled.
  PumpFor(milliseconds(100));
  Flush();
  return ready;
}

wxSize ScreenSize() {
  Display* display = XDisplay();
  int screen = DefaultScreen(display);
  return wxSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
}

wxImage GrabScreen(const wxRect& rect) {
  Flush();
  // XGetImage fails for an area that reaches outside the root window, so the area is clipped. The
  // image can therefore be smaller than `rect`, and its pixel (0, 0) is the corner of the clipped
  // area.
  wxRect area = rect.Intersect(wxRect(wxPoint(0, 0), ScreenSize()));
  if (area.IsEmpty()) return wxImage();
  Display* display = XDisplay();
  XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                           static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                           AllPlanes, ZPixmap);
  if (shot == nullptr) return wxImage();
  // The false skips clearing the pixels, since the loop below writes each of them.
  wxImage image(area.width, area.height, false);
  // The position of each channel comes from the image's masks, not from a fixed layout: a green
  // mask of 0xFF00 gives shift 8, so pixel 0x123456 yields 0x34. Channels are taken to be eight
  // bits wide.
  int red_shift = ShiftOf(shot->red_mask);
  int green_shift = ShiftOf(shot->green_mask);
  int blue_shift = ShiftOf(shot->blue_mask);
  // wxImage stores red, green and blue bytes row by row without padding, so one pointer moving
  // forward fills it.
  unsigned char* out = image.GetData();
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      unsigned long pixel = XGetPixel(shot, x, y);
      *out++ = static_cast<unsigned char>((pixel & shot->red_mask) >> red_shift);
      *out++ = static_cast<unsigned char>((pixel & shot->green_mask) >> green_shift);
      *out++ = static_cast<unsigned char>((pixel & shot->blue_mask) >> blue_shift);
    }
  }
  XDestroyImage(shot);
  return image;
}

wxImage GrabScreen() { return GrabScreen(wxRect(wxPoint(0, 0), ScreenSize())); }

wxRect ScreenRect(wxWindow* window) {
  // For a top-level window the X server is asked directly below. The result covers the client
  // window, without the window manager's frame, and is empty when the window has no X window or a
  // request fails.
  if (!window->IsTopLevel()) return window->GetScreenRect();
  Window xid = XWindowOf(window);
  if (xid == 0) return wxRect();
  Display* display = XDisplay();
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  Window child = 0;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  bool ok =
      XGetWindowAttributes(display, xid, &attributes) != 0 &&
      XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  return ok ? wxRect(x, y, attributes.width, attributes.height) : wxRect();
}

// Adds the window manager's borders to ScreenRect. Without the property the extents stay 0 and the
// result equals the client rectangle.
wxRect FrameRect(wxTopLevelWindow* window) {
  wxRect client = ScreenRect(window);
  Window xid = XWindowOf(window);
  Display* display = XDisplay();
  Atom extents_atom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  long left = 0, right = 0, top = 0, bottom = 0;
  if (XGetWindowProperty(display, xid, extents_atom, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &remaining, &data) == Success &&
      data != nullptr && count == 4 && format == 32) {
    // The order is left, right, top, bottom. Extents of 1, 1, 30, 1 around a 200 by 100 client at
    // (100, 100) give a 202 by 131 frame at (99, 70).
    const long* values = reinterpret_cast<const long*>(data);
    left = values[0];
    right = values[1];
    top = values[2];
    bottom = values[3];
  }
  if (data != nullptr) XFree(data);
  return wxRect(client.x - static_cast<int>(left), client.y - static_cast<int>(top),
                client.width + static_cast<int>(left + right),
                client.height + static_cast<int>(top + bottom));
}

wxImage GrabWindow(wxWindow* window) { return GrabScreen(ScreenRect(window)); }

// The path is returned even when the image is not valid and nothing was written.
std::string SaveImage(const wxImage& image, const std::string& name) {
  std::string path = GetAbsolutePath(name + ".png");
  if (image.IsOk()) image.SaveFile(path, wxBITMAP_TYPE_PNG);
  return path;
}

// The point must lie inside the image; callers that take an area clip it first.
wxColour ColourAt(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Each channel is held to the tolerance by itself: with 10, (100, 100, 100) is near (110, 90, 100)
// but not (111, 100, 100).
bool IsNear(const wxColour& a, const wxColour& b, int tolerance) {
  return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
         std::abs(a.Blue() - b.Blue()) <= tolerance;
}

int CountPixels(const wxImage& image, const wxRect& area,
                const std::function<bool(const wxColour&)>& predicate) {
  // Clipping keeps ColourAt inside the image. GetBottom and GetRight name the last row and column,
  // hence the <= below, and an empty rectangle gives no rounds.
  wxRect clipped = area.Intersect(wxRect(wxPoint(0, 0), image.GetSize()));
  int count = 0;
  for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y) {
    for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x) {
      if (predicate(ColourAt(image, x, y))) ++count;
    }
  }
  return count;
}

wxRect BoundingBox(const wxImage& image, const std::function<bool(const wxColour&)>& predicate) {
  // The bounds start inside out, so the first match sets all four. If `right` is still -1 at the
  // end, nothing matched.
  int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (!predicate(ColourAt(image, x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return wxRect();
  // Built from two corners that both belong to it, so a single matching pixel gives a 1 by 1
  // rectangle.
  return wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

bool Xdotool(const std::vector<std::string>& arguments) {
  ProcessOptions options;
  // The input goes to windows of this very process, so events must be handled while xdotool runs;
  // otherwise its waits for an effect could last until the time limit.
  options.while_waiting = Pump;
  ProcessResult result = RunProcess(XdotoolCommand(arguments), milliseconds(10000), options);
  if (result.exit_code != 0) {
    std::cerr << "xdotool failed (" << result.exit_code << "): " << result.output << "\n";
  }
  return result.exit_code == 0;
}

bool Activate(wxTopLevelWindow* window) {
  Window xid = XWindowOf(window);
  if (xid == 0) return false;
  if (!Xdotool({"windowactivate", "--sync", std::to_string(xid)})) return false;
  // xdotool waits for the window manager's side; wx reports the window active only after handling
  // the focus event, which needs more pumping.
  return PumpUntil([window] { return window->IsActive(); }, milliseconds(3000));
}

// The "--" ends the options, so a text that starts with a dash is typed and not parsed.
bool TypeText(const std::string& text) { return Xdotool({"type", "--delay", "20", "--", text}); }

bool PressKeys(const std::string& keys) { return Xdotool({"key", "--delay", "30", "--", keys}); }

bool MoveMouseTo(const wxPoint& point) {
  return Xdotool({"mousemove", "--sync", std::to_string(point.x), std::to_string(point.y)});
}

// Move and click go in one xdotool run, where --sync holds the click back until the pointer has
// moved.
bool ClickAt(const wxPoint& point, int button) {
  return Xdotool({"mousemove", "--sync", std::to_string(point.x), std::to_string(point.y), "click",
                  std::to_string(button)});
}

std::vector<std::string> VisibleWindowTitles() {
  std::vector<std::string> titles;
  for (GtkWindow* window : VisibleToplevels()) titles.push_back(TitleOf(window));
  return titles;
}

// Tooltips are told from other toplevels by their type hint. The first mapped one counts, and the
// result is empty when none is shown.
wxRect ShownTooltipRect() {
  for (GtkWindow* window : VisibleToplevels()) {
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
    if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP || shown == nullptr ||
        !gtk_widget_get_mapped(GTK_WIDGET(window))) {
      continue;
    }
    int x = 0, y = 0;
    gdk_window_get_origin(shown, &x, &y);
    return wxRect(x, y, gdk_window_get_width(shown), gdk_window_get_height(shown));
  }
  return wxRect();
}

// Runs `action` while a timer looks for a dialog titled `title`, waits for its button to hold
// still, clicks it and watches for the box to disappear. The result describes the box as it was
// before the click, or is empty when it was not answered in time.
std::optional<MessageBoxSeen> AnswerMessageBox(const std::string& title, const std::string& button,
                                               const std::function<void()>& action,
                                               milliseconds timeout) {
  struct Watch {
    GtkWindow* box = nullptr;  // referenced while watched
    std::optional<MessageBoxSeen> seen;
    std::optional<wxPoint> last_centre;
    std::unique_ptr<ChildProcess> click;
    Clock::time_point retry_at;
    bool answered = false;
    bool finished = false;
    bool forced = false;
  } watch;
  const auto deadline = Clock::now() + timeout;

  auto poll = [&] {
    if (watch.finished) return;
    if (Clock::now() >= deadline) {
      // Close whatever is blocking the test so that it fails instead of hanging.
      watch.forced = true;
      // If the box was found, just that one is closed; otherwise every visible modal dialog is,
      // since one of them may be what blocks the action.
      if (watch.box != nullptr && gtk_widget_get_visible(GTK_WIDGET(watch.box))) {
        CloseByForce(watch.box);
      } else if (watch.box == nullptr) {
        for (GtkWindow* window : VisibleToplevels()) {
          if (GTK_IS_DIALOG(window) && gtk_window_get_modal(window)) CloseByForce(window);
        }
      }
      watch.finished = true;
      return;
    }
    if (watch.box == nullptr) {
      for (GtkWindow* window : VisibleToplevels()) {
        // Only dialogs: a box may share its title with the main window ("Vantrel").
        if (GTK_IS_DIALOG(window) && TitleOf(window) == title &&
            gtk_widget_get_mapped(GTK_WIDGET(window))) {
          // The reference keeps the object valid after GTK destroys the box, so later polls can
          // still ask whether it is visible.
          watch.box = GTK_WINDOW(g_object_ref(window));
          break;
        }
      }
      return;
    }
    if (watch.answered) {
      // The box disappearing is what counts as answered; the end of xdotool alone proves nothing.
      if (!gtk_widget_get_visible(GTK_WIDGET(watch.box))) {
        watch.finished = true;
      } else if (watch.click && !watch.click->Running() && Clock::now() >= watch.retry_at) {
        watch.answered = false;  // the click went astray (the box moved, say): try again
      }
      return;
    }
    // Click only once the window manager has placed the box: its button stays put for a poll.
    std::optional<wxPoint> centre = ButtonCentre(watch.box, button);
    // The first poll that finds the button has no earlier centre to match, so a click needs two
    // polls in a row with the same position. A missing button clears last_centre and starts this
    // over.
    if (centre && watch.last_centre == centre) {
      // Taken before the click, while the box still exists; a second attempt keeps the first
      // description.
      if (!watch.seen) watch.seen = Describe(watch.box);
      // The pointer comes in from beside the button, so that GTK sees it enter before the press.
      watch.click = std::make_unique<ChildProcess>(XdotoolCommand(
          {"mousemove", "--sync", std::to_string(centre->x + 3), std::to_string(centre->y + 2),
           "sleep", "0.05", "mousemove", "--sync", std::to_string(centre->x),
           std::to_string(centre->y), "sleep", "0.05", "click", "1"}));
      watch.answered = true;
      // Leaves the box 1.5 seconds to react before another click is tried, so that a slow close is
      // not clicked twice.
      watch.retry_at = Clock::now() + milliseconds(1500);
    }
    watch.last_centre = centre;
  };

  wxTimer timer;
  // GLib timers also fire in the nested loop of a modal box, so poll keeps running while action()
  // has not returned.
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { poll(); });
  timer.Start(50);
  // The action usually blocks in the box until it is answered; if it returned without showing
  // it, the box may still come (queued for later), so the wait goes on.
  if (action) action();
  // The extra second lets poll reach its own deadline first and close what is blocking.
  PumpUntil([&] { return watch.finished; }, timeout + milliseconds(1000));
  // The handler refers to this function's locals, so it must not fire after they are gone.
  timer.Stop();
  if (watch.click) watch.click->Wait(milliseconds(5000));
  if (watch.box != nullptr) g_object_unref(watch.box);

  // A box closed by force counts as a failure even if its button had been clicked.
  if (watch.forced || !watch.seen) {
    std::cerr << "AnswerMessageBox: no box titled \"" << title << "\" answered with \"" << button
              << "\"; visible windows:";
    for (const std::string& t : VisibleWindowTitles()) std::cerr << " \"" << t << "\"";
    std::cerr << "\n";
    return std::nullopt;
  }
  return watch.seen;
}

wxRect OtherWindowRect(const std::string& window) {
  // xwininfo, since xdotool's getwindowgeometry counts the frame's extents in twice under a
  // reparenting window manager.
  ProcessResult info = RunProcess({"xwininfo", "-id", window}, milliseconds(10000));
  wxRect rect;
  std::istringstream lines(info.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    // atoi skips the blanks after the colon, so "  Width: 640" gives the name "  Width" and the
    // value 640.
    const int value = std::atoi(line.c_str() + colon + 1);
    if (name.find("Absolute upper-left X") != std::string::npos) rect.x = value;
    if (name.find("Absolute upper-left Y") != std::string::npos) rect.y = value;
    // Compared whole, with the two leading blanks, so that other lines mentioning a width do not
    // match.
    if (name == "  Width") rect.width = value;
    if (name == "  Height") rect.height = value;
  }
  return rect;
}

// Reads the title from the X property, so it shows what the window manager is told and not what wx
// remembers.
std::string XWindowTitle(wxTopLevelWindow* window) {
  Display* display = XDisplay();
  const Window xid = XWindowOf(window);
  if (xid == 0) return "";
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  // The length is counted in units of four bytes, so 1024 reads up to 4096 bytes of title.
  const bool read = XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_NAME", False), 0,
                                       1024, False, XInternAtom(display, "UTF8_STRING", False),
                                       &type, &format, &count, &remaining, &data) == Success;
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  std::string title;
  // Format 8 means plain bytes, and `count` is then the length in bytes. A missing property has
  // format 0 and leaves the title empty.
  if (read && data != nullptr && format == 8) title.assign(reinterpret_cast<char*>(data), count);
  if (data != nullptr) XFree(data);
  return title;
}

std::vector<wxSize> OtherWindowIconSizes(const std::string& window) {
  std::vector<wxSize> sizes;
  Display* display = XDisplay();
  // Base 0 accepts both decimal ids and hexadecimal ones with 0x.
  const Window xid = std::strtoul(window.c_str(), nullptr, 0);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  // Each icon is its width and height, then that many pixels; a few large icons fit easily.
  const bool read =
      XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), 0, 1L << 22,
                         False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success;
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  if (read && data != nullptr && format == 32) {
    // Format 32 comes as longs, whatever their size.
    const long* values = reinterpret_cast<const long*>(data);
    // Needs room for a width and a height before reading them. After a 16 by 16 icon at 0, the
    // next starts at 2 + 256 = 258.
    for (unsigned long at = 0; at + 2 <= count;) {
      const long width = values[at], height = values[at + 1];
      // Without a positive size the next icon cannot be located, so the walk ends with the sizes
      // found so far.
      if (width <= 0 || height <= 0) break;
      sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
      at += 2 + static_cast<unsigned long>(width * height);
    }
  }
  if (data != nullptr) XFree(data);
  return sizes;
}

}  // namespace gui
