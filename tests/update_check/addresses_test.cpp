// The two addresses on the update host.

#include <gtest/gtest.h>

#include <string>

#include "app/update_check.h"

TEST(UpdateCheck, Addresses) {
  // The build's own host: none (no update check), or an https:// address.
  const std::string built_in = GetUpdateServer().host;
  EXPECT_TRUE(built_in.empty() || built_in.rfind("https://", 0) == 0) << built_in;
  EXPECT_EQ(IsUpdateCheckAvailable(), !built_in.empty());
  EXPECT_TRUE(GetUpdateServer().ca_file.empty());

  GetUpdateServer().host = "https://updates.example.net:8443/";
  EXPECT_TRUE(IsUpdateCheckAvailable());
  EXPECT_EQ(UpdateVersionUrl(), "https://updates.example.net:8443/vantrel/plain/VERSION");
  EXPECT_EQ(UpdateChangelogUrl(), "https://updates.example.net:8443/vantrel/about/CHANGELOG.md");
  GetUpdateServer().host = built_in;
}
