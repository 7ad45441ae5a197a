#include "util/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

TEST(PathsTest, ResolvesBesideTheExecutableWhateverTheWorkingDirectory) {
  const auto executable_dir = std::filesystem::canonical("/proc/self/exe").parent_path();
  const auto original = std::filesystem::current_path();
  std::filesystem::current_path("/tmp");
  EXPECT_EQ(GetAbsolutePath("assets/LL1.yaml"), (executable_dir / "assets/LL1.yaml").string());
  EXPECT_EQ(GetAbsolutePath("/etc/hosts"), "/etc/hosts");
  std::filesystem::current_path(original);
}
