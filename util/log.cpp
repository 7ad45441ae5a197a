#include "util/log.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "util/log_file.h"
#include "util/paths.h"

namespace {

// Past this size the log starts over, and the full one is kept beside it as "<name>.1": a
// server that makes the tracker log fast (a flood of reconnections, say) cannot fill the disk.
constexpr std::uintmax_t kLogSizeLimit = std::uintmax_t{10} << 20;

std::string& LogFileName() {
  static std::string name = "debug.log";
  return name;
}

// The log's path in the state directory, which is made on the first line of a run (an installed
// program's may not exist yet); if that fails, creating the file fails too and the log stays
// silent. Empty when no log is kept.
std::string PrepareLogPath() {
  if (LogFileName().empty()) return "";
  std::string path = GetStatePath(LogFileName());
  if (path.empty()) return "";  // the state directory has no place (util/paths.h)
  CreatePrivateDirectories(std::filesystem::path(path).parent_path().string());
  return path;
}

struct DebugLog {
  std::mutex mutex;  // serialises whole lines; taken by every WriteLog caller
  LogFile file{PrepareLogPath(), kLogSizeLimit};  // guarded by the mutex
};

DebugLog& GetDebugLog() {
  static DebugLog log;
  return log;
}

}  // namespace

void SetLogFileName(std::string name) { LogFileName() = std::move(name); }

std::string GetLogFilePath() { return LogFileName().empty() ? "" : GetStatePath(LogFileName()); }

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

// By value, as callers have always passed it.
void WriteLog(std::string message) {  // NOLINT(performance-unnecessary-value-param)
  DebugLog& log = GetDebugLog();
  std::lock_guard lock(log.mutex);
  if (!log.file.IsOpen()) return;
  std::string line = '[' + FormatLogTimestamp(std::chrono::system_clock::now()) + "] ";
  line += message;
  line += '\n';
  if (log.file.Append(line)) log.file.Flush();
}

void WriteLogLines(const std::vector<std::string>& messages) {
  if (messages.empty()) return;
  DebugLog& log = GetDebugLog();
  std::lock_guard lock(log.mutex);
  if (!log.file.IsOpen()) return;
  const std::string stamp = '[' + FormatLogTimestamp(std::chrono::system_clock::now()) + "] ";
  std::string line;
  for (const std::string& message : messages) {
    line.assign(stamp).append(message).push_back('\n');
    if (!log.file.Append(line)) break;
  }
  log.file.Flush();
}
