#include "util/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "util/paths.h"

TEST(LogTest, TimestampIsUtcWithSevenFractionalDigits) {
  using namespace std::chrono;
  // 2024-05-01 18:03:07 UTC plus 123456700 ns.
  system_clock::time_point time{seconds(1714586587) + nanoseconds(123456700)};
  EXPECT_EQ(FormatLogTimestamp(time), "2024-05-01 18:03:07.1234567");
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
    ASSERT_TRUE(line == a || line == b) << line.substr(0, 80);
    as += line == a;
  }
  EXPECT_EQ(as, kLines);
}
