// Packet to pixel in the real window, measured by hand (not a test): the main window as the
// program builds it, on the shipped world and its map, follows a slot on vantrel-test-server (a
// process of its own, so that its work is not counted here) while items arrive; a thread of this
// program watches the window's X window with the X Damage extension, on an X connection of its
// own. An item's time runs from the command that has the server send it to the first damage of
// the window after the first paint (of any part of the window) once the views show it (the map's
// view, which the pages are updated with, counts the items received).
//
//   tests/support/with-desktop.sh build/bench-bin/window/packet_to_pixel [SECONDS] [RATE] [items]
//
// Each item sent puts more of the slot's locations in reach, so that the status bar's count and a
// marker change with it (see OpeningItems); with `items`, every item of the world is sent in turn
// and the side pane shows the items received, where each one comes in. First at rest (one item at
// a time, a quiet moment between), then RATE items a second (200 by default) for SECONDS (10), or
// until the items run out: median, p90 and worst of each, and the process's CPU during the second
// part as a share of one core (the watching and sending threads' own left out), thread by thread.

#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tracker_frame.h"
#include "bench/ui/start_window_program.h"
#include "config/app_config.h"
#include "connection/ap_state.h"
#include "game_data/world.h"
#include "reachability/item_trials.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/support/ap_server/test_server_process.h"
#include "ui/side_pane.h"
#include "ui/tracker_panel.h"
#include "util/paths.h"
#include "util/ui_thread.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// Each thread's name and CPU time in clock ticks, from /proc.
std::map<std::string, long> ThreadTicks() {
  std::map<std::string, long> ticks;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "stat");
    std::string line;
    std::getline(in, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    ticks[name + " " + task.path().filename().string()] += utime + stime;
  }
  return ticks;
}

// CPU time of the calling thread, or of the whole process.
Clock::duration CpuTime(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// What happened when: the map's paints with the item count they show (user-interface thread),
// and the window's damage (watching thread).
class Timeline {
 public:
  void Painted(int items) {
    std::lock_guard lock(mutex_);
    paints_.push_back({Clock::now(), items});
  }
  void Damaged() {
    std::lock_guard lock(mutex_);
    damages_.push_back(Clock::now());
  }
  // When the `count`th item was on the screen: the first damage after the first paint that showed
  // it; none yet.
  std::optional<Clock::time_point> Shown(int count) {
    std::lock_guard lock(mutex_);
    auto paint = std::find_if(paints_.begin(), paints_.end(),
                              [&](const Paint& p) { return p.items >= count; });
    if (paint == paints_.end()) return std::nullopt;
    auto damage = std::lower_bound(damages_.begin(), damages_.end(), paint->time);
    if (damage == damages_.end()) return std::nullopt;
    return *damage;
  }

 private:
  struct Paint {
    Clock::time_point time;
    int items;
  };
  std::mutex mutex_;
  std::vector<Paint> paints_;
  std::vector<Clock::time_point> damages_;
};

Timeline timeline;
TrackerFrame* measured_frame = nullptr;

// The items the views of the window show: the map panel's view, which the side pane's page was
// updated with too.
int ItemsShown() { return measured_frame->GetMapPanel()->GetView()->slot->ReceivedItemCount(); }

// Notes every paint of any of the window's parts with the items that the views show.
class MeasureApp : public wxApp {
 public:
  bool OnInit() override { return true; }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_PAINT && measured_frame != nullptr) {
      timeline.Painted(ItemsShown());
    }
    return wxApp::FilterEvent(event);
  }
};

// The watching thread's CPU time so far, in microseconds.
std::atomic<int64_t> watcher_cpu_us{0};

// Reports each damage of the X window until told to stop.
void WatchDamage(unsigned long xid, std::atomic<bool>& stop) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  int event_base = 0, error_base = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) {
    std::fprintf(stderr, "the X server has no Damage extension\n");
    return;
  }
  Damage damage = XDamageCreate(display, xid, XDamageReportNonEmpty);
  XFlush(display);
  const int fd = ConnectionNumber(display);
  while (!stop) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == event_base + XDamageNotify) {
        timeline.Damaged();
        XDamageSubtract(display, damage, None, None);
      }
    }
    fd_set read;
    FD_ZERO(&read);
    FD_SET(fd, &read);
    timeval wait{0, 20000};
    select(fd + 1, &read, nullptr, nullptr, &wait);
    watcher_cpu_us =
        std::chrono::duration_cast<std::chrono::microseconds>(CpuTime(RUSAGE_THREAD)).count();
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
}

struct Figures {
  double median = 0, p90 = 0, worst = 0;
  size_t missing = 0;
};

Figures Summarise(std::vector<double> samples, size_t missing) {
  Figures figures;
  figures.missing = missing;
  if (samples.empty()) return figures;
  std::sort(samples.begin(), samples.end());
  figures.median = samples[samples.size() / 2];
  figures.p90 = samples[samples.size() * 9 / 10];
  figures.worst = samples.back();
  return figures;
}

