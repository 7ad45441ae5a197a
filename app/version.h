#pragma once

// The tracker's name and release number. The update check compares the number with the newest
// release.

#include <compare>

#include "util/project_version.h"

// Ordered part by part: major first, then minor, then revision.
struct Version {
  int major = 0;
  int minor = 0;
  int revision = 0;

  auto operator<=>(const Version&) const = default;
};

inline constexpr Version kTrackerVersion{kProjectVersionMajor, kProjectVersionMinor,
                                         kProjectVersionPatch};

// The program's name as its windows show it.
inline constexpr const char* kProgramDisplayName = "Vantrel";
