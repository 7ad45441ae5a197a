// vantrel-reach: the reachability computation from the command line, for checking a world and a
// slot state without a server. The slot data and items go through the same functions the
// connection handlers use.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/diagnostics_bundle.h"
#include "game_data/world.h"
#include "reachability/item_trials.h"
#include "reachability/reachability.h"
#include "reachability/route.h"
#include "slot_state/slot_state.h"
#include "tracker/tracker_view.h"
#include "util/command_line.h"
#include "util/errno_text.h"
#include "util/log.h"

namespace {

using nlohmann::json;

// Turns command-line arguments into a slot state, computes which locations it can reach, and
// prints the answer. Run takes one of two paths: a bundle directory goes to RunBundle, which
// recomputes the areas and compares them with the recorded ones, and separate JSON files give a
// list of ids, explanations, next items or routes. Both paths load the world, reset the state from
// GetSlotState, fill it, and only then take the snapshot that the computation reads. Problems the
// user must fix travel as UsageError up to main, which turns them into exit status 1.
constexpr const char* kUsage =
    "Usage: vantrel-reach ASSETS_DIR --slot-data FILE.json --items FILE.json [OPTION]...\n"
    "       vantrel-reach ASSETS_DIR --bundle DIR\n"
    "\n"
    "Loads LL1.yaml, ids.yaml and areas.yaml from ASSETS_DIR, applies the slot_data object and\n"
    "the received item ids and the checked location ids, and prints the reachable location\n"
    "ids, sorted, one per line.\n"
    "\n"
    "With --bundle, the slot state comes from a diagnostics bundle (Help > Export\n"
    "Diagnostics, vantrel-watch --diagnostics): it prints each shown area's state and\n"
    "counts as \"STATE<tab>IN_REACH<tab>OUT_OF_REACH<tab>AREA\", then whether they are\n"
    "the bundle's (\"The states are the bundle's.\") or which areas differ.\n"
    "\n"
    "Options:\n"
    "  --bundle DIR           a diagnostics bundle in place of the three files below\n"
    "  --slot-data FILE.json  the slot's slot_data object, as the server sends it\n"
    "  --items FILE.json      the received item ids, a JSON list; a repeated id counts twice\n"
    "  --checked FILE.json    the checked location ids, a JSON list (default: none)\n"
    "  --json                 print {\"reachable\":[...],\"unreachable\":[...]} over every\n"
    "                         location id of the world's areas instead\n"
    "  --bench N              run the computation N times more and end with the line\n"
    "                         \"median_us M\", its median time in microseconds\n"
    "  --explain LOCATION_ID  print instead what would put that location in reach, as\n"
    "                         \"LOCATION_ID: text\" (\"Needs any one of: ...\" or \"Needs several\n"
    "                         items; the nearest: ...\"); may be given more than once\n"
    "  --next-items           print instead, best first, the items that would each put the\n"
    "                         most unchecked locations in reach, as \"COUNT<tab>ITEM\"\n"
    "  --route LOCATION_ID    print instead the way to that location's room that the\n"
    "                         computation found, one step a line; for a location out of reach,\n"
    "                         as far as it goes and what blocks it; may be given more than once\n"
    "  -h, --help             print this help and exit\n"
    "      --version          print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0 when the result was printed, 1 for a wrong command line, a file that cannot be read or\n"
    "  loaded, or a route to a location the world does not have, 2 when the states worked out\n"
    "  from a bundle differ from its own.\n";

// Once ParseArguments has returned, assets_dir is set, and either bundle_dir is set with the three
// file names empty, or slot_data_file and items_file are both set.
struct Arguments {
  std::string assets_dir;
  std::string slot_data_file;
  std::string items_file;
  // Empty means that no location counts as checked.
  std::string checked_file;
  // A value here selects RunBundle in place of the path through the separate files.
  std::string bundle_dir;
  bool json_output = false;
  // 0 means no timing; a number given on the command line is at least 1, which MedianMicroseconds
  // depends on.
  int bench_runs = 0;
  // Kept in command-line order with repeats, so the output lines follow the order in which the ids
  // were asked for.
  std::vector<int> explain;
  bool next_items = false;
  std::vector<int> routes;
};

// Thrown for anything the user must fix; main prints it and exits with 1.
struct UsageError {
  // Main also looks at this wording to decide whether to print the usage text after it.
  std::string message;
};

// UsageError does not derive from std::exception, so handlers for std::exception let it pass and
// it reaches main's own handler. Being noreturn, it lets callers go on as if the tested condition
// held.
[[noreturn]] void Fail(std::string message) { throw UsageError{std::move(message)}; }

// A whole number in int's range, or nothing.
std::optional<int> WholeNumber(const std::string& text) {
  // Receives how many characters std::stoi consumed.
  size_t used = 0;
  int parsed = 0;
  try {
    parsed = std::stoi(text, &used);
  } catch (const std::exception&) {
    // Text without a leading number and numbers outside int both end up here, such as "abc", an
    // empty text or "3000000000" with a 32-bit int.
    return std::nullopt;
  }
  // std::stoi stops at the first character that does not fit, so "12x" parses as 12 with used at
  // 2; comparing that with the size of 3 refuses it.
  if (used != text.size()) return std::nullopt;
  return parsed;
}

// Walks the arguments once and checks the combination afterwards, so options and ASSETS_DIR may
// come in any order. A repeated single-value option keeps its last value, while --explain and
// --route add to their lists.
Arguments ParseArguments(int argc, char** argv) {
  Arguments arguments;
  // Takes i by reference and moves it onto the value, so the loop's own increment then steps past
  // it: with --items at index 3, the value is read at 4 and the loop goes on at 5.
  auto value_of = [&](int& i) -> std::string {
    if (i + 1 >= argc) Fail(std::string(argv[i]) + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--bundle") {
      arguments.bundle_dir = value_of(i);
    } else if (argument == "--slot-data") {
      arguments.slot_data_file = value_of(i);
    } else if (argument == "--items") {
      arguments.items_file = value_of(i);
    } else if (argument == "--checked") {
      arguments.checked_file = value_of(i);
    } else if (argument == "--json") {
      arguments.json_output = true;
    } else if (argument == "--bench") {
      std::string runs = value_of(i);
      std::optional<int> parsed = WholeNumber(runs);
      // Zero is refused along with text that is not a number, because a median needs at least one
      // time.
      if (!parsed || *parsed < 1) {
        Fail("--bench needs a positive whole number, not \"" + runs + "\"");
      }
      arguments.bench_runs = *parsed;
    } else if (argument == "--explain") {
      std::string id = value_of(i);
      std::optional<int> parsed = WholeNumber(id);
      if (!parsed) Fail("--explain needs a location id, not \"" + id + "\"");
      arguments.explain.push_back(*parsed);
    } else if (argument == "--route") {
      std::string id = value_of(i);
      std::optional<int> parsed = WholeNumber(id);
      if (!parsed) Fail("--route needs a location id, not \"" + id + "\"");
      arguments.routes.push_back(*parsed);
    } else if (argument == "--next-items") {
      // Every known option has to be tested above the check for a leading "--", which refuses
      // whatever is left.
      arguments.next_items = true;
    } else if (argument.starts_with("--")) {
      Fail("unknown option " + argument);
    } else if (arguments.assets_dir.empty()) {
      arguments.assets_dir = argument;
    } else {
      Fail("more than one ASSETS_DIR: " + arguments.assets_dir + " and " + argument);
    }
  }
  if (arguments.assets_dir.empty()) Fail("ASSETS_DIR is missing");
  // The bundle case returns before the checks for --slot-data and --items, since the bundle
  // supplies that state itself.
  if (!arguments.bundle_dir.empty()) {
    if (!arguments.slot_data_file.empty() || !arguments.items_file.empty() ||
        !arguments.checked_file.empty()) {
      Fail("--bundle takes the place of --slot-data, --items and --checked");
    }
    return arguments;
  }
  if (arguments.slot_data_file.empty()) Fail("--slot-data is missing");
  if (arguments.items_file.empty()) Fail("--items is missing");
  return arguments;
}

// Reads the whole file into memory and parses it there; a file that cannot be opened and text that
// is not JSON both end in Fail, so callers only ever get a parsed value, though of any JSON type.
json ReadJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path + ": " + ErrnoText(errno));
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, a syntax error gives a discarded value, which the next check turns into a
  // message that names the file.
  json value = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) Fail(path + " is not valid JSON");
  return value;
}

