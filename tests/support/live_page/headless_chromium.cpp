/*
 * Drives a headless Chromium over a pair of pipes with DevTools protocol messages in JSON. The
 * constructor forks the browser and waits for its first answer; Open then makes a tab and keeps
 * its session id, which later calls carry by default. Evaluate and Screenshot both go through
 * Call, which sends one command and blocks until the answer with the same id arrives. The
 * destructor asks the browser to quit and reaps the process.
 */
#include "tests/support/live_page/headless_chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace live_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bounds the wait for the answer in one Call, however many events arrive meanwhile.
constexpr milliseconds kAnswerTime{15000};

// Base64 as Chromium's screenshots come.
std::string DecodeBase64(const std::string& text) {
  std::string bytes;
  // Collects six bits per character and emits a byte once eight are there. "TQ==" gives 19 and 16,
  // so value is 1232 with 12 bits; shifted right by 4 that is 77, "M". The four bits left over are
  // dropped, and "=" is skipped like other characters outside the alphabet.
  int value = 0;
  int bits = 0;
  for (const char c : text) {
    int digit;
    if (c >= 'A' && c <= 'Z') {
      digit = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      digit = c - '0' + 52;
    } else if (c == '+') {
      digit = 62;
    } else if (c == '/') {
      digit = 63;
    } else {
      continue;
    }
    value = (value << 6) | digit;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return bytes;
}

}  // namespace

HeadlessChromium::HeadlessChromium(const std::string& profile_directory, int width, int height)
    : profile_(profile_directory) {
  std::filesystem::remove_all(profile_);
  std::filesystem::create_directories(profile_);
  int commands[2];
  int answers[2];
  // Close-on-exec keeps the browser from inheriting the parent's ends. If it held a write end of
  // its own command pipe, closing to_browser_ would never show it an end of file.
  if (pipe2(commands, O_CLOEXEC) != 0) return;
  if (pipe2(answers, O_CLOEXEC) != 0) {
    close(commands[0]);
    close(commands[1]);
    return;
  }
  std::vector<std::string> arguments = {
      "chromium",
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + profile_,
      // Nothing but this machine: no name resolves but localhost, and whatever would go
      // elsewhere goes to a port of 127.0.0.1 where nothing answers.
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1",
      "--proxy-server=127.0.0.1:9",
      "--proxy-bypass-list=127.0.0.1;localhost",
      "--remote-debugging-pipe",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
  };
  // Chromium's sandbox refuses to run as root.
  if (geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.push_back("about:blank");
  const std::string log = profile_ + "/browser.log";
  // Made before the fork: the child of a process with threads may only make system calls.
  std::vector<char*> argv;
  // These pointers refer into the strings of arguments, which must not change from here until the
  // exec.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    // The pipe's ends where Chromium looks for them: it reads commands on 3 and answers on 4.
    // Moved out of the way first, since either may be 3 or 4 already (and close on exec).
    const int read_end = fcntl(commands[0], F_DUPFD, 10);
    const int write_end = fcntl(answers[1], F_DUPFD, 10);
    // Copies made by dup2 stay open across exec. Without the detour, an answers[1] that happened
    // to be 3 would be overwritten by the first dup2.
    dup2(read_end, 3);
    dup2(write_end, 4);
    close(read_end);
    close(write_end);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, 0);
    execvp("chromium", argv.data());
    // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // The parent must drop the child's ends: while it held answers[1] itself, a dead browser would
  // never show as end of file on from_browser_.
  close(commands[0]);
  close(answers[1]);
  to_browser_ = commands[1];
  from_browser_ = answers[0];
  if (pid_ < 0) return;
  started_ = Call("Browser.getVersion", nlohmann::json::object(), false).has_value();
}

