// The main window on the shipped world and its map (or, without them, on the real game data
// beside the checkout with a map made here) at 1280 x 728: one redraw of every view (every area
// popup's update, the map's states, counts and rings and its redraw, the side pane's page, the
// status bar's counts, the frame's refresh), for a slot state that stays the same, one that
// gains a checked location each time, one that receives an item that brings new locations in
// reach with the received items' page in view, and one in which every location flips; the map
// panel's paint and one notch
// of zoom at several zooms; how far the window lags the slot state under a burst of server
// messages; the time from building the window (world loading included) to its first painted
// map; one full paint of the drawn map at 1920 x 1080 with every name; and, each in a process of
// its own and in the same run, a bare window's and the tracker's time from the start of the
// process to the first paint and their resident memory at rest.
//
// Runs under a desktop of its own: tests/support/with-desktop.sh bench-bin/ui/ui_bench

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tracker_frame.h"
#include "bench/ui/start_window_program.h"
#include "config/app_config.h"
#include "game_data/world.h"
#include "map_file/map_file.h"
#include "slot_state/slot_state.h"
#include "tests/support/gui/gui_test.h"
#include "ui/drawn_map.h"
#include "ui/side_pane.h"
#include "ui/tracker_panel.h"
#include "ui/wx_ui_thread.h"
#include "util/paths.h"
#include "util/ui_thread.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kRealData = VANTREL_REAL_GAMEDATA_DIR;
const std::string kBuiltAssets = VANTREL_BUILT_ASSETS;
constexpr int kMapSide = 2000;

class BenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// The real files linked into a directory beside the benchmark with an areas.yaml of one marker
// per room, spread over the map on a grid.
std::string MakeWorldDirectory() {
  const fs::path dir = GetAbsolutePath("bench_world");
  fs::create_directories(dir);
  for (const char* name : {"LL1.yaml", "ids.yaml"}) {
    fs::remove(dir / name);
    fs::create_symlink(kRealData + "/" + name, dir / name);
  }
  std::vector<std::string> rooms;
  for (const auto& room : YAML::LoadFile(kRealData + "/LL1.yaml")) {
    rooms.push_back(room.first.as<std::string>());
  }
  int columns = 1;
  while (columns * columns < static_cast<int>(rooms.size())) ++columns;
  const int pitch = kMapSide / columns;
  YAML::Emitter areas;
  areas << YAML::BeginMap;
  for (size_t i = 0; i < rooms.size(); ++i) {
    const int column = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    areas << YAML::Key << rooms[i] << YAML::Value << YAML::BeginMap << YAML::Key << "map"
          << YAML::Value << YAML::Flow << YAML::BeginSeq << pitch / 2 + column * pitch
          << pitch / 2 + row * pitch << YAML::EndSeq << YAML::EndMap;
  }
  areas << YAML::EndMap;
  FILE* file = std::fopen((dir / "areas.yaml").c_str(), "w");
  std::fputs(areas.c_str(), file);
  std::fclose(file);
  return dir.string();
}

// A 2000 x 2000 map with some variety (scaling a plain picture would be unfairly cheap), and the
// two row icons.
void MakePictures() {
  fs::create_directories(GetAbsolutePath("assets"));
  wxImage map(kMapSide, kMapSide);
  unsigned char* data = map.GetData();
  for (int y = 0; y < kMapSide; ++y) {
    for (int x = 0; x < kMapSide; ++x) {
      *data++ = static_cast<unsigned char>(x * 255 / kMapSide);
      *data++ = static_cast<unsigned char>(y * 255 / kMapSide);
      *data++ = static_cast<unsigned char>(((x / 50) + (y / 50)) % 2 ? 160 : 60);
    }
  }
  map.SaveFile(GetAbsolutePath("assets/lingo_map.png"), wxBITMAP_TYPE_PNG);
  wxImage icon(64, 64);
  icon.SetRGB(wxRect(0, 0, 64, 64), 0, 160, 255);
  icon.SaveFile(GetAbsolutePath("assets/checked.png"), wxBITMAP_TYPE_PNG);
  icon.SetRGB(wxRect(0, 0, 64, 64), 255, 128, 0);
  icon.SaveFile(GetAbsolutePath("assets/unchecked.png"), wxBITMAP_TYPE_PNG);
}

std::string world_dir;

bool HaveRealData(benchmark::State& state) {
  if (world_dir.empty()) state.SkipWithError("the real game data is not beside this checkout");
  return !world_dir.empty();
}

