#include "map_layout/map_layout.h"

#include <graphviz/gvc.h>
#include <png.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Sizes in points, which are pixels of the picture: it is drawn at 72 dots per inch.
constexpr double kPointsPerInch = 72;
// An area's node is its tile with the name beside it, one and a half tiles high: the boxes of two
// nodes never overlap, so two markers' centres are always at least 1.5 tiles apart.
constexpr int kNodeHeight = kMapTileSize * 3 / 2;
constexpr int kTileGap = 10;  // between a tile and its name
constexpr int kWaypointDot = 14;
constexpr int kWaypointGap = 6;
constexpr int kGroupMargin = 18;  // around the nodes of a group, inside its box
constexpr int kGroupTitle = 34;   // room for the group's title at the top of its box
constexpr double kPad = 36;       // around the whole picture
// Names longer than this are written on two lines.
constexpr size_t kLongestLine = 18;

constexpr const char* kFont = "DejaVu Sans";
constexpr const char* kNameSize = "16";
constexpr const char* kWaypointNameSize = "12";
constexpr const char* kTitleSize = "20";

// Colours: dark and muted, so that the tracker's markers (pure green, yellow, red and grey with
// a black outline) stand out on them.
constexpr const char* kBackground = "#1b1f2b";
constexpr const char* kGroupFill = "#242a3a";
constexpr const char* kGroupOutline = "#3a4460";
constexpr const char* kTitleColour = "#9fb0d8";
constexpr const char* kTileFill = "#353e55";
constexpr const char* kTileOutline = "#56627f";
constexpr const char* kNameColour = "#e6eaf2";
constexpr const char* kWaypointColour = "#8d97b3";
constexpr const char* kWaypointNameColour = "#9aa3bd";

// Between two rooms of a group the layout keeps at most about this distance (inches).
constexpr double kGroupReach = 1.5;
// Each layout starts from random positions; the most compact of as many starts is kept. Layouts
// are cheap next to writing the picture.
constexpr int kLayoutTries = 8;

struct PassageLook {
  const char* style;
  const char* colour;
  const char* width;
  // How far apart the layout tries to keep the two ends, in inches on top of the nodes' own
  // sizes: rooms a step apart come close, warps and sunwarps may reach across the map.
  double length;
};

PassageLook LookOf(PassageKind kind) {
  switch (kind) {
    case PassageKind::kWalking:
      return {"solid", "#8793b5", "2", 0.2};
    case PassageKind::kPainting:
      return {"dashed", "#a6b8e0", "2", 0.4};
    case PassageKind::kSunwarp:
      return {"dotted", "#f2a541", "3", 0.8};
    case PassageKind::kWarp:
      return {"dotted", "#7c86a3", "2", 0.8};
  }
  return {"solid", "#8793b5", "2", 0.2};
}

// --- Graphviz ---

// Graphviz reports through a callback; the messages of the current step are kept for the error.
std::string& GraphvizMessages() {
  static std::string messages;
  return messages;
}

int CollectGraphvizMessage(char* message) {
  GraphvizMessages() += message;
  return 0;
}

// Graphviz with its plugins loaded, once per process and kept: the text-layout plugin keeps a
// pointer to a font name of the first context it measured for, which a second context would
// leave pointing into freed memory.
class Context {
 public:
  Context() {
    agseterr(AGERR);  // warnings (a label that does not fit, say) are no failure
    agseterrf(CollectGraphvizMessage);
    GraphvizMessages().clear();
    static GVC_t* const gvc = gvContext();
    gvc_ = gvc;
    if (gvc_ == nullptr) throw MapLayoutError("Graphviz could not start: " + GraphvizMessages());
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  GVC_t* get() const { return gvc_; }

 private:
  GVC_t* gvc_ = nullptr;
};

char* Chars(const char* text) { return const_cast<char*>(text); }

void Set(void* object, const char* name, const char* value) {
  agsafeset(object, Chars(name), Chars(value), Chars(""));
}

void Set(void* object, const char* name, const std::string& value) {
  Set(object, name, value.c_str());
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// An uncompressed BMP file of 24-bit pixels (rows of blue, green, red from the bottom up, each
// padded to four bytes) as a PNG file of RGB pixels; empty when it is not that.
std::string PngFromBmp(const std::string& bmp) {
  auto read = [&](size_t at, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = bytes; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bmp[at + i]);
    return value;
  };
  if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0 || read(28, 2) != 24 || read(30, 4) != 0) {
    return {};
  }
  const uint32_t offset = read(10, 4);
  const auto width = static_cast<int32_t>(read(18, 4));
  const auto height = static_cast<int32_t>(read(22, 4));  // below 0: the rows from the top down
  const int64_t rows = height < 0 ? -int64_t{height} : height;
  if (width <= 0 || rows == 0 || width > 65535 || rows > 65535) return {};
  const size_t stride = (size_t{3} * width + 3) / 4 * 4;
  if (bmp.size() < offset + stride * rows) return {};

