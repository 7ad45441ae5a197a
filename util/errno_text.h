#pragma once

// The text of an errno value, the one strerror gives, but safe on any thread (strerror may hand
// every thread one shared buffer).

#include <string>
#include <system_error>

inline std::string ErrnoText(int error) { return std::generic_category().message(error); }
