/*
 * Turns the tracker's view into the state a local web page shows, and starts or stops the server
 * for that page as the configuration asks. Publish builds a complete LiveState from the panel and
 * keeps it in state_, whether or not a server runs. Apply can therefore give a newly started
 * server the latest state at once, without waiting for the next redraw.
 */
#include "app/live_page_feed.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "config/app_config.h"
#include "connection/ap_state.h"
#include "game_data/world.h"
#include "live_page/live_server.h"
#include "map_file/map_file.h"
#include "tracker/tracker_view.h"
#include "ui/marker_style.h"
#include "ui/tracker_panel.h"
#include "util/log.h"
#include "util/paths.h"

namespace {

std::string Hex(const unsigned char (&rgb)[3]) { return LiveColour(rgb[0], rgb[1], rgb[2]); }

// The window's colours, so that the page draws the map as the window does.
std::map<std::string, std::string> PageStyle() {
  // This colour comes from a function as a wxColour, not from a palette's byte array, so it is
  // taken apart by hand below.
  const wxColour hint = HintColour();
  return {
      {"done", Hex(MarkerPalette::kDone)},
      {"all_in_reach", Hex(MarkerPalette::kAllInReach)},
      {"some_in_reach", Hex(MarkerPalette::kSomeInReach)},
      {"none_in_reach", Hex(MarkerPalette::kNoneInReach)},
      {"empty", Hex(MarkerPalette::kEmpty)},
      {"no_slot", Hex(MarkerPalette::kNoSlot)},
      {"hint", LiveColour(hint.Red(), hint.Green(), hint.Blue())},
      {"ground", Hex(MapPalette::kGround)},
      {"group_fill", Hex(MapPalette::kGroupFill)},
      {"group_edge", Hex(MapPalette::kGroupEdge)},
      {"title", Hex(MapPalette::kTitle)},
      {"name", Hex(MapPalette::kName)},
      {"done_name", Hex(MapPalette::kDoneName)},
      {"waypoint", Hex(MapPalette::kWaypoint)},
      {"waypoint_name", Hex(MapPalette::kWaypointName)},
      {"number", Hex(MapPalette::kNumber)},
      {"passage", Hex(MapPalette::kPassage)},
      {"sunwarp", Hex(MapPalette::kSunwarp)},
      {"quiet_passage", Hex(MapPalette::kQuietPassage)},
      {"quiet_sunwarp", Hex(MapPalette::kQuietSunwarp)},
  };
}

// The switch has no default, so a compiler that checks enumerations can point out a state added
// later. The return after it covers values outside the enumeration.
LiveMarker LiveMarkerOf(AreaState state) {
  switch (state) {
    case AreaState::kDone:
      return LiveMarker::kDone;
    case AreaState::kAllInReach:
      return LiveMarker::kAllInReach;
    case AreaState::kSomeInReach:
      return LiveMarker::kSomeInReach;
    case AreaState::kNoneInReach:
      return LiveMarker::kNoneInReach;
    case AreaState::kNoSlot:
      return LiveMarker::kNoSlot;
  }
  return LiveMarker::kNoSlot;
}

}  // namespace

LivePageFeed::LivePageFeed() = default;
LivePageFeed::~LivePageFeed() = default;

std::string LivePageFeed::Address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

// Returns an empty text when the page is served or switched off, and otherwise the problem in
// words for the player.
std::string LivePageFeed::Apply(const AppConfig& config) {
  if (!config.live_page) {
    if (server_) WriteLog("The live page is no longer served");
    server_.reset();
    return "";
  }
  // A running server on the same port is left alone. After a failed start server_ is null, so the
  // next call tries again even with the port unchanged.
  if (server_ && port_ == config.live_page_port) return "";
  // Another port: the old one is given up first, in case the new one is only free once it is.
  server_.reset();
  port_ = config.live_page_port;
  LiveServerOptions options;
  options.port = static_cast<uint16_t>(port_);
  std::string problem;
  // Fills `options` with the page and the map; the server starts only if that worked. Either step
  // leaves its reason in `problem`.
  if (ReadLivePageFiles(GetDataPath("assets/live_page.html"), GetWorldDataPath(kMapFileName),
                        PageStyle(), options, &problem)) {
    server_ = LiveServer::Start(std::move(options), &problem);
  }
  if (!server_) {
    std::string text = "The live page could not start: " + problem;
    WriteLog(text);
    return text;
  }
  WriteLog("The live page is served at " + Address());
  server_->Publish(state_);
  return "";
}

void LivePageFeed::Publish(const TrackerPanel& panel, bool dimmed, bool connecting) {
  const std::shared_ptr<const TrackerView>& view = panel.GetView();
  // Without a view the state published last stays in place.
  if (!view) return;
  const AppConfig& config = GetTrackerConfig();
  LiveState state;
  state.has_slot = view->has_slot;
  state.connecting = connecting;
  state.dimmed = dimmed;
  state.hybrid = config.hybrid_areas;
  state.checked = view->progress.checked;
  state.total = view->progress.total;
  state.in_reach = view->progress.in_reach;
  state.show_connection = config.stream_shows_connection;
  // Both names are left unset while the slot is offline.
  if (GetAPState().IsSlotOnline()) {
    const SlotGame& game = view->slot->Game();
    state.slot_name = game.slot_name;
    state.server = game.server;
  }
  // The rings are the window's: one goes when its time is up or the pointer visits its marker.
  std::vector<int> ring_ms(view->areas.size(), 0);
  const auto now = std::chrono::steady_clock::now();
  for (const AreaIndicator& indicator : panel.GetAreaIndicators()) {
    // Skips ids outside the list, areas without a ring and rings whose time is up. What remains
    // has time left, so the result below is above 0.
    if (indicator.area_id < 0 || static_cast<size_t>(indicator.area_id) >= ring_ms.size() ||
        !indicator.ring_until || *indicator.ring_until <= now) {
      continue;
    }
    // Rounded up, so a ring with 0.3 ms left counts as 1 and not as 0, which would mean none.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*indicator.ring_until - now).count();
    // Capped at one hour, 3600000 ms, which also keeps the value within an int: two hours left
    // become 3600000.
    ring_ms[indicator.area_id] = static_cast<int>(std::min<int64_t>(left, int64_t{3600} * 1000));
  }
  for (const AreaView& area : view->areas) {
    LiveArea live;
    live.name = view->world->areas.at(area.area_id).name;
    live.shown = area.shown;
    live.marker = LiveMarkerOf(area.state);
    // Without a slot the count and the hint mark are cleared, whatever the view holds.
    live.in_reach = view->has_slot ? area.in_reach : 0;
    live.ring_ms = ring_ms[area.area_id];
    live.hinted = view->has_slot && area.hinted;
    state.areas.push_back(std::move(live));
  }
  // Replaced only once complete.
  state_ = std::move(state);
  if (server_) server_->Publish(state_);
}
