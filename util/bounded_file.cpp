#include "util/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Closes the descriptor however the reading ends.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

BoundedRead ReadBoundedFile(const std::string& path, std::uintmax_t limit, std::string& text) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer that may never come.
  FileDescriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return BoundedRead::kCannotOpen;
  struct stat status {};
  if (fstat(file.fd, &status) != 0) return BoundedRead::kCannotOpen;
  if (S_ISDIR(status.st_mode)) return BoundedRead::kDirectory;
  if (!S_ISREG(status.st_mode)) return BoundedRead::kNotRegular;
  if (static_cast<std::uintmax_t>(status.st_size) > limit) return BoundedRead::kTooLarge;

  // Read up to one byte past the limit, so that a file that grew since fstat is refused too.
  text.clear();
  text.resize(static_cast<size_t>(status.st_size) + 1);
  size_t length = 0;
  for (;;) {
    if (length == text.size()) {
      if (text.size() > limit) return BoundedRead::kTooLarge;
      text.resize(static_cast<size_t>(std::min<std::uintmax_t>(2 * text.size(), limit + 1)));
    }
    ssize_t got = read(file.fd, text.data() + length, text.size() - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      return BoundedRead::kCannotRead;
    }
    if (got == 0) break;
    length += static_cast<size_t>(got);
  }
  text.resize(length);
  return BoundedRead::kRead;
}
