#include "config/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t written = write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    contents.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The whole text into an existing file, truncating it first; false when anything fails.
bool RewriteInPlace(const std::filesystem::path& path, std::string_view contents) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, contents) && fsync(fd) == 0;
  return (close(fd) == 0) && ok;
}

// Makes the rename itself survive a power cut; a directory that cannot be synced is no failure.
void SyncDirectory(const std::filesystem::path& directory) {
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view contents) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path target = path;
  if (fs::is_symlink(target, error)) {
    fs::path resolved = fs::weakly_canonical(target, error);
    if (!error) target = resolved;
  }

  // A file the user may not write stays as it is. The rename below needs only the directory's
  // permission, so without this check it would replace a read-only file all the same.
  if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) return false;

  // One temporary name per process, so two trackers saving at once never write the same file.
  fs::path temporary = target;
  temporary += ".tmp." + std::to_string(getpid());
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A directory the user may not write, holding a file the user may: the file can only be
    // rewritten in place, which still keeps the change rather than losing it.
    if (errno == EACCES || errno == EPERM) return RewriteInPlace(target, contents);
    return false;
  }

  struct stat old_file {};
  bool ok = true;
  if (stat(target.c_str(), &old_file) == 0) ok = fchmod(fd, old_file.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, contents) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  SyncDirectory(target.parent_path());
  return true;
}
