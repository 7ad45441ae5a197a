/*
 * Answers the first help or version argument on standard output and yields an exit code, otherwise
 * nothing.
 */
#include "util/command_line.h"

#include <iostream>

#include "util/project_version.h"

std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv, std::string_view program,
                                       std::string_view usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << usage;
    } else if (argument == "--version") {
      std::cout << program << ' ' << ProgramVersion() << '\n';
    } else {
      continue;
    }
    // Flushing first lets a failed write, as on a full disk, turn into exit code 1.
    return std::cout.flush() ? 0 : 1;
  }
  return std::nullopt;
}

std::string_view ProgramVersion() { return kProjectVersionText; }