// A JSON list of integer ids.
std::vector<int64_t> ReadIdList(const std::string& path, const char* what) {
  json value = ReadJsonFile(path);
  // Fail throws, so a call to this leaves ReadIdList at once and the code after each check can
  // rely on it.
  auto bad = [&] { Fail(path + " must hold a JSON list of " + what + " (whole numbers)"); };
  if (!value.is_array()) bad();
  std::vector<int64_t> ids;
  for (const json& element : value) {
    // An unsigned number also counts as an integer to the library, so the range needs its own
    // check: 9223372036854775808 is one more than int64_t holds and would otherwise be converted
    // to a different id.
    if (element.is_number_unsigned() && element.get<uint64_t>() > INT64_MAX) bad();
    if (!element.is_number_integer()) bad();
    // Order and repeats are kept, as an item id that occurs twice stands for two received items.
    ids.push_back(element.get<int64_t>());
  }
  return ids;
}

// Must run before anything that works on the world. A directory that is missing or a load that
// fails becomes a UsageError naming the directory as the user typed it.
void LoadWorld(const std::string& assets_dir) {
  std::error_code error;
  std::filesystem::path directory = std::filesystem::absolute(assets_dir, error);
  if (error || !std::filesystem::is_directory(directory)) {
    Fail(assets_dir + " is not a directory");
  }
  // The loader takes a relative directory from beside the executable; a command line means the
  // working directory.
  SetGameDataDirectory(directory.string());
  try {
    // The result is dropped: the call is made here so that a load failure is caught where the
    // directory and the failing file can be added to its message.
    GetWorldData();
  } catch (const std::exception& exception) {
    std::string file = GetWorldLoadFailureFile();
    Fail("cannot load the world from " + assets_dir + (file.empty() ? "" : " (" + file + ")") +
         ": " + exception.what());
  }
}

