#pragma once

// The two options that every program of the tracker's answers in the same way, before it looks
// at the rest of its command line or touches any file, display or server: "--help" (or "-h")
// prints the program's usage and "--version" its name and release number ("vantrel-map 0.6.5"),
// both on standard output, and the program then ends.

#include <optional>
#include <string_view>

// The exit status the program ends with when one of its arguments is --help, -h or --version
// (0, or 1 when standard output cannot be written); nothing when none is.
std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv, std::string_view program,
                                       std::string_view usage);

// The release number of the programs, "0.6.5".
std::string_view ProgramVersion();