// Every area location's id, in area order.
std::vector<int64_t> EveryLocation() {
  std::vector<int64_t> ids;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) ids.push_back(location.location_id);
  }
  return ids;
}

// The door items of the world, and the half of them the mid-game slot has not received yet.
std::vector<int64_t> DoorItems(bool received) {
  std::vector<int64_t> items;
  int n = 0;
  for (const Door& door : GetWorldData().doors) {
    if (door.item_id >= 0 && (n++ % 2 == 0) == received) items.push_back(door.item_id);
  }
  return items;
}

// A slot part of the way through, in a connected game: standard locations, a third of the
// locations checked, half of the door items received from two players (so some areas are in
// reach and some not, and the list of received items is long), reachability computed.
void SetMidGameSlot() {
  SlotState& state = GetSlotState();
  state.ResetSlotState();
  state.ReadSlotOptions({{"shuffle_doors", 1},
                         {"shuffle_colors", 0},
                         {"shuffle_paintings", 0},
                         {"mastery_achievements", 21},
                         {"level_2_requirement", 223},
                         {"location_checks", 0},
                         {"victory_condition", 0},
                         {"sunwarp_access", 0},
                         {"shuffle_sunwarps", 0}});
  state.SetGame({"0.6.2", "bench", "Player", 1});
  state.SetPlayerNames({{1, "Player"}, {2, "Friend"}});
  std::vector<ReceivedItem> items;
  for (int64_t item : DoorItems(true)) {
    items.push_back(
        {item, 444400, static_cast<int>(items.size() % 2) + 1, static_cast<int64_t>(items.size())});
  }
  state.RecordReceivedItems(items);
  std::vector<int64_t> checked;
  std::vector<int64_t> every = EveryLocation();
  for (size_t i = 0; i < every.size(); i += 3) checked.push_back(every[i]);
  state.RecordCheckedLocations(checked);
}

TrackerPanel* PanelOf(TrackerFrame* frame) { return frame->GetMapPanel(); }

// kOneItem: one more of the door items arrives, reachability is recomputed, and the received
// items' page is in view: the new locations in reach ring their areas and the list grows.
enum class Change { kNone, kOneLocation, kEveryLocation, kOneItem };

// A mid-game main window at 1280 x 728, shown, on the real data, its model's first view made.
TrackerFrame* OpenMainWindow(TrackerModel::Threading threading) {
  SetGameDataDirectory(world_dir);
  SetMidGameSlot();
  GetSlotState().StoreRetrievedValues({});
  auto* frame = new TrackerFrame(threading);
  if (threading == TrackerModel::Threading::kCallerOnly) {
    frame->GetModel().RecalculateReachability();
  } else {
    frame->GetModel().WaitForSlotVersion(GetSlotState().Version(), std::chrono::seconds(10));
  }
  gui::ShowAndWait(frame);
  return frame;
}

void CloseMainWindow(TrackerFrame* frame) {
  frame->Destroy();
  gui::PumpFor(gui::milliseconds(50));
}

void BM_StateChanged(benchmark::State& state, Change change) {
  if (!HaveRealData(state)) return;
  TrackerFrame* frame = OpenMainWindow(TrackerModel::Threading::kCallerOnly);
  const std::vector<int64_t> every = EveryLocation();
  const std::vector<int64_t> new_items = DoorItems(false);
  if (change == Change::kOneItem) frame->GetSidePane()->SetSelection(1);
  size_t next = 0;
  int64_t next_index = static_cast<int64_t>(GetSlotState().Snapshot()->ReceivedItems().size());
  bool flipped = false;
  int rings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (change == Change::kOneItem) {
      GetSlotState().RecordReceivedItems(
          {{new_items[next++ % new_items.size()], 444401, 2, next_index++}});
    } else if (change == Change::kOneLocation) {
      GetSlotState().RecordCheckedLocations({every[next++ % every.size()]});
    } else if (change == Change::kEveryLocation) {
      flipped = !flipped;
      GetSlotState().ResetSlotState();
      if (flipped) GetSlotState().RecordCheckedLocations(every);
    }
    frame->GetModel().RecalculateReachability();
    state.ResumeTiming();
    frame->RedrawViews();
    state.PauseTiming();
    for (const AreaIndicator& indicator : PanelOf(frame)->GetAreaIndicators()) {
      rings += indicator.ring_until ? 1 : 0;
    }
    state.ResumeTiming();
  }
  state.counters["areas"] = static_cast<double>(PanelOf(frame)->GetAreaIndicators().size());
  state.counters["rings"] = benchmark::Counter(rings, benchmark::Counter::kAvgIterations);
  CloseMainWindow(frame);
}

