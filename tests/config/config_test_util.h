#pragma once

// Shared by the configuration test programs.

#include <ostream>

#include "config/app_config.h"
#include "tests/support/files.h"

inline void PrintTo(const ConnectionDetails& details, std::ostream* out) {
  *out << "{" << details.ap_server << ", " << details.ap_player << ", " << details.ap_password
       << "}";
}
