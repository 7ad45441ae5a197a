// The HTTPS requests against a real HTTPS server on 127.0.0.1 with a throwaway CA that only these
// tests trust, without a display: the test's thread plays the window's, draining the calls that
// the workers post (UiCallQueue). Peer verification, error statuses, oversized answers, and
// outcomes for a window that has closed its mailbox.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/https_host/https_host.h"
#include "util/ui_thread.h"
#include "workers/https_curl.h"
#include "workers/https_get.h"

namespace {

using namespace std::chrono_literals;

// One HTTPS host serves the whole suite, while each test gets its own queue, mailbox and request
// object. A test sends through requests_, then drains queue_ on its own thread to receive the
// outcome.
class Https : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new TestHttpsHost("https_host");
    ASSERT_TRUE(host_->ok()) << host_->problem();
    // The two bodies sit on either side of the size limit: "limit" holds exactly kMaxBodySize
    // bytes and "over" one byte more. VERSION is six characters and a line break, which gives the
    // body size of 7 expected below.
    WriteWholeFile(host_->Site() / "limit", std::string(HttpsRequests::kMaxBodySize, 'x'));
    WriteWholeFile(host_->Site() / "over", std::string(HttpsRequests::kMaxBodySize + 1, 'x'));
    WriteWholeFile(host_->Site() / "VERSION", "v0.6.5\n");
  }
  static void TearDownTestSuite() { delete host_; }

  // Installed again before each test, because one test removes the fetch function and the setting
  // outlives the fixture object.
  void SetUp() override { UseLibcurlForHttps(); }

  // Drains the queue until every request has been handled or dropped.
  bool Settled() {
    // At most 2000 rounds of 10 ms, about 20 seconds, so a request that never ends gives false
    // instead of hanging the suite.
    for (int i = 0; i < 2000 && HttpsRequestsInFlight() > 0; ++i) {
      queue_.RunPending();
      std::this_thread::sleep_for(10ms);
    }
    // Runs what was posted after the loop's last drain, or what was waiting if the loop never ran.
    queue_.RunPending();
    return HttpsRequestsInFlight() == 0;
  }

  static TestHttpsHost* host_;
  UiCallQueue queue_;
  UiMailbox window_;
  // Must stay declared after window_, since members are initialised in declaration order and this
  // one is built from the mailbox.
  HttpsRequests requests_{window_};
};

TestHttpsHost* Https::host_ = nullptr;

TEST_F(Https, TheLayerTrustsOnlyAVerifiedPeerAndAWholeAnswer) {
  const std::string port = std::to_string(host_->Port());
  const std::string ca = host_->CaFile();
  struct Case {
    const char* name;
    std::string url;
    std::string ca_file;
    bool completed;
    long status;
    size_t body_size;
  };
  // Status and completion are separate: a 404 and an oversized answer both report their status but
  // count as not completed and carry no body. Where no verified connection comes about, the status
  // is 0.
  const Case cases[] = {
      {"trusted", host_->Url() + "/VERSION", ca, true, 200, 7},
      {"system roots only", host_->Url() + "/VERSION", "", false, 0, 0},
      {"another name than the certificate's", "https://localhost:" + port + "/limit", ca, false, 0,
       0},
      {"plain http", "http://127.0.0.1:" + port + "/limit", ca, false, 0, 0},
      {"nothing listening", "https://127.0.0.1:" + std::to_string(UnusedLocalPort()), ca, false, 0,
       0},
      {"404", host_->Url() + "/MISSING", ca, false, 404, 0},
      {"the largest answer", host_->Url() + "/limit", ca, true, 200, HttpsRequests::kMaxBodySize},
      {"one byte more", host_->Url() + "/over", ca, false, 200, 0},
  };
  const std::thread::id window_thread = std::this_thread::get_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<HttpsGetResult> got;
    bool on_window_thread = false;
    HttpsGetOptions options;
    options.ca_file = c.ca_file;
    ASSERT_TRUE(requests_.Get(c.url, options, [&](HttpsGetResult result) {
      on_window_thread = std::this_thread::get_id() == window_thread;
      got = std::move(result);
    }));
    // Waiting here also keeps got and on_window_thread alive until the callback, which holds
    // references to them, has run.
    ASSERT_TRUE(queue_.RunUntil([&got] { return got.has_value(); }, 20s));
    EXPECT_TRUE(on_window_thread);
    EXPECT_EQ(got->completed, c.completed) << got->error;
    EXPECT_EQ(got->status, c.status) << got->error;
    EXPECT_EQ(got->body.size(), c.body_size);
    // The error text is empty exactly when the request completed.
    EXPECT_EQ(got->error.empty(), c.completed) << got->error;
  }
  EXPECT_TRUE(Settled());
}

TEST_F(Https, AnOutcomeForAClosedWindowIsDropped) {
  struct Case {
    const char* name;
    const char* path;
    bool answer_queued_first;
  };
  for (const Case& c : {Case{"closed while asking", "/slow/VERSION", false},
                        Case{"closed with the answer queued", "/VERSION", true}}) {
    SCOPED_TRACE(c.name);
    // Each case closes a mailbox of its own, so the second case does not start with a closed one.
    UiMailbox window;
    HttpsRequests requests(window);
    bool ran = false;
    ASSERT_TRUE(requests.Get(host_->Url() + c.path, {host_->CaFile()},
                             [&ran](HttpsGetResult) { ran = true; }));
    if (c.answer_queued_first) {
      // Only sleeps and does not drain, so the outcome is still in the queue when the mailbox
      // closes.
      for (int i = 0; i < 2000 && queue_.Waiting() == 0; ++i) std::this_thread::sleep_for(10ms);
      ASSERT_EQ(queue_.Waiting(), 1u);
    }
    window.Close();
    // A dropped outcome must also end its request, or the count in flight would never return to
    // zero.
    EXPECT_TRUE(Settled());
    EXPECT_FALSE(ran);
  }
}

TEST_F(Https, WithoutAFetchFunctionNoRequestStarts) {
  SetHttpsFetch(nullptr);
  bool ran = false;
  // Get reports the refusal by returning false; the callback is not run, neither at once nor from
  // the queue.
  EXPECT_FALSE(requests_.Get(host_->Url() + "/VERSION", {host_->CaFile()},
                             [&ran](HttpsGetResult) { ran = true; }));
  EXPECT_EQ(HttpsRequestsInFlight(), 0);
  queue_.RunPending();
  EXPECT_FALSE(ran);
}

}  // namespace
