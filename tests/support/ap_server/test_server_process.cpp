/*
 * Runs the test server program as a child process and talks to it in lines: commands go in through
 * a socket, output comes back through a pipe. The constructor writes the slot file, spawns the
 * child and waits for the port line. There is no reader thread: ReadOutput runs while the
 * constructor, or Command through WaitForLine, is waiting, and adds to lines_, where taken_ marks
 * those already handed out. Quit and the destructor end the child and collect its exit status.
 */
#include "tests/support/ap_server/test_server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace ap_test {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the child to end, at most `timeout`; its exit code, or -1.
int Reap(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // -2 means the child was not collected, as opposed to -1 for one ended by a signal; Quit keeps
    // pid_ on -2.
    if (done < 0 || Clock::now() >= deadline) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

TestServerProcess::TestServerProcess(const std::string& program, const nlohmann::json& slot,
                                     std::chrono::milliseconds start_timeout) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-server-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  const std::string slot_file = directory_ + "/slot.json";
  std::ofstream(slot_file) << slot.dump();

  // The child's standard input is a socket, so that writing to a child that has died fails
  // instead of raising SIGPIPE in the test.
  int to_child[2];
  int from_child[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, to_child) != 0) return;
  if (pipe(from_child) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  // The child must not hold the parent's end of its own input, or closing it in Quit would not
  // give it end of file.
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(slot_file.c_str()), nullptr};
  int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  // The parent's copy of the pipe's write end has to go, or ReadOutput would see no end of file
  // when the child dies.
  close(from_child[1]);
  input_fd_ = to_child[1];
  output_fd_ = from_child[0];
  fcntl(input_fd_, F_SETFD, FD_CLOEXEC);
  fcntl(output_fd_, F_SETFD, FD_CLOEXEC);
  if (spawned != 0) {
    pid_ = -1;
    return;
  }
  // The first line is the port.
  auto deadline = Clock::now() + start_timeout;
  while (lines_.empty() && Clock::now() < deadline && output_fd_ >= 0) {
    ReadOutput(std::chrono::milliseconds(20));
  }
  if (!lines_.empty()) {
    taken_[0] = true;
    try {
      unsigned long port = std::stoul(lines_[0]);
      // Checked before narrowing: 70000 would wrap to 4464.
      if (port > 0 && port <= 65535) port_ = static_cast<uint16_t>(port);
    } catch (const std::exception&) {
    }
  }
}

TestServerProcess::~TestServerProcess() {
  if (pid_ > 0) {
    // Quit also returns -1 for a child that a signal ended, with pid_ already -1. The second test
    // matters then, as kill on -1 signals every process it may.
    if (Quit(std::chrono::seconds(3)) < 0 && pid_ > 0) {
      kill(pid_, SIGKILL);
      Reap(pid_, std::chrono::seconds(5));
    }
  }
  if (input_fd_ >= 0) close(input_fd_);
  if (output_fd_ >= 0) close(output_fd_);
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

bool TestServerProcess::Command(const std::string& line, std::chrono::milliseconds timeout) {
  if (input_fd_ < 0) return false;
  std::string text = line + "\n";
  if (send(input_fd_, text.data(), text.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(text.size())) {
    return false;
  }
  std::string answer = WaitForLine("ok", timeout);
  // "ok" and "error ..." both answer a command; take whichever comes first.
  if (!answer.empty()) return answer == "ok";
  return false;
}

std::string TestServerProcess::WaitForLine(const std::string& prefix,
                                           std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (taken_[i]) continue;
      bool answer = prefix == "ok" && lines_[i].rfind("error", 0) == 0;
      if (lines_[i].rfind(prefix, 0) == 0 || answer) {
        taken_[i] = true;
        return lines_[i];
      }
    }
    // Tested after the scan, so a zero timeout still finds lines already read.
    if (Clock::now() >= deadline || output_fd_ < 0) return "";
    ReadOutput(std::chrono::milliseconds(20));
  }
}

int TestServerProcess::Quit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return exit_code_;
  if (input_fd_ >= 0) {
    const char quit[] = "quit\n";
    [[maybe_unused]] ssize_t ignored = send(input_fd_, quit, sizeof quit - 1, MSG_NOSIGNAL);
    // End of file on its input also ends the child, should the quit line not get through.
    close(input_fd_);
    input_fd_ = -1;
  }
  int code = Reap(pid_, timeout);
  if (code == -2) return -1;
  pid_ = -1;
  exit_code_ = code;
  return code;
}

void TestServerProcess::ReadOutput(std::chrono::milliseconds wait) {
  pollfd ready{output_fd_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  ssize_t count = read(output_fd_, buffer, sizeof buffer);
  if (count <= 0) {
    // An interrupted read is left for the next call. End of file or another error sets output_fd_
    // to -1, which ends the waiting loops.
    if (count == 0 || errno != EINTR) {
      close(output_fd_);
      output_fd_ = -1;
    }
    return;
  }
  partial_.append(buffer, static_cast<std::size_t>(count));
  std::size_t end;
  // A read can end in mid-line: from "ok", a newline and "recv", the line "ok" is stored and
  // "recv" stays in partial_ until its own newline comes.
  while ((end = partial_.find('\n')) != std::string::npos) {
    lines_.push_back(partial_.substr(0, end));
    taken_.push_back(false);
    partial_.erase(0, end + 1);
  }
}

}  // namespace ap_test
