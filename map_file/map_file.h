#pragma once

// The drawn map: where vantrel-map put every area's marker and name, the boxes and titles of the
// groups of rooms, the small waypoints of rooms without locations and the passages between them,
// in the units of the map (a marker is 74 of them, as it is 74 pixels of a picture of the map at
// its own size). The tracker draws it at any scale. Written as "lingo_map.json", one record a
// line, and read back with every value checked: a file of the wrong shape is refused with the
// reason, never half read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a passage is drawn: walking through a doorway or a door (solid), a painting (dashed), a
// sunwarp (dotted, in a warm colour) or a warp (dotted). A pair of rooms joined in several ways
// gets the first of these that joins them.
enum class PassageKind { kWalking, kPainting, kSunwarp, kWarp };

// left <= x < right, top <= y < bottom, in map units.
struct MapRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Overlaps(const MapRect& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  bool operator==(const MapRect&) const = default;
};

struct MapPoint {
  int x = 0;
  int y = 0;
  bool operator==(const MapPoint&) const = default;
};

struct MapGroupRecord {
  std::string title;
  MapRect box;        // the group's rooms lie inside it
  MapRect title_box;  // the title, at the top of the box
  bool operator==(const MapGroupRecord&) const = default;
};

struct MapNodeRecord {
  std::string name;       // the area's name; for a waypoint, the room's
  bool waypoint = false;  // a room without locations that passages run through: a small dot
  MapPoint centre;        // of the marker or the dot
  int side = 0;           // the marker's side, or the dot's diameter
  int group = -1;         // index into MapFile::groups, or -1
  // The name as it is written, a line each, and the box the lines share (one line after the
  // other, each as tall as the box's height over the number of lines).
  std::vector<std::string> lines;
  MapRect label;
  // Between the marker and the name: where an area's number of locations in reach goes. Empty
  // for a waypoint.
  MapRect count;
  bool operator==(const MapNodeRecord&) const = default;
};

struct MapPassageRecord {
  int from = -1;  // node indices, from < to
  int to = -1;
  PassageKind kind = PassageKind::kWalking;
  // From the centre of one end to the centre of the other; at least two points.
  std::vector<MapPoint> path;
  // A long passage (most of a hub's): drawn as a stub of stub_length at each end, pointing
  // along the path, until one of its ends is looked at.
  bool stub = false;
  bool operator==(const MapPassageRecord&) const = default;
};

struct MapFile {
  int width = 0;  // the whole map, from (0, 0)
  int height = 0;
  std::string font;  // the face the sizes were measured in
  // Text heights in map units: an area's name, a waypoint's name, a group's title.
  int name_size = 0;
  int waypoint_name_size = 0;
  int title_size = 0;
  int stub_length = 0;
  std::vector<MapGroupRecord> groups;
  std::vector<MapNodeRecord> nodes;
  std::vector<MapPassageRecord> passages;
  bool operator==(const MapFile&) const = default;
};

inline constexpr const char* kMapFileName = "lingo_map.json";

// What a map may hold: a map of more is refused before it is laid out, and a file of more is not
// read.
inline constexpr size_t kMostMapNodes = 500;  // areas and waypoints
inline constexpr size_t kMostMapPassages = 2000;
inline constexpr int kMostMapSide = 16384;
inline constexpr size_t kMostPathPoints = 64;
inline constexpr size_t kMostMapNameBytes = 512;
inline constexpr size_t kMostMapNameLines = 4;
// Well above any map that fits the bounds above.
inline constexpr size_t kMostMapFileBytes = size_t{16} << 20;

// The file's text: the same map always gives the same bytes.
std::string MapFileText(const MapFile& map);

// The map in `text`, or nothing with the reason in *error: not JSON, another format, or a value
// missing, of the wrong type or out of its range (a node index that no node has, a box outside
// the map, too many of anything).
std::optional<MapFile> ParseMapFile(std::string_view text, std::string* error);

// The same from a file, read only when it is a plain file of at most kMostMapFileBytes.
std::optional<MapFile> ReadMapFile(const std::string& path, std::string* error);

const char* PassageKindName(PassageKind kind);