  std::vector<unsigned char> rgb(size_t{3} * width * rows);
  unsigned char* out = rgb.data();
  for (int64_t y = 0; y < rows; ++y) {
    const int64_t row = height < 0 ? y : rows - 1 - y;
    const auto* in = reinterpret_cast<const unsigned char*>(bmp.data()) + offset + stride * row;
    for (int x = 0; x < width; ++x, in += 3) {
      *out++ = in[2];
      *out++ = in[1];
      *out++ = in[0];
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(rows);
  image.format = PNG_FORMAT_RGB;
  image.flags = PNG_IMAGE_FLAG_FAST;
  // Room for the largest file the pixels can make, so that they are compressed once.
  png_alloc_size_t png_size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string png(png_size, '\0');
  if (!png_image_write_to_memory(&image, png.data(), &png_size, 0, rgb.data(), 0, nullptr)) {
    return {};
  }
  png.resize(png_size);
  return png;
}

// A graph and, once laid out, its layout.
class Graph {
 public:
  Graph(const Context& gvc, const char* name)
      : gvc_(gvc), graph_(agopen(Chars(name), Agundirected, nullptr)) {
    if (graph_ == nullptr) throw MapLayoutError("Graphviz could not make a graph");
    Set(graph_, "fontname", kFont);
    Set(graph_, "bgcolor", kBackground);
    Set(graph_, "pad", Number(kPad / kPointsPerInch));
    Set(graph_, "dpi", "72");
    Set(graph_, "charset", "UTF-8");
  }
  ~Graph() {
    if (laid_out_) gvFreeLayout(gvc_.get(), graph_);
    agclose(graph_);
  }
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  Agraph_t* get() const { return graph_; }

  Agnode_t* Node(const std::string& name) { return agnode(graph_, Chars(name.c_str()), 1); }
  Agedge_t* Edge(Agnode_t* a, Agnode_t* b) { return agedge(graph_, a, b, nullptr, 1); }

  void SetHtml(void* object, const char* name, const std::string& html) {
    char* text = agstrdup_html(graph_, Chars(html.c_str()));
    Set(object, name, text);
    agstrfree(graph_, text);
  }

  void LayOut(const char* engine) {
    GraphvizMessages().clear();
    if (gvLayout(gvc_.get(), graph_, engine) != 0) {
      throw MapLayoutError("Graphviz could not lay out the map: " + GraphvizMessages());
    }
    laid_out_ = true;
  }

  // The picture drawn by Graphviz's cairo renderer, as a PNG file. Graphviz hands it over as
  // an uncompressed BMP file, which is encoded here, for speed over size: cairo's own PNG writer
  // takes most of the time of the whole map. Without that device, cairo's PNG it is.
  std::string RenderPng() {
    std::string png = PngFromBmp(Render("bmp:cairo:gdk"));
    return png.empty() ? Render("png:cairo") : png;
  }

  // The drawing in this format; empty when Graphviz cannot make it.
  std::string Render(const char* format) {
    GraphvizMessages().clear();
    char* data = nullptr;
    unsigned int length = 0;
    std::string bytes;
    if (gvRenderData(gvc_.get(), graph_, format, &data, &length) == 0 && data != nullptr) {
      bytes.assign(data, length);
    }
    if (data != nullptr) gvFreeRenderData(data);
    return bytes;
  }

 private:
  const Context& gvc_;
  Agraph_t* graph_;
  bool laid_out_ = false;
};

// --- Labels ---

// The text as HTML-like label text: valid UTF-8 with markup characters escaped; control
// characters become blanks and a broken byte sequence the replacement character.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t length = byte < 0x80           ? 1
                    : (byte >> 5) == 0x6  ? 2
                    : (byte >> 4) == 0xE  ? 3
                    : (byte >> 3) == 0x1E ? 4
                                          : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text, i, length);
    } else if (byte < 0x20 || byte == 0x7F) {
      out += ' ';
    } else if (byte == '&') {
      out += "&amp;";
    } else if (byte == '<') {
      out += "&lt;";
    } else if (byte == '>') {
      out += "&gt;";
    } else if (byte == '"') {
      out += "&quot;";
    } else {
      out += static_cast<char>(byte);
    }
    i += length;
  }
  return out;
}

