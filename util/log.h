#pragma once

#include <chrono>
#include <string>
#include <vector>

// Appends "[YYYY-MM-DD HH:MM:SS.fffffff] message" (UTC) to debug.log in the program's state
// directory (beside the executable in the portable layout, util/paths.h) and flushes it. The first
// line of a run replaces the file with a new one. A line that would take the file past 10 MiB
// moves it to debug.log.1 (replacing an older one) and starts a fresh file, as a new run does.
// Only a file the log created is ever written, moved or emptied (util/log_file.h): where the name
// leads to anything else, nothing is written. Lines from concurrent callers never interleave. If
// the file cannot be made nothing is written and nothing is reported.
void WriteLog(std::string message);
// WriteLog for several lines at once, all with the same time stamp and in one write: for the
// long lists a server sends, one line per id.
void WriteLogLines(const std::vector<std::string>& messages);

// Names the log file in the state directory ("debug.log" unless changed; an absolute path is used
// as given; an empty name keeps no log at all). The command-line tools call this first, so they
// never empty the tracker's own log. Only before the first WriteLog of the process.
void SetLogFileName(std::string name);

// The log file's path (GetStatePath of its name); empty when no log is kept or it has no place.
std::string GetLogFilePath();

// The time stamp format used by WriteLog, for a given point in time.
std::string FormatLogTimestamp(std::chrono::system_clock::time_point time);
