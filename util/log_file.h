#pragma once

// The file behind a debug log, which never harms what it did not make: a log's name may end up
// on a device (/dev/null), a link, a pipe or another user's file, and a program run as root
// that emptied or renamed such a thing would damage the machine. So the log writes only to a
// plain file that it created itself, and moves aside or empties nothing else.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

class LogFile {
 public:
  // Starts a fresh log at `path`. A plain file of this user's with no other name (an earlier
  // run's log) is removed first and a new one created in its place; anything else at `path` (a
  // device, a pipe, a directory, a symbolic link, a file of another user or with other names)
  // is left alone, and then nothing is written. An empty path keeps no log.
  LogFile(std::string path, std::uintmax_t size_limit);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // Adds one or more whole lines to what Flush writes. When they would take the file past the
  // limit, the file starts over first: it is renamed to "<path>.1" (replacing an older log kept
  // there, but nothing else) and a new file is created, or, where that is not possible, it is
  // emptied. False when the log is not open (any more).
  bool Append(std::string_view lines);
  // Writes what was appended.
  void Flush();

 private:
  // Creates a new file at path_; fd_ stays -1 when that fails.
  void Create();
  void StartOver();

  std::string path_;
  std::uintmax_t limit_;
  int fd_ = -1;
  // The file this log created, to tell whether `path_` still names it.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::uintmax_t size_ = 0;  // bytes in the file since it was created or emptied, and pending
  std::string pending_;
};
