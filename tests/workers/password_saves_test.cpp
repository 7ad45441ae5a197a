// The password saves against a Secret Service of the test's own on a private session bus
// (with-desktop.sh --no-display --bus), whose first save waits on a keyring prompt: the window's
// thread (the test's, draining a UiCallQueue) never waits for the store, the saves land in the
// order asked, and what follows a save reaches the window only while its mailbox is open.

#include "workers/password_saves.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "config/app_config.h"
#include "config/secret_store.h"
#include "tests/support/secret_service/secret_service_stub.h"
#include "util/ui_thread.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPromptDelay = 600ms;

TEST(PasswordSaves, SavesWaitOffTheWindowThreadInOrderAndReportWhileTheWindowIsOpen) {
  SecretServiceStub secrets(kPromptDelay);
  ASSERT_TRUE(secrets.ok()) << "run through with-desktop.sh --bus";
  UiCallQueue queue;
  UiMailbox window;
  PasswordSaves saves(window);
  const std::string service = PasswordServiceName("localhost:38281", "Alice");
  const std::thread::id window_thread = std::this_thread::get_id();

  std::vector<int> done;
  bool on_window_thread = true;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= 3; ++i) {
    saves.Store({{"localhost:38281", "Alice", "password " + std::to_string(i)}}, [&, i] {
      on_window_thread &= std::this_thread::get_id() == window_thread;
      done.push_back(i);
    });
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptDelay / 2);
  EXPECT_TRUE(done.empty());
  ASSERT_TRUE(queue.RunUntil([&] { return done.size() == 3; }, kPromptDelay + 10s));
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(on_window_thread);
  EXPECT_EQ(secrets.PromptsShown(), 1);
  EXPECT_EQ(secrets.Stored().at(service), "password 3");

  // The window goes while a save is under way: the save still happens, its call does not.
  bool ran = false;
  saves.Store({{"localhost:38281", "Alice", "password 4"}}, [&ran] { ran = true; });
  window.Close();
  for (int i = 0; i < 1000 && secrets.Stored().at(service) != "password 4"; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(secrets.Stored().at(service), "password 4");
  queue.RunUntil([] { return false; }, 100ms);
  EXPECT_FALSE(ran);
}

}  // namespace
