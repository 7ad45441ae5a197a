// vantrel-watch: follows a slot on an Archipelago server without a window, for scripted checks and
// for players without a desktop. It connects through APState exactly as the main window does; this
// file plays the window on the console.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "connection/ap_state.h"
#include "connection/connection_events.h"
#include "connection_texts/connection_texts.h"
#include "diagnostics/diagnostics_bundle.h"
#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "tracker/tracker_model.h"
#include "util/command_line.h"
#include "util/log.h"
#include "util/ui_thread.h"

namespace {

constexpr const char* kUsage =
    "Usage: vantrel-watch ASSETS_DIR SERVER PLAYER [--password-stdin] [--seconds S]\n"
    "                     [--diagnostics DIR]\n"
    "\n"
    "Loads LL1.yaml, ids.yaml and areas.yaml from ASSETS_DIR, connects to SERVER\n"
    "(such as localhost:38281 or wss://host:port; the port is 38281 when none is\n"
    "given) as PLAYER the way the tracker does and follows the slot. It prints every\n"
    "status text as it comes; after each accepted connection \"server VERSION, game\n"
    "SEED_NAME, slot NAME (N), locations L\" (N: the slot's number; L: the locations\n"
    "the server names as the slot's); and after every refresh \"reachable R of L,\n"
    "checked C, items I, goal yes|no\" (R: the slot's locations reachable and not\n"
    "checked; C: those checked; I: the items received; before the server has named\n"
    "the slot's locations, L counts those its location checks include). It runs until\n"
    "S seconds have passed since it started, or until interrupted.\n"
    "\n"
    "Options:\n"
    "  --password-stdin  read the password from the first line of standard input (without\n"
    "                    echo on a terminal); without it the password is empty\n"
    "  --seconds S       stop S seconds after the start (default: run until interrupted)\n"
    "  --diagnostics DIR when the watch ends, write the diagnostics bundle of the slot into\n"
    "                    DIR (made when missing), as the window's Help > Export Diagnostics\n"
    "                    does, and print \"diagnostics written to DIR\"\n"
    "  -h, --help        print this help and exit\n"
    "      --version     print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0 after S seconds or an interruption, 1 when the server refuses the slot, the\n"
    "  connection times out or the world cannot be loaded, 2 for a wrong command line.\n";

struct Arguments {
  std::string assets_dir;
  std::string server;
  std::string player;
  bool password_from_stdin = false;
  std::optional<double> seconds;
  std::string diagnostics_dir;
};

struct UsageError {
  std::string message;
};

Arguments ParseArguments(int argc, char** argv) {
  Arguments arguments;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--password-stdin") {
      arguments.password_from_stdin = true;
    } else if (argument == "--seconds") {
      if (i + 1 >= argc) throw UsageError{"--seconds needs a value"};
      std::string value = argv[++i];
      size_t used = 0;
      double seconds = 0;
      try {
        seconds = std::stod(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != value.size() || !(seconds > 0) || seconds > 1e9) {
        throw UsageError{"--seconds needs a positive number, not \"" + value + "\""};
      }
      arguments.seconds = seconds;
    } else if (argument == "--diagnostics") {
      if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
        throw UsageError{"--diagnostics needs a folder"};
      }
      arguments.diagnostics_dir = argv[++i];
    } else if (argument.starts_with("--")) {
      throw UsageError{"unknown option " + argument};
    } else if (positional == 0) {
      arguments.assets_dir = argument;
      ++positional;
    } else if (positional == 1) {
      arguments.server = argument;
      ++positional;
    } else if (positional == 2) {
      arguments.player = argument;
      ++positional;
    } else {
      throw UsageError{"unexpected argument \"" + argument + "\""};
    }
  }
  if (positional < 3) throw UsageError{"ASSETS_DIR, SERVER and PLAYER are needed"};
  return arguments;
}