// A long name on two lines: broken before its part in parentheses, or else at the blank
// nearest its middle.
std::vector<std::string> NameLines(const std::string& name) {
  if (name.size() <= kLongestLine) return {name};
  size_t split = name.rfind(" (");
  if (split == std::string::npos || split == 0) {
    split = std::string::npos;
    for (size_t i = name.find(' '); i != std::string::npos; i = name.find(' ', i + 1)) {
      auto distance = [&](size_t at) {
        return at > name.size() / 2 ? at - name.size() / 2 : name.size() / 2 - at;
      };
      if (split == std::string::npos || distance(i) < distance(split)) split = i;
    }
  }
  if (split == std::string::npos || split == 0) return {name};
  return {name.substr(0, split), name.substr(split + 1)};
}

std::string NameHtml(const std::string& name) {
  std::string html;
  for (const std::string& line : NameLines(name)) {
    html += EscapeHtml(line) + "<BR ALIGN=\"LEFT\"/>";
  }
  return html;
}

// A name on a plate of the colour it is drawn on, just large enough for it, which hides the
// lines that pass behind the text.
std::string NameLabel(const MapNode& node, const char* background) {
  return "<TABLE BORDER=\"0\" CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"2\" BGCOLOR=\"" +
         std::string(background) + "\"><TR><TD ALIGN=\"LEFT\" BALIGN=\"LEFT\"><FONT POINT-SIZE=\"" +
         (node.waypoint ? kWaypointNameSize : kNameSize) + "\" COLOR=\"" +
         (node.waypoint ? kWaypointNameColour : kNameColour) + "\">" + NameHtml(node.name) +
         "</FONT></TD></TR></TABLE>";
}

// What a node takes in a layout: its tile (or dot) and its name beside it. An area's node is one
// and a half tiles high.
std::string LayoutLabel(const MapNode& node) {
  const int mark = node.waypoint ? kWaypointDot : kMapTileSize;
  const int gap = node.waypoint ? kWaypointGap : kTileGap;
  const int height = node.waypoint ? kWaypointDot : kNodeHeight;
  return "<TABLE BORDER=\"0\" CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\"><TR>"
         "<TD FIXEDSIZE=\"TRUE\" WIDTH=\"" +
         std::to_string(mark + gap) + "\" HEIGHT=\"" + std::to_string(height) + "\"></TD><TD>" +
         NameLabel(node, kBackground) + "</TD></TR></TABLE>";
}

// --- Layout ---

struct Point {
  double x = 0;
  double y = 0;
};

struct Size {
  double width = 0;
  double height = 0;
};

// Where a node sits (its centre) and how large it is, tile and name together.
struct Spot {
  Point centre;
  Size size;
};

// A group laid out on its own: its box's size and where its nodes sit from the box's centre.
struct GroupShape {
  Size size;
  std::map<int, Spot> members;
};

