/*
 * Runs a child program on pipes and reports how it ended and what it printed. The constructor
 * spawns it and writes its input; then Running, Wait and Stop poll for its end, and the one that
 * sees it passes the status to Collect, which stores the result for later calls. Output is read
 * only inside these calls and Output, not in the background. The xdotool helpers build on
 * RunProcess and take a nonzero exit code as failure.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace {

// The map holds one entry per name, so the extras, entered last, win: HOME=/a inherited and
// HOME=/b in extra leave just HOME=/b.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    entries[entry.substr(0, entry.find('='))] = entry;
  }
  for (const std::string& entry : extra) entries[entry.substr(0, entry.find('='))] = entry;
  std::vector<std::string> merged;
  for (auto& [name, entry] : entries) merged.push_back(entry);
  return merged;
}

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// the spawn returns. The closing null ends the list for posix_spawnp.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
    : while_waiting_(options.while_waiting) {
  int output_pipe[2];
  int input_pipe[2];
  // Close-on-exec keeps these original ends out of the child, while the dup2 copies below survive.
  // A child holding the write end of its own input would never see that input end.
  if (argv.empty() || pipe2(output_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(input_pipe, O_CLOEXEC) != 0) {
    close(output_pipe[0]);
    close(output_pipe[1]);
    return;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDERR_FILENO);
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  }
  // Its own process group, so that Stop() also reaches whatever the child starts.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered like the child's pid, which is what lets Stop signal -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = MergedEnvironment(options.environment);
  std::vector<char*> c_arguments = CStrings(arguments);
  std::vector<char*> c_environment = CStrings(environment);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, c_arguments[0], &actions, &attributes, c_arguments.data(),
                           c_environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(output_pipe[1]);
  close(input_pipe[0]);
  if (error != 0) {
    close(output_pipe[0]);
    close(input_pipe[1]);
    return;
  }
  pid_ = pid;
  output_fd_ = output_pipe[0];
  // DrainOutput reads until nothing is left; on a blocking pipe its last read would hang while the
  // child lives.
  fcntl(output_fd_, F_SETFL, O_NONBLOCK);

  // Small inputs (a password, a line of text) fit in the pipe at once.
  signal(SIGPIPE, SIG_IGN);
  const char* data = options.input.data();
  size_t left = options.input.size();
  while (left > 0) {
    // With SIGPIPE ignored, a child that ended without reading makes this write fail, and the rest
    // of the input is dropped.
    ssize_t written = write(input_pipe[1], data, left);
    if (written <= 0) break;
    data += written;
    left -= static_cast<size_t>(written);
  }
  close(input_pipe[1]);
}

ChildProcess::~ChildProcess() {
  if (Started() && !finished_) Stop();
  if (output_fd_ >= 0) close(output_fd_);
}

void ChildProcess::DrainOutput(int wait_ms) {
  if (output_fd_ < 0) return;
  pollfd entry{output_fd_, POLLIN, 0};
  if (poll(&entry, 1, wait_ms) <= 0) return;
  char buffer[4096];
  ssize_t count;
  while ((count = read(output_fd_, buffer, sizeof buffer)) > 0) {
    output_.append(buffer, static_cast<size_t>(count));
  }
}

std::string ChildProcess::Output(std::chrono::milliseconds wait) {
  DrainOutput(static_cast<int>(wait.count()));
  return output_;
}

// Call it once, right after waitpid has returned the pid. finished_ then stops later calls from
// signalling a pid the system may have reused.
ProcessResult ChildProcess::Collect(int status) {
  finished_ = true;
  DrainOutput(0);
  result_.started = true;
  if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  result_.output = output_;
  return result_;
}

bool ChildProcess::Running() {
  if (!Started() || finished_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    Collect(status);
    return false;
  }
  return true;
}

ProcessResult ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (!Started()) return result_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!finished_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) return Collect(status);
    if (std::chrono::steady_clock::now() >= deadline) {
      // Stop has stored a result without the timeout mark, so the marked copy replaces it for
      // later calls.
      ProcessResult result = Stop();
      result.timed_out = true;
      result_ = result;
      return result;
    }
    // This is the loop's pause and also keeps the pipe from filling up, which would block a
    // talkative child before it could exit.
    DrainOutput(10);
    if (while_waiting_) while_waiting_();
  }
  return result_;
}

ProcessResult ChildProcess::Stop() {
  if (!Started() || finished_) return result_;
  // The second signal still reaches the child if it has moved to another group.
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  int status = 0;
  // 100 rounds of at most 10 ms of waiting give roughly a second of grace.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return Collect(status);
    DrainOutput(10);
  }
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  return Collect(status);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const ProcessOptions& options) {
  ChildProcess child(argv, options);
  return child.Wait(timeout);
}

ProcessResult RunXdotool(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProcess(command, timeout);
}

std::string FindWindow(const std::string& title, std::chrono::milliseconds timeout) {
  // The title becomes part of a regular expression, so characters such as a dot or a bracket act
  // as pattern.
  ProcessResult found =
      RunXdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, timeout);
  if (found.exit_code != 0) return "";
  return found.output.substr(0, found.output.find('\n'));
}

bool ConnectThroughFileMenu(const std::string& window, const std::vector<std::string>& fields) {
  if (RunXdotool({"windowactivate", "--sync", window}).exit_code != 0) return false;
  if (RunXdotool({"key", "alt+f"}).exit_code != 0) return false;
  // The menu opens on the next frame of the program's own event loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (RunXdotool({"key", "c"}).exit_code != 0) return false;
  const std::string dialog = FindWindow("Connect to Archipelago", std::chrono::seconds(10));
  if (dialog.empty() || RunXdotool({"windowactivate", "--sync", dialog}).exit_code != 0) {
    return false;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0 && RunXdotool({"key", "Tab"}).exit_code != 0) return false;
    if (RunXdotool({"key", "ctrl+a"}).exit_code != 0) return false;
    // The double dash ends the options, so a field that begins with a dash is typed as text.
    if (RunXdotool({"type", "--delay", "20", "--", fields[i]}).exit_code != 0) return false;
  }
  return RunXdotool({"key", "Return"}).exit_code == 0;
}
