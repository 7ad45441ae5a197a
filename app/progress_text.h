#pragma once

// The map's counts as the windows word them: "Checked C of N · R in reach".

#include <wx/string.h>

#include "ui/tracker_panel.h"

// Nothing while no slot is followed: counts of default options would be no one's.
inline wxString ProgressText(const MapProgress& progress) {
  if (!progress.known) return wxString();
  return wxString::Format(L"Checked %d of %d \u00b7 %d in reach", progress.checked, progress.total,
                          progress.in_reach);
}
