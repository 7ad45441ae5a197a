#include "tools/vantrel-map/map_layout.h"

#include <graphviz/gvc.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Graphviz measures in points; the layout works in map units, one a point.
constexpr double kPointsPerInch = 72;

// Text heights, and how far apart the lines of a name are.
constexpr int kNameSize = 46;
constexpr int kWaypointNameSize = 34;
constexpr int kTitleSize = 50;
constexpr double kLineSpacing = 1.2;
// Names longer than this are written on two lines.
constexpr size_t kLongestLine = 13;
constexpr const char* kFont = "DejaVu Sans";
constexpr const char* kBoldFont = "DejaVu Sans Bold";
// The widest number of locations in reach the count's place is made for.
constexpr const char* kCountSample = "88";

// A card: the marker (or a waypoint's dot), a gap, the count, a gap, the name.
constexpr int kWaypointDot = 24;
constexpr int kMarkerGap = 8;
constexpr int kCountGap = 6;
constexpr int kWaypointGap = 10;
// Between the cards of a group, around them inside its box, and under its title.
constexpr int kCardGapX = 24;
constexpr int kCardGapY = 16;
constexpr int kGroupPadding = 18;
constexpr int kTitleGap = 8;
// Between groups and cards of the whole map, and around the map.
constexpr int kBlockGap = 30;
constexpr int kMapPadding = 24;
// A passage longer than this is drawn as stubs at its ends, this long.
constexpr double kLongestDrawnPassage = 1400;
constexpr int kStubLength = 120;

// The stress layouts start from random positions made from these seeds; the one whose packing
// fills the window best is kept.
constexpr int kLayoutSeeds = 6;
// Between two rooms of a group the stress layout keeps at most about this distance (inches).
constexpr double kGroupReach = 1.5;
// How far a card or group may be pushed sideways from its place to sit higher: a unit sideways
// costs as much as this many units down.
constexpr double kSidewaysCost = 0.35;
// The band's widths tried, as shares of the area that the cards and groups take.
constexpr double kFills[] = {0.4, 0.44, 0.48, 0.52, 0.56, 0.6, 0.64, 0.68, 0.72, 0.76};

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

// A graph and, once laid out, its layout.
class Graph {
 public:
  Graph(const Context& gvc, const char* name)
      : gvc_(gvc), graph_(agopen(Chars(name), Agundirected, nullptr)) {
    if (graph_ == nullptr) throw MapLayoutError("Graphviz could not make a graph");
    Set(graph_, "fontname", kFont);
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

 private:
  const Context& gvc_;
  Agraph_t* graph_;
  bool laid_out_ = false;
};

// --- Text ---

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

int LineHeight(int size) { return static_cast<int>(std::ceil(size * kLineSpacing)); }

// The widths of texts in the system's fonts, measured by Graphviz all at once: each text is the
// label of a node of one graph.
class TextWidths {
 public:
  // Asks for a text's width; Measure() measures everything asked for.
  void Ask(const std::string& text, int size, const char* font) {
    widths_.emplace(Key{text, size, font}, 0);
  }

  void Measure(const Context& gvc) {
    Graph graph(gvc, "text");
    std::vector<std::pair<Agnode_t*, int*>> nodes;
    for (auto& [key, width] : widths_) {
      Agnode_t* node = graph.Node("t" + std::to_string(nodes.size()));
      Set(node, "shape", "plain");
      Set(node, "fontname", key.font);
      Set(node, "fontsize", std::to_string(key.size));
      Set(node, "pos", "0,0");
      graph.SetHtml(node, "label", EscapeHtml(key.text));
      nodes.emplace_back(node, &width);
    }
    graph.LayOut("nop");
    for (auto& [node, width] : nodes) {
      *width = static_cast<int>(std::ceil(ND_width(node) * kPointsPerInch));
    }
  }

  int Width(const std::string& text, int size, const char* font) const {
    return widths_.at(Key{text, size, font});
  }

