#include "util/paths.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

std::filesystem::path ReadExecutablePath() {
  // readlink does not say whether it truncated, so a reply that fills the buffer is retried with
  // a buffer twice as large until it fits.
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::filesystem::current_path();
    if (static_cast<size_t>(length) < buffer.size()) {
      return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(length)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

const std::string& GetExecutableDirectory() {
  static const std::string directory = [] {
    std::filesystem::path executable =
        std::filesystem::absolute(ReadExecutablePath()).lexically_normal();
    return executable.parent_path().string();
  }();
  return directory;
}

std::string GetAbsolutePath(const std::string& relative) {
  return (std::filesystem::path(GetExecutableDirectory()) / relative).string();
}