HeadlessChromium::~HeadlessChromium() {
  if (pid_ > 0) {
    if (started_) Call("Browser.close", nlohmann::json::object(), false);
    if (to_browser_ >= 0) close(to_browser_);
    // Marks the pipe as closed, so that the check at the end doesn't close the descriptor twice.
    to_browser_ = -1;
    int status = 0;
    const auto deadline = Clock::now() + milliseconds(5000);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        // After five seconds the browser is killed, and the blocking waitpid collects it so that
        // no zombie stays behind.
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  if (to_browser_ >= 0) close(to_browser_);
  if (from_browser_ >= 0) close(from_browser_);
}

std::optional<nlohmann::json> HeadlessChromium::Call(const std::string& method,
                                                     nlohmann::json params, bool in_tab) {
  if (to_browser_ < 0 || from_browser_ < 0) return std::nullopt;
  // Ids are not reused, so a late answer to a call that timed out is never taken for the answer to
  // a newer one.
  const int id = next_id_++;
  nlohmann::json command = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (in_tab && !session_.empty()) command["sessionId"] = session_;
  std::string bytes = command.dump();
  bytes += '\0';
  // A pipe may accept only part of a long command, so writing goes on from where it stopped.
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = write(to_browser_, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return std::nullopt;
    sent += static_cast<size_t>(n);
  }
  const auto deadline = Clock::now() + kAnswerTime;
  while (true) {
    // Messages end with a NUL; events come between the answers and are passed over.
    for (size_t end; (end = unread_.find('\0')) != std::string::npos;) {
      nlohmann::json message = nlohmann::json::parse(unread_.substr(0, end), nullptr, false);
      unread_.erase(0, end + 1);
      // Unparsable text comes back as a discarded value rather than an exception, and is skipped
      // here together with events, which have no id.
      if (!message.is_object() || message.value("id", -1) != id) continue;
      if (message.contains("error")) return std::nullopt;
      return message.value("result", nlohmann::json::object());
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd ready{from_browser_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char buffer[65536];
    const ssize_t got = read(from_browser_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    // One read may end inside a message or bring several; what follows the matching answer stays
    // in unread_ for the next Call.
    unread_.append(buffer, static_cast<size_t>(got));
  }
}

bool HeadlessChromium::Open(const std::string& url) {
  // Forgets the earlier tab first, so a failed Open leaves no session behind. Success means
  // attached, not that the page has finished loading.
  session_.clear();
  std::optional<nlohmann::json> target = Call("Target.createTarget", {{"url", url}}, false);
  if (!target || !target->contains("targetId")) return false;
  std::optional<nlohmann::json> attached = Call(
      "Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}}, false);
  if (!attached || !attached->contains("sessionId")) return false;
  session_ = (*attached)["sessionId"].get<std::string>();
  return true;
}

std::optional<nlohmann::json> HeadlessChromium::Evaluate(const std::string& expression) {
  std::optional<nlohmann::json> result =
      Call("Runtime.evaluate",
           {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
  // A script that throws gives nullopt, while one whose result has no value, such as undefined,
  // gives JSON null.
  if (!result || result->contains("exceptionDetails")) return std::nullopt;
  return (*result)["result"].value("value", nlohmann::json());
}

nlohmann::json HeadlessChromium::EvaluateUntilTrue(const std::string& expression,
                                                   std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  nlohmann::json value;
  do {
    value = Evaluate(expression).value_or(nlohmann::json());
    // Only the JSON boolean ends the wait early; 1 or "true" does not. The expression runs at
    // least once, even with a zero timeout, and the last value is returned for the caller to
    // report.
    if (value == true) return value;
    std::this_thread::sleep_for(milliseconds(20));
  } while (Clock::now() < deadline);
  return value;
}

std::string HeadlessChromium::Screenshot() {
  // With alpha 0 as the default background, parts the page leaves unpainted come out transparent
  // in the PNG.
  Call("Emulation.setDefaultBackgroundColorOverride",
       {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}});
  std::optional<nlohmann::json> shot = Call("Page.captureScreenshot", {{"format", "png"}});
  if (!shot || !shot->contains("data")) return "";
  return DecodeBase64((*shot)["data"].get<std::string>());
}

std::string HeadlessChromium::Log() const {
  std::ifstream in(profile_ + "/browser.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace live_test
