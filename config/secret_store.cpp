#include "config/secret_store.h"

#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<long long> timeout_ms{10000};
// Set once a call has run out of time: the service is hung or waits on a prompt, and asking it
// again would only freeze the window once more.
std::atomic<bool> service_unresponsive{false};

const SecretSchema* PasswordSchema() {
  // Matched by attributes alone, so an entry with the same service and user attributes that
  // another tool wrote is found too.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "io.vantrel.Password";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// D-Bus strings must be valid UTF-8; libsecret only warns and fails on anything else.
bool IsValidText(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
         text.find('\0') == std::string::npos;
}

// Runs one blocking libsecret call with a cancellable that a watchdog thread cancels when the
// call outlives the timeout. Returns false when the call was not made or was cancelled.
template <typename Call>
bool RunBounded(Call&& call) {
  if (service_unresponsive.load()) return false;
  GCancellable* cancellable = g_cancellable_new();
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, std::chrono::milliseconds(timeout_ms.load()),
                           [&] { return done; })) {
      g_cancellable_cancel(cancellable);
    }
  });
  call(cancellable);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  bool cancelled = g_cancellable_is_cancelled(cancellable);
  g_object_unref(cancellable);
  if (cancelled) service_unresponsive = true;
  return !cancelled;
}

}  // namespace

std::string PasswordServiceName(const std::string& server, const std::string& player) {
  return "Vantrel/" + server + "/" + player;
}

std::optional<std::string> GetStoredPassword(const std::string& server, const std::string& player) {
  if (!IsValidText(server) || !IsValidText(player)) return std::nullopt;
  std::string service = PasswordServiceName(server, player);
  std::optional<std::string> result;
  RunBounded([&](GCancellable* cancellable) {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(PasswordSchema(), cancellable, &error, "service",
                                                service.c_str(), "user", player.c_str(), nullptr);
    if (secret != nullptr) {
      result = secret;
      secret_password_free(secret);
    }
    if (error != nullptr) g_error_free(error);
  });
  return result;
}

void StorePassword(const std::string& server, const std::string& player,
                   const std::string& password) {
  if (!IsValidText(server) || !IsValidText(player) || !IsValidText(password)) return;
  std::string service = PasswordServiceName(server, player);
  RunBounded([&](GCancellable* cancellable) {
    GError* error = nullptr;
    if (password.empty()) {
      secret_password_clear_sync(PasswordSchema(), cancellable, &error, "service", service.c_str(),
                                 "user", player.c_str(), nullptr);
    } else {
      secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT, service.c_str(),
                                 password.c_str(), cancellable, &error, "service", service.c_str(),
                                 "user", player.c_str(), nullptr);
    }
    if (error != nullptr) g_error_free(error);
  });
}

std::chrono::milliseconds GetSecretStoreTimeout() {
  return std::chrono::milliseconds(timeout_ms.load());
}

void SetSecretStoreTimeout(std::chrono::milliseconds timeout) { timeout_ms = timeout.count(); }
