#include "util/command_line.h"

#include <iostream>

#ifndef VANTREL_VERSION
#error "VANTREL_VERSION names the release; util/CMakeLists.txt sets it"
#endif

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
    return std::cout.flush() ? 0 : 1;
  }
  return std::nullopt;
}

std::string_view ProgramVersion() { return VANTREL_VERSION; }