// Times every event the map panel handles, so that its paint handler's share of a repaint can
// be read off; the toolkit paints on its frame clock, so waiting for the paint itself would
// mostly measure the wait for the next frame.
class HandlerTimer : public wxEvtHandler {
 public:
  bool ProcessEvent(wxEvent& event) override {
    const auto start = Clock::now();
    const bool handled = wxEvtHandler::ProcessEvent(event);
    if (event.GetEventType() == wxEVT_PAINT) {
      paint_time += Clock::now() - start;
      ++paints;
    }
    return handled;
  }
  Clock::duration paint_time{};
  int paints = 0;
};

// Zooms the map panel by `factor` around its centre, from the fitted map.
void ZoomMap(TrackerPanel* panel, double factor) {
  panel->FitToWindow();
  const wxSize size = panel->GetClientSize();
  panel->ZoomAt(wxPoint(size.x / 2, size.y / 2), factor);
}

// After a STATE_CHANGED: the map panel's paint handler, which copies the picture to the window,
// with the map zoomed by the argument (in hundredths: 100 is the fitted map).
void BM_MapPanelPaint(benchmark::State& state) {
  if (!HaveRealData(state)) return;
  TrackerFrame* frame = OpenMainWindow(TrackerModel::Threading::kCallerOnly);
  TrackerPanel* panel = PanelOf(frame);
  ZoomMap(panel, static_cast<double>(state.range(0)) / 100);
  state.counters["map_width"] = panel->GetMapView().width;
  HandlerTimer timer;
  panel->PushEventHandler(&timer);
  for (auto _ : state) {
    frame->RedrawViews();
    const int paints = timer.paints;
    timer.paint_time = {};
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (timer.paints == paints && Clock::now() < deadline) gui::Pump();
    if (timer.paints == paints) {
      state.SkipWithError("the map panel did not repaint");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(timer.paint_time).count());
  }
  panel->PopEventHandler();
  CloseMainWindow(frame);
}

// One notch of the wheel on the map panel, in and out in turn around the panel's centre from the
// zoom of the argument (hundredths of the fitted map), and the repaint it asks for: the markers
// and the popups placed for the new view, and the map drawn for it. Timed is the work of both,
// not the wait for the toolkit's next frame between them.
void BM_MapPanelZoomStep(benchmark::State& state) {
  if (!HaveRealData(state)) return;
  TrackerFrame* frame = OpenMainWindow(TrackerModel::Threading::kCallerOnly);
  TrackerPanel* panel = PanelOf(frame);
  ZoomMap(panel, static_cast<double>(state.range(0)) / 100);
  const wxSize size = panel->GetClientSize();
  HandlerTimer timer;
  panel->PushEventHandler(&timer);
  bool in = true;
  for (auto _ : state) {
    const int paints = timer.paints;
    timer.paint_time = {};
    const auto start = Clock::now();
    panel->ZoomAt(wxPoint(size.x / 2, size.y / 2), in ? 1.25 : 1 / 1.25);
    const auto zoomed = Clock::now() - start;
    in = !in;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (timer.paints == paints && Clock::now() < deadline) gui::Pump();
    if (timer.paints == paints) {
      state.SkipWithError("the map panel did not repaint");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(zoomed + timer.paint_time).count());
  }
  panel->PopEventHandler();
  CloseMainWindow(frame);
}

