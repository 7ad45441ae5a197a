/*
 * Turns a MapFile into JSON text and back. Writing builds the text by hand, piece by piece, so
 * that each record gets its own line; reading lets nlohmann::json parse the whole text and then
 * copies it value by value into a fresh MapFile. Each reading helper checks the value it takes and
 * throws a Refused that says where it stood; ParseMapFile catches it and turns it into an empty
 * result with a reason. Header fields are read first, then groups, nodes and passages, because the
 * later ones are checked against the map's size and the counts of the earlier ones.
 */
#include "map_file/map_file.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "util/bounded_file.h"

namespace {

using nlohmann::json;

// Compared byte for byte on reading, so changing it makes files written with the old text refused.
constexpr const char* kFormat = "vantrel map 1";

// Used in both directions, by PassageKindName for writing and KindOf for reading, so these names
// are part of the file format.
constexpr std::pair<PassageKind, const char*> kKinds[] = {
    {PassageKind::kWalking, "walking"},
    {PassageKind::kPainting, "painting"},
    {PassageKind::kSunwarp, "sunwarp"},
    {PassageKind::kWarp, "warp"},
};

// --- Writing ---

// A string as JSON, a byte sequence that is no UTF-8 as the replacement character.
std::string Quoted(const std::string& text) {
  // The default error handler would throw on broken UTF-8. Other characters beyond ASCII stay as
  // they are, since the third argument turns escaping off.
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The order left, top, right, bottom is the one RectOf reads back by position.
std::string Rect(const MapRect& rect) {
  return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom) + "]";
}

std::string Point(const MapPoint& point) {
  return "[" + std::to_string(point.x) + "," + std::to_string(point.y) + "]";
}

// `write` must append its item to the same string as `out`, since the separator goes in just
// before it is called. Two items give `[`, a line each with a comma between, then `]`; no items
// give `[]`. The key is written unescaped, so it must need no escaping.
template <typename T, typename Write>
void List(std::string& out, const char* key, const std::vector<T>& items, Write write) {
  out += ",\n\"";
  out += key;
  out += "\":[";
  for (size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    write(items[i]);
  }
  out += "]";
}

// --- Reading ---

// The reason a value is refused, with where it is.
struct Refused {
  // Not derived from std::exception, so only a handler for Refused itself, as in ParseMapFile, or
  // a catch-all stops it.
  std::string reason;
};

// The result points into the parsed document and is valid only as long as that is. Keys that
// nobody asks for are ignored.
const json& Member(const json& object, const char* key, const std::string& where) {
  if (!object.is_object()) throw Refused{where + " is not an object"};
  auto it = object.find(key);
  if (it == object.end()) throw Refused{where + " has no \"" + key + "\""};
  return *it;
}

// Both bounds are allowed values. A number written as 3.0 is a float to the parser and is refused
// too.
int Int(const json& value, int lowest, int highest, const std::string& where) {
  if (!value.is_number_integer()) throw Refused{where + " is not a whole number"};
  // Must come before the conversion to int64_t, which would wrap: 18446744073709551615 would
  // become -1 and pass as a node's "no group".
  if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t{INT64_MAX}) {
    throw Refused{where + " is out of range"};
  }
  const auto number = value.get<int64_t>();
  if (number < lowest || number > highest) {
    throw Refused{where + " is " + std::to_string(number) + ", not between " +
                  std::to_string(lowest) + " and " + std::to_string(highest)};
  }
  return static_cast<int>(number);
}

int IntMember(const json& object, const char* key, int lowest, int highest,
              const std::string& where) {
  return Int(Member(object, key, where), lowest, highest, where + "'s " + key);
}

std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) throw Refused{where + " is not a string"};
  const auto& text = value.get_ref<const std::string&>();
  // Counts bytes, not characters, so a name beyond ASCII reaches the limit with fewer letters.
  if (text.size() > kMostMapNameBytes) throw Refused{where + " is too long"};
  return text;
}

// Hands back the value it was given, so a call can wrap Member and the result still refers to the
// document.
const json& Array(const json& value, size_t most, const std::string& where) {
  if (!value.is_array()) throw Refused{where + " is not a list"};
  if (value.size() > most) {
    throw Refused{where + " has " + std::to_string(value.size()) + " entries, more than " +
                  std::to_string(most)};
  }
  return value;
}

class Reader {
 public:
  explicit Reader(const json& root) : root_(root) {}

