// A session bus that accepts connections and then never answers: a Secret Service call must give
// up within its time limit, and later calls must not wait again.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/app_config.h"
#include "config/secret_store.h"
#include "tests/config/config_test_util.h"

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(HungSecretService, CallsGiveUpInTimeAndTheRunStopsAsking) {
  std::filesystem::path socket_path = ScratchDirectory("hung") / "bus";
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 16), 0);  // the kernel completes connections; nobody ever reads
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket_path.string()).c_str(), 1);

  const milliseconds limit(400);
  SetSecretStoreTimeout(limit);
  auto start = Clock::now();
  EXPECT_EQ(GetStoredPassword("host", "player"), std::nullopt);
  auto first = Clock::now() - start;
  EXPECT_GE(first, limit);
  EXPECT_LT(first, limit * 10);

  // A whole load and save with several entries now costs no further waiting.
  AppConfig config;
  config.file_path = (socket_path.parent_path() / "config.yaml").string();
  for (int i = 0; i < 5; ++i) config.RecordConnection({"host" + std::to_string(i), "p", "pw"});
  start = Clock::now();
  config.Save();
  AppConfig loaded;
  loaded.file_path = config.file_path;
  loaded.Load();
  EXPECT_LT(Clock::now() - start, limit);
  ASSERT_EQ(loaded.connection_history.size(), 5u);
  EXPECT_EQ(loaded.connection_history.front(), (ConnectionDetails{"host4", "p", ""}));
  close(listener);
}