// A burst of server messages at 200 a second for range(0) seconds, each handled as the network
// thread handles one (a location checked, a redraw requested), while the window's model follows
// on its worker and the window runs its event loop. A message is shown once a redraw that started
// after it ends; its lag is the time from the message to then. Reported: the largest and the mean
// lag, the last message's, the redraws a second, and the rate of messages reached.
void BM_WindowLagUnderABurst(benchmark::State& state) {
  if (!HaveRealData(state)) return;
  TrackerFrame* frame = OpenMainWindow(TrackerModel::Threading::kWorker);
  const std::vector<int64_t> every = EveryLocation();
  const int messages = static_cast<int>(state.range(0)) * 200;
  for (auto _ : state) {
    std::vector<Clock::time_point> sent(static_cast<size_t>(messages));
    std::atomic<int> sent_count{0};
    const auto start = Clock::now();
    std::thread server([&] {
      auto next = start;
      for (int i = 0; i < messages; ++i) {
        GetSlotState().RecordCheckedLocations({every[static_cast<size_t>(i) % every.size()]});
        sent[static_cast<size_t>(i)] = Clock::now();
        sent_count.store(i + 1, std::memory_order_release);
        frame->UpdateIndicators();
        next += std::chrono::milliseconds(5);
        std::this_thread::sleep_until(next);
      }
    });

    int shown = 0;
    int redraws = 0;
    Clock::duration largest{}, total{}, last{};
    std::optional<Clock::time_point> last_seen = frame->LastRedraw();
    const auto deadline = start + std::chrono::seconds(state.range(0) + 60);
    while (shown < messages && Clock::now() < deadline) {
      gui::Pump();
      const std::optional<Clock::time_point> drawn = frame->LastRedraw();
      if (drawn == last_seen) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      last_seen = drawn;
      ++redraws;
      const auto now = Clock::now();
      const int count = sent_count.load(std::memory_order_acquire);
      for (; shown < count && sent[static_cast<size_t>(shown)] <= *drawn; ++shown) {
        const Clock::duration lag = now - sent[static_cast<size_t>(shown)];
        largest = std::max(largest, lag);
        total += lag;
        last = lag;
      }
    }
    server.join();
    if (shown < messages) {
      state.SkipWithError("the window never showed the last message");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto ms = [](Clock::duration d) {
      return std::chrono::duration<double, std::milli>(d).count();
    };
    state.SetIterationTime(std::chrono::duration<double>(largest).count());
    state.counters["largest_lag_ms"] = ms(largest);
    state.counters["mean_lag_ms"] = ms(total) / messages;
    state.counters["last_lag_ms"] = ms(last);
    state.counters["redraws_per_s"] = redraws / seconds;
    state.counters["messages_per_s"] =
        messages / std::chrono::duration<double>(sent.back() - start).count();
  }
  CloseMainWindow(frame);
}

// The drawn map painted whole into a 1920 x 1080 picture, fitted, with every area shown (every
// panel a location) and so every name drawn that fits: what one paint of the map panel costs
// with the map that large on the screen.
void BM_DrawnMapFullPaint(benchmark::State& state) {
  if (!HaveRealData(state)) return;
  SetGameDataDirectory(world_dir);
  SetMidGameSlot();
  std::string error;
  std::optional<MapFile> file = ReadMapFile(GetAbsolutePath("assets/lingo_map.json"), &error);
  if (!file) {
    state.SkipWithError(("no drawn map: " + error).c_str());
    return;
  }
  DrawnMap map(std::move(*file));
  const wxSize panel(1920, 1080);
  const double scale = std::min(static_cast<double>(panel.x) / map.File().width,
                                static_cast<double>(panel.y) / map.File().height);
  MapView view{static_cast<int>(map.File().width * scale),
               static_cast<int>(map.File().height * scale), 0, 0};
  view.x = (panel.x - view.width) / 2;
  view.y = (panel.y - view.height) / 2;
  std::vector<MapNodeLook> looks(map.File().nodes.size());
  const MarkerState states[] = {MarkerState::kAllInReach, MarkerState::kSomeInReach,
                                MarkerState::kNoneInReach, MarkerState::kDone};
  for (size_t i = 0; i < looks.size(); ++i) {
    looks[i] = {true, states[i % 4], static_cast<int>(i % 4 == 3 ? 0 : i % 12 + 1)};
  }
  wxBitmap picture(panel);
  wxMemoryDC dc(picture);
  for (auto _ : state) map.Draw(dc, panel, view, looks, -1, false);
  state.counters["names"] = static_cast<double>(map.LastTexts().size());
  state.counters["name_px"] = map.LastTexts().empty() ? 0 : map.LastTexts().back().size;
}

// --- Start-up and memory, each window in a process of its own ---

// A process that shows one window (ui_bench --window=bare or --window=tracker) prints the steady
// clock's time at the end of the window's first paint, and its resident memory once the window
// has rested for a while. The bare window is a frame with one plain panel, as large as the main
// window, to set the tracker's figures against.
int RunWindowProcess(const std::string& kind) {
  wxFrame* frame = nullptr;
  wxWindow* painted = nullptr;
  if (kind == "bare") {
    frame = new wxFrame(nullptr, wxID_ANY, "Bare", wxDefaultPosition, wxSize(1280, 728));
    painted = new wxPanel(frame);
  } else {
    if (world_dir.empty()) return 1;
    auto* tracker = new TrackerFrame();
    frame = tracker;
    painted = PanelOf(tracker);
  }
  HandlerTimer timer;
  painted->PushEventHandler(&timer);
  frame->Show();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (timer.paints == 0 && Clock::now() < deadline) gui::Pump();
  if (timer.paints == 0) return 1;
  const auto first_paint = Clock::now();
  gui::PumpFor(gui::milliseconds(1500));
  long resident_kib = 0;
  FILE* status = std::fopen("/proc/self/status", "r");
  for (char line[256]; status != nullptr && std::fgets(line, sizeof line, status) != nullptr;) {
    if (std::sscanf(line, "VmRSS: %ld kB", &resident_kib) == 1) break;
  }
  if (status != nullptr) std::fclose(status);
  std::printf("painted %lld\nresident_kib %ld\n",
              static_cast<long long>(first_paint.time_since_epoch().count()), resident_kib);
  std::fflush(stdout);
  painted->PopEventHandler();
  frame->Destroy();
  gui::PumpFor(gui::milliseconds(50));
  return 0;
}

// From starting a process that shows the window to the end of the window's first paint, and the
// process's resident memory at rest: the bare window and the tracker's main window (the world
// and the map read as at program start) in the same run.
void BM_WindowProcess(benchmark::State& state, const char* kind) {
  if (std::string(kind) != "bare" && !HaveRealData(state)) return;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string option = std::string("--window=") + kind;
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* const child_argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(option.c_str()),
                                nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, child_argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(out[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    long long painted = 0;
    long resident_kib = 0;
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "painted %lld resident_kib %ld", &painted, &resident_kib) !=
            2) {
      state.SkipWithError(("the window's process failed: " + output).c_str());
      break;
    }
    const Clock::time_point first_paint{Clock::duration(painted)};
    state.SetIterationTime(std::chrono::duration<double>(first_paint - start).count());
    state.counters["resident_mib"] = resident_kib / 1024.0;
  }
}

