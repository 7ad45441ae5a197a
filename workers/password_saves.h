#pragma once

// Passwords for the secret store, saved off the user-interface thread: the Secret Service may
// keep its caller waiting for as long as its time-out (an unlock prompt, or the password of a new
// keyring that the user is asked for), and the window must go on drawing and answering meanwhile.
// One worker thread of the process stores them, one save after another in the order asked, so an
// older save never overwrites a newer one. What follows a save reaches the window through its
// mailbox (util/ui_thread.h): once the window has closed it, calls still on their way are dropped
// without touching it.

#include <functional>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "util/ui_thread.h"

class PasswordSaves {
 public:
  // `mailbox` is the window's, where the calls that follow the saves go.
  explicit PasswordSaves(UiMailbox mailbox) : mailbox_(std::move(mailbox)) {}
  PasswordSaves(const PasswordSaves&) = delete;
  PasswordSaves& operator=(const PasswordSaves&) = delete;

  // User-interface thread. Stores the entries' passwords (StorePasswords) after every earlier
  // save and returns at once; `then`, if given, runs on the user-interface thread once they are
  // stored or the store gave up, unless the mailbox is closed by then.
  void Store(std::vector<ConnectionDetails> entries, std::function<void()> then = {});

 private:
  const UiMailbox mailbox_;
};
