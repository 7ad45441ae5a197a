// Release numbers: reading the update host's VERSION document, ordering, and the texts shown.

#include "util/release_version.h"

#include <gtest/gtest.h>

#include <string>

#include "util/project_version.h"

static void PrintTo(const Version& version, std::ostream* out) { *out << VersionText(version); }

TEST(Version, ReadsTheWholeTextAsALetterVAndThreeNumbers) {
  struct Case {
    std::string text;
    Version expected;
  };
  const Case cases[] = {
      {"v0.6.5", {0, 6, 5}},
      {"v0.7.0", {0, 7, 0}},
      {"v0.10.0", {0, 10, 0}},
      {"v1.0.0", {1, 0, 0}},
      {"v0.07.0", {0, 7, 0}},
      {"v2147483647.0.1", {2147483647, 0, 1}},
      // The dots of the pattern stand for any one character.
      {"v1-2-3", {1, 2, 3}},
      {"v..", {0, 0, 0}},
      // As text files end: a trailing line break, or any surrounding whitespace.
      {"v0.7.0\n", {0, 7, 0}},
      {"v0.7.0\r\n", {0, 7, 0}},
      {"  \tv0.7.0 \n\n", {0, 7, 0}},
      // Anything else is 0.0.0, which is never newer.
      {"", {0, 0, 0}},
      {"\n", {0, 0, 0}},
      {"garbage", {0, 0, 0}},
      {"<html><body>Not Found</body></html>", {0, 0, 0}},
      {"V0.7.0", {0, 0, 0}},
      {"version v0.7.0", {0, 0, 0}},
      {"v0.7.0-beta", {0, 0, 0}},
      {"v0.7.0\nv0.8.0", {0, 0, 0}},
      {"v0.7\n.0", {0, 0, 0}},
      {"v99999999999.0.0", {0, 0, 0}},
      {"v0.0.-1", {0, 0, 0}},
      {"\xEF\xBB\xBFv0.7.0", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseVersion(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(Version, AHugeBodyReadsAsNothing) {
  EXPECT_EQ(ParseVersion("v" + std::string(1'000'000, '1') + ".0.0"), Version{});
  // Built by appending: GCC 12 warns wrongly about the temporaries of a chain of operator+.
  std::string padded(500'000, ' ');
  padded.append("v0.7.0").append(500'000, '\n');
  EXPECT_EQ(ParseVersion(padded), (Version{0, 7, 0}));
}

TEST(Version, IsOrderedPartByPartAsNumbers) {
  const Version release{0, 6, 5};
  for (const Version newer : {Version{0, 6, 6}, Version{0, 7, 0}, Version{0, 10, 0},
                              Version{1, 0, 0}, Version{1, 0, 4}}) {
    EXPECT_LT(release, newer) << VersionText(newer);
    EXPECT_FALSE(newer < release) << VersionText(newer);
  }
  for (const Version not_newer :
       {Version{0, 6, 5}, Version{0, 6, 4}, Version{0, 5, 99}, Version{0, 0, 0}}) {
    EXPECT_FALSE(release < not_newer) << VersionText(not_newer);
  }
}

TEST(Version, TheTrackersIsTheProjectsReleaseNumber) {
  EXPECT_EQ(VersionText({12, 0, 3}), "v12.0.3");
  // The update check compares the number that the build made the header of: its three parts
  // read as the text does, so that VERSION "v<that text>" is never newer.
  EXPECT_EQ(ParseVersion(std::string("v") + kProjectVersionText), kTrackerVersion);
  EXPECT_EQ(VersionText(kTrackerVersion), std::string("v") + kProjectVersionText);
}
