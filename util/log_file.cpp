#include "util/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// A log that an earlier run of this user left: a plain file of theirs with no other name.
bool IsOwnLog(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1;
}

// Whether `path` is free for a log of ours: nothing is there, or an earlier run's log, which
// may be replaced.
bool IsFreeForLog(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return errno == ENOENT;
  return IsOwnLog(status);
}

}  // namespace

LogFile::LogFile(std::string path, std::uintmax_t size_limit)
    : path_(std::move(path)), limit_(size_limit) {
  if (path_.empty() || !IsFreeForLog(path_)) return;
  if (unlink(path_.c_str()) != 0 && errno != ENOENT) return;
  Create();
}

void LogFile::Create() {
  // Created here, never opened: with O_EXCL nothing that appeared at the path meanwhile (a link
  // to somewhere else, say) is written through.
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0666);
  struct stat status {};
  if (fd_ >= 0 && fstat(fd_, &status) != 0) {
    close(fd_);
    fd_ = -1;
  }
  device_ = status.st_dev;
  inode_ = status.st_ino;
}

LogFile::~LogFile() {
  Flush();
  if (fd_ >= 0) close(fd_);
}

bool LogFile::Append(std::string_view lines) {
  if (fd_ < 0) return false;
  if (size_ > 0 && size_ + lines.size() > limit_) {
    StartOver();
    if (fd_ < 0) return false;
  }
  pending_.append(lines);
  size_ += lines.size();
  return true;
}

void LogFile::Flush() {
  std::string_view rest = pending_;
  while (fd_ >= 0 && !rest.empty()) {
    ssize_t written = write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;  // a full disk, say: these lines are lost, later ones may fit
    rest.remove_prefix(static_cast<size_t>(written));
  }
  pending_.clear();
}

void LogFile::StartOver() {
  Flush();
  // The full log is kept beside the new one when its name still leads to it and the name beside
  // it holds nothing but an older log; otherwise the file is emptied where it is.
  const std::string kept = path_ + ".1";
  struct stat status {};
  const bool still_named =
      lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
  if (still_named && IsFreeForLog(kept) && std::rename(path_.c_str(), kept.c_str()) == 0) {
    close(fd_);
    Create();
  } else if (ftruncate(fd_, 0) != 0) {
    // A log that cannot start over would grow without bound: it stops instead.
    close(fd_);
    fd_ = -1;
  }
  size_ = 0;
}
