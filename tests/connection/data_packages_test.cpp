// The data-package cache on disk: where a game's package goes, whatever its name and checksum,
// and what is read back.

#include "connection/data_packages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/hint_json.h"
#include "tests/support/log_capture.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// These tests check how a game name and checksum turn into a path in the on-disk cache, which
// contents are accepted on reading, and which packages go once the cache is too large. They share
// one cache folder, emptied around each test, so no test depends on another. Most write a package
// and read it back; the trimming test instead places files of chosen age and size first, because a
// write is what sets off the trimming.
const json kPackage = PackageJson({{"Hookshot", 77}}, {{"Pond", 5}}, "abc123");

class DataPackageCacheTest : public ::testing::Test {
 protected:
  // Emptied before as well as after, since a run that was cut short never reaches TearDown, and
  // its files would count towards the size and file bounds.
  void SetUp() override { fs::remove_all(GetCachePath("datapackage")); }
  void TearDown() override { fs::remove_all(GetCachePath("datapackage")); }
};

TEST_F(DataPackageCacheTest, NamesBecomeOneSafeFileName) {
  struct Case {
    std::string name;
    std::string file;
  };
  // Only a dot at the very start is escaped, so "../../etc" gives "%2E.%2F..%2Fetc": with the
  // slashes gone, later dots are harmless. Bytes outside ASCII are escaped one by one. The empty
  // name becomes a lone "%", which no other name can give, as a percent sign itself turns into
  // "%25".
  const Case cases[] = {
      {"Lingo", "Lingo"},
      {"A Link to the Past", "A Link to the Past"},
      {"Pokemon Red and Blue (v1.0)", "Pokemon Red and Blue (v1.0)"},
      {"../../etc", "%2E.%2F..%2Fetc"},
      {"..", "%2E."},
      {".hidden", "%2Ehidden"},
      {"a/b\\c", "a%2Fb%5Cc"},
      {"tab\there", "tab%09here"},
      {std::string("nul\0byte", 8), "nul%00byte"},
      {"100%", "100%25"},
      {"Pok\xc3\xa9mon", "Pok%C3%A9mon"},
      {"", "%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SafeFileName(c.name), c.file);
  }
  // Long names are cut, and two that begin alike stay apart.
  const std::string long_name(300, 'x');
  // The two names differ only in their 301st character, far beyond the cut, so cutting alone would
  // make them share a folder.
  const std::string first = SafeFileName(long_name + "1");
  const std::string second = SafeFileName(long_name + "2");
  EXPECT_LE(first.size(), 100u);
  EXPECT_NE(first, second);

  // A checksum is refused where a name would be escaped: the path comes back empty and the write
  // fails.
  for (const char* checksum : {"", "../x", "abc def", "a.b", "ab/c"}) {
    SCOPED_TRACE(checksum);
    EXPECT_EQ(DataPackageCachePath("Lingo", checksum), "");
    EXPECT_FALSE(WriteCachedDataPackage("Lingo", checksum, kPackage));
  }
  // Every character here is allowed; the length alone rules it out.
  EXPECT_EQ(DataPackageCachePath("Lingo", std::string(129, 'a')), "");
  const fs::path path = DataPackageCachePath("../Lingo", "abc123");
  EXPECT_EQ(path, fs::path(GetCachePath("datapackage")) / "%2E.%2FLingo" / "abc123.json");
}

TEST_F(DataPackageCacheTest, WhatIsWrittenIsReadBack) {
  std::string problem;
  EXPECT_FALSE(ReadCachedDataPackage("Zelda", "abc123", &problem));
  EXPECT_EQ(problem, "") << "a package not cached yet is no problem";

  ASSERT_TRUE(WriteCachedDataPackage("Zelda", "abc123", kPackage, &problem)) << problem;
  std::optional<GameNames> names = ReadCachedDataPackage("Zelda", "abc123", &problem);
  ASSERT_TRUE(names) << problem;
  // The package maps names to ids, while the names read back are looked up by id.
  EXPECT_EQ(names->items.at(77), "Hookshot");
  EXPECT_EQ(names->locations.at(5), "Pond");
  const fs::path directory = fs::path(DataPackageCachePath("Zelda", "abc123")).parent_path();
  // The mask drops set-id and sticky bits, leaving the plain permissions: full access for the
  // owner, none for others.
  EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
  // Nothing but the package is left beside it.
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::set<std::string>{"abc123.json"});

  // What could not be read back is not written.
  json huge = kPackage;
  // The padding alone fills the limit, so the JSON around it takes the package over.
  huge["padding"] = std::string(kMaxCachedPackageBytes, 'x');
  EXPECT_FALSE(WriteCachedDataPackage("Zelda", "huge1", huge, &problem));
  EXPECT_EQ(problem, "the package is larger than a cached one may be");
  EXPECT_FALSE(fs::exists(DataPackageCachePath("Zelda", "huge1")));
}

