#pragma once

// Release numbers: the tracker's own, read from the project's version, and the one the update
// host's VERSION document names, with the text the program shows for one. No toolkit.

#include <compare>
#include <string>
#include <string_view>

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

// The release number in the update host's VERSION document: the letter v and three decimal
// numbers, the whole text (surrounding whitespace aside) matching "v([0-9]*).([0-9]*).([0-9]*)".
// An empty number reads as 0; anything else, a number too big for an int included, reads as
// 0.0.0, which is never newer.
Version ParseVersion(std::string_view text);

// "v" and the three parts joined by dots: "v0.6.5".
std::string VersionText(const Version& version);
