#include "game_data/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

// Closes the descriptor however the reading ends.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

YAML::Node LoadDataFile(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer that may never come.
  FileDescriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) throw YAML::BadFile(path);
  struct stat status {};
  if (fstat(file.fd, &status) != 0) throw YAML::BadFile(path);
  if (S_ISDIR(status.st_mode)) throw DataFileRefused("it is a directory, not a file");
  if (!S_ISREG(status.st_mode)) throw DataFileRefused("it is not a regular file");
  const std::string too_large = "it is larger than " + std::to_string(kMaxDataFileSize >> 20) +
                                " MiB, far more than any "
                                "game data file holds";
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxDataFileSize) {
    throw DataFileRefused(too_large);
  }

  // Read up to one byte past the limit, so that a file that grew since fstat is refused too.
  std::string text;
  text.resize(static_cast<size_t>(status.st_size) + 1);
  size_t length = 0;
  for (;;) {
    if (length == text.size()) {
      if (text.size() > kMaxDataFileSize) throw DataFileRefused(too_large);
      text.resize(std::min<size_t>(2 * text.size(), kMaxDataFileSize + 1));
    }
    ssize_t got = read(file.fd, text.data() + length, text.size() - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw YAML::BadFile(path);
    }
    if (got == 0) break;
    length += static_cast<size_t>(got);
  }
  text.resize(length);
  return YAML::Load(text);
}
