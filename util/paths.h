#pragma once

#include <string>

// Absolute path of `relative` inside the directory of the running executable. Every file the
// tracker reads or writes (assets/, config.yaml, debug.log) is found this way, whatever the working
// directory. An absolute argument is returned as given. Callable from any thread.
std::string GetAbsolutePath(const std::string& relative);

// The directory of the running executable, worked out once per process.
const std::string& GetExecutableDirectory();
