#pragma once

#include <wx/app.h>

// The application object: reads the configuration, then opens the main window.
class TrackerApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;
};
