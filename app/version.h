#pragma once

// The tracker's name as its windows show it, and its release number (util/release_version.h),
// which the update check compares with the newest release.

#include "util/release_version.h"

// The program's name as its windows show it.
inline constexpr const char* kProgramDisplayName = "Vantrel";