// Every location id of the world's areas, once each, sorted.
std::set<int> AllLocationIds() {
  // The set does both jobs, dropping an id that occurs in several areas and giving the ascending
  // order that the printed lists rely on.
  std::set<int> ids;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) ids.insert(location.location_id);
  }
  return ids;
}

// Splits the ids of the world's areas into two lists by asking the result about each one. Both
// lists stay sorted because the ids arrive in order; the plain output uses only the reachable one.
void PrintResult(const ReachabilityResult& result, bool json_output) {
  std::vector<int> reachable;
  std::vector<int> unreachable;
  for (int id : AllLocationIds()) {
    (result.IsLocationReachable(id) ? reachable : unreachable).push_back(id);
  }
  if (json_output) {
    std::cout << json{{"reachable", reachable}, {"unreachable", unreachable}}.dump() << '\n';
  } else {
    for (int id : reachable) std::cout << id << '\n';
  }
}

// What the one-item trials of the computation say, as the window's tooltips and its Next items
// page would.
void PrintTrials(const Arguments& arguments, const TrackerView& view) {
  for (int location_id : arguments.explain) {
    std::optional<LocationExplanation> explanation = view.Explain(location_id);
    // A location without an explanation still gets its line, with nothing after the colon.
    std::cout << location_id << ": " << (explanation ? explanation->Text() : "") << '\n';
  }
  if (arguments.next_items) {
    for (const NextItem& item : view.NextItems()) {
      std::cout << item.locations << '\t' << item.name << '\n';
    }
  }
}