  MapFile Read() {
    MapFile map;
    const json& format = Member(root_, "format", "the map");
    if (!format.is_string() || format.get_ref<const std::string&>() != kFormat) {
      throw Refused{"the map is not of the format \"" + std::string(kFormat) + "\""};
    }
    map.width = IntMember(root_, "width", 1, kMostMapSide, "the map");
    map.height = IntMember(root_, "height", 1, kMostMapSide, "the map");
    // Set before the first box or point is read: RectOf and PointOf check against these, and at 0
    // they would refuse any coordinate above 0.
    width_ = map.width;
    height_ = map.height;
    map.font = Text(Member(root_, "font", "the map"), "the map's font");
    map.name_size = IntMember(root_, "name_size", 1, 1024, "the map");
    map.waypoint_name_size = IntMember(root_, "waypoint_name_size", 1, 1024, "the map");
    map.title_size = IntMember(root_, "title_size", 1, 1024, "the map");
    map.stub_length = IntMember(root_, "stub_length", 1, kMostMapSide, "the map");

    const json& groups = Array(Member(root_, "groups", "the map"), kMostMapNodes, "groups");
    for (size_t i = 0; i < groups.size(); ++i) {
      // Reasons count from 1 while indices in the file count from 0: "group 1" is the one a node
      // names as 0.
      const std::string where = "group " + std::to_string(i + 1);
      map.groups.push_back({Text(Member(groups[i], "title", where), where + "'s title"),
                            RectOf(Member(groups[i], "box", where), where + "'s box"),
                            RectOf(Member(groups[i], "title_box", where), where + "'s title box")});
    }
    const json& nodes = Array(Member(root_, "nodes", "the map"), kMostMapNodes, "nodes");
    const int group_count = static_cast<int>(map.groups.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      const std::string where = "node " + std::to_string(i + 1);
      const json& node = nodes[i];
      MapNodeRecord record;
      record.name = Text(Member(node, "name", where), where + "'s name");
      const json& waypoint = Member(node, "waypoint", where);
      if (!waypoint.is_boolean()) throw Refused{where + "'s waypoint is not true or false"};
      record.waypoint = waypoint.get<bool>();
      record.centre = PointOf(Member(node, "at", where), where + "'s place");
      record.side = IntMember(node, "side", 1, kMostMapSide, where);
      // -1 means no group. Without groups the range is -1 to -1, so nothing else passes.
      record.group = IntMember(node, "group", -1, group_count - 1, where);
      const json& lines =
          Array(Member(node, "lines", where), kMostMapNameLines, where + "'s lines");
      for (const json& line : lines) record.lines.push_back(Text(line, where + "'s line"));
      record.label = RectOf(Member(node, "label", where), where + "'s label");
      record.count = RectOf(Member(node, "count", where), where + "'s count");
      map.nodes.push_back(std::move(record));
    }
    const json& passages =
        Array(Member(root_, "passages", "the map"), kMostMapPassages, "passages");
    // Without nodes this is -1, which leaves the range 0 to -1 empty, so any passage is refused.
    const int last_node = static_cast<int>(map.nodes.size()) - 1;
    for (size_t i = 0; i < passages.size(); ++i) {
      const std::string where = "passage " + std::to_string(i + 1);
      const json& passage = passages[i];
      MapPassageRecord record;
      record.from = IntMember(passage, "from", 0, last_node, where);
      record.to = IntMember(passage, "to", 0, last_node, where);
      // Also refuses a passage from a node to itself. CountPaths in the layout relies on the same
      // lower-to-higher order.
      if (record.from >= record.to) throw Refused{where + " does not run from a lower node"};
      record.kind = KindOf(Member(passage, "kind", where), where + "'s kind");
      const json& path = Array(Member(passage, "path", where), kMostPathPoints, where + "'s path");
      if (path.size() < 2) throw Refused{where + "'s path has fewer than two points"};
      for (const json& point : path) record.path.push_back(PointOf(point, where + "'s path"));
      const json& stub = Member(passage, "stub", where);
      if (!stub.is_boolean()) throw Refused{where + "'s stub is not true or false"};
      record.stub = stub.get<bool>();
      map.passages.push_back(std::move(record));
    }
    return map;
  }

 private:
  MapRect RectOf(const json& value, const std::string& where) const {
    if (!value.is_array() || value.size() != 4) throw Refused{where + " is not four numbers"};
    // The full width and height are allowed because right and bottom lie just outside the box: on
    // a map 100 wide, a box may end at 100.
    MapRect rect{Int(value[0], 0, width_, where), Int(value[1], 0, height_, where),
                 Int(value[2], 0, width_, where), Int(value[3], 0, height_, where)};
    // Equal sides pass, as a waypoint's count box is empty.
    if (rect.right < rect.left || rect.bottom < rect.top) throw Refused{where + " is turned over"};
    return rect;
  }

