#pragma once

// The tracker's name and release number. The update check compares the number with the newest
// release.

#include <compare>

// Ordered part by part: major first, then minor, then revision.
struct Version {
  int major = 0;
  int minor = 0;
  int revision = 0;

  auto operator<=>(const Version&) const = default;
};

inline constexpr Version kTrackerVersion{0, 6, 5};

// The program's name as its windows show it.
inline constexpr const char* kProgramDisplayName = "Vantrel";
