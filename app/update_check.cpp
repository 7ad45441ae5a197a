#include "app/update_check.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <charconv>
#include <regex>
#include <system_error>

#include "config/app_config.h"
#include "workers/https_get.h"

#ifndef VANTREL_UPDATE_HOST
#error "VANTREL_UPDATE_HOST names the update host; app/CMakeLists.txt sets it"
#endif

namespace {

constexpr std::string_view kVersionPath = "/vantrel/plain/VERSION";
constexpr std::string_view kChangelogPath = "/vantrel/about/CHANGELOG.md";
constexpr const char* kCheckFailed = "Could not check for updates.";

// No longer text can hold a release number worth reading, and the regular expression engine
// recurses about once per character, so a huge body must not reach it.
constexpr size_t kMaxVersionTextLength = 256;

std::string UrlOnHost(std::string_view path) {
  std::string host = GetUpdateServer().host;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + std::string(path);
}

using ShowStatus = std::function<void(const std::string&)>;

void ReportFailure(bool manual, const ShowStatus& show_status) {
  if (manual) {
    wxMessageBox(kCheckFailed, "Error", wxOK | wxICON_ERROR);
  } else {
    show_status(kCheckFailed);
  }
}

void HandleOutcome(bool manual, const ShowStatus& show_status, const HttpsGetResult& result) {
  if (!result.completed) {
    ReportFailure(manual, show_status);
    return;
  }
  const Version latest = ParseVersion(result.body);
  if (kTrackerVersion < latest) {
    const std::string text = "There is a newer version of Vantrel available. You have " +
                             VersionText(kTrackerVersion) + ", and the latest version is " +
                             VersionText(latest) + ". Would you like to update?";
    if (wxMessageBox(text, "Update available", wxYES_NO) == wxYES) {
      wxLaunchDefaultBrowser(UpdateChangelogUrl());
    }
  } else if (manual) {
    wxMessageBox("Vantrel is up to date!", "Vantrel", wxOK);
  }
}

}  // namespace

Version ParseVersion(std::string_view text) {
  // A VERSION file ends with a line break like any text file; only what lies between the
  // surrounding whitespace has to be the release number.
  constexpr std::string_view kWhitespace = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
  if (text.size() > kMaxVersionTextLength) return {};

  static const std::regex kPattern("v([0-9]*).([0-9]*).([0-9]*)", std::regex::ECMAScript);
  std::match_results<std::string_view::const_iterator> match;
  try {
    if (!std::regex_match(text.begin(), text.end(), match, kPattern)) return {};
  } catch (const std::regex_error&) {
    return {};
  }
  Version version;
  int* parts[] = {&version.major, &version.minor, &version.revision};
  for (int i = 0; i < 3; ++i) {
    const auto& group = match[i + 1];
    if (group.length() == 0) continue;
    const char* begin = text.data() + (group.first - text.begin());
    const char* end = begin + group.length();
    auto [stop, error] = std::from_chars(begin, end, *parts[i]);
    if (error != std::errc() || stop != end) return {};
  }
  return version;
}

std::string VersionText(const Version& version) {
  return "v" + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.revision);
}

UpdateServer& GetUpdateServer() {
  static UpdateServer server{VANTREL_UPDATE_HOST, ""};
  return server;
}

std::string UpdateVersionUrl() { return UrlOnHost(kVersionPath); }

std::string UpdateChangelogUrl() { return UrlOnHost(kChangelogPath); }

bool IsUpdateCheckAvailable() { return !GetUpdateServer().host.empty(); }

bool RunUpdateStartupSteps(const std::function<void()>& save_configuration) {
  // Without an update host the answers in config.yaml are kept as they are, unused.
  if (!IsUpdateCheckAvailable()) return false;
  AppConfig& config = GetTrackerConfig();
  if (!config.asked_to_check_for_updates) {
    config.asked_to_check_for_updates = true;
    const int answer = wxMessageBox("Check for updates automatically when the tracker is opened?",
                                    "Vantrel", wxYES_NO);
    config.should_check_for_updates = answer == wxYES;
    save_configuration();
  }
  return config.should_check_for_updates;
}

void StartUpdateCheck(HttpsRequests& requests, bool manual, const ShowStatus& show_status) {
  HttpsGetOptions options;
  options.ca_file = GetUpdateServer().ca_file;
  // The outcome only ever runs while the requests' window lives (HttpsRequests drops it
  // otherwise), so `show_status` may reach into that window.
  const bool started = requests.Get(UpdateVersionUrl(), options,
                                    [manual, show_status](const HttpsGetResult& result) {
                                      HandleOutcome(manual, show_status, result);
                                    });
  if (!started) ReportFailure(manual, show_status);
}