 private:
  struct Key {
    std::string text;
    int size;
    std::string font;
    auto operator<=>(const Key&) const = default;
  };
  std::map<Key, int> widths_;
};

// --- Cards ---

// An area's or a waypoint's card, its parts placed from the card's top-left corner.
struct Card {
  int width = 0;
  int height = 0;
  std::vector<std::string> lines;
  MapRect marker;
  MapRect count;
  MapRect label;
};

Card MakeCard(const MapNode& node, const TextWidths& widths) {
  Card card;
  card.lines = NameLines(node.name);
  const int size = node.waypoint ? kWaypointNameSize : kNameSize;
  const char* font = kFont;
  int text_width = 0;
  for (const std::string& line : card.lines) {
    text_width = std::max(text_width, widths.Width(line, size, font));
  }
  const int text_height = LineHeight(size) * static_cast<int>(card.lines.size());
  const int mark = node.waypoint ? kWaypointDot : kMapTileSize;
  card.height = std::max(mark, text_height);
  card.marker = {0, (card.height - mark) / 2, mark, (card.height - mark) / 2 + mark};
  int left = mark;
  if (node.waypoint) {
    card.count = {left, card.height / 2, left, card.height / 2};
    left += kWaypointGap;
  } else {
    const int count_width = widths.Width(kCountSample, kNameSize, kBoldFont);
    const int count_height = LineHeight(kNameSize);
    left += kMarkerGap;
    card.count = {left, (card.height - count_height) / 2, left + count_width,
                  (card.height - count_height) / 2 + count_height};
    left += count_width + kCountGap;
  }
  const int text_top = (card.height - text_height) / 2;
  card.label = {left, text_top, left + text_width, text_top + text_height};
  card.width = left + text_width;
  return card;
}

MapRect Moved(const MapRect& rect, int x, int y) {
  return {rect.left + x, rect.top + y, rect.right + x, rect.bottom + y};
}

// --- Stress layouts ---

struct Point {
  double x = 0;
  double y = 0;
};

struct Size {
  double width = 0;
  double height = 0;
};

std::string NodeName(int node) { return "n" + std::to_string(node); }

// Stress layout from random starting positions made from `seed`, then overlaps removed with as
// little growth as keeps them apart.
void SetLayoutAttributes(Graph& graph, int seed) {
  Set(graph.get(), "overlap", "prism");
  Set(graph.get(), "overlap_scaling", "-1");
  Set(graph.get(), "sep", "+4");
  Set(graph.get(), "start", std::to_string(seed));
  Set(graph.get(), "splines", "false");
}

Agnode_t* BoxNode(Graph& graph, const std::string& name, Size size) {
  Agnode_t* node = graph.Node(name);
  Set(node, "shape", "box");
  Set(node, "fixedsize", "true");
  Set(node, "label", "");
  Set(node, "width", Number(size.width / kPointsPerInch));
  Set(node, "height", Number(size.height / kPointsPerInch));
  return node;
}

// How far apart a passage's ends are kept, in inches on top of their sizes.
double ReachOf(PassageKind kind) {
  switch (kind) {
    case PassageKind::kWalking:
      return 0.2;
    case PassageKind::kPainting:
      return 0.4;
    case PassageKind::kSunwarp:
    case PassageKind::kWarp:
      return 0.8;
  }
  return 0.2;
}

void SetLength(Agedge_t* edge, PassageKind kind, Size a, Size b) {
  const double reach = (std::min(a.width, a.height) + std::min(b.width, b.height)) / 2;
  Set(edge, "len", Number(reach / kPointsPerInch + ReachOf(kind)));
}

// Where the stress layout puts each of `members` (nodes of the map), each a box of its card's
// size, with the map's passages among them and every pair of them kept near each other.
std::map<int, Point> LayOutGroupMembers(const Context& gvc, const MapGraph& map,
                                        const std::vector<int>& members,
                                        const std::vector<Card>& cards) {
  Graph graph(gvc, "group");
  SetLayoutAttributes(graph, 1);
  std::map<int, Agnode_t*> nodes;
  for (int member : members) {
    nodes[member] = BoxNode(
        graph, NodeName(member),
        {static_cast<double>(cards[member].width), static_cast<double>(cards[member].height)});
  }
  const Size tile{kMapTileSize, kMapTileSize};
  for (const MapPassage& passage : map.passages) {
    auto a = nodes.find(passage.from);
    auto b = nodes.find(passage.to);
    if (a == nodes.end() || b == nodes.end()) continue;
    SetLength(graph.Edge(a->second, b->second), passage.kind, tile, tile);
  }
  for (size_t i = 0; i < members.size(); ++i) {
    for (size_t j = i + 1; j < members.size(); ++j) {
      Set(graph.Edge(nodes[members[i]], nodes[members[j]]), "len", Number(kGroupReach));
    }
  }
  graph.LayOut("neato");
  std::map<int, Point> places;
  for (const auto& [member, node] : nodes) {
    places[member] = {ND_coord(node).x, -ND_coord(node).y};  // y downwards
  }
  return places;
}

// --- Blocks ---

// What the packing places: a group's box with its cards in rows and columns, or a card alone.
struct Block {
  int group = -1;  // or the node of a card alone
  int node = -1;
  int width = 0;
  int height = 0;
  // The cards' top-left corners from the block's, by node.
  std::vector<std::pair<int, MapPoint>> cards;
  MapRect title;  // from the block's corner; a group's only
  Point wanted;   // where the world's stress layout put it, y downwards
};

// A group's cards in rows and columns, in the order of their places: rows from the top, each row
// from the left; as many columns as make the box nearest the window's shape.
Block GroupBlock(int g, const MapGroup& group, const std::map<int, Point>& places,
                 const std::vector<Card>& cards, const TextWidths& widths) {
  std::vector<int> members = group.nodes;
  std::sort(members.begin(), members.end(), [&](int a, int b) {
    return std::make_pair(places.at(a).y, a) < std::make_pair(places.at(b).y, b);
  });
  const int title_width = widths.Width(group.name, kTitleSize, kFont);
  const int title_height = LineHeight(kTitleSize);

  std::optional<Block> best;
  double best_cost = 0;
  const int n = static_cast<int>(members.size());
  for (int columns = 1; columns <= n; ++columns) {
    const int rows = (n + columns - 1) / columns;
    if (columns > 1 && (rows - 1) * columns >= n) continue;  // the same rows as fewer columns
    std::vector<std::vector<int>> grid;
    for (int r = 0; r < rows; ++r) {
      std::vector<int> row(members.begin() + static_cast<std::ptrdiff_t>(r) * columns,
                           members.begin() + std::min(n, (r + 1) * columns));
      std::sort(row.begin(), row.end(), [&](int a, int b) {
        return std::make_pair(places.at(a).x, a) < std::make_pair(places.at(b).x, b);
      });
      grid.push_back(std::move(row));
    }
    std::vector<int> column_width(columns, 0);
    std::vector<int> row_height(rows, 0);
    for (int r = 0; r < rows; ++r) {
      for (size_t c = 0; c < grid[r].size(); ++c) {
        column_width[c] = std::max(column_width[c], cards[grid[r][c]].width);
        row_height[r] = std::max(row_height[r], cards[grid[r][c]].height);
      }
    }
    Block block;
    block.group = g;
    const int top = kGroupPadding + title_height + kTitleGap;
    int y = top;
    int inner_width = 0;
    for (int r = 0; r < rows; ++r) {
      int x = kGroupPadding;
      for (size_t c = 0; c < grid[r].size(); ++c) {
        const Card& card = cards[grid[r][c]];
        block.cards.push_back({grid[r][c], {x, y + (row_height[r] - card.height) / 2}});
        x += column_width[c] + kCardGapX;
      }
      inner_width = std::max(inner_width, x - kCardGapX - kGroupPadding);
      y += row_height[r] + kCardGapY;
    }
    block.width = std::max(inner_width, title_width) + 2 * kGroupPadding;
    block.height = y - kCardGapY + kGroupPadding;
    block.title = {kGroupPadding, kGroupPadding, kGroupPadding + title_width,
                   kGroupPadding + title_height};
    const double aspect = static_cast<double>(block.width) / block.height;
    const double cost =
        std::abs(std::log(aspect / kMapAspect)) + 0.15 * block.width * block.height / 1e6;
    if (!best || cost < best_cost) {
      best = std::move(block);
      best_cost = cost;
    }
  }
  return *best;
}

Block CardBlock(int node, const Card& card) {
  Block block;
  block.node = node;
  block.width = card.width;
  block.height = card.height;
  block.cards.push_back({node, {0, 0}});
  return block;
}

// Where the world's stress layout puts each block, the blocks standing in for their cards.
void PlaceBlocks(const Context& gvc, const MapGraph& map, std::vector<Block>& blocks,
                 const std::vector<int>& block_of, int seed) {
  Graph graph(gvc, "world");
  SetLayoutAttributes(graph, seed);
  Set(graph.get(), "pack", "true");
  std::vector<Agnode_t*> nodes;
  std::vector<Size> sizes;
  for (size_t b = 0; b < blocks.size(); ++b) {
    sizes.push_back({static_cast<double>(blocks[b].width), static_cast<double>(blocks[b].height)});
    nodes.push_back(BoxNode(graph, "b" + std::to_string(b), sizes.back()));
  }
  // One edge per pair of blocks, of the kind that draws them closest, in the order the pairs
  // were made so that the layout is always the same.
  std::map<std::pair<int, int>, PassageKind> joined;
  std::vector<std::pair<int, int>> order;
  auto join = [&](int a, int b, PassageKind kind) {
    const int from = block_of[a];
    const int to = block_of[b];
    if (from == to) return;
    const auto key = std::minmax(from, to);
    auto [it, inserted] = joined.emplace(key, kind);
    if (inserted) {
      order.emplace_back(key);
    } else {
      it->second = std::min(it->second, kind);
    }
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
  for (const auto& [a, b] : order) {
    SetLength(graph.Edge(nodes[a], nodes[b]), joined[{a, b}], sizes[a], sizes[b]);
  }
  graph.LayOut("neato");
  for (size_t b = 0; b < blocks.size(); ++b) {
    blocks[b].wanted = {ND_coord(nodes[b]).x, -ND_coord(nodes[b]).y};
  }
}

// --- Packing ---

// The top edge of what has been placed, across the band: runs of equal height, left to right.
class Skyline {
 public:
  explicit Skyline(int width) : runs_{{0, width, 0}} {}

  // The lowest y at which something of `width` fits from x.
  int HeightOver(int x, int width) const {
    int height = 0;
    for (const Run& run : runs_) {
      if (run.right > x && run.left < x + width) height = std::max(height, run.top);
    }
    return height;
  }

  // Where to put something of `width` that would best be at `wanted_x`: the place, among the
  // runs' edges and the wanted one, that is highest, a unit sideways weighing kSidewaysCost.
  MapPoint Choose(int width, int wanted_x, int band) const {
    std::vector<int> candidates{wanted_x};
    for (const Run& run : runs_) {
      candidates.push_back(run.left);
      candidates.push_back(run.right - width);
    }
    std::optional<MapPoint> best;
    double best_cost = 0;
    for (int x : candidates) {
      x = std::clamp(x, 0, std::max(0, band - width));
      const int y = HeightOver(x, width);
      const double cost = y + kSidewaysCost * std::abs(x - wanted_x);
      if (!best || cost < best_cost || (cost == best_cost && x < best->x)) {
        best = MapPoint{x, y};
        best_cost = cost;
      }
    }
    return *best;
  }

  void Raise(int x, int width, int top) {
    std::vector<Run> runs{{x, x + width, top}};
    for (const Run& run : runs_) {
      if (run.left < x) runs.push_back({run.left, std::min(run.right, x), run.top});
      if (run.right > x + width)
        runs.push_back({std::max(run.left, x + width), run.right, run.top});
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.left < b.left; });
    runs_.clear();
    for (const Run& run : runs) {
      if (!runs_.empty() && runs_.back().top == run.top && runs_.back().right == run.left) {
        runs_.back().right = run.right;
      } else {
        runs_.push_back(run);
      }
    }
  }

 private:
  struct Run {
    int left;
    int right;
    int top;
  };
  std::vector<Run> runs_;
};

struct Packing {
  std::vector<MapPoint> corners;  // of each block, before the map's padding
  int width = 0;
  int height = 0;
  // How large the map can be drawn in a window of the map's shape: the larger the better.
  double Scale() const {
    return std::min(kMapAspect / (width + 2 * kMapPadding), 1.0 / (height + 2 * kMapPadding));
  }
};

// The blocks packed from the top into a band `band` wide, in the order of their wanted places
// from the top, each where the skyline lets it sit highest near its wanted place.
Packing Pack(const std::vector<Block>& blocks, int band) {
  double left = std::numeric_limits<double>::max();
  double right = std::numeric_limits<double>::lowest();
  for (const Block& block : blocks) {
    left = std::min(left, block.wanted.x - block.width / 2.0);
    right = std::max(right, block.wanted.x + block.width / 2.0);
  }
  const double spread = std::max(1.0, right - left);
  std::vector<size_t> order(blocks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const double top_a = blocks[a].wanted.y - blocks[a].height / 2.0;
    const double top_b = blocks[b].wanted.y - blocks[b].height / 2.0;
    return std::make_pair(top_a, a) < std::make_pair(top_b, b);
  });

