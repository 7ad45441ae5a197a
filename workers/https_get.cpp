#include "workers/https_get.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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

std::atomic<HttpsFetch> fetch_function{nullptr};

// The worker threads, one per request. Created on the user-interface thread by the first request,
// after the fetch function's libraries have been set up; at exit they are told to stop and joined
// before those libraries' own exit handlers run, so that none is still inside them then. The list
// is touched only on the user-interface thread and at exit; the object itself, a function-local
// static, outlives every thread it starts.
class Workers {
 public:
  Workers() = default;
  // Told to stop, a transfer ends soon, well within a second. One stuck where it cannot be
  // interrupted does not hold up the exit: it is left running.
  ~Workers() {
    stopping_ = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (Worker& worker : workers_) {
      while (!*worker.finished && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (*worker.finished) {
        worker.thread.join();
      } else {
        worker.thread.detach();
      }
    }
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

// One outcome on its way to the window; destroyed wherever the queued call is destroyed.
struct Delivery {
  std::function<void(HttpsGetResult)> done;
  HttpsGetResult result;
  std::shared_ptr<InFlightToken> token;
};

}  // namespace

void SetHttpsFetch(HttpsFetch fetch) { fetch_function = fetch; }

bool HttpsRequests::Get(const std::string& url, const HttpsGetOptions& options,
                        std::function<void(HttpsGetResult)> done) {
  const HttpsFetch fetch = fetch_function;
  if (fetch == nullptr) return false;
  auto token = std::make_shared<InFlightToken>();
  return GetWorkers().Start([fetch, mailbox = mailbox_, url, options, done = std::move(done),
                             token = std::move(token)](const std::atomic<bool>& stopping) mutable {
    HttpsGetResult result = fetch(url, options, stopping);
    if (stopping) return;
    auto delivery =
        std::make_shared<Delivery>(Delivery{std::move(done), std::move(result), std::move(token)});
    mailbox.Post([delivery] { delivery->done(std::move(delivery->result)); });
  });
}

int HttpsRequestsInFlight() { return requests_in_flight; }
