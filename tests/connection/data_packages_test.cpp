// The data-package cache on disk: where a game's package goes, whatever its name and checksum,
// and what is read back.

#include "connection/data_packages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/support/hint_json.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const json kPackage = PackageJson({{"Hookshot", 77}}, {{"Pond", 5}}, "abc123");

class DataPackageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(GetCachePath("datapackage")); }
  void TearDown() override { fs::remove_all(GetCachePath("datapackage")); }
};

TEST_F(DataPackageCacheTest, NamesBecomeOneSafeFileName) {
  struct Case {
    std::string name;
    std::string file;
  };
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
  const std::string first = SafeFileName(long_name + "1");
  const std::string second = SafeFileName(long_name + "2");
  EXPECT_LE(first.size(), 100u);
  EXPECT_NE(first, second);

  for (const char* checksum : {"", "../x", "abc def", "a.b", "ab/c"}) {
    SCOPED_TRACE(checksum);
    EXPECT_EQ(DataPackageCachePath("Lingo", checksum), "");
    EXPECT_FALSE(WriteCachedDataPackage("Lingo", checksum, kPackage));
  }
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
  EXPECT_EQ(names->items.at(77), "Hookshot");
  EXPECT_EQ(names->locations.at(5), "Pond");
  const fs::path directory = fs::path(DataPackageCachePath("Zelda", "abc123")).parent_path();
  EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
  // Nothing but the package is left beside it.
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::set<std::string>{"abc123.json"});

  // What could not be read back is not written.
  json huge = kPackage;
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
    fs::remove_all(path);
    if (c.text.empty()) {
      fs::create_directory(path);
    } else {
      std::ofstream(path) << c.text;
    }
    std::string problem;
    EXPECT_FALSE(ReadCachedDataPackage("Zelda", "abc123", &problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

}  // namespace
