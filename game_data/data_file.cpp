/*
 * Reads the bytes under a size cap first, then parses them, so the YAML parser is handed text and
 * never opens a path itself.
 */
#include "game_data/data_file.h"

#include <string>

#include "util/bounded_file.h"

YAML::Node LoadDataFile(const std::string& path) {
  std::string text;
  switch (ReadBoundedFile(path, kMaxDataFileSize, text)) {
    case BoundedRead::kRead:
      return YAML::Load(text);
    case BoundedRead::kDirectory:
      throw DataFileRefused("it is a directory, not a file");
    case BoundedRead::kNotRegular:
      throw DataFileRefused("it is not a regular file");
    case BoundedRead::kTooLarge:
      // Shifting right by 20 turns bytes into MiB, so the cap prints as 32.
      throw DataFileRefused("it is larger than " + std::to_string(kMaxDataFileSize >> 20) +
                            " MiB, far more than any game data file holds");
    case BoundedRead::kCannotOpen:
    case BoundedRead::kCannotRead:
      break;
  }
  throw YAML::BadFile(path);
}
