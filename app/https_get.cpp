#include "app/https_get.h"

#include <curl/curl.h>
#include <pthread.h>
#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/version.h"

namespace {

std::atomic<int> requests_in_flight{0};

// Held by a request from its start until its outcome is handled or dropped.
class InFlightToken {
 public:
  InFlightToken() { ++requests_in_flight; }
  ~InFlightToken() { --requests_in_flight; }
  InFlightToken(const InFlightToken&) = delete;
  InFlightToken& operator=(const InFlightToken&) = delete;
};

// The worker threads, one per request. Created on the user-interface thread; at exit they are
// told to stop and joined, so that none is still inside libcurl or OpenSSL when the libraries'
// own exit handlers run. The list is touched only on the user-interface thread and at exit;
// the object itself, a function-local static, outlives every thread it starts.
class Workers {
 public:
  // libcurl's global set-up (which sets up OpenSSL and registers its exit handler) runs before
  // this object is complete, so this object's destructor runs before those handlers.
  Workers() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  // Told to stop, a transfer ends at libcurl's next progress call, well within a second. One
  // stuck where libcurl cannot be interrupted does not hold up the exit: it is left running.
  ~Workers() {
    stopping_ = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool all_joined = true;
    for (Worker& worker : workers_) {
      while (!*worker.finished && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (*worker.finished) {
        worker.thread.join();
      } else {
        worker.thread.detach();
        all_joined = false;
      }
    }
    if (all_joined) curl_global_cleanup();
  }

  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs body(stopping) on a new thread; false when no thread could be started.
  bool Start(std::function<void(const std::atomic<bool>&)> body) {
    JoinFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
      std::thread thread([this, body = std::move(body), finished]() mutable {
        pthread_setname_np(pthread_self(), "vantrel-https");
        body(stopping_);
        body = nullptr;  // the request's state goes before the thread reports itself done
        *finished = true;
      });
      workers_.push_back(Worker{std::move(thread), std::move(finished)});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void JoinFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (*it->finished) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::list<Worker> workers_;
  std::atomic<bool> stopping_{false};
};

Workers& GetWorkers() {
  static Workers workers;
  return workers;
}

struct Transfer {
  std::string body;
  bool too_long = false;
  const std::atomic<bool>* stopping = nullptr;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (length > HttpsRequests::kMaxBodySize - transfer->body.size()) {
    transfer->too_long = true;
    return 0;  // ends the transfer with an error
  }
  transfer->body.append(data, length);
  return length;
}

int CheckStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return *static_cast<Transfer*>(user)->stopping ? 1 : 0;
}

HttpsGetResult Fetch(const std::string& url, const HttpsGetOptions& options,
                     const std::atomic<bool>& stopping) {
  HttpsGetResult result;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.error = "libcurl could not start a request";
    return result;
  }
  Transfer transfer;
  transfer.stopping = &stopping;
  char error_text[CURL_ERROR_SIZE] = "";
  const std::string user_agent = "Vantrel/" + std::to_string(kTrackerVersion.major) + "." +
                                 std::to_string(kTrackerVersion.minor) + "." +
                                 std::to_string(kTrackerVersion.revision);

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // HTTPS only, redirects included; the peer and its name are always checked.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  // Signals are the process's business; a worker thread must not get libcurl's alarm.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A host that never answers, or answers a byte at a time, does not keep a worker forever.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CheckStopping);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);

  if (transfer.too_long) {
    result.error =
        "the answer is longer than " + std::to_string(HttpsRequests::kMaxBodySize) + " bytes";
  } else if (code != CURLE_OK) {
    result.error = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
  } else if (result.status <= 0 || result.status >= 400) {
    result.error = "HTTP status " + std::to_string(result.status);
  } else {
    result.completed = true;
    result.body = std::move(transfer.body);
  }
  return result;
}

// One outcome on its way to the window; destroyed wherever the queued call is destroyed.
struct Delivery {
  std::function<void(HttpsGetResult)> done;
  HttpsGetResult result;
  std::shared_ptr<InFlightToken> token;
};

}  // namespace

HttpsRequests::HttpsRequests(wxEvtHandler* window)
    : mailbox_(std::make_shared<WindowMailbox>(window)) {}

HttpsRequests::~HttpsRequests() { mailbox_->Close(); }

bool HttpsRequests::Get(const std::string& url, const HttpsGetOptions& options,
                        std::function<void(HttpsGetResult)> done) {
  auto token = std::make_shared<InFlightToken>();
  return GetWorkers().Start([mailbox = mailbox_, url, options, done = std::move(done),
                             token = std::move(token)](const std::atomic<bool>& stopping) mutable {
    HttpsGetResult result = Fetch(url, options, stopping);
    if (stopping) return;
    auto delivery =
        std::make_shared<Delivery>(Delivery{std::move(done), std::move(result), std::move(token)});
    mailbox->Post([delivery] { delivery->done(std::move(delivery->result)); });
  });
}

int HttpsRequestsInFlight() { return requests_in_flight; }
