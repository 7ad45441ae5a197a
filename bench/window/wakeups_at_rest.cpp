// Wake-ups at rest, counted by hand (not a test): the main window as the program builds it and
// vantrel-watch (a process of its own) both follow a slot on vantrel-test-server while nothing
// happens, and every thread's context switches (/proc/PID/task/TID/status, voluntary and not) are
// counted over SECONDS (60 by default), once both have connected and settled.
//
//   tests/support/with-desktop.sh build/bench-bin/window/wakeups_at_rest [SECONDS]
//
// A thread that sleeps until something happens switches only when something does; the figures
// say, thread by thread, how often each woke. The protocol's keep-alive (a ping after a quiet
// time) is the one wake-up of the connection's own that is meant to be there. The thread of this
// program that counts is left out of the window's figures.

#include <sys/syscall.h>
#include <unistd.h>
#include <wx/app.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/tracker_frame.h"
#include "bench/ui/start_window_program.h"
#include "connection/ap_state.h"
#include "game_data/world.h"
#include "tests/support/ap_server/test_server_process.h"
#include "tests/support/process.h"
#include "util/ui_thread.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each thread of the process, "name tid", with its context switches so far.
std::map<std::string, long> ContextSwitches(pid_t pid, pid_t left_out = 0) {
  std::map<std::string, long> switches;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    if (task.path().filename() == std::to_string(left_out)) continue;
    std::ifstream status(task.path() / "status");
    std::string name;
    long count = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.find("ctxt_switches:") != std::string::npos) {
        count += std::stol(line.substr(line.find(':') + 1));
      }
    }
    switches[name + " " + task.path().filename().string()] = count;
  }
  return switches;
}

// The switches of each thread between the two counts, and the process's total, as lines.
void Report(const char* who, const std::map<std::string, long>& before,
            const std::map<std::string, long>& after, double seconds) {
  long total = 0;
  std::vector<std::string> lines;
  for (const auto& [thread, count] : after) {
    auto earlier = before.find(thread);
    const long made = count - (earlier != before.end() ? earlier->second : 0);
    total += made;
    lines.push_back("  thread " + thread + ": " + std::to_string(made));
  }
  std::printf("%s: %ld context switches in %.0f s (%.2f a second)\n", who, total, seconds,
              static_cast<double>(total) / seconds);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

class RestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 60.0;
  if (!StartWindowProgram(argc, argv, new RestApp())) return 1;
  UseBuiltWorld(VANTREL_BUILT_ASSETS);

  // A slot of the standard location checks, every one of them the slot's, with a few items.
  const std::set<int64_t> locations = StandardLocations();
  std::vector<int64_t> items;
  for (const auto& [id, name] : GetWorldData().item_names) {
    if (items.size() < 20) items.push_back(id);
  }
  const nlohmann::json slot = {
      {"name", "Rester"},
      {"slot_data", {{"shuffle_doors", 2}, {"shuffle_colors", 1}, {"location_checks", 0}}},
      {"items", items},
      {"missing_locations", std::vector<int64_t>(locations.begin(), locations.end())}};
  ap_test::TestServerProcess server(VANTREL_TEST_SERVER, slot);
  if (!server.started()) {
    std::fprintf(stderr, "vantrel-test-server did not start\n");
    return 1;
  }

  auto* frame = new TrackerFrame();
  frame->Show(true);
  APStartConnect(server.address(), "Rester", "");
  int status = 0;
  std::thread counter([&] {
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    if (server.WaitForLine("recv SetNotify", 10s).empty()) {
      std::fprintf(stderr, "the window did not connect\n");
      status = 1;
    } else {
      ChildProcess watch({VANTREL_WATCH, VANTREL_BUILT_ASSETS, server.address(), "Rester",
                          "--seconds", std::to_string(static_cast<int>(seconds) + 30)});
      if (server.WaitForLine("recv SetNotify", 10s).empty()) {
        std::fprintf(stderr, "vantrel-watch did not connect: %s\n", watch.Output().c_str());
        status = 1;
      } else {
        // The answers to Get and SetNotify, the first views and the window's notice of what came
        // in reach are over by then.
        std::this_thread::sleep_for(TrackerFrame::kNoticeTime + 2s);
        const auto window_before = ContextSwitches(getpid(), self);
        const auto watch_before = ContextSwitches(watch.Pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto window_after = ContextSwitches(getpid(), self);
        const auto watch_after = ContextSwitches(watch.Pid());
        Report("window", window_before, window_after, seconds);
        Report("vantrel-watch", watch_before, watch_after, seconds);
        std::fflush(stdout);
        watch.Stop();
      }
    }
    PostToUiThread([frame] { frame->Close(true); });
  });
  wxTheApp->OnRun();
  counter.join();
  GetAPState().Shutdown();
  SetUiThreadPoster(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
  return status;
}