TEST_F(DataPackageCacheTest, AFileThatIsNoPackageOfThatChecksumIsNotUsed) {
  ASSERT_TRUE(WriteCachedDataPackage("Zelda", "abc123", kPackage));
  const std::string path = DataPackageCachePath("Zelda", "abc123");
  struct Case {
    const char* name;
    std::string text;  // empty: a directory in the file's place
    std::string problem;
  };
  const Case cases[] = {
      {"not JSON", "{\"item_name_to_id\": ", "is not valid JSON"},
      {"no package", "[1, 2]", "is not a JSON object"},
      {"another checksum",
       json(kPackage).dump().replace(kPackage.dump().find("abc123"), 6, "zzz999"),
       "holds a package of another checksum"},
      {"a directory", "", "is not a file that can be read"},
      // Ten megabytes nested five million deep: refused where the nesting passes a frame's bound.
      {"nested 5 million deep", std::string(5'000'000, '[') + std::string(5'000'000, ']'),
       "is nested deeper than 128 levels"},
      {"every name too long",
       PackageJson({{std::string(401, 'x'), 77}}, {{std::string(401, 'y'), 5}}, "abc123").dump(),
       "has no usable entry among the 1 of \"item_name_to_id\""},
      {"two values", "{} {}", "is not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round may have left a file or a directory here, and neither can be replaced by
    // the other without removing it first.
    fs::remove_all(path);
    if (c.text.empty()) {
      fs::create_directory(path);
    } else {
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the read.
      std::ofstream(path) << c.text;
    }
    std::string problem;
    EXPECT_FALSE(ReadCachedDataPackage("Zelda", "abc123", &problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

// A file in the cache, last used `days` ago.
fs::path CacheFileUsed(const std::string& game, const std::string& checksum, int days,
                       std::uintmax_t bytes = 0) {
  const fs::path path = DataPackageCachePath(game, checksum);
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "{}";
  if (bytes > 0) fs::resize_file(path, bytes);  // sparse: nothing is written
  // Set last, because writing and resizing the file would both renew its time.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
  return path;
}

TEST_F(DataPackageCacheTest, TheCacheKeepsWithinItsBoundsThePackagesUsedLast) {
  // Over its size: three packages of 22 MiB, and one used longest ago but read just now.
  ASSERT_TRUE(WriteCachedDataPackage("Read", "abc123", kPackage));
  fs::last_write_time(DataPackageCachePath("Read", "abc123"),
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 4));
  // Three of these make 66 MiB, over the bound of 64; removing one leaves 44 and room for the
  // small packages.
  const std::uintmax_t large = std::uintmax_t{22} << 20;
  const fs::path oldest = CacheFileUsed("One", "a1", 3, large);
  const fs::path middle = CacheFileUsed("Two", "b1", 2, large);
  const fs::path newest = CacheFileUsed("Three", "c1", 1, large);
  // Reading must renew the file's time. Otherwise this package, four days old, would be the first
  // to go in the write below.
  ASSERT_TRUE(ReadCachedDataPackage("Read", "abc123"));
  LogCapture log;
  ASSERT_TRUE(WriteCachedDataPackage("New", "abc123", kPackage));
  EXPECT_FALSE(fs::exists(oldest.parent_path())) << "its folder, left empty, goes with it";
  EXPECT_TRUE(fs::exists(middle));
  EXPECT_TRUE(fs::exists(newest));
  EXPECT_TRUE(ReadCachedDataPackage("Read", "abc123"));
  EXPECT_TRUE(ReadCachedDataPackage("New", "abc123"));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "Data package cache: removed 1 packages used longest ago (22 MiB) to "
                             "stay within 64 MiB and 1000 files"}));

  // Over its count of files: the one used longest ago goes.
  fs::remove_all(GetCachePath("datapackage"));
  // This fills the cache exactly to its bound, with ages falling from 1000 days for f0. Two
  // folders take turns, so the count has to span games.
  for (int i = 0; i < static_cast<int>(kMostCacheFiles); ++i) {
    CacheFileUsed(i % 2 == 0 ? "Even" : "Odd", "f" + std::to_string(i), 1000 - i);
  }
  ASSERT_TRUE(WriteCachedDataPackage("New", "abc123", kPackage));
  EXPECT_FALSE(fs::exists(DataPackageCachePath("Even", "f0")));
  // The second oldest stays, so the one file over the bound costs just one removal.
  EXPECT_TRUE(fs::exists(DataPackageCachePath("Odd", "f1")));
  EXPECT_TRUE(fs::exists(DataPackageCachePath("New", "abc123")));
}

}  // namespace
