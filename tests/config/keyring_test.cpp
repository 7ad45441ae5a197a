// Passwords in a real Secret Service: a throwaway gnome-keyring in a private D-Bus session, set
// up by with-desktop.sh --keyring. secret-tool, a separate client, checks what the store holds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "config/secret_store.h"
#include "tests/config/config_test_util.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// What another client of the Secret Service finds for this server and player.
std::optional<std::string> LookUpWithSecretTool(const std::string& server,
                                                const std::string& player) {
  // secret-tool reads its arguments in the locale's encoding; the names here are UTF-8.
  ProcessOptions options;
  options.environment = {"LC_ALL=C.UTF-8"};
  ProcessResult result = RunProcess(
      {"secret-tool", "lookup", "service", PasswordServiceName(server, player), "user", player},
      std::chrono::seconds(10), options);
  if (result.exit_code != 0) return std::nullopt;
  return result.output;
}

class Keyring : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "run through with-desktop.sh --keyring";
    path_ = ScratchDirectory(testing::UnitTest::GetInstance()->current_test_info()->name()) /
            "config.yaml";
  }

  AppConfig Config() const {
    AppConfig config;
    config.file_path = path_.string();
    return config;
  }

  AppConfig Restart() const {
    AppConfig config = Config();
    config.Load();
    return config;
  }

  fs::path path_;
};

}  // namespace

TEST_F(Keyring, SavedPasswordsComeBackAfterARestart) {
  AppConfig config = Config();
  config.RecordConnection({"room.example:38281", "Ada", "first-secret"});
  config.RecordConnection({"localhost", "Bø", "zweites Passwort ✓"});
  config.Save();

  std::string file = ReadWholeFile(path_);
  EXPECT_EQ(file.find("first-secret"), std::string::npos);
  EXPECT_EQ(file.find("zweites"), std::string::npos);
  EXPECT_EQ(file.find("ap_password"), std::string::npos);
  EXPECT_EQ(LookUpWithSecretTool("room.example:38281", "Ada"), "first-secret");
  EXPECT_EQ(LookUpWithSecretTool("localhost", "Bø"), "zweites Passwort ✓");

  AppConfig restarted = Restart();
  EXPECT_EQ(restarted.connection_details, config.connection_details);
  EXPECT_EQ(restarted.connection_history, config.connection_history);
}

TEST_F(Keyring, AnEmptyPasswordDeletesTheStoredOne) {
  AppConfig config = Config();
  config.RecordConnection({"host", "player", "to-be-removed"});
  config.Save();
  ASSERT_EQ(LookUpWithSecretTool("host", "player"), "to-be-removed");

  config.RecordConnection({"host", "player", ""});
  config.Save();
  EXPECT_EQ(LookUpWithSecretTool("host", "player"), std::nullopt);
  EXPECT_EQ(Restart().connection_details.ap_password, "");
}

TEST_F(Keyring, TheNewestPasswordOfAServerAndPlayerWins) {
  // The room first had no password, then an old one, now a new one: one history entry for the
  // server and player, with the one stored secret, the one just confirmed.
  AppConfig config = Config();
  config.RecordConnection({"host", "player", ""});
  config.RecordConnection({"other", "player", "elsewhere"});
  config.RecordConnection({"host", "player", "old"});
  config.RecordConnection({"host", "player", "new"});
  config.Save();
  EXPECT_EQ(LookUpWithSecretTool("host", "player"), "new");

  AppConfig restarted = Restart();
  EXPECT_EQ(
      restarted.connection_history,
      (std::deque<ConnectionDetails>{{"host", "player", "new"}, {"other", "player", "elsewhere"}}));
}

TEST_F(Keyring, APasswordInAnOlderFileMovesIntoTheStore) {
  WriteWholeFile(path_,
                 "ap_server: legacy\nap_player: p\nap_password: from-file\n"
                 "asked_to_check_for_updates: true\nshould_check_for_updates: false\n"
                 "hybrid_areas: false\nshow_hunt_panels: false\nconnection_history:\n"
                 "  - {ap_server: legacy, ap_player: p, ap_password: from-file}\n"
                 "  - {ap_server: other, ap_player: q, ap_password: also-in-file}\n");
  AppConfig config = Restart();
  EXPECT_EQ(config.connection_details.ap_password, "from-file");
  EXPECT_EQ(config.connection_history[1].ap_password, "also-in-file");

  config.Save();
  EXPECT_EQ(ReadWholeFile(path_).find("ap_password"), std::string::npos);
  EXPECT_EQ(LookUpWithSecretTool("other", "q"), "also-in-file");
  EXPECT_EQ(Restart().connection_history[1].ap_password, "also-in-file");

  // Once stored, the store's value wins over a stale one in the file.
  WriteWholeFile(path_, "ap_server: other\nap_player: q\nap_password: stale\n");
  EXPECT_EQ(Restart().connection_details.ap_password, "also-in-file");
}

TEST_F(Keyring, TextsTheStoreCannotCarryAreSkipped) {
  const std::string bad_utf8 =
      "pl\xff"
      "ayer";
  StorePassword("host", bad_utf8, "pw");
  EXPECT_EQ(GetStoredPassword("host", bad_utf8), std::nullopt);
  StorePassword("host", "fine", std::string("a\0b", 3));
  EXPECT_EQ(GetStoredPassword("host", "fine"), std::nullopt);

  StorePassword("host", "fine", "ok");
  EXPECT_EQ(GetStoredPassword("host", "fine"), "ok");
  EXPECT_EQ(GetStoredPassword("host", "someone-else"), std::nullopt);
  EXPECT_EQ(GetStoredPassword("other-host", "fine"), std::nullopt);
}
