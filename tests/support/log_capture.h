#pragma once

#include <string>
#include <vector>

// Reads the lines that this test program wrote to its debug.log after the capture was made,
// without their "[time stamp] " prefix. The log belongs to the test program alone (each test
// program runs in a directory of its own).
class LogCapture {
 public:
  LogCapture();
  // Every line of this run so far and from now on: for what is logged once per process, which an
  // earlier test may already have logged.
  static LogCapture WholeRun();
  std::vector<std::string> Lines() const;

 private:
  std::string path_;
  long long start_ = 0;
};
