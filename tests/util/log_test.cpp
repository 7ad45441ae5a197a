#include "util/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "util/log_file.h"
#include "util/paths.h"

TEST(LogTest, TimestampIsUtcWithSevenFractionalDigits) {
  using namespace std::chrono;
  // 2024-05-01 18:03:07 UTC plus 123456700 ns.
  system_clock::time_point time{seconds(1714586587) + nanoseconds(123456700)};
  EXPECT_EQ(FormatLogTimestamp(time), "2024-05-01 18:03:07.1234567");
  // A zero fraction still prints seven digits, so the fraction is padded and never dropped.
  EXPECT_EQ(FormatLogTimestamp(system_clock::time_point{}), "1970-01-01 00:00:00.0000000");
}

TEST(LogTest, LinesCarryTheTimestampPrefix) {
  LogCapture capture;
  WriteLog("Initializing APState...");
  std::ifstream in(GetAbsolutePath("debug.log"));
  std::string line, last;
  while (std::getline(in, line)) last = line;
  EXPECT_TRUE(std::regex_match(
      last,
      std::regex(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{7}\] Initializing APState\.\.\.)")))
      << last;
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Initializing APState..."});
}

TEST(LogTest, ConcurrentWritersProduceWholeLines) {
  LogCapture capture;
  constexpr int kLines = 2000;
  const std::string a(300, 'a'), b(300, 'b');
  std::thread first([&] {
    for (int i = 0; i < kLines; ++i) WriteLog(a);
  });
  std::thread second([&] {
    for (int i = 0; i < kLines; ++i) WriteLog(b);
  });
  first.join();
  second.join();
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u * kLines);
  int as = 0;
  for (const auto& line : lines) {
    // A line in which the two writers got mixed equals neither string; 80 of its 300 characters
    // are enough to show in the failure.
    ASSERT_TRUE(line == a || line == b) << line.substr(0, 80);
    as += line == a;
  }
  EXPECT_EQ(as, kLines);
}

TEST(LogTest, AFullLogStartsOverKeepingThePreviousOneBesideIt) {
  LogCapture capture;
  const std::string path = GetAbsolutePath("debug.log");
  // A file left by an earlier run would satisfy the exists() test below before any change had
  // happened.
  std::filesystem::remove(path + ".1");
  // Numbered lines of about 1 KiB until well past the 10 MiB limit.
  constexpr std::uintmax_t kLimit = std::uintmax_t{10} << 20;
  const std::string filler(1000, 'x');
  int written = 0;
  // Goes on until the new file has passed 5 MiB too, so both files hold many lines. At roughly
  // 1036 bytes a line that takes about 15,200 lines, half of the 30000 allowed.
  while (std::filesystem::file_size(path) <= kLimit / 2 || !std::filesystem::exists(path + ".1")) {
    WriteLog(std::to_string(written++) + " " + filler);
    ASSERT_LT(written, 30000) << "the log never started over";
  }

  const auto kept = std::filesystem::file_size(path + ".1");
  EXPECT_LE(kept, kLimit);
  EXPECT_GT(kept, kLimit - 2 * filler.size());
  EXPECT_LT(std::filesystem::file_size(path), kLimit);

  // Every line is whole and in one of the two files, in order: none lost at the change.
  auto numbers_in = [](const std::string& file) {
    std::vector<int> numbers;
    std::ifstream in(file);
    std::string line;
    const std::regex shape(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{7}\] (\d+) x{1000})");
    std::smatch match;
    while (std::getline(in, line)) {
      if (std::regex_match(line, match, shape)) numbers.push_back(std::stoi(match[1]));
    }
    return numbers;
  };
  std::vector<int> numbers = numbers_in(path + ".1");
  std::vector<int> current = numbers_in(path);
  ASSERT_FALSE(numbers.empty());
  ASSERT_FALSE(current.empty());
  numbers.insert(numbers.end(), current.begin(), current.end());
  EXPECT_EQ(numbers.back(), written - 1);
  // Steps of exactly one, also where the two lists join, rule out a lost, repeated or reordered
  // line.
  for (size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << i;
  std::filesystem::remove(path + ".1");
}