// The way to each location that --route names, as the map draws it.
void PrintRoutes(const Arguments& arguments, const TrackerView& view) {
  for (int location_id : arguments.routes) {
    // The search runs on the reachability result held by the view, so it adds no computation of
    // its own.
    const Route route = FindRoute(*view.reach, location_id);
    if (route.end == Route::End::kUnknownLocation) {
      // Thrown in the middle of printing: explanations and earlier routes are already written when
      // an unknown id ends the program with status 1.
      Fail("the world has no location " + std::to_string(location_id));
    }
    // Stays empty for a route that arrives, and also when the view has no explanation for the
    // location.
    std::string blocker;
    if (route.end != Route::End::kArrived) {
      if (std::optional<LocationExplanation> explanation = view.Explain(location_id)) {
        blocker = explanation->Text();
      }
    }
    for (const std::string& line : RouteLines(*view.world, route, blocker)) {
      std::cout << line << '\n';
    }
  }
}

// Times only the computation on an unchanged snapshot; the world is already loaded by then.
// Requires runs to be at least 1, since an empty list has no middle element.
double MedianMicroseconds(const SlotSnapshot& slot, int runs) {
  std::vector<double> times;
  times.reserve(static_cast<size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    // A steady clock is not moved by adjustments of the system time, which could otherwise distort
    // a run or make it negative.
    auto start = std::chrono::steady_clock::now();
    const ReachabilityResult result = ComputeReachability(GetWorldData(), slot);
    std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    times.push_back(elapsed.count());
  }
  std::sort(times.begin(), times.end());
  size_t middle = times.size() / 2;
  // For an odd count the middle element is the median; for an even one it is the mean of the two
  // around the middle. Four sorted times 10, 12, 20 and 90 give middle 2, so (12 + 20) / 2 = 16,
  // and the slow outlier has no weight.
  return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

// The bundle's slot state, through the same functions as the connection's handlers, and the
// states of the map worked out from it, compared with those the bundle's map showed.
int RunBundle(const Arguments& arguments) {
  DiagnosticsBundle bundle;
  try {
    bundle = ReadDiagnosticsBundle(arguments.bundle_dir);
  } catch (const std::runtime_error& failure) {
    // Rethrown as a UsageError so that a bundle that cannot be read is reported like any other bad
    // input.
    Fail(failure.what());
  }
  LoadWorld(arguments.assets_dir);
  SlotState& state = GetSlotState();
  state.ResetSlotState();
  // With a negative slot nothing is filled in, and the areas are worked out from the state as the
  // reset left it.
  if (bundle.slot >= 0) {
    state.ReadSlotOptions(bundle.slot_data);
    if (std::string mismatch = GetWorldMismatchMessage(); !mismatch.empty()) {
      // A mismatch goes to the error stream and the run continues, so standard output holds only
      // the area lines and the verdict.
      std::cerr << "vantrel-reach: " << mismatch << '\n';
    }
    // The bundle lists all the slot's locations and the checked ones, while ReadConnectedLocations
    // takes missing and checked apart. Slot locations 1, 2, 3 with 2 checked give 1 and 3 as
    // missing.
    std::vector<int64_t> missing;
    std::set<int64_t> checked(bundle.checked_locations.begin(), bundle.checked_locations.end());
    for (int64_t id : bundle.slot_locations) {
      if (!checked.contains(id)) missing.push_back(id);
    }
    // Without the slot's own list the missing locations cannot be derived, so only the checked
    // ones are recorded.
    if (bundle.slot_locations.empty()) {
      state.RecordCheckedLocations(bundle.checked_locations);
    } else {
      state.ReadConnectedLocations(missing, bundle.checked_locations);
    }
    state.CountReceivedItems(bundle.items);
    state.SetDataStoragePrefix(bundle.slot);
    state.SetVictoryKeyAndMakeKeyList(bundle.team, bundle.slot);
    state.StoreRetrievedValues(bundle.data_storage);
    state.SetHintSlot(bundle.team, bundle.slot, {});
    state.StoreHints(bundle.hints);
  }
  // Taken after the last change to the state, because the computation and the view both work from
  // this snapshot.
  const std::shared_ptr<const SlotSnapshot> slot = state.Snapshot();
  auto result =
      std::make_shared<const ReachabilityResult>(ComputeReachability(GetWorldData(), *slot));
  TrackerViewBuilder views(GetWorldData());
  // The setting comes from the bundle so that the view is built under the same choice as the one
  // it is compared with.
  const TrackerView view = views.Build(slot, result, TrackerSettings{bundle.show_hunt_panels}, 1);
  const json now = AreasJson(view);
  for (const json& area : now["areas"]) {
    // Hidden areas are left out of the printed lines only; the comparison below still receives the
    // complete list.
    if (!area["shown"].get<bool>()) continue;
    std::cout << area["state"].get<std::string>() << '\t' << area["in_reach"].get<int>() << '\t'
              << area["out_of_reach"].get<int>() << '\t' << area["name"].get<std::string>() << '\n';
  }
  const std::vector<std::string> differences = AreaDifferences(bundle.areas, now);
  if (differences.empty()) {
    std::cout << "The states are the bundle's.\n";
    return 0;
  }
  std::cout << differences.size() << (differences.size() == 1 ? " area differs" : " areas differ")
            << " from the bundle:\n";
  for (const std::string& line : differences) std::cout << line << '\n';
  // Separate from the 1 used for errors, so a script can tell a differing result from a run that
  // failed.
  return 2;
}

int Run(int argc, char** argv) {
  // Comes before ParseArguments, which would refuse --help as an unknown option and insist on
  // ASSETS_DIR.
  if (std::optional<int> status = AnswerHelpOrVersion(argc, argv, "vantrel-reach", kUsage)) {
    return *status;
  }
  Arguments arguments = ParseArguments(argc, argv);
  if (!arguments.bundle_dir.empty()) return RunBundle(arguments);

  // Read every file before loading the world, so a typo is reported at once.
  json slot_data = ReadJsonFile(arguments.slot_data_file);
  if (!slot_data.is_object()) Fail(arguments.slot_data_file + " must hold a JSON object");
  std::vector<int64_t> items = ReadIdList(arguments.items_file, "item ids");
  std::vector<int64_t> checked;
  if (!arguments.checked_file.empty()) checked = ReadIdList(arguments.checked_file, "location ids");

  LoadWorld(arguments.assets_dir);

  SlotState& state = GetSlotState();
  state.ResetSlotState();
  state.ReadSlotOptions(slot_data);
  if (std::string mismatch = GetWorldMismatchMessage(); !mismatch.empty()) {
    std::cerr << "vantrel-reach: " << mismatch << '\n';
  }
  state.CountReceivedItems(items);
  state.RecordCheckedLocations(checked);

  const std::shared_ptr<const SlotSnapshot> slot = state.Snapshot();
  auto result =
      std::make_shared<const ReachabilityResult>(ComputeReachability(GetWorldData(), *slot));
  // Any of these three options replaces the list of ids, and the return below also comes before
  // the timing. Explanations and next items are printed before routes, whatever their order on the
  // command line.
  if (!arguments.explain.empty() || arguments.next_items || !arguments.routes.empty()) {
    TrackerViewBuilder views(GetWorldData());
    const TrackerView view = views.Build(slot, result, TrackerSettings{}, 1);
    PrintTrials(arguments, view);
    PrintRoutes(arguments, view);
    return 0;
  }
  PrintResult(*result, arguments.json_output);
  // The timed runs come on top of the one whose result was just printed, and the median is the
  // last line of output.
  if (arguments.bench_runs > 0) {
    std::cout << "median_us " << MedianMicroseconds(*slot, arguments.bench_runs) << '\n';
  }
  return 0;
}

}  // namespace

// The last stop for both kinds of failure: each is printed to the error stream after the program's
// name and gives status 1, and otherwise Run's status is passed on.
int main(int argc, char** argv) {
  // The tool sits beside the tracker; its own log keeps the tracker's debug.log intact.
  SetLogFileName("vantrel-reach.log");
  try {
    return Run(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "vantrel-reach: " << error.message << '\n';
    // The usage text follows only messages about a missing argument or an unknown option,
    // recognised by their wording, so rewording those Fail calls changes what is printed here.
    // "--items is missing" brings it up; "--items needs a value" does not.
    if (error.message.ends_with("is missing") || error.message.starts_with("unknown option")) {
      std::cerr << kUsage;
    }
    return 1;
  } catch (const std::exception& exception) {
    std::cerr << "vantrel-reach: " << exception.what() << '\n';
    return 1;
  }
}
