#pragma once

// A Secret Service (org.freedesktop.secrets) for tests, on the session bus that
// DBUS_SESSION_BUS_ADDRESS names, served from a thread of its own. It starts without a default
// keyring: the first password stored makes the client ask for one, and the service answers that
// request through a prompt that completes after `prompt_delay`, as a desktop's keyring does once
// the user has typed the new keyring's password. Items are kept in memory; searches find nothing.

#include <chrono>
#include <map>
#include <memory>
#include <string>

class SecretServiceStub {
 public:
  explicit SecretServiceStub(std::chrono::milliseconds prompt_delay);
  // Gives up the name and stops the thread.
  ~SecretServiceStub();
  SecretServiceStub(const SecretServiceStub&) = delete;
  SecretServiceStub& operator=(const SecretServiceStub&) = delete;

  // The service owns its name on the bus and answers.
  bool ok() const;
  // A prompt is on screen, as it were: asked for and not yet completed.
  bool PromptShowing() const;
  int PromptsShown() const;
  // The secrets stored so far, by their "service" attribute.
  std::map<std::string, std::string> Stored() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