  Packing packing;
  packing.corners.resize(blocks.size());
  Skyline skyline(band + kBlockGap);
  for (size_t b : order) {
    const Block& block = blocks[b];
    const double share = (block.wanted.x - block.width / 2.0 - left) / spread;
    const int wanted_x = static_cast<int>(std::lround(share * band));
    const int width = block.width + kBlockGap;
    const MapPoint corner = skyline.Choose(width, wanted_x, band + kBlockGap);
    skyline.Raise(corner.x, width, corner.y + block.height + kBlockGap);
    packing.corners[b] = corner;
    packing.width = std::max(packing.width, corner.x + block.width);
    packing.height = std::max(packing.height, corner.y + block.height);
  }
  return packing;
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

void CheckMapSize(int64_t wide, int64_t high) {
  if (wide > kMostMapSide || high > kMostMapSide || wide * high > kMostMapArea) {
    throw MapLayoutError("the map would be " + std::to_string(wide) + " x " + std::to_string(high) +
                         " units, more than the " + std::to_string(kMostMapSide) + " a side and " +
                         std::to_string(kMostMapArea >> 20) + " million in all a map may have");
  }
}

}  // namespace

MapLayout LayOutMap(const MapGraph& map) {
  CheckGraphSize(map);
  const Context gvc;

  TextWidths widths;
  widths.Ask(kCountSample, kNameSize, kBoldFont);
  for (const MapNode& node : map.nodes) {
    for (const std::string& line : NameLines(node.name)) {
      widths.Ask(line, node.waypoint ? kWaypointNameSize : kNameSize, kFont);
    }
  }
  for (const MapGroup& group : map.groups) widths.Ask(group.name, kTitleSize, kFont);
  widths.Measure(gvc);

  std::vector<Card> cards;
  for (const MapNode& node : map.nodes) cards.push_back(MakeCard(node, widths));
  for (const Card& card : cards) CheckMapSize(card.width, card.height);

  std::vector<Block> blocks;
  std::vector<int> block_of(map.nodes.size(), -1);
  for (size_t g = 0; g < map.groups.size(); ++g) {
    const std::map<int, Point> places = LayOutGroupMembers(gvc, map, map.groups[g].nodes, cards);
    for (int member : map.groups[g].nodes) block_of[member] = static_cast<int>(blocks.size());
    blocks.push_back(GroupBlock(static_cast<int>(g), map.groups[g], places, cards, widths));
  }
  for (size_t i = 0; i < map.nodes.size(); ++i) {
    if (block_of[i] >= 0) continue;
    block_of[i] = static_cast<int>(blocks.size());
    blocks.push_back(CardBlock(static_cast<int>(i), cards[i]));
  }

  int64_t area = 0;
  int widest = 1;
  for (const Block& block : blocks) {
    area += int64_t{block.width + kBlockGap} * (block.height + kBlockGap);
    widest = std::max(widest, block.width);
  }
  std::optional<Packing> best;
  std::vector<Block> best_blocks;
  for (int seed = 1; seed <= kLayoutSeeds && !blocks.empty(); ++seed) {
    PlaceBlocks(gvc, map, blocks, block_of, seed);
    for (double fill : kFills) {
      const int band =
          std::max(widest, static_cast<int>(std::lround(std::sqrt(area / fill * kMapAspect))));
      Packing packing = Pack(blocks, band);
      if (!best || packing.Scale() > best->Scale()) {
        best = std::move(packing);
        best_blocks = blocks;
      }
    }
  }

  MapLayout layout;
  MapFile& file = layout.map;
  file.font = kFont;
  file.name_size = kNameSize;
  file.waypoint_name_size = kWaypointNameSize;
  file.title_size = kTitleSize;
  file.stub_length = kStubLength;
  const int64_t wide = (best ? best->width : 0) + 2 * kMapPadding;
  const int64_t high = (best ? best->height : 0) + 2 * kMapPadding;
  CheckMapSize(wide, high);
  file.width = static_cast<int>(wide);
  file.height = static_cast<int>(high);

  file.groups.resize(map.groups.size());
  file.nodes.resize(map.nodes.size());
  for (size_t b = 0; b < best_blocks.size(); ++b) {
    const Block& block = best_blocks[b];
    const int x = best->corners[b].x + kMapPadding;
    const int y = best->corners[b].y + kMapPadding;
    if (block.group >= 0) {
      file.groups[block.group] = {map.groups[block.group].name,
                                  {x, y, x + block.width, y + block.height},
                                  Moved(block.title, x, y)};
    }
    for (const auto& [node, corner] : block.cards) {
      const Card& card = cards[node];
      MapNodeRecord& record = file.nodes[node];
      const int left = x + corner.x;
      const int top = y + corner.y;
      const MapRect marker = Moved(card.marker, left, top);
      record.name = map.nodes[node].name;
      record.waypoint = map.nodes[node].waypoint;
      record.centre = {(marker.left + marker.right) / 2, (marker.top + marker.bottom) / 2};
      record.side = marker.Width();
      record.group = map.nodes[node].group;
      record.lines = card.lines;
      record.label = Moved(card.label, left, top);
      record.count = Moved(card.count, left, top);
    }
  }
  for (const MapPassage& passage : map.passages) {
    MapPassageRecord record;
    record.from = passage.from;
    record.to = passage.to;
    record.kind = passage.kind;
    const MapPoint a = file.nodes[passage.from].centre;
    const MapPoint b = file.nodes[passage.to].centre;
    record.path = {a, b};
    record.stub = std::hypot(a.x - b.x, a.y - b.y) > kLongestDrawnPassage;
    file.passages.push_back(std::move(record));
  }
  layout.folds = map.folds;
  return layout;
}

std::string AreasFileText(const MapLayout& layout) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  for (const MapNodeRecord& node : layout.map.nodes) {
    if (node.waypoint) continue;
    out << YAML::Key << node.name << YAML::Value << YAML::BeginMap << YAML::Key << "map"
        << YAML::Value << YAML::Flow << YAML::BeginSeq << node.centre.x << node.centre.y
        << YAML::EndSeq << YAML::EndMap;
  }
  for (const MapFold& fold : layout.folds) {
    out << YAML::Key << fold.area << YAML::Value << YAML::BeginMap << YAML::Key << "fold_into"
        << YAML::Value << fold.into << YAML::EndMap;
  }
  out << YAML::EndMap;
  return "# Map areas made by vantrel-map with " + std::string(kMapFileName) + " beside it (" +
         std::to_string(layout.map.width) + " x " + std::to_string(layout.map.height) +
         " units).\n# `map` is the centre of an area's marker in units of the map, which are "
         "pixels of a picture\n# of it at its own size; `fold_into` names the area that shows "
         "the locations of an area\n# without a marker.\n" +
         out.c_str() + "\n";
}
