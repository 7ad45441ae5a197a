#include "util/log.h"

#include <time.h>

#include <cstdio>
#include <fstream>
#include <mutex>

#include "util/paths.h"

namespace {

std::string& LogFileName() {
  static std::string name = "debug.log";
  return name;
}

struct DebugLog {
  std::mutex mutex;  // serialises whole lines; taken by every WriteLog caller
  std::ofstream stream{GetAbsolutePath(LogFileName()), std::ios::out | std::ios::trunc};
};

DebugLog& GetDebugLog() {
  static DebugLog log;
  return log;
}

}  // namespace

void SetLogFileName(std::string name) { LogFileName() = std::move(name); }

std::string FormatLogTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since_epoch = time.time_since_epoch();
  auto seconds = duration_cast<std::chrono::seconds>(since_epoch);
  auto ticks = duration_cast<duration<long long, std::ratio<1, 10'000'000>>>(since_epoch - seconds);
  if (ticks.count() < 0) {  // times before 1970 still print a positive fraction
    seconds -= std::chrono::seconds(1);
    ticks += std::chrono::seconds(1);
  }
  time_t whole = static_cast<time_t>(seconds.count());
  struct tm utc {};
  gmtime_r(&whole, &utc);
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d.%07lld", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ticks.count());
  return text;
}

void WriteLog(std::string message) {
  DebugLog& log = GetDebugLog();
  std::lock_guard lock(log.mutex);
  if (!log.stream.is_open()) return;
  log.stream << '[' << FormatLogTimestamp(std::chrono::system_clock::now()) << "] " << message
             << '\n';
  log.stream.flush();
}
