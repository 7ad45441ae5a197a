#pragma once

// The tracker's release number. The update check compares it with the newest release.

#include <compare>

// Ordered part by part: major first, then minor, then revision.
struct Version {
  int major = 0;
  int minor = 0;
  int revision = 0;

  auto operator<=>(const Version&) const = default;
};

inline constexpr Version kTrackerVersion{0, 6, 5};
