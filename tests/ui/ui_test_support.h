#pragma once

// What the map-view test programs share: the pictures they put beside themselves (the program
// finds its images in assets/ beside the executable), the fixture world, slot states set through
// the functions the connection handlers use (tests/support/slot_fixture.h), the views of a model
// that computes when told to, and a screenshot taken after a window has repainted.

#include <gtest/gtest.h>
#include <wx/colour.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/slot_fixture.h"
#include "tracker/tracker_model.h"
#include "ui/area_popup.h"
#include "ui/marker_style.h"
#include "ui/tracker_panel.h"

// The plain colours of the test pictures, none of them a colour the views draw with.
inline const wxColour kMapColour(40, 80, 160);
inline const wxColour kCheckedIconColour(0, 160, 255);
inline const wxColour kUncheckedIconColour(255, 128, 0);

// The fixture map is this size, and the fixture's marker positions are on it.
inline const wxSize kMapSize(800, 400);

// Writes assets/lingo_map.png (plain kMapColour, kMapSize), assets/checked.png and
// assets/unchecked.png (plain icon colours, 64 x 64) beside the test program.
void WriteAssets();
// Removes one of them (by file name), so that a window built next finds it missing.
void RemoveAsset(const std::string& name);

// The tests' model of the process-wide slot state on the loaded world, without a worker, made
// anew whenever the world has been loaded again.
TrackerModel& TestModel();
// Its recompute, for the slot state and the display settings as they are now.
void RecalculateReachability();
// The view of the slot state and the settings as they are now (RecalculateReachability first).
std::shared_ptr<const TrackerView> CurrentView();

// Asks the window to repaint, waits (bounded) until it has, and returns its pixels on screen.
wxImage ShotAfterRepaint(wxWindow* window);

// Colour tests for anti-aliased text on black: nearly white, clearly red, or the light red of a
// popup's row that is out of reach.
bool IsWhitish(const wxColour& colour);
bool IsReddish(const wxColour& colour);
bool IsOutOfReachText(const wxColour& colour);

// What a marker shows on screen, read off its pixels: the state's colour and shape (a hybrid
// marker is the two-colour one of an area with some in reach; one without a slot is a dot on
// dark), or nothing recognisable.
enum class Marker { kDone, kAllInReach, kSomeInReach, kNoneInReach, kHybrid, kNoSlot, kUnknown };
const char* NameOf(Marker marker);
Marker ReadMarker(const wxImage& shot, const AreaIndicator& indicator);

// Tests of one map panel alone in a window: the fixture world, the pictures beside the program,
// default settings and a fresh slot whose reachability has been computed.
class MapPanelTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Opens the window with the panel's client area at this size.
  void Open(wxSize panel_size);
  void Resize(wxSize panel_size);
  // What the main window does on STATE_CHANGED for this panel, then its screenshot.
  wxImage Update();

  const AreaIndicator& Indicator(const std::string& area) const;
  Marker MarkerOf(const wxImage& shot, const std::string& area) const;
  AreaPopup* Popup(const std::string& area) const;

  wxWeakRef<wxFrame> frame_;
  TrackerPanel* panel_ = nullptr;
};
