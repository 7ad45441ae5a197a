#pragma once

// The tracker's release number. The update check compares it with the newest release.

struct Version {
  int major = 0;
  int minor = 0;
  int revision = 0;
};

inline constexpr Version kTrackerVersion{0, 6, 5};