// From building the main window (the world loads there, as at program start) to the end of the
// map panel's first paint.
void BM_StartToFirstPaint(benchmark::State& state) {
  if (!HaveRealData(state)) return;
  for (auto _ : state) {
    SetGameDataDirectory(world_dir);
    GetSlotState().ResetSlotState();
    const auto start = Clock::now();
    auto* frame = new TrackerFrame();
    HandlerTimer timer;
    PanelOf(frame)->PushEventHandler(&timer);
    frame->Show();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (timer.paints == 0 && Clock::now() < deadline) gui::Pump();
    if (timer.paints == 0) {
      state.SkipWithError("the window did not paint");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    PanelOf(frame)->PopEventHandler();
    CloseMainWindow(frame);
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_StateChanged, unchanged, Change::kNone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StateChanged, one_more_checked, Change::kOneLocation)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StateChanged, one_more_item, Change::kOneItem)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StateChanged, every_location_flips, Change::kEveryLocation)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPanelPaint)
    ->ArgName("zoom_percent")
    ->Arg(100)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPanelZoomStep)
    ->ArgName("zoom_percent")
    ->Arg(100)
    ->Arg(250)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// 12,000 messages in 60 s.
BENCHMARK(BM_WindowLagUnderABurst)
    ->Arg(60)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawnMapFullPaint)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowProcess, bare, "bare")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowProcess, tracker, "tracker")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // A child run that shows one window and says how it went (BM_WindowProcess).
  std::string window_process;
  if (argc == 2 && std::string(argv[1]).starts_with("--window=")) {
    window_process = std::string(argv[1]).substr(9);
    argc = 1;
  }
  benchmark::Initialize(&argc, argv);
  // As the program starts: the world loads while the toolkit starts.
  std::thread preload;
  if (window_process == "tracker") {
    SetGameDataDirectory(kBuiltAssets);
    preload = PreloadWorldData();
  }
  if (!StartWindowProgram(argc, argv, new BenchApp())) return 1;
  if (fs::exists(kBuiltAssets + "/lingo_map.json")) {
    // The shipped world with the map the build made for it, as the program shows it.
    world_dir = kBuiltAssets;
    fs::create_directories(GetAbsolutePath("assets"));
    fs::remove(GetAbsolutePath("assets/lingo_map.png"));
    for (const char* name : {"lingo_map.json", "checked.png", "unchecked.png"}) {
      fs::copy_file(kBuiltAssets + "/" + name, GetAbsolutePath("assets") + "/" + name,
                    fs::copy_options::overwrite_existing);
    }
  } else if (fs::exists(kRealData + "/LL1.yaml")) {
    world_dir = MakeWorldDirectory();
    MakePictures();
  }
  int status = 0;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    if (window_process.empty()) {
      benchmark::RunSpecifiedBenchmarks();
    } else {
      status = RunWindowProcess(window_process);
    }
  }
  benchmark::Shutdown();
  SetUiThreadPoster(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
  if (preload.joinable()) preload.join();
  return status;
}