namespace {

namespace fs = std::filesystem;

// Lines past a small limit, so that the log starts over several times.
void WriteManyLines(LogFile& log) {
  for (int i = 0; i < 40; ++i) {
    log.Append("line " + std::to_string(i) + " of the log\n");
    log.Flush();
  }
}

}  // namespace

// Whatever the log's name leads to that the log did not create, it neither writes, empties nor
// moves: not at its own name before it starts or after, nor at the name the full log is moved to.
// Run as root, anything else could turn a device such as /dev/null into a plain file.
TEST(LogFileTest, LeavesAloneWhatItDidNotCreate) {
  constexpr std::uintmax_t kLimit = 100;
  struct Kind {
    const char* name;
    std::function<bool(const fs::path& at)> make;  // false where this system cannot make it
  };
  const fs::path nowhere = "absent";
  const std::vector<Kind> kinds = {
      {"a device",
       [](const fs::path& at) { return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"a named pipe", [](const fs::path& at) { return mkfifo(at.c_str(), 0666) == 0; }},
      {"a directory", [](const fs::path& at) { return fs::create_directory(at); }},
      {"a link to a file",
       [](const fs::path& at) {
         WriteWholeFile(at.parent_path() / "target", "keep\n");
         fs::create_symlink("target", at);
         return true;
       }},
      {"a link to nowhere",
       [&nowhere](const fs::path& at) {
         fs::create_symlink(nowhere, at);
         return true;
       }},
      {"a file with another name",
       [](const fs::path& at) {
         WriteWholeFile(at.parent_path() / "other", "keep\n");
         fs::create_hard_link(at.parent_path() / "other", at);
         return true;
       }},
      {"another user's file",
       [](const fs::path& at) {
         WriteWholeFile(at, "keep\n");
         return geteuid() == 0 && chown(at.c_str(), 65534, 65534) == 0;
       }},
  };
  enum class Place { kBeforeStart, kAfterStart, kWhereTheFullLogGoes };
  for (const Kind& kind : kinds) {
    for (Place place : {Place::kBeforeStart, Place::kAfterStart, Place::kWhereTheFullLogGoes}) {
      SCOPED_TRACE(std::string(kind.name) + ", placed " +
                   (place == Place::kBeforeStart  ? "at the log's name before it starts"
                    : place == Place::kAfterStart ? "at the log's name after it started"
                                                  : "at the log's name with .1"));
      const fs::path directory = ScratchDirectory("log_file");
      const fs::path path = directory / "debug.log";
      // The log's own file, which may change; everything else may not.
      std::set<std::string> own;
      std::optional<LogFile> log;
      if (place == Place::kBeforeStart) {
        if (!kind.make(path)) continue;
      } else if (place == Place::kAfterStart) {
        log.emplace(path.string(), kLimit);
        ASSERT_TRUE(log->IsOpen());
        fs::rename(path, directory / "moved");
        own = {"moved"};
        if (!kind.make(path)) continue;
      } else {
        if (!kind.make(directory / "debug.log.1")) continue;
        own = {"debug.log"};
      }
      const auto before = DirectorySnapshot(directory, own);
      if (!log) log.emplace(path.string(), kLimit);
      EXPECT_EQ(log->IsOpen(), place != Place::kBeforeStart);
      WriteManyLines(*log);
      log.reset();
      EXPECT_EQ(DirectorySnapshot(directory, own), before);
      EXPECT_FALSE(fs::exists(directory / nowhere));
      // The log's own file still started over: it stays within its limit.
      for (const std::string& name : own) {
        EXPECT_LE(fs::file_size(directory / name), kLimit) << name;
      }
    }
  }
}
