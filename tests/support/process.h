#pragma once

// Running other programs from a test: the tracker itself, its tools, secret-tool, xdotool.
// Every wait is bounded; a child still running at the deadline (or when its ChildProcess goes out
// of scope) is killed, so a test never leaves a process behind.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
  bool started = false;    // false when the program could not be run at all
  bool timed_out = false;  // killed at the deadline
  int exit_code = -1;      // the exit status when it exited normally, else -1
  int signal = 0;          // the signal that ended it, else 0
  std::string output;      // standard output and standard error, interleaved
};

struct ProcessOptions {
  std::string working_directory;         // empty: the test's own
  std::vector<std::string> environment;  // "NAME=value" entries added to (or replacing) the test's
  std::string input;                     // written to the child's standard input, then closed
  // Called about every 10 ms while waiting, e.g. to keep a window's event loop running.
  std::function<void()> while_waiting;
};

// A started child process with its standard output and standard error captured.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  bool Running();
  // Standard output and standard error so far, waiting at most `wait` for more to arrive.
  std::string Output(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Waits for the child to end, at most `timeout`; kills it at the deadline.
  ProcessResult Wait(std::chrono::milliseconds timeout);
  // Ends the child (SIGTERM, then SIGKILL after a short grace) and collects it.
  ProcessResult Stop();

 private:
  void DrainOutput(int wait_ms);
  ProcessResult Collect(int status);

  pid_t pid_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::function<void()> while_waiting_;
  bool finished_ = false;
  ProcessResult result_;
};

// Runs a program to its end, at most `timeout`.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const ProcessOptions& options = {});

// --- Another program's windows, through xdotool (for programs the test starts, not its own) ---

// Runs xdotool with these arguments, at most `timeout`.
ProcessResult RunXdotool(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The id of the first visible window whose whole title matches, waited for at most `timeout`;
// empty when there is none by then.
std::string FindWindow(const std::string& title, std::chrono::milliseconds timeout);
// Connects another program through its File > Connect dialog as a user does: the menu by its
// mnemonics, each field typed over (the server field has the focus, Tab moves on), Return for OK.
// `fields` are the server, the player and the password. False when a step failed.
bool ConnectThroughFileMenu(const std::string& window, const std::vector<std::string>& fields);
