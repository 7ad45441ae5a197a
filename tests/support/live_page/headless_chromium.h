#pragma once

// A real headless Chromium (Debian's chromium package) for tests of the live page, driven over
// its remote-debugging pipe (no port is opened): it opens a page in a fresh profile of the
// test's own and evaluates script in it, which is how a test reads the page's DOM. Every wait
// is bounded; the browser is closed, and killed if it does not go, with this object.

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace live_test {

class HeadlessChromium {
 public:
  // Starts the browser with its profile in `profile_directory` (made afresh) and the viewport
  // of the given size.
  explicit HeadlessChromium(const std::string& profile_directory, int width = 1280,
                            int height = 860);
  ~HeadlessChromium();
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;

  // Whether the browser runs and answers.
  bool Started() const { return started_; }
  // Opens `url` in a new tab, which later calls act on; false when that failed.
  bool Open(const std::string& url);
  // The value of a script expression in the tab (a promise is awaited); nothing when it threw
  // or the browser did not answer.
  std::optional<nlohmann::json> Evaluate(const std::string& expression);
  // Evaluates the expression until it is true, at most `timeout`; its last value.
  nlohmann::json EvaluateUntilTrue(const std::string& expression,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // A PNG of the tab's viewport, on a see-through background where the page has none; empty
  // when it failed.
  std::string Screenshot();
  // What the browser printed, for a failure's message.
  std::string Log() const;

 private:
  // Sends one command (to the tab's session when there is one) and waits for its answer.
  std::optional<nlohmann::json> Call(const std::string& method, nlohmann::json params,
                                     bool in_tab = true);

  std::string profile_;
  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  std::string unread_;
  int next_id_ = 1;
  std::string session_;
  bool started_ = false;
};

}  // namespace live_test