// The first line of standard input, without echo when it is a terminal.
std::string ReadPassword() {
  termios saved{};
  bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    std::cerr << "Password: " << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << '\n';
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

// False, with the reason in `error`, when the world cannot be loaded from the directory.
bool LoadWorld(const std::string& assets_dir, std::string& error) {
  std::error_code failure;
  std::filesystem::path directory = std::filesystem::absolute(assets_dir, failure);
  if (failure || !std::filesystem::is_directory(directory)) {
    error = assets_dir + " is not a directory";
    return false;
  }
  // The loader takes a relative directory from beside the executable; a command line means the
  // working directory.
  SetGameDataDirectory(directory.string());
  try {
    GetWorldData();
  } catch (const std::exception& exception) {
    std::string file = GetWorldLoadFailureFile();
    error = "cannot load the world from " + assets_dir + (file.empty() ? "" : " (" + file + ")") +
            ": " + exception.what();
    return false;
  }
  return true;
}

// "reachable R of L, checked C, items I, goal yes|no" for a view of the model.
std::string ProgressLine(const TrackerView& view) {
  const SlotCounts& counts = view.slot_counts;
  return "reachable " + std::to_string(counts.in_reach) + " of " +
         std::to_string(counts.locations) + ", checked " + std::to_string(counts.checked) +
         ", items " + std::to_string(view.slot->ReceivedItemCount()) + ", goal " +
         (view.goal_reached ? "yes" : "no");
}

// "server VERSION, game SEED_NAME, slot NAME (N), locations L" for the accepted connection.
std::string GameLine(const TrackerView& view) {
  const SlotGame& game = view.slot->Game();
  return "server " + game.server_version + ", game " + game.seed_name + ", slot " + game.slot_name +
         " (" + std::to_string(game.slot) + "), locations " +
         std::to_string(view.slot->SlotLocations().size());
}

// The window, on the console: the connection's events and the model's views as lines, made on
// their own threads and written by the main thread, which plays the window's (it drains the
// tool's UiCallQueue), in the order they came.
class ConsoleListener : public ConnectionListener {
 public:
  void OnConnectionEvent(ConnectionEvent event) override {
    // The first view of a followed slot after an accepted connection has the game's description.
    if (std::holds_alternative<AcceptedEvent>(event)) game_line_due_ = true;
    Add(StatusTexts(event), ConnectionFailedText(event));
  }

  // A new view of the model (on its worker): a line for each view of a followed slot.
  void ViewPublished(const TrackerView& view) {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(view_mutex_);
      if (view.version == printed_version_ || !view.has_slot) return;
      printed_version_ = view.version;
      if (game_line_due_.exchange(false)) lines.push_back(GameLine(view));
      lines.push_back(ProgressLine(view));
    }
    Add(std::move(lines), std::nullopt);
  }

  // Any thread. Ends the watch without an error, for an interruption.
  void Stop() {
    PostToUiThread([this] { stopped_ = true; });
  }

  // Main thread, draining `calls`: writes the lines as they come until the watch is stopped or
  // the deadline has passed; the error that stopped it, if any.
  std::optional<std::string> WriteUntilStopped(
      UiCallQueue& calls, std::optional<std::chrono::steady_clock::time_point> deadline) {
    const auto stopped = [this] { return stopped_; };
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (!calls.RunUntil(stopped, std::max(left, std::chrono::milliseconds(0)))) {
        calls.RunPending();  // what came by the deadline
        return stopped_ ? error_ : std::nullopt;
      }
    } else {
      while (!calls.RunUntil(stopped, std::chrono::hours(1))) {
      }
    }
    return error_;
  }

 private:
  // Any thread: the lines to write, and the error that ends the watch, if any.
  void Add(std::vector<std::string> lines, std::optional<std::string> error) {
    PostToUiThread([this, lines = std::move(lines), error = std::move(error)]() mutable {
      for (const std::string& line : lines) std::cout << line << '\n';
      std::cout << std::flush;
      if (error && !stopped_) {
        stopped_ = true;
        error_ = std::move(error);
      }
    });
  }

  // Main thread only.
  bool stopped_ = false;
  std::optional<std::string> error_;
  std::atomic<bool> game_line_due_{false};
  // The views come one at a time, but from the model's worker and from Refresh's callers.
  std::mutex view_mutex_;
  uint64_t printed_version_ = 0;
};

int Run(int argc, char** argv) {
  if (std::optional<int> status = AnswerHelpOrVersion(argc, argv, "vantrel-watch", kUsage)) {
    return *status;
  }
  Arguments arguments;
  try {
    arguments = ParseArguments(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "vantrel-watch: " << error.message << '\n' << kUsage;
    return 2;
  }
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (arguments.seconds) {
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(*arguments.seconds));
  }
  std::string password = arguments.password_from_stdin ? ReadPassword() : std::string();

  std::string load_error;
  if (!LoadWorld(arguments.assets_dir, load_error)) {
    std::cerr << "vantrel-watch: " << load_error << '\n';
    return 1;
  }

  // SIGINT and SIGTERM go to one thread of their own, blocked in every other thread (the threads
  // started later inherit the mask), so that stopping is ordinary code rather than a handler.
  // Never destroyed: the signal thread may still be inside Stop while the process exits.
  static ConsoleListener& console = *new ConsoleListener();
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::thread([stop_signals] {
    int signal_number = 0;
    while (sigwait(&stop_signals, &signal_number) != 0) {
    }
    console.Stop();
  }).detach();

  // Before anything that reaches the console: the main thread drains what is meant for it. The
  // signal thread may still post after it is gone; that is dropped.
  UiCallQueue calls;
  TrackerModel model(GetWorldData(), GetSlotState(), [&] { console.ViewPublished(*model.View()); });
  GetAPState().SetListener(&console);
  APStartConnect(arguments.server, arguments.player, password);
  std::optional<std::string> error = console.WriteUntilStopped(calls, deadline);
  if (!arguments.diagnostics_dir.empty()) {
    const std::string failed =
        WriteDiagnosticsBundle(arguments.diagnostics_dir, GatherDiagnostics(model.View()));
    if (!failed.empty()) {
      std::cerr << "vantrel-watch: " << failed << '\n';
      if (!error) error = "the diagnostics could not be written";
    } else {
      std::cout << "diagnostics written to " << arguments.diagnostics_dir << '\n' << std::flush;
    }
  }
  GetAPState().SetListener(nullptr);
  GetAPState().Shutdown();
  if (error) {
    std::cerr << *error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The tool sits beside the tracker; its own log keeps the tracker's debug.log intact.
  SetLogFileName("vantrel-watch.log");
  try {
    return Run(argc, argv);
  } catch (const std::exception& exception) {
    std::cerr << "vantrel-watch: " << exception.what() << '\n';
    return 1;
  }
}
