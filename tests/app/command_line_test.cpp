// The command lines of the five programs, run as a user runs them and without a display: --help
// and --version answer on standard output and end the program with status 0 (the tracker never
// opens its window for them), every option the help names is one the program knows, and an
// option it does not know is named in the error and ends the program with a failure.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"

using std::chrono::seconds;

namespace {

struct Program {
  const char* name;
  const char* path;
};

const Program kPrograms[] = {
    {"vantrel", VANTREL_PROGRAM},     {"vantrel-dump", VANTREL_DUMP},
    {"vantrel-map", VANTREL_MAP},     {"vantrel-reach", VANTREL_REACH},
    {"vantrel-watch", VANTREL_WATCH},
};

ProcessResult RunProgram(const Program& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {program.path};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProcess(command, seconds(60));
}

// The long options that the help's option list names ("  -h, --help  ...", "  --items FILE").
std::set<std::string> OptionsNamed(const std::string& help) {
  std::set<std::string> options;
  static const std::regex kOptionLine("\n +(?:-[a-z], )?(--[a-z-]+)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), kOptionLine);
       it != std::sregex_iterator(); ++it) {
    options.insert((*it)[1]);
  }
  return options;
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerAndEndWithoutADisplay) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "the test runs without a display";
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    for (const char* option : {"--help", "-h"}) {
      const ProcessResult help = RunProgram(program, {option});
      EXPECT_EQ(help.exit_code, 0) << help.output;
      EXPECT_EQ(help.output.rfind(std::string("Usage: ") + program.name + " ", 0), 0u)
          << help.output;
      EXPECT_EQ(help.output.find("Gtk"), std::string::npos) << help.output;
    }
    // The project's release number (the package's, tests/install).
    const ProcessResult shown = RunProgram(program, {"--version"});
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_EQ(shown.output, std::string(program.name) + " " + VANTREL_VERSION + "\n");
  }
}

TEST(CommandLine, EveryOptionTheHelpNamesIsKnownAndAnUnknownOneIsNamed) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const std::set<std::string> options = OptionsNamed(RunProgram(program, {"--help"}).output);
    EXPECT_TRUE(options.count("--help") && options.count("--version")) << options.size();
    for (const std::string& option : options) {
      // Alone, an option that wants more (a value, the other arguments) fails, but never as
      // unknown.
      const ProcessResult run = RunProgram(program, {option});
      EXPECT_EQ(run.output.find("unknown option"), std::string::npos)
          << option << ": " << run.output;
    }
    const ProcessResult unknown = RunProgram(program, {"--frobnicate"});
    EXPECT_GT(unknown.exit_code, 0) << unknown.output;
    EXPECT_NE(unknown.output.find(std::string(program.name) + ": unknown option --frobnicate"),
              std::string::npos)
        << unknown.output;
  }
}

TEST(CommandLine, TheTrackerTakesNoArgumentAndSaysHowToGetHelp) {
  const Program& tracker = kPrograms[0];
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  for (const Case& c :
       {Case{{"--frobnicate"}, "vantrel: unknown option --frobnicate\n"},
        Case{{"-x"}, "vantrel: unknown option -x\n"},
        Case{{"config.yaml", "--foo"}, "vantrel: unexpected argument config.yaml\n"}}) {
    SCOPED_TRACE(c.arguments[0]);
    const ProcessResult run = RunProgram(tracker, c.arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, c.message + "Try 'vantrel --help' for more information.\n");
  }
}
