#pragma once

// Reading a whole file that must be small: only a plain file up to a size limit is read, since a
// path may name a directory, a pipe that never ends, or a file far larger than its kind can be.

#include <cstdint>
#include <string>

enum class BoundedRead {
  kRead,
  kCannotOpen,  // missing, or not readable
  kDirectory,
  kNotRegular,  // a pipe, a device, a socket
  kTooLarge,    // larger than the limit, also when it grew while being read
  kCannotRead,  // a read failed
};

// Reads the file at `path` into `text` when it is a plain file of at most `limit` bytes.
BoundedRead ReadBoundedFile(const std::string& path, std::uintmax_t limit, std::string& text);
