#pragma once

// HTTPS GET requests for the window: each runs on a worker thread of its own, and its outcome
// comes back to the user-interface thread through the window's mailbox (util/ui_thread.h), so
// nothing the window does ever waits for the network. The request itself is made by the
// program's fetch function (libcurl's, workers/https_curl.h, in a build with an update host; a
// build without one links no HTTPS client at all and starts no request). The server's
// certificate is verified (against the system's trusted roots unless a CA file is named) and its
// name must match the host.
//
// A window owns one HttpsRequests. Once the window has closed its mailbox, outcomes still on the
// way are dropped without touching it; the worker threads themselves are cancelled and joined at
// exit.

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "util/ui_thread.h"

struct HttpsGetResult {
  // The server answered with a status below 400 and the whole body arrived.
  bool completed = false;
  long status = 0;  // the last HTTP status received; 0 when none arrived
  std::string body;
  std::string error;  // why the request failed, for diagnosis
};

struct HttpsGetOptions {
  // Certificate authorities to trust instead of the system's roots; empty for the system's.
  std::string ca_file;
};

// Makes one whole GET on a worker thread and ends early once `stopping` is set.
using HttpsFetch = HttpsGetResult (*)(const std::string& url, const HttpsGetOptions& options,
                                      const std::atomic<bool>& stopping);
// Names the fetch function of the process, once, before the first request; until then every Get
// returns false.
void SetHttpsFetch(HttpsFetch fetch);

class HttpsRequests {
 public:
  // A body longer than this fails the request: the documents asked for are a few lines.
  static constexpr size_t kMaxBodySize = 1 << 20;

  // `mailbox` is the window's, where the outcomes go.
  explicit HttpsRequests(UiMailbox mailbox) : mailbox_(std::move(mailbox)) {}
  HttpsRequests(const HttpsRequests&) = delete;
  HttpsRequests& operator=(const HttpsRequests&) = delete;

  // User-interface thread. Starts a GET of the https:// URL; `done` runs later on the
  // user-interface thread with the outcome, unless the mailbox is closed by then (it is then
  // destroyed unrun, on any thread, so it must not own window state). False when the request
  // could not be started at all (no fetch function, no thread); `done` is then never called.
  bool Get(const std::string& url, const HttpsGetOptions& options,
           std::function<void(HttpsGetResult)> done);

 private:
  const UiMailbox mailbox_;
};

// How many requests, of every window, have an outcome that is neither handled nor dropped yet.
int HttpsRequestsInFlight();