// The items to send on the items page: every item the world names, in turn.
std::vector<int64_t> ItemsOfTheWorld() {
  std::set<int64_t> ids;
  for (const auto& [id, name] : GetWorldData().item_names) ids.insert(id);
  return {ids.begin(), ids.end()};
}

// The items to send on the map: each puts at least one more of the slot's locations in reach, so
// that the status bar's count and a marker change with every one. Taken from the file named by
// P2P_SEQUENCE when it is set (one id a line, as written here), else worked out item by item (the
// one that opens the fewest of the slot's locations first, which makes the longest sequence) and
// written to opening_items.txt beside this program.
std::vector<int64_t> OpeningItems(const nlohmann::json& slot_data,
                                  const std::set<int64_t>& slot_locations) {
  std::vector<int64_t> items;
  if (const char* file = getenv("P2P_SEQUENCE")) {
    std::ifstream in(file);
    for (int64_t id; in >> id;) items.push_back(id);
    return items;
  }
  SlotState trial_state;
  trial_state.ReadSlotOptions(slot_data);
  while (true) {
    const std::shared_ptr<const SlotSnapshot> slot = trial_state.Snapshot();
    const ReachabilityResult result = ComputeReachability(GetWorldData(), *slot);
    ItemTrials trials(result.inputs());
    int best_item = -1;
    size_t best_opened = SIZE_MAX;
    for (const ItemTrial& trial : trials.trials()) {
      const size_t opened = static_cast<size_t>(
          std::count_if(trial.opened_locations.begin(), trial.opened_locations.end(),
                        [&](int id) { return slot_locations.contains(id); }));
      if (opened > 0 && opened < best_opened) {
        best_opened = opened;
        best_item = trial.item_id;
      }
    }
    if (best_item < 0) break;
    items.push_back(best_item);
    trial_state.CountReceivedItems({best_item});
  }
  std::ofstream out(GetAbsolutePath("opening_items.txt"));
  for (int64_t id : items) out << id << '\n';
  return items;
}