// Stress layout from random starting positions made from `seed`, then overlaps removed with as
// little growth as keeps them apart.
void SetLayoutAttributes(Graph& graph, int seed) {
  Set(graph.get(), "overlap", "prism");
  Set(graph.get(), "overlap_scaling", "-1");
  Set(graph.get(), "sep", "+4");
  Set(graph.get(), "start", std::to_string(seed));
  Set(graph.get(), "splines", "false");
}

// A node of a layout: a box of the node's size.
void SetLayoutNode(Graph& graph, Agnode_t* node, const MapNode& map_node) {
  Set(node, "shape", "none");
  Set(node, "margin", "0");
  Set(node, "fontname", kFont);
  graph.SetHtml(node, "label", LayoutLabel(map_node));
}

Size SizeOf(Agnode_t* node) {
  return {ND_width(node) * kPointsPerInch, ND_height(node) * kPointsPerInch};
}

void SetLayoutLength(Agedge_t* edge, PassageKind kind, Size a, Size b) {
  const double reach = (std::min(a.width, a.height) + std::min(b.width, b.height)) / 2;
  Set(edge, "len", Number(reach / kPointsPerInch + LookOf(kind).length));
}

const char* BackgroundOf(const MapNode& node) { return node.group >= 0 ? kGroupFill : kBackground; }

std::string NodeName(int node) { return "n" + std::to_string(node); }

GroupShape LayOutGroupOnce(const Context& gvc, const MapGraph& map, const MapGroup& group,
                           int seed) {
  Graph graph(gvc, "group");
  SetLayoutAttributes(graph, seed);
  std::map<int, Agnode_t*> nodes;
  for (int member : group.nodes) {
    nodes[member] = graph.Node(NodeName(member));
    SetLayoutNode(graph, nodes[member], map.nodes[member]);
  }
  // Sizes are known once the labels are made, which the layout does first: lengths are set from
  // an estimate of a node's size here, the tile's.
  const Size tile{kMapTileSize, kNodeHeight};
  for (const MapPassage& passage : map.passages) {
    auto a = nodes.find(passage.from);
    auto b = nodes.find(passage.to);
    if (a == nodes.end() || b == nodes.end()) continue;
    SetLayoutLength(graph.Edge(a->second, b->second), passage.kind, tile, tile);
  }
  for (int member : group.nodes) {
    for (int other : map.nodes[member].belongs_with) {
      if (auto b = nodes.find(other); b != nodes.end()) {
        SetLayoutLength(graph.Edge(nodes[member], b->second), PassageKind::kWalking, tile, tile);
      }
    }
  }
  // Every member kept near every other, so that a group whose rooms form a chain still makes a
  // compact box.
  for (size_t i = 0; i < group.nodes.size(); ++i) {
    for (size_t j = i + 1; j < group.nodes.size(); ++j) {
      Set(graph.Edge(nodes[group.nodes[i]], nodes[group.nodes[j]]), "len", Number(kGroupReach));
    }
  }
  graph.LayOut("neato");

  const boxf bb = GD_bb(graph.get());
  GroupShape shape;
  shape.size = {bb.UR.x - bb.LL.x + 2 * kGroupMargin,
                bb.UR.y - bb.LL.y + 2 * kGroupMargin + kGroupTitle};
  const Point centre{(bb.LL.x + bb.UR.x) / 2, (bb.LL.y + bb.UR.y) / 2};
  for (const auto& [member, node] : nodes) {
    // Graphviz's y grows upwards: the title takes the top of the box, the nodes sit below it.
    shape.members[member] = {
        {ND_coord(node).x - centre.x, ND_coord(node).y - centre.y - kGroupTitle / 2.0},
        SizeOf(node)};
  }
  return shape;
}

// The group's smallest box of a few starts.
GroupShape LayOutGroup(const Context& gvc, const MapGraph& map, const MapGroup& group) {
  std::optional<GroupShape> best;
  for (int seed = 1; seed <= kLayoutTries; ++seed) {
    GroupShape shape = LayOutGroupOnce(gvc, map, group, seed);
    if (!best || shape.size.width * shape.size.height < best->size.width * best->size.height) {
      best = std::move(shape);
    }
  }
  return *best;
}