  MapPoint PointOf(const json& value, const std::string& where) const {
    if (!value.is_array() || value.size() != 2) throw Refused{where + " is not two numbers"};
    return {Int(value[0], 0, width_, where), Int(value[1], 0, height_, where)};
  }

  static PassageKind KindOf(const json& value, const std::string& where) {
    if (value.is_string()) {
      for (const auto& [kind, name] : kKinds) {
        if (value.get_ref<const std::string&>() == name) return kind;
      }
    }
    // A value that is no string ends here too. The names are spelled out apart from kKinds, so a
    // new kind has to be added in both.
    throw Refused{where + " is none of walking, painting, sunwarp and warp"};
  }

  // Only a reference: the document must outlive the reader.
  const json& root_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace

const char* PassageKindName(PassageKind kind) {
  for (const auto& [each, name] : kKinds) {
    if (each == kind) return name;
  }
  // Reached by a kind without a row in kKinds, which would then be read back as walking.
  return "walking";
}

// Writes the values without checking them; a map outside the bounds gives text that ParseMapFile
// refuses. Fields go out in a fixed order and lists in the order they are held, which keeps the
// bytes the same for equal maps.
std::string MapFileText(const MapFile& map) {
  std::string out = "{\"format\":\"" + std::string(kFormat) + "\"";
  out += ",\n\"width\":" + std::to_string(map.width) + ",\"height\":" + std::to_string(map.height);
  out += ",\"font\":" + Quoted(map.font);
  out += ",\n\"name_size\":" + std::to_string(map.name_size) +
         ",\"waypoint_name_size\":" + std::to_string(map.waypoint_name_size) +
         ",\"title_size\":" + std::to_string(map.title_size) +
         ",\"stub_length\":" + std::to_string(map.stub_length);
  List(out, "groups", map.groups, [&](const MapGroupRecord& group) {
    out += "{\"title\":" + Quoted(group.title) + ",\"box\":" + Rect(group.box) +
           ",\"title_box\":" + Rect(group.title_box) + "}";
  });
  List(out, "nodes", map.nodes, [&](const MapNodeRecord& node) {
    out += "{\"name\":" + Quoted(node.name) +
           ",\"waypoint\":" + (node.waypoint ? "true" : "false") + ",\"at\":" + Point(node.centre) +
           ",\"side\":" + std::to_string(node.side) + ",\"group\":" + std::to_string(node.group) +
           ",\"lines\":[";
    for (size_t i = 0; i < node.lines.size(); ++i) out += (i ? "," : "") + Quoted(node.lines[i]);
    out += "],\"label\":" + Rect(node.label) + ",\"count\":" + Rect(node.count) + "}";
  });
  List(out, "passages", map.passages, [&](const MapPassageRecord& passage) {
    out += "{\"from\":" + std::to_string(passage.from) + ",\"to\":" + std::to_string(passage.to) +
           ",\"kind\":\"" + PassageKindName(passage.kind) + "\",\"path\":[";
    for (size_t i = 0; i < passage.path.size(); ++i) out += (i ? "," : "") + Point(passage.path[i]);
    // One side must be a std::string, as two plain character pointers cannot be added.
    out += std::string("],\"stub\":") + (passage.stub ? "true" : "false") + "}";
  });
  out += "}\n";
  return out;
}

// `error` may be null, and is left untouched on success.
std::optional<MapFile> ParseMapFile(std::string_view text, std::string* error) {
  auto fail = [&](const std::string& reason) -> std::optional<MapFile> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  if (text.size() > kMostMapFileBytes) return fail("the map file is larger than 16 MiB");
  // With exceptions turned off, broken JSON comes back as a discarded value instead of a throw.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return fail("the map file is not JSON");
  try {
    // A throw midway drops the partly filled MapFile inside Read, so the caller gets a whole map
    // or none.
    return Reader(root).Read();
  } catch (const Refused& refused) {
    return fail(refused.reason);
  }
}

std::optional<MapFile> ReadMapFile(const std::string& path, std::string* error) {
  std::string text;
  auto fail = [&](const std::string& reason) -> std::optional<MapFile> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  switch (ReadBoundedFile(path, kMostMapFileBytes, text)) {
    case BoundedRead::kRead:
      // ParseMapFile sets its own reason, so `fail` is not needed here.
      return ParseMapFile(text, error);
    case BoundedRead::kCannotOpen:
      return fail("it cannot be opened");
    case BoundedRead::kDirectory:
      return fail("it is a directory");
    case BoundedRead::kNotRegular:
      return fail("it is not a plain file");
    case BoundedRead::kTooLarge:
      return fail("it is larger than 16 MiB");
    case BoundedRead::kCannotRead:
      return fail("it cannot be read");
  }
  // Reached only by a result that no case names.
  return fail("it cannot be read");
}
