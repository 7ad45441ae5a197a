#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "util/errno_text.h"

namespace {

bool Fail(std::string* reason, std::string text) {
  if (reason != nullptr) *reason = std::move(text);
  return false;
}

bool FailWithErrno(std::string* reason) { return Fail(reason, ErrnoText(errno)); }

// Writes all of `contents` at `offset`; false with errno set when a write fails.
bool WriteAllAt(int fd, std::string_view contents, off_t offset) {
  while (!contents.empty()) {
    ssize_t written = pwrite(fd, contents.data(), contents.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    contents.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
  return true;
}

bool ReadAll(int fd, std::string& text) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  text.resize(static_cast<size_t>(status.st_size));
  size_t length = 0;
  while (length < text.size()) {
    ssize_t got = pread(fd, text.data() + length, text.size() - length, static_cast<off_t>(length));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    length += static_cast<size_t>(got);
  }
  text.resize(length);
  return true;
}

// Rewrites an existing file without truncating it first. Space for a longer text is claimed up
// front (fallocate, or failing that by writing the part past the old end first), so a full disk
// is found while the old text is still whole; a write that fails later puts the old text back.
bool RewriteInPlace(const std::filesystem::path& path, std::string_view contents,
                    std::string* reason) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(reason);
  auto fail = [&](int error) {
    close(fd);
    return Fail(reason, ErrnoText(error));
  };

  std::string old_text;
  if (!ReadAll(fd, old_text)) return fail(errno);
  const off_t old_size = static_cast<off_t>(old_text.size());
  const off_t new_size = static_cast<off_t>(contents.size());

  if (new_size > old_size) {
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, new_size) != 0) {
      if (errno != EOPNOTSUPP && errno != ENOSYS) return fail(errno);
      if (!WriteAllAt(fd, contents.substr(old_text.size()), old_size)) {
        const int error = errno;
        // Best effort: the failed write's own error is the one reported.
        if (ftruncate(fd, old_size) != 0) {
        }
        return fail(error);
      }
    }
  }
  if (!WriteAllAt(fd, contents, 0)) {
    const int error = errno;
    // Best effort: the failed write's own error is the one reported.
    (void)WriteAllAt(fd, old_text, 0);
    if (ftruncate(fd, old_size) != 0) {
    }
    return fail(error);
  }
  if (ftruncate(fd, new_size) != 0 || fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) return FailWithErrno(reason);
  return true;
}

// Makes the rename itself survive a power cut; a directory that cannot be synced is no failure.
void SyncDirectory(const std::filesystem::path& directory) {
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view contents, std::string* reason) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path target = path;
  if (fs::is_symlink(target, error)) {
    fs::path resolved = fs::weakly_canonical(target, error);
    if (!error) target = resolved;
  }

  // Only a plain file is replaced: the temporary file would otherwise be made beside whatever a
  // link leads to (a device in /dev, say) and renamed over it.
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return Fail(reason, S_ISDIR(existing.st_mode) ? ErrnoText(EISDIR) : "Not a regular file");
  }

  // A file the user may not write stays as it is. The rename below needs only the directory's
  // permission, so without this check it would replace a read-only file all the same. The
  // system's own reason is kept: on a file system mounted read-only it is no matter of permission.
  if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) {
    return FailWithErrno(reason);
  }

  // A temporary name of this write's own: two trackers, or two threads of one, saving at once
  // never write the same file.
  static std::atomic<unsigned> writes{0};
  fs::path temporary = target;
  temporary += ".tmp." + std::to_string(getpid()) + "." + std::to_string(++writes);
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int failure = errno;
    // A directory the user may not write, holding a file the user may: the file can only be
    // rewritten in place, which still keeps the change rather than losing it.
    if ((failure == EACCES || failure == EPERM) && access(target.c_str(), F_OK) == 0) {
      return RewriteInPlace(target, contents, reason);
    }
    return Fail(reason, ErrnoText(failure));
  }

  struct stat old_file {};
  bool ok = true;
  if (stat(target.c_str(), &old_file) == 0) ok = fchmod(fd, old_file.st_mode & 07777) == 0;
  ok = ok && WriteAllAt(fd, contents, 0) && fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return Fail(reason, ErrnoText(failure));
  }
  SyncDirectory(target.parent_path());
  return true;
}