// Every node's spot in the whole map, each group box's centre, and the longer side of the box
// around all of them.
struct Placement {
  std::vector<Spot> nodes;
  std::vector<Point> groups;
  double extent = 0;
};

Placement LayOutWorldOnce(const Context& gvc, const MapGraph& map,
                          const std::vector<GroupShape>& shapes, int seed) {
  Graph graph(gvc, "world");
  SetLayoutAttributes(graph, seed);
  Set(graph.get(), "pack", "true");
  // What stands for each node in this layout: its group's box, or the node itself.
  std::vector<Agnode_t*> stand_in(map.nodes.size(), nullptr);
  std::vector<Size> sizes(map.nodes.size());
  std::vector<Agnode_t*> boxes;
  for (size_t g = 0; g < map.groups.size(); ++g) {
    Agnode_t* box = graph.Node("g" + std::to_string(g));
    Set(box, "shape", "box");
    Set(box, "fixedsize", "true");
    Set(box, "label", "");
    Set(box, "width", Number(shapes[g].size.width / kPointsPerInch));
    Set(box, "height", Number(shapes[g].size.height / kPointsPerInch));
    boxes.push_back(box);
    for (int member : map.groups[g].nodes) {
      stand_in[member] = box;
      sizes[member] = shapes[g].size;
    }
  }
  for (size_t i = 0; i < map.nodes.size(); ++i) {
    if (stand_in[i] != nullptr) continue;
    stand_in[i] = graph.Node(NodeName(static_cast<int>(i)));
    SetLayoutNode(graph, stand_in[i], map.nodes[i]);
    sizes[i] = {kMapTileSize * 3.0, static_cast<double>(kNodeHeight)};
  }

  // One edge per pair of stand-ins, of the kind that draws them closest.
  std::map<std::pair<Agnode_t*, Agnode_t*>, std::pair<PassageKind, std::pair<int, int>>> joined;
  auto join = [&](int a, int b, PassageKind kind) {
    if (stand_in[a] == stand_in[b]) return;
    auto key = std::minmax(stand_in[a], stand_in[b]);
    auto [it, inserted] = joined.emplace(key, std::make_pair(kind, std::make_pair(a, b)));
    if (!inserted && kind < it->second.first) it->second = {kind, {a, b}};
  };
  for (const MapPassage& passage : map.passages) join(passage.from, passage.to, passage.kind);
  for (size_t i = 0; i < map.nodes.size(); ++i) {
    for (int other : map.nodes[i].belongs_with) {
      join(static_cast<int>(i), other, PassageKind::kWalking);
    }
  }
  for (const MapGroup& group : map.groups) {
    for (int other : group.near) join(group.nodes.front(), other, PassageKind::kWalking);
  }
  // In the order the pairs were made, not by address, so that the layout is always the same.
  std::vector<std::pair<PassageKind, std::pair<int, int>>> edges;
  for (const auto& [key, edge] : joined) edges.push_back(edge);
  std::sort(edges.begin(), edges.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  for (const auto& [kind, ends] : edges) {
    SetLayoutLength(graph.Edge(stand_in[ends.first], stand_in[ends.second]), kind,
                    sizes[ends.first], sizes[ends.second]);
  }
  graph.LayOut("neato");

  Placement placement;
  placement.groups.resize(map.groups.size());
  for (size_t g = 0; g < boxes.size(); ++g) {
    placement.groups[g] = {ND_coord(boxes[g]).x, ND_coord(boxes[g]).y};
  }
  placement.nodes.resize(map.nodes.size());
  for (size_t i = 0; i < map.nodes.size(); ++i) {
    const int g = map.nodes[i].group;
    if (g < 0) {
      placement.nodes[i] = {{ND_coord(stand_in[i]).x, ND_coord(stand_in[i]).y},
                            SizeOf(stand_in[i])};
    } else {
      const Spot& member = shapes[g].members.at(static_cast<int>(i));
      placement.nodes[i] = {
          {placement.groups[g].x + member.centre.x, placement.groups[g].y + member.centre.y},
          member.size};
    }
  }
  // Every stand-in is a box: the layout's bounding box is theirs.
  const boxf bb = GD_bb(graph.get());
  placement.extent = std::max(bb.UR.x - bb.LL.x, bb.UR.y - bb.LL.y);
  return placement;
}

std::string PointText(Point point) { return Number(point.x) + "," + Number(point.y); }

// The whole map with everything at its place and the lines routed between, ready to draw: each
// node is its tile (or dot), which the lines join, and its name beside it.
struct Drawing {
  std::unique_ptr<Graph> graph;
  std::vector<Agraph_t*> clusters;  // one per group
  std::vector<Agnode_t*> tiles;     // one per node
  std::vector<Agnode_t*> names;     // one per node
  bool straight = false;            // the lines are straight, not curved
};

// The paths that the passages make when each runs from its lower node to its higher one, as
// Graphviz walks them for curved lines; counted up to `most` and then no further.
uint64_t CountPaths(const MapGraph& map, uint64_t most) {
  std::vector<std::vector<int>> higher(map.nodes.size());
  for (const MapPassage& passage : map.passages) higher[passage.from].push_back(passage.to);
  // From each node: the path of that node alone, and those through each of its passages.
  std::vector<uint64_t> from(map.nodes.size());
  uint64_t total = 0;
  for (size_t node = map.nodes.size(); node-- > 0;) {
    from[node] = 1;
    for (int next : higher[node]) from[node] = std::min(most, from[node] + from[next]);
    total = std::min(most, total + from[node]);
  }
  return total;
}

// The centres of a node's tile and name, from the node's spot.
std::pair<Point, Point> TileAndName(const MapNode& node, const Spot& spot) {
  const int mark = node.waypoint ? kWaypointDot : kMapTileSize;
  const int gap = node.waypoint ? kWaypointGap : kTileGap;
  const double left = spot.centre.x - spot.size.width / 2;
  const double name_left = left + mark + gap;
  return {{left + mark / 2.0, spot.centre.y},
          {name_left + (spot.centre.x + spot.size.width / 2 - name_left) / 2, spot.centre.y}};
}

Drawing PlaceEverything(const Context& gvc, const MapGraph& map,
                        const std::vector<GroupShape>& shapes, const Placement& placement) {
  Drawing drawing;
  drawing.graph = std::make_unique<Graph>(gvc, "map");
  Graph& graph = *drawing.graph;
  drawing.straight = CountPaths(map, kMostCurvedPaths + 1) > kMostCurvedPaths;
  Set(graph.get(), "splines", drawing.straight ? "line" : "curved");
  Set(graph.get(), "outputorder", "edgesfirst");
  for (size_t g = 0; g < map.groups.size(); ++g) {
    Agraph_t* cluster = agsubg(graph.get(), Chars(("cluster" + std::to_string(g)).c_str()), 1);
    const Point centre = placement.groups[g];
    const Size size = shapes[g].size;
    Set(cluster, "bb",
        Number(centre.x - size.width / 2) + "," + Number(centre.y - size.height / 2) + "," +
            Number(centre.x + size.width / 2) + "," + Number(centre.y + size.height / 2));
    Set(cluster, "style", "rounded,filled");
    Set(cluster, "fillcolor", kGroupFill);
    Set(cluster, "color", kGroupOutline);
    Set(cluster, "penwidth", "2");
    Set(cluster, "fontname", kFont);
    Set(cluster, "fontsize", kTitleSize);
    Set(cluster, "fontcolor", kTitleColour);
    graph.SetHtml(cluster, "label", EscapeHtml(map.groups[g].name));
    Set(cluster, "lp",
        PointText({centre.x, centre.y + size.height / 2 - (kGroupMargin + kGroupTitle) / 2.0}));
    drawing.clusters.push_back(cluster);
  }
  for (size_t i = 0; i < map.nodes.size(); ++i) {
    const MapNode& map_node = map.nodes[i];
    Agraph_t* owner = map_node.group >= 0 ? drawing.clusters[map_node.group] : graph.get();
    const auto [tile_at, name_at] = TileAndName(map_node, placement.nodes[i]);
    const std::string id = std::to_string(i);

    Agnode_t* tile = agnode(owner, Chars(("t" + id).c_str()), 1);
    Set(tile, "label", "");
    Set(tile, "fixedsize", "true");
    Set(tile, "style", "rounded,filled");
    Set(tile, "penwidth", "2");
    if (map_node.waypoint) {
      Set(tile, "shape", "circle");
      Set(tile, "width", Number(kWaypointDot / kPointsPerInch));
      Set(tile, "fillcolor", kWaypointColour);
      Set(tile, "color", kWaypointColour);
    } else {
      Set(tile, "shape", "box");
      Set(tile, "width", Number(kMapTileSize / kPointsPerInch));
      Set(tile, "height", Number(kMapTileSize / kPointsPerInch));
      Set(tile, "fillcolor", kTileFill);
      Set(tile, "color", kTileOutline);
    }
    Set(tile, "pos", PointText(tile_at) + "!");
    drawing.tiles.push_back(tile);

    Agnode_t* name = agnode(owner, Chars(("l" + id).c_str()), 1);
    Set(name, "shape", "plain");
    Set(name, "fontname", kFont);
    graph.SetHtml(name, "label", NameLabel(map_node, BackgroundOf(map_node)));
    Set(name, "pos", PointText(name_at) + "!");
    drawing.names.push_back(name);
  }
  for (const MapPassage& passage : map.passages) {
    Agedge_t* edge = graph.Edge(drawing.tiles[passage.from], drawing.tiles[passage.to]);
    const PassageLook look = LookOf(passage.kind);
    Set(edge, "style", look.style);
    Set(edge, "color", look.colour);
    Set(edge, "penwidth", look.width);
    Set(edge, "dir", "none");
  }
  graph.LayOut("nop2");
  return drawing;
}

// The most compact layout of a few starts.
Placement LayOutWorld(const Context& gvc, const MapGraph& map,
                      const std::vector<GroupShape>& shapes) {
  std::optional<Placement> best;
  for (int seed = 1; seed <= kLayoutTries; ++seed) {
    Placement placement = LayOutWorldOnce(gvc, map, shapes, seed);
    if (!best || placement.extent < best->extent) best = std::move(placement);
  }
  return std::move(*best);
}

int Round(double value) { return static_cast<int>(std::lround(value)); }

// The width and height from a PNG file's header.
std::pair<int, int> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto read = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return static_cast<int>(value);
  };
  return {read(16), read(20)};
}

