#pragma once

// Reading one game-data file before the YAML library parses it: only a plain file of a size that
// real data can have is read, since the parser takes any path it is given (a directory, a pipe
// that never ends) and gives a file of hundreds of megabytes minutes and gigabytes.

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <string>

// No real data file comes near this; the 2024 world file is well under a megabyte.
inline constexpr std::uintmax_t kMaxDataFileSize = std::uintmax_t{32} << 20;

// A data file refused for its kind, size or shape. A YAML library exception without a position,
// so that whoever handles the library's failures of a data file handles these too; what() is
// the reason alone, to follow "the file PATH: ".
class DataFileRefused : public YAML::Exception {
 public:
  explicit DataFileRefused(const std::string& reason)
      : YAML::Exception(YAML::Mark::null_mark(), reason) {}
};

// The parsed document at `path`. A file that cannot be opened or read throws YAML::BadFile, as
// the library's own loader does; a directory, anything else that is not a plain file, and a file
// larger than kMaxDataFileSize throw DataFileRefused; the parser's own errors pass unchanged.
YAML::Node LoadDataFile(const std::string& path);
