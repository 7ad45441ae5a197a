/*
 * A capture is a byte offset into debug.log: the constructor notes the file's size after writing
 * its own marker line, and each call of Lines reads from there to the current end.
 */
#include "tests/support/log_capture.h"

#include <filesystem>
#include <fstream>

#include "util/log.h"
#include "util/paths.h"

LogCapture::LogCapture() : path_(GetStatePath("debug.log")) {
  // The first WriteLog of a run empties the file; make sure that has happened before measuring.
  WriteLog("-- log capture --");
  std::error_code error;
  auto size = std::filesystem::file_size(path_, error);
  start_ = error ? 0 : static_cast<long long>(size);
}

LogCapture LogCapture::WholeRun() {
  LogCapture capture;
  capture.start_ = 0;
  return capture;
}

std::vector<std::string> LogCapture::Lines() const {
  std::ifstream in(path_);
  in.seekg(start_);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    auto end = line.find("] ");
    // Only a line that starts with '[' loses its prefix; others are kept whole.
    lines.push_back(line.rfind('[', 0) == 0 && end != std::string::npos ? line.substr(end + 2)
                                                                        : line);
  }
  return lines;
}