void CheckGraphSize(const MapGraph& map) {
  if (map.nodes.size() > kMostMapNodes) {
    throw MapLayoutError("the world has " + std::to_string(map.nodes.size()) +
                         " areas and waypoints to draw, more than the " +
                         std::to_string(kMostMapNodes) + " a map can hold");
  }
  if (map.passages.size() > kMostMapPassages) {
    throw MapLayoutError("the world has " + std::to_string(map.passages.size()) +
                         " passages between areas and waypoints to draw, more than the " +
                         std::to_string(kMostMapPassages) + " a map can hold");
  }
}

}  // namespace

MapLayout LayOutMap(const MapGraph& map) {
  CheckGraphSize(map);
  const Context gvc;
  std::vector<GroupShape> shapes;
  for (const MapGroup& group : map.groups) shapes.push_back(LayOutGroup(gvc, map, group));
  // Drawn right after its own layout: Graphviz draws from what the last layout left behind.
  const Drawing drawing = PlaceEverything(gvc, map, shapes, LayOutWorld(gvc, map, shapes));
  Graph& graph = *drawing.graph;
  const std::vector<Agraph_t*>& clusters = drawing.clusters;

  // The picture is the drawing at one pixel a point, with the padding around it.
  const boxf bb = GD_bb(graph.get());
  const int64_t wide = std::llround(bb.UR.x - bb.LL.x + 2 * kPad);
  const int64_t high = std::llround(bb.UR.y - bb.LL.y + 2 * kPad);
  if (wide > kMostMapSide || high > kMostMapSide || wide * high > kMostMapPixels) {
    throw MapLayoutError("the map would be " + std::to_string(wide) + " x " + std::to_string(high) +
                         " pixels, more than the " + std::to_string(kMostMapSide) +
                         " pixels a side and " + std::to_string(kMostMapPixels >> 20) +
                         " megapixels a map may have");
  }
  const auto width = static_cast<int>(wide);
  const auto height = static_cast<int>(high);

  MapLayout layout;
  layout.straight_passages = drawing.straight;
  layout.png = graph.RenderPng();
  if (layout.png.empty()) {
    throw MapLayoutError("Graphviz could not draw the map: " + GraphvizMessages());
  }
  std::tie(layout.width, layout.height) = PngSize(layout.png);
  // A picture of another size is scaled, and the markers placed below would miss their tiles.
  if (std::abs(layout.width - width) > 1 || std::abs(layout.height - height) > 1) {
    throw MapLayoutError("Graphviz drew the map at " + std::to_string(layout.width) + " x " +
                         std::to_string(layout.height) + " pixels instead of " +
                         std::to_string(width) + " x " + std::to_string(height) +
                         ", which would put every marker out of place");
  }
  // Graphviz's points, y upwards, to the picture's pixels.
  auto pixel_x = [&](double x) { return x - bb.LL.x + kPad; };
  auto pixel_y = [&](double y) { return bb.UR.y - y + kPad; };
  auto box_of = [&](Point centre, Size size) {
    return PixelBox{
        Round(pixel_x(centre.x - size.width / 2)), Round(pixel_y(centre.y + size.height / 2)),
        Round(pixel_x(centre.x + size.width / 2)), Round(pixel_y(centre.y - size.height / 2))};
  };
  auto centre_of = [](Agnode_t* node) { return Point{ND_coord(node).x, ND_coord(node).y}; };

  for (size_t i = 0; i < map.nodes.size(); ++i) {
    if (!map.nodes[i].waypoint) {
      const Point tile = centre_of(drawing.tiles[i]);
      layout.markers.push_back({map.nodes[i].name, Round(pixel_x(tile.x)), Round(pixel_y(tile.y))});
    }
    layout.labels.push_back(
        {map.nodes[i].name, box_of(centre_of(drawing.names[i]), SizeOf(drawing.names[i]))});
  }
  for (size_t g = 0; g < clusters.size(); ++g) {
    const boxf cluster_bb = GD_bb(clusters[g]);
    layout.groups.push_back({Round(pixel_x(cluster_bb.LL.x)), Round(pixel_y(cluster_bb.UR.y)),
                             Round(pixel_x(cluster_bb.UR.x)), Round(pixel_y(cluster_bb.LL.y))});
    if (const textlabel_t* title = GD_label(clusters[g])) {
      layout.labels.push_back({map.groups[g].name, box_of({title->pos.x, title->pos.y},
                                                          {title->dimen.x, title->dimen.y})});
    }
  }
  layout.folds = map.folds;
  return layout;
}

std::string AreasFileText(const MapLayout& layout) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  for (const MapMarker& marker : layout.markers) {
    out << YAML::Key << marker.area << YAML::Value << YAML::BeginMap << YAML::Key << "map"
        << YAML::Value << YAML::Flow << YAML::BeginSeq << marker.x << marker.y << YAML::EndSeq
        << YAML::EndMap;
  }
  for (const MapFold& fold : layout.folds) {
    out << YAML::Key << fold.area << YAML::Value << YAML::BeginMap << YAML::Key << "fold_into"
        << YAML::Value << fold.into << YAML::EndMap;
  }
  out << YAML::EndMap;
  return "# Map areas made by vantrel-map with lingo_map.png beside it (" +
         std::to_string(layout.width) + " x " + std::to_string(layout.height) +
         " pixels).\n# `map` is the centre of an area's marker in pixels of the picture; "
         "`fold_into` names the area\n# that shows the locations of an area without a marker.\n" +
         out.c_str() + "\n";
}
