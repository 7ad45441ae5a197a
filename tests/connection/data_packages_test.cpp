// The data-package cache on disk: where a game's package goes, whatever its name and checksum,
// and what is read back.

#include "connection/data_packages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Names map to ids here, while reading gives ids mapped to names. The checksum inside must equal
// the one passed with the package, or the read refuses it.
const json kPackage = {{"item_name_to_id", {{"Hookshot", 77}}},
                       {"location_name_to_id", {{"Pond", 5}}},
                       {"checksum", "abc123"}};

class DataPackageCacheTest : public ::testing::Test {
 protected:
  // The cache directory is shared by all these tests and outlives a run that broke off, so it is
  // emptied before as well as after. Removing a directory that does not exist is no error.
  void SetUp() override { fs::remove_all(GetCachePath("datapackage")); }
  void TearDown() override { fs::remove_all(GetCachePath("datapackage")); }
};

TEST_F(DataPackageCacheTest, NamesBecomeOneSafeFileName) {
  struct Case {
    std::string name;
    std::string file;
  };
  // Only a leading dot is escaped: "../../etc" starts with %2E, its slashes become %2F and the
  // later dots stay. The percent sign is escaped too, so the lone "%" for an empty name cannot be
  // mistaken for a game called "%", which gives "%25".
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
  // The two names differ only in their 301st character, far beyond the 100 kept, so a plain cut
  // would give both games one directory.
  const std::string first = SafeFileName(long_name + "1");
  const std::string second = SafeFileName(long_name + "2");
  EXPECT_LE(first.size(), 100u);
  EXPECT_NE(first, second);

  // Unlike a game's name, an unfit checksum is refused, not escaped: the path is empty and nothing
  // is written.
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
  // Mode 0700: the group and others get no access.
  EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
  // Nothing but the package is left beside it.
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::set<std::string>{"abc123.json"});
}

TEST_F(DataPackageCacheTest, AFileThatIsNoPackageOfThatChecksumIsNotUsed) {
  // This write also creates the game's directory, which the cases below need to put their own file
  // in place.
  ASSERT_TRUE(WriteCachedDataPackage("Zelda", "abc123", kPackage));
  const std::string path = DataPackageCachePath("Zelda", "abc123");
  struct Case {
    const char* name;
    std::string text;  // empty: a directory in the file's place
    std::string problem;
  };
  // The third case swaps six characters for six in the dumped text, so it stays valid JSON and
  // differs in its checksum alone.
  const Case cases[] = {
      {"not JSON", "{\"item_name_to_id\": ", "is not valid JSON"},
      {"no package", "[1, 2]", "is not a JSON object"},
      {"another checksum",
       json(kPackage).dump().replace(kPackage.dump().find("abc123"), 6, "zzz999"),
       "holds a package of another checksum"},
      {"a directory", "", "is not a file that can be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's file must go first, since create_directory fails where a file of that
    // name stands.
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

}  // namespace