// The driver, on a thread of its own while the window's event loop runs. `items` are shown as
// they come; in the burst, `filler` items (which show nothing) come between them, so that the
// burst has its rate for all of its time; only the items that show are timed.
void Measure(ap_test::TestServerProcess& server, const std::vector<int64_t>& items, int64_t filler,
             int rest_count, double seconds, int rate) {
  size_t next = 0;
  int sent = 0;
  auto send = [&](bool shown) {
    const Clock::time_point start = Clock::now();
    server.Command("items " + std::to_string(shown ? items[next++] : filler));
    ++sent;
    return start;
  };
  auto wait_shown = [&](int count, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    std::optional<Clock::time_point> shown;
    while (!(shown = timeline.Shown(count)) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return shown;
  };

  // The slot has no items of its own; its first state has settled by now.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // At rest: one item, then a quiet moment of a varying length, so that the item meets the
  // window's frame clock at any point of its period.
  std::vector<double> rest;
  size_t rest_missing = 0;
  for (int i = 0; i < rest_count && next < items.size(); ++i) {
    const Clock::time_point start = send(true);
    if (auto shown = wait_shown(sent, std::chrono::seconds(2))) {
      rest.push_back(Milliseconds(*shown - start).count());
    } else {
      ++rest_missing;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 37 * (i % 7)));
  }

  // A burst at `rate` items a second, the items that show spread over it.
  const Clock::duration period = std::chrono::nanoseconds(1000000000LL / rate);
  const auto total = static_cast<size_t>(seconds * rate);
  const size_t showing = std::min(items.size() - next, total);
  std::vector<std::pair<int, Clock::time_point>> times;  // the count of each item shown
  size_t packet = 0;
  const Clock::duration process_before = CpuTime(RUSAGE_SELF);
  const Clock::duration sender_before = CpuTime(RUSAGE_THREAD);
  const int64_t watcher_before = watcher_cpu_us;
  const std::map<std::string, long> threads_before = ThreadTicks();
  const Clock::time_point burst_start = Clock::now();
  Clock::time_point due = burst_start;
  for (; packet < total; ++packet) {
    // The packets at which the next item that shows is due.
    const bool shown =
        showing > 0 && times.size() < showing && packet * showing / total >= times.size();
    const Clock::time_point start = send(shown);
    if (shown) times.emplace_back(sent, start);
    due += period;
    std::this_thread::sleep_until(due);
  }
  const Clock::duration wall = Clock::now() - burst_start;
  const Clock::duration process_cpu = CpuTime(RUSAGE_SELF) - process_before;
  const Clock::duration sender_cpu = CpuTime(RUSAGE_THREAD) - sender_before;
  const Clock::duration watcher_cpu = std::chrono::microseconds(watcher_cpu_us - watcher_before);
  const std::map<std::string, long> threads_after = ThreadTicks();
  wait_shown(sent, std::chrono::seconds(5));
  std::vector<double> burst;
  size_t burst_missing = 0;
  for (const auto& [count, start] : times) {
    if (auto shown = timeline.Shown(count)) {
      burst.push_back(Milliseconds(*shown - start).count());
    } else {
      ++burst_missing;
    }
  }

  const Figures at_rest = Summarise(rest, rest_missing);
  const Figures busy = Summarise(burst, burst_missing);
  std::printf("at rest: %zu items, median %.1f ms, p90 %.1f ms, worst %.1f ms, %zu not seen\n",
              rest.size(), at_rest.median, at_rest.p90, at_rest.worst, at_rest.missing);
  std::printf(
      "%d items/s for %.1f s: %zu items timed, median %.1f ms, p90 %.1f ms, worst %.1f ms, %zu "
      "not seen\n",
      rate, std::chrono::duration<double>(wall).count(), burst.size(), busy.median, busy.p90,
      busy.worst, busy.missing);
  auto share = [&](Clock::duration cpu) {
    return 100.0 * std::chrono::duration<double>(cpu).count() /
           std::chrono::duration<double>(wall).count();
  };
  std::printf(
      "CPU during the burst: %.1f%% of a core (the sending thread's %.1f%% and the watching "
      "thread's %.1f%% left out)\n",
      share(process_cpu - sender_cpu - watcher_cpu), share(sender_cpu), share(watcher_cpu));
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& [thread, ticks] : threads_after) {
    auto before = threads_before.find(thread);
    const long used = ticks - (before != threads_before.end() ? before->second : 0);
    if (used > 0) {
      std::printf("  thread %s: %.1f%%\n", thread.c_str(),
                  100.0 * used * tick / std::chrono::duration<double>(wall).count());
    }
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 10.0;
  const int rate = argc > 2 ? std::stoi(argv[2]) : 200;
  const bool items_page = argc > 3 && std::string(argv[3]) == "items";
  if (!StartWindowProgram(argc, argv, new MeasureApp())) return 1;
  UseBuiltWorld(VANTREL_BUILT_ASSETS);

  // A slot of the standard location checks, every one of them the slot's.
  const std::set<int64_t> locations = StandardLocations();
  const nlohmann::json slot_data = {
      {"shuffle_doors", 2}, {"shuffle_colors", 1}, {"location_checks", 0}};
  std::vector<int64_t> items;
  if (items_page) {
    // Every item shows on the page: as many as the burst sends, and the ones at rest.
    items = ItemsOfTheWorld();
    const size_t wanted = 40 + static_cast<size_t>(seconds * rate) + 1;
    for (size_t i = 0; items.size() < wanted; ++i) items.push_back(items[i]);
  } else {
    items = OpeningItems(slot_data, locations);
    std::printf("%zu items that each open some of the slot's locations\n", items.size());
  }
  const nlohmann::json slot = {
      {"name", "Measurer"},
      {"slot_data", slot_data},
      {"missing_locations", std::vector<int64_t>(locations.begin(), locations.end())}};
  ap_test::TestServerProcess server(VANTREL_TEST_SERVER, slot);
  if (!server.started()) {
    std::fprintf(stderr, "vantrel-test-server did not start\n");
    return 1;
  }

  auto* frame = new TrackerFrame();
  measured_frame = frame;
  frame->Show(true);
  if (items_page) frame->GetSidePane()->SetSelection(1);  // the received items
  APStartConnect(server.address(), "Measurer", "");

  std::atomic<bool> stop_watching{false};
  std::thread watcher;
  std::thread driver([&] {
    // The window is on the screen once GTK has its X window.
    std::atomic<unsigned long> xid{0};
    for (int i = 0; i < 200 && xid == 0; ++i) {
      PostToUiThread([&] {
        if (GdkWindow* window = gtk_widget_get_window(frame->GetHandle())) {
          xid = gdk_x11_window_get_xid(window);
        }
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!server.WaitForLine("recv SetNotify", std::chrono::seconds(10)).empty() && xid != 0) {
      watcher = std::thread(WatchDamage, xid.load(), std::ref(stop_watching));
      // An id of no item of the world: it shows nowhere but the page of items received.
      Measure(server, items, items_page ? items.front() : 1, items_page ? 40 : 20, seconds, rate);
    } else {
      std::fprintf(stderr, "the window did not connect\n");
    }
    stop_watching = true;
    if (watcher.joinable()) watcher.join();
    PostToUiThread([frame] {
      measured_frame = nullptr;
      frame->Close(true);
    });
  });
  wxTheApp->OnRun();
  driver.join();
  GetAPState().Shutdown();
  SetUiThreadPoster(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
