#include "workers/https_curl.h"

#include <curl/curl.h>

#include <atomic>
#include <string>

#include "util/command_line.h"
#include "workers/https_get.h"

namespace {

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
  const std::string user_agent = "Vantrel/" + std::string(ProgramVersion());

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

}  // namespace

void UseLibcurlForHttps() {
  // libcurl's global set-up (which sets up OpenSSL and registers its exit handlers) runs before
  // the first request starts the workers of HttpsRequests, so at exit those workers are stopped
  // and joined before the handlers run. It is never undone: a worker stuck inside libcurl at
  // exit must not find it torn down.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (ready) SetHttpsFetch(&Fetch);
}
