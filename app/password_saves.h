#pragma once

// Passwords for the secret store, saved off the user-interface thread: the Secret Service may
// keep its caller waiting for as long as its time-out (an unlock prompt, or the password of a new
// keyring that the user is asked for), and the window must go on drawing and answering meanwhile.
// One worker thread of the process stores them, one save after another in the order asked, so an
// older save never overwrites a newer one. Once the window is closed or destroyed, calls still on
// their way are dropped without touching it.

#include <wx/event.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/window_mailbox.h"
#include "config/app_config.h"

class PasswordSaves {
 public:
  // `window` receives the calls that follow the saves; it owns this object.
  explicit PasswordSaves(wxEvtHandler* window);
  ~PasswordSaves();
  PasswordSaves(const PasswordSaves&) = delete;
  PasswordSaves& operator=(const PasswordSaves&) = delete;

  // User-interface thread. Stores the entries' passwords (StorePasswords) after every earlier
  // save and returns at once; `then`, if given, runs on the user-interface thread once they are
  // stored or the store gave up, unless the window is gone by then.
  void Store(std::vector<ConnectionDetails> entries, std::function<void()> then = {});

 private:
  std::shared_ptr<WindowMailbox> mailbox_;
};
