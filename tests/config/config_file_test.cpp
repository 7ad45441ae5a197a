// config.yaml: the written format, the reading rules, the recording rule, the atomic save, and
// the behaviour without any Secret Service. This program runs with no D-Bus session at all, so
// no password can be kept and none of the developer's own keyrings is touched.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/atomic_file.h"
#include "config/secret_store.h"
#include "tests/config/config_test_util.h"
#include "util/paths.h"

namespace fs = std::filesystem;

namespace {

AppConfig ConfigAt(const fs::path& path) {
  AppConfig config;
  config.file_path = path.string();
  return config;
}

AppConfig LoadFrom(const fs::path& path) {
  AppConfig config = ConfigAt(path);
  config.Load();
  return config;
}

AppConfig LoadText(const std::string& name, const std::string& yaml) {
  fs::path path = ScratchDirectory(name) / "config.yaml";
  WriteWholeFile(path, yaml);
  return LoadFrom(path);
}

void ExpectSameSettings(const AppConfig& actual, const AppConfig& expected) {
  EXPECT_EQ(actual.connection_details, expected.connection_details);
  EXPECT_EQ(actual.asked_to_check_for_updates, expected.asked_to_check_for_updates);
  EXPECT_EQ(actual.should_check_for_updates, expected.should_check_for_updates);
  EXPECT_EQ(actual.hybrid_areas, expected.hybrid_areas);
  EXPECT_EQ(actual.show_hunt_panels, expected.show_hunt_panels);
  EXPECT_EQ(actual.connection_history, expected.connection_history);
}

// Raises the soft file-size limit back when it goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

std::vector<std::string> FileNamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace

TEST(ConfigFile, WritesTheKeysInOrderWithoutPasswords) {
  fs::path path = ScratchDirectory("format") / "config.yaml";
  AppConfig config = ConfigAt(path);
  config.connection_details = {"archipelago.gg:38281", "Player1", "hunter2"};
  config.asked_to_check_for_updates = true;
  config.show_hunt_panels = true;
  config.connection_history = {{"archipelago.gg:38281", "Player1", "hunter2"},
                               {"localhost", "Other", "secret-too"}};
  config.Save();

  EXPECT_EQ(ReadWholeFile(path),
            "ap_server: archipelago.gg:38281\n"
            "ap_player: Player1\n"
            "asked_to_check_for_updates: true\n"
            "should_check_for_updates: false\n"
            "hybrid_areas: false\n"
            "show_hunt_panels: true\n"
            "connection_history:\n"
            "  - ap_server: archipelago.gg:38281\n"
            "    ap_player: Player1\n"
            "  - ap_server: localhost\n"
            "    ap_player: Other\n");
}

TEST(ConfigFile, EmptyHistoryWritesNoHistoryKey) {
  AppConfig config;
  EXPECT_EQ(config.ToYaml(),
            "ap_server: \"\"\n"
            "ap_player: \"\"\n"
            "asked_to_check_for_updates: false\n"
            "should_check_for_updates: false\n"
            "hybrid_areas: false\n"
            "show_hunt_panels: false\n");
}

TEST(ConfigFile, EveryFieldSurvivesARoundTrip) {
  // Texts that YAML would read as something else unless the writer quotes them.
  const std::vector<std::string> awkward = {"null", "~",    "",     "true",        "123",
                                            "a: b", "#x",   " pad", "multi\nline", "Jörg 🙂",
                                            "- x",  "'q\"", "[1]",  "{a: 1}"};
  for (size_t i = 0; i < awkward.size(); ++i) {
    SCOPED_TRACE("text: " + awkward[i]);
    fs::path path = ScratchDirectory("round_trip") / "config.yaml";
    AppConfig config = ConfigAt(path);
    config.connection_details = {awkward[i], awkward[(i + 1) % awkward.size()], ""};
    config.asked_to_check_for_updates = i % 2 == 0;
    config.should_check_for_updates = i % 3 == 0;
    config.hybrid_areas = i % 2 == 1;
    config.show_hunt_panels = i % 3 != 0;
    for (size_t j = 0; j < i % 6; ++j) {
      config.connection_history.push_back(
          {awkward[(i + j) % awkward.size()], "p" + awkward[j], ""});
    }
    config.Save();
    ExpectSameSettings(LoadFrom(path), config);
  }
}

TEST(ConfigFile, ReadingStopsAtTheFirstBadKey) {
  AppConfig defaults;
  struct Case {
    std::string name;
    std::string yaml;
    AppConfig expected;
  };
  auto with = [&defaults](auto change) {
    AppConfig config = defaults;
    change(config);
    return config;
  };
  const std::string full_head =
      "ap_server: host\nap_player: me\nasked_to_check_for_updates: true\n"
      "should_check_for_updates: true\n";
  std::vector<Case> cases = {
      {"lacks hybrid_areas",
       "ap_server: host\nap_player: me\nasked_to_check_for_updates: yes\n"
       "should_check_for_updates: on\nshow_hunt_panels: true\n"
       "connection_history:\n  - {ap_server: a, ap_player: b}\n",
       with([](AppConfig& c) {
         c.connection_details = {"host", "me", ""};
         c.asked_to_check_for_updates = true;
         c.should_check_for_updates = true;
       })},
      {"empty server reads as null", "ap_server:\nap_player: ''\n",
       with([](AppConfig& c) { c.connection_details.ap_server = "null"; })},
      {"other boolean words",
       "ap_server: 1\nap_player: 2\nasked_to_check_for_updates: Yes\n"
       "should_check_for_updates: off\nhybrid_areas: TRUE\n"
       "show_hunt_panels: n\n",
       with([](AppConfig& c) {
         c.connection_details = {"1", "2", ""};
         c.asked_to_check_for_updates = true;
         c.hybrid_areas = true;
       })},
      {"not a boolean word",
       "ap_server: h\nap_player: p\nasked_to_check_for_updates: maybe\n"
       "should_check_for_updates: true\n",
       with([](AppConfig& c) {
         c.connection_details = {"h", "p", ""};
       })},
      {"mapping where a text belongs", "ap_server: h\nap_player: {x: 1}\n",
       with([](AppConfig& c) { c.connection_details.ap_server = "h"; })},
      {"sequence where a boolean belongs",
       "ap_server: h\nap_player: p\nasked_to_check_for_updates: [true]\n", with([](AppConfig& c) {
         c.connection_details = {"h", "p", ""};
       })},
      {"top level is a sequence", "- ap_server: h\n", defaults},
      {"top level is a scalar", "just text\n", defaults},
      {"empty file", "", defaults},
      {"invalid YAML", "ap_server: [unclosed\n", defaults},
      {"password from an older file", "ap_server: h\nap_player: p\nap_password: pw\n",
       with([](AppConfig& c) {
         c.connection_details = {"h", "p", "pw"};
       })},
      {"ill-typed password is skipped",
       "ap_server: h\nap_player: p\nap_password: [x]\nasked_to_check_for_updates: true\n",
       with([](AppConfig& c) {
         c.connection_details = {"h", "p", ""};
         c.asked_to_check_for_updates = true;
       })},
      {"history element without a player ends the reading",
       (full_head + "hybrid_areas: false\nshow_hunt_panels: true\nconnection_history:\n"
                    "  - {ap_server: a, ap_player: b, ap_password: c}\n  - {ap_server: x}\n"
                    "  - {ap_server: y, ap_player: z}\n"),
       with([](AppConfig& c) {
         c.connection_details = {"host", "me", ""};
         c.asked_to_check_for_updates = c.should_check_for_updates = c.show_hunt_panels = true;
         c.connection_history = {{"a", "b", "c"}};
       })},
      {"history read whole, without limit or duplicate check",
       (full_head + "hybrid_areas: false\nshow_hunt_panels: false\nconnection_history:\n" +
        [] {
          std::string entries;
          for (int i = 0; i < 8; ++i)
            entries += "  - {ap_server: s, ap_player: p" + std::to_string(i % 7) + "}\n";
          return entries;
        }()),
       with([](AppConfig& c) {
         c.connection_details = {"host", "me", ""};
         c.asked_to_check_for_updates = c.should_check_for_updates = true;
         for (int i = 0; i < 8; ++i)
           c.connection_history.push_back({"s", "p" + std::to_string(i % 7), ""});
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameSettings(LoadText("partial", c.yaml), c.expected);
  }
}

TEST(ConfigFile, MissingFileKeepsDefaultsAndSaveCreatesIt) {
  fs::path path = ScratchDirectory("missing") / "config.yaml";
  AppConfig config = LoadFrom(path);
  ExpectSameSettings(config, AppConfig());
  config.hybrid_areas = true;
  config.Save();
  EXPECT_TRUE(LoadFrom(path).hybrid_areas);
}

TEST(ConfigFile, BooleansAreRewrittenAsTrueAndFalse) {
  fs::path path = ScratchDirectory("booleans") / "config.yaml";
  WriteWholeFile(path,
                 "ap_server: h\nap_player: p\nasked_to_check_for_updates: yes\n"
                 "should_check_for_updates: no\nhybrid_areas: on\nshow_hunt_panels: off\n"
                 "unknown_key: dropped\n");
  LoadFrom(path).Save();
  EXPECT_EQ(ReadWholeFile(path),
            "ap_server: h\nap_player: p\nasked_to_check_for_updates: true\n"
            "should_check_for_updates: false\nhybrid_areas: true\nshow_hunt_panels: false\n");
}

TEST(ConfigFile, RecordingMovesToTheFrontAndKeepsFive) {
  using History = std::deque<ConnectionDetails>;
  const ConnectionDetails a{"s1", "p1", ""}, b{"s2", "p2", ""}, c3{"s3", "p3", "x"};
  const ConnectionDetails a_other_password{"s1", "p1", "pw"};
  const ConnectionDetails a_other_case{"S1", "p1", ""};
  struct Case {
    const char* name;
    History before;
    ConnectionDetails recorded;
    History after;
  };
  History eight;
  for (int i = 0; i < 8; ++i) eight.push_back({"s", "p" + std::to_string(i), ""});
  const ConnectionDetails fresh{"new", "one", ""};
  std::vector<Case> cases = {
      {"first connection", {}, a, {a}},
      {"new entry goes first", {b, c3}, a, {a, b, c3}},
      {"equal entry moves to the front", {b, a, c3}, a, {a, b, c3}},
      {"repeating the newest changes nothing", {a, b}, a, {a, b}},
      {"password-only difference stays", {a, b}, a_other_password, {a_other_password, a, b}},
      {"case matters", {a}, a_other_case, {a_other_case, a}},
      {"hand-edited long history is cut to five",
       eight,
       fresh,
       {fresh, eight[0], eight[1], eight[2], eight[3]}},
      {"duplicates in a hand-edited history all go", {a, b, a, a}, a, {a, b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppConfig config;
    config.connection_history = c.before;
    config.RecordConnection(c.recorded);
    EXPECT_EQ(config.connection_details, c.recorded);
    EXPECT_EQ(config.connection_history, c.after);
  }
}

TEST(ConfigFile, AFailedSaveLeavesTheOldFileWhole) {
  fs::path directory = ScratchDirectory("interrupted");
  fs::path path = directory / "config.yaml";
  AppConfig old_config = ConfigAt(path);
  old_config.connection_details = {"old-host", "old-player", ""};
  old_config.Save();
  const std::string old_text = ReadWholeFile(path);

  AppConfig new_config = old_config;
  for (int i = 0; i < 5; ++i) {
    new_config.connection_history.push_back({std::string(200, 'h'), std::string(200, 'p'), ""});
  }
  {
    // The disk fills up part-way through the new document.
    FileSizeLimit limit(old_text.size() / 2);
    new_config.Save();
  }
  EXPECT_EQ(ReadWholeFile(path), old_text);
  EXPECT_EQ(FileNamesIn(directory), std::vector<std::string>{"config.yaml"});

  new_config.Save();
  ExpectSameSettings(LoadFrom(path), new_config);
}

TEST(AtomicFile, ReplacesKeepingModeAndFollowingALink) {
  fs::path directory = ScratchDirectory("atomic");
  fs::path real = directory / "real.yaml";
  fs::path link = directory / "config.yaml";
  WriteWholeFile(real, "old\n");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real.yaml", link);

  ASSERT_TRUE(ReplaceFileContents(link.string(), "new\n"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(real), "new\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_FALSE(ReplaceFileContents((directory / "no-such-dir" / "config.yaml").string(), "x"));
  EXPECT_EQ(FileNamesIn(directory).size(), 2u);
}

namespace {

// Runs `write` as an ordinary user, as the tracker runs: when the tests run as root (who may write
// anything), in a child process that gives root up first. What `write` returned, or nothing when
// root could not be given up.
std::optional<bool> AsOrdinaryUser(const std::function<bool()>& write) {
  if (geteuid() != 0) return write();
  pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(write() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 2) {
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(AtomicFile, WritesWhatAPlainRewriteCouldAndNothingElse) {
  using fs::perms;
  const perms read_only = perms::owner_read | perms::group_read | perms::others_read;
  const perms read_write =
      read_only | perms::owner_write | perms::group_write | perms::others_write;
  const perms listable = read_only | perms::owner_exec | perms::group_exec | perms::others_exec;
  struct Case {
    const char* name;
    perms directory_mode;
    perms file_mode;
    bool written;
  };
  const Case cases[] = {
      // The user made the file read-only: it stays, though the directory would allow a rename.
      {"read-only file", perms::all, read_only, false},
      // No temporary file can be made beside it, but the file itself may be written.
      {"read-only directory", listable, read_write, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Under /tmp, which any user can reach (the build tree may sit where only its owner can).
    fs::path directory =
        fs::temp_directory_path() / ("vantrel-permissions-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    fs::path path = directory / "config.yaml";
    WriteWholeFile(path, "old\n");
    fs::permissions(path, c.file_mode);
    fs::permissions(directory, c.directory_mode);
    std::optional<bool> written =
        AsOrdinaryUser([&] { return ReplaceFileContents(path.string(), "new\n"); });
    fs::permissions(directory, perms::owner_all, fs::perm_options::add);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, c.written);
    EXPECT_EQ(ReadWholeFile(path), c.written ? "new\n" : "old\n");
    EXPECT_EQ(FileNamesIn(directory), std::vector<std::string>{"config.yaml"});
    fs::remove_all(directory);
  }
}

TEST(ConfigFile, FoundBesideTheExecutableWhateverTheWorkingDirectory) {
  fs::path beside = GetAbsolutePath("config.yaml");
  EXPECT_EQ(GetTrackerConfig().file_path, beside.string());

  fs::path elsewhere = ScratchDirectory("elsewhere");
  WriteWholeFile(elsewhere / "config.yaml", "ap_server: wrong\nap_player: wrong\n");
  WriteWholeFile(beside, "ap_server: right\nap_player: me\n");
  fs::path old_directory = fs::current_path();
  fs::current_path(elsewhere);
  AppConfig config;
  config.Load();
  fs::current_path(old_directory);
  fs::remove(beside);
  EXPECT_EQ(config.connection_details.ap_server, "right");
}

TEST(ConfigFile, ItsDirectoryIsMadeOnTheFirstSaveOrTheFailureIsSaid) {
  const fs::path root = ScratchDirectory("config_directory");
  // An installed program's first save: ~/.config/vantrel/ does not exist yet.
  const fs::path fresh = root / "config" / "vantrel" / "config.yaml";
  AppConfig config = ConfigAt(fresh);
  config.hybrid_areas = true;
  std::string reason;
  EXPECT_TRUE(config.Save(&reason)) << reason;
  EXPECT_EQ(LoadFrom(fresh).hybrid_areas, true);
  EXPECT_EQ(fs::status(fresh.parent_path()).permissions(), fs::perms::owner_all);

  // A directory that cannot be made (a plain file stands in its way, which holds as root too):
  // each save says why, and the record keeps the changes.
  WriteWholeFile(root / "blocked", "");
  AppConfig blocked = ConfigAt(root / "blocked" / "vantrel" / "config.yaml");
  blocked.RecordConnection({"host", "player", ""});
  for (int attempt = 0; attempt < 2; ++attempt) {
    reason.clear();
    EXPECT_FALSE(blocked.Save(&reason));
    EXPECT_NE(reason.find((root / "blocked" / "vantrel").string() + ": Not a directory"),
              std::string::npos)
        << reason;
  }
  EXPECT_EQ(blocked.connection_details, (ConnectionDetails{"host", "player", ""}));
  EXPECT_EQ(blocked.connection_history.size(), 1u);
}

TEST(NoSecretService, PasswordsAreNeitherKeptNorWritten) {
  // Generous enough that running into it would show the store waited instead of failing fast.
  SetSecretStoreTimeout(std::chrono::seconds(20));
  fs::path path = ScratchDirectory("no_service") / "config.yaml";
  AppConfig config = ConfigAt(path);
  config.RecordConnection({"host", "player", "room-password"});
  auto start = std::chrono::steady_clock::now();
  config.Save();
  AppConfig loaded = LoadFrom(path);
  StorePassword("host", "player", "");
  EXPECT_FALSE(GetStoredPassword("host", "player").has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  EXPECT_EQ(ReadWholeFile(path).find("room-password"), std::string::npos);
  EXPECT_EQ(loaded.connection_details, (ConnectionDetails{"host", "player", ""}));
  EXPECT_EQ(loaded.connection_history.front(), loaded.connection_details);
}
