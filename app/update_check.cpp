/*
 * Builds the update URLs from one shared server record, fetches the version text and compares it
 * with the running release. StartUpdateCheck passes `manual` and `show_status` along with the
 * request, so HandleOutcome knows how to answer when the result arrives. RunUpdateStartupSteps
 * only settles whether an automatic check is due; starting it is left to the caller.
 */
#include "app/update_check.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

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

std::string UrlOnHost(std::string_view path) {
  // A copy, so trimming the slashes leaves the shared server record unchanged. The paths begin
  // with a slash, so a host ending in "//" still gives exactly one between host and path.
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
  // Strictly lower: a build equal to or ahead of the published release gets no offer, and hears so
  // only when the check was manual.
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

// Returns a reference to the single record, so a change to it affects every URL built afterwards.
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
    // Any answer but Yes counts as no. Saving comes after both fields are set, so the answer is
    // stored together with the mark that the question was asked.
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
  // A request that cannot start is reported before this function returns.
  if (!started) ReportFailure(manual, show_status);
}
