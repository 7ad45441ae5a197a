#pragma once

#include <chrono>
#include <string>

// Appends "[YYYY-MM-DD HH:MM:SS.fffffff] message" (UTC) to debug.log beside the executable and
// flushes it. The first line of a run empties the file. Lines from concurrent callers never
// interleave. If the file cannot be opened nothing is written and nothing is reported.
void WriteLog(std::string message);

// The time stamp format used by WriteLog, for a given point in time.
std::string FormatLogTimestamp(std::chrono::system_clock::time_point time);
