#pragma once

// vantrel-test-server run as a separate process, for tests of programs that connect to it from
// outside the test (the tracker itself, its console follower). It writes the slot file, starts
// the program, reads the port from its first line, and sends line commands, each waited for.
// Every wait is bounded; the program is told to quit, and killed if it does not, when this goes
// out of scope.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ap_test {

class TestServerProcess {
 public:
  // `program` is the path of vantrel-test-server; `slot` is the slot file's content (see the top
  // of ap_test_server_main.cpp for its members).
  TestServerProcess(const std::string& program, const nlohmann::json& slot,
                    std::chrono::milliseconds start_timeout = std::chrono::seconds(10));
  ~TestServerProcess();
  TestServerProcess(const TestServerProcess&) = delete;
  TestServerProcess& operator=(const TestServerProcess&) = delete;

  // Whether the program runs and told its port.
  bool started() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Sends one command ("items 101 102", "drop", ...) and waits for its answer: true for "ok",
  // false for "error ..." or no answer in time.
  bool Command(const std::string& line,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits for an output line that starts with `prefix` ("recv Connect", "open ") and was not
  // returned before; the line, or empty when none came in time.
  std::string WaitForLine(const std::string& prefix,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Every line the program has printed so far.
  const std::vector<std::string>& lines() const { return lines_; }
  // Sends "quit" and waits for the program to end; its exit code, or -1.
  int Quit(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  // Reads what the program printed, waiting up to `wait` for something to arrive.
  void ReadOutput(std::chrono::milliseconds wait);

  std::string directory_;
  pid_t pid_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  std::vector<bool> taken_;  // lines already returned by Command or WaitForLine
  uint16_t port_ = 0;
  int exit_code_ = -1;
};

}  // namespace ap_test
