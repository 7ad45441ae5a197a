#pragma once

// LivePageFeed: the main window's side of the live page. It runs the page's server while the
// settings have the page switched on (and starts it anew on another port), and after each redraw
// hands it what the window shows: the tracker's view that the map shows (each area's marker,
// number and hint dot, the counts, the slot and server while online, which the page shows only
// when the player chose so) with the window's own rings.
// User-interface thread only; the server has a thread of its own (live_page/live_server.h).

#include <memory>
#include <string>

#include "live_page/live_state.h"

class LiveServer;
class TrackerPanel;
struct AppConfig;

class LivePageFeed {
 public:
  LivePageFeed();
  ~LivePageFeed();

  // Starts or stops the server as the configuration says, and publishes the last state to a new
  // one. Empty when that went as asked; else why the page could not be started ("The live page
  // could not start: ..."), which is logged too.
  std::string Apply(const AppConfig& config);
  // Whether the page is served, and at which address ("http://127.0.0.1:38290/").
  bool IsServing() const { return server_ != nullptr; }
  std::string Address() const;

  // What the map panel shows now (its view and rings), to every page.
  void Publish(const TrackerPanel& panel, bool dimmed, bool connecting);
  // The state of the last Publish.
  const LiveState& GetState() const { return state_; }

 private:
  std::unique_ptr<LiveServer> server_;
  int port_ = 0;
  LiveState state_;
};
