/*
 * Paints the map in layers: ground, group boxes with titles, passages, markers or dots, and names
 * last. A map position becomes a pixel through one scale, the view's width over the file's, plus
 * the view's offset. The layers pass results on: DrawPassages leaves the tips of its stubs for
 * DrawNames, Draw collects the marker rectangles that names must keep clear of, and texts_ holds
 * each text placed so far, which blocks later ones. Fonts, text widths and, with GTK, shaped
 * layouts outlive a single drawing, so that a repeated drawing has little left to measure.
 */
#include "ui/drawn_map.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "ui/utf8_text.h"

#ifdef __WXGTK__
#include <gdk/gdk.h>
#include <pango/pangocairo.h>
#include <wx/fontutil.h>
#include <wx/graphics.h>
#endif

#ifdef __WXGTK__
// Pango layouts by font and text, made in a context of their own that follows the cairo context
// drawn into, so that a text is shaped once and then only drawn.
class DrawnMap::TextCache {
 public:
  TextCache() : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
    // As the toolkit's own text: at the screen's resolution.
    if (GdkScreen* screen = gdk_screen_get_default()) {
      // GDK answers with a negative number when no resolution is set; Pango's default then stays.
      const double resolution = gdk_screen_get_resolution(screen);
      if (resolution > 0) pango_cairo_context_set_resolution(context_, resolution);
    }
  }
  // The map holds one reference to each layout, taken when Draw made it, and the class one to the
  // context. The font map belongs to Pango and is not released.
  ~TextCache() {
    for (auto& [key, layout] : layouts_) g_object_unref(layout);
    g_object_unref(context_);
  }
  // A copy would share the raw pointers and release them a second time.
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The cairo context of the dc, made ready to draw into; null where the dc has none.
  cairo_t* Begin(wxDC& dc) {
    wxGraphicsContext* graphics = dc.GetGraphicsContext();
    cairo_t* cairo =
        graphics != nullptr ? static_cast<cairo_t*>(graphics->GetNativeContext()) : nullptr;
    // Takes over the target's transformation and font options, so it has to run for each drawing
    // before Draw is called.
    if (cairo != nullptr) pango_cairo_update_context(cairo, context_);
    return cairo;
  }

  // `fonts` names the font for as long as the map lives.
  void Draw(cairo_t* cairo, const void* fonts, const wxFont& font, const wxString& text,
            const wxColour& colour, wxPoint at) {
    // The key has no colour in it: the colour is set while drawing, so one layout serves a name
    // whether it is bright or done.
    auto [it, made] = layouts_.try_emplace(std::make_pair(fonts, text), nullptr);
    if (made) {
      const wxNativeFontInfo* info = font.GetNativeFontInfo();
      it->second = pango_layout_new(context_);
      if (info != nullptr) pango_layout_set_font_description(it->second, info->description);
      const wxScopedCharBuffer utf8 = text.utf8_str();
      // The length is in bytes, not characters. Pango copies the text, so the buffer may go at the
      // end of this block.
      pango_layout_set_text(it->second, utf8.data(), static_cast<int>(utf8.length()));
    }
    cairo_set_source_rgba(cairo, colour.Red() / 255.0, colour.Green() / 255.0,
                          colour.Blue() / 255.0, colour.Alpha() / 255.0);
    cairo_move_to(cairo, at.x, at.y);
    pango_cairo_show_layout(cairo, it->second);
  }

 private:
  PangoContext* context_;
  std::map<std::pair<const void*, wxString>, PangoLayout*> layouts_;
};
#else
class DrawnMap::TextCache {};
#endif

namespace {

// Waypoints' names are smaller: they give way below this height, and grow no larger than the
// other.
constexpr int kSmallestWaypointName = 8;
constexpr int kLargestWaypointName = 14;
constexpr int kSmallestTitle = 8;
// A waypoint's dot, and an area's that has none of the slot's locations (in map units), stay
// within these sizes.
constexpr int kAreaDot = 24;
constexpr int kSmallestDot = 4;
constexpr int kLargestDot = 14;
constexpr int kLargestTitle = 22;
// Between a marker and the frame of an area that the area in focus leads to.
constexpr int kFrameGap = 3;

wxColour Rgb(const unsigned char (&rgb)[3]) { return wxColour(rgb[0], rgb[1], rgb[2]); }

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int Round(double value) { return static_cast<int>(std::lround(value)); }

// Turns map units into pixels of the panel. It refers to the view without copying it, so it must
// not outlive the view.
struct Transform {
  const MapView& view;
  double scale;
  int X(double x) const { return view.x + Round(x * scale); }
  int Y(double y) const { return view.y + Round(y * scale); }
  wxPoint At(const MapPoint& point) const { return {X(point.x), Y(point.y)}; }
  // Both edges are rounded, not the size, so that boxes sharing an edge on the map still meet on
  // the screen. At scale 0.5 and no offset, 1 to 4 becomes 1 to 2 and 4 to 7 becomes 2 to 4.
  wxRect Of(const MapRect& rect) const {
    const int left = X(rect.left);
    const int top = Y(rect.top);
    return {left, top, X(rect.right) - left, Y(rect.bottom) - top};
  }
};

// The width alone decides: a view 1500 wide of a map 3000 wide gives 0.5. A map without a width
// gets 1.0 instead of a division by zero.
double ScaleOf(const MapView& view, const MapFile& file) {
  return file.width > 0 ? static_cast<double>(view.width) / file.width : 1.0;
}

// How a passage stands out: quietest between two dots (no marker at either end), faint at rest,
// bright for the area in focus. Drawn in this order.
enum class Tone { kQuiet, kFaint, kBright };

// The kind picks the line style and the tone the colour. Sunwarps and warps are both dotted, but
// only sunwarps have colours of their own. The butt cap ends dashes where they should end; other
// caps would reach into the gaps.
wxPen PassagePen(PassageKind kind, Tone tone, int width) {
  const bool sunwarp = kind == PassageKind::kSunwarp;
  wxColour colour = Rgb(sunwarp ? MapPalette::kSunwarp : MapPalette::kPassage);
  if (tone == Tone::kBright)
    colour = Rgb(sunwarp ? MapPalette::kSunwarpBright : MapPalette::kBright);
  if (tone == Tone::kQuiet)
    colour = Rgb(sunwarp ? MapPalette::kQuietSunwarp : MapPalette::kQuietPassage);
  wxPenStyle style = wxPENSTYLE_SOLID;
  if (kind == PassageKind::kPainting) style = wxPENSTYLE_SHORT_DASH;
  if (kind == PassageKind::kSunwarp || kind == PassageKind::kWarp) style = wxPENSTYLE_DOT;
  wxPen pen(colour, width, style);
  pen.SetCap(wxCAP_BUTT);
  return pen;
}

// Whether a line from a to b may cross the panel: its box does.
bool MayShow(const wxRect& panel, wxPoint a, wxPoint b) {
  // Built from two corners, both inside the rectangle, so a level line still has a height of 1 and
  // can intersect. The margin allows for the pen's width. A slanting line may pass the test
  // without touching the panel, which costs a needless drawing but loses nothing.
  wxRect box(wxPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
             wxPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
  return panel.Intersects(box.Inflate(2));
}

}  // namespace

// These are defaulted here rather than at their declaration because the pointer to TextCache needs
// the complete class to delete it.
DrawnMap::~DrawnMap() = default;
DrawnMap::DrawnMap(DrawnMap&&) noexcept = default;
DrawnMap& DrawnMap::operator=(DrawnMap&&) noexcept = default;

DrawnMap::DrawnMap(MapFile file)
    : file_(std::move(file)),
      ground_(Rgb(MapPalette::kGround)),
      text_cache_(std::make_unique<TextCache>()) {
  for (size_t i = 0; i < file_.nodes.size(); ++i) {
    // Waypoints are left out, so NodeNamed does not find them. Of two areas with the same name the
    // first keeps the entry.
    if (!file_.nodes[i].waypoint) node_of_area_.emplace(file_.nodes[i].name, static_cast<int>(i));
  }
  // Counts how many passages end at each node, which later decides which stub bears a name. The
  // ends are used as indexes unchecked, so they must be valid nodes.
  passages_of_.assign(file_.nodes.size(), 0);
  for (const MapPassageRecord& passage : file_.passages) {
    ++passages_of_[passage.from];
    ++passages_of_[passage.to];
  }
}

// Gives -1 for an unknown name, the same value that stands for no focus.
int DrawnMap::NodeNamed(const std::string& area) const {
  auto it = node_of_area_.find(area);
  return it == node_of_area_.end() ? -1 : it->second;
}

wxRect DrawnMap::MarkerRect(int node, const MapView& view) const {
  const MapNodeRecord& record = file_.nodes.at(node);
  if (record.waypoint) return DotRect(node, view);
  const Transform to{view, ScaleOf(view, file_)};
  // The side follows the card scale while the centre follows the full scale, so zooming in spreads
  // the markers apart after they have stopped growing.
  const int side =
      std::clamp(Round(record.side * CardScale(to.scale)), kSmallestMarker, kLargestMarker);
  const wxPoint centre = to.At(record.centre);
  // Halving drops the remainder: a side of 15 around 100 covers 93 to 107, and a side of 14 covers
  // 93 to 106.
  return {centre.x - side / 2, centre.y - side / 2, side, side};
}

wxRect DrawnMap::DotRect(int node, const MapView& view) const {
  const MapNodeRecord& record = file_.nodes.at(node);
  const Transform to{view, ScaleOf(view, file_)};
  // An area's dot at scale 0.1 would be 2 pixels and is raised to 4; at 0.5 it is 12; at 1 it
  // would be 24 and is held at 14.
  const int natural = Round((record.waypoint ? record.side : kAreaDot) * to.scale);
  const int side = std::clamp(natural, kSmallestDot, kLargestDot);
  const wxPoint centre = to.At(record.centre);
  return {centre.x - side / 2, centre.y - side / 2, side, side};
}

// The scale for a node's marker, name and number: that of the map until names reach kLargestName,
// and fixed from there on. With names laid out at twice kLargestName the limit is 0.5, so at scale
// 0.8 the cards stay at 0.5.
double DrawnMap::CardScale(double scale) const {
  return std::min(scale, static_cast<double>(kLargestName) / std::max(file_.name_size, 1));
}

// Places a part of a node's card by its distance from the centre: the centre moves with the full
// scale, the distance with the card scale. With scale 2, card scale 1 and no offset, a centre at
// 100 and a part starting at 120 give 200 + 20 = 220, not 240, so name and number stay close to
// the marker.
wxRect DrawnMap::CardRect(const MapNodeRecord& node, const MapRect& part,
                          const MapView& view) const {
  const double scale = ScaleOf(view, file_);
  const double card = CardScale(scale);
  const double x = view.x + node.centre.x * scale;
  const double y = view.y + node.centre.y * scale;
  const int left = Round(x + (part.left - node.centre.x) * card);
  const int top = Round(y + (part.top - node.centre.y) * card);
  return {left, top, Round(x + (part.right - node.centre.x) * card) - left,
          Round(y + (part.bottom - node.centre.y) * card) - top};
}

// One flag for each node: the focus and its direct neighbours, whichever way the passage was
// recorded. A negative focus marks nothing; any other must be a valid index.
std::vector<bool> DrawnMap::FocusAndWhereItLeads(int focus) const {
  std::vector<bool> marked(file_.nodes.size(), false);
  if (focus < 0) return marked;
  marked[focus] = true;
  for (const MapPassageRecord& passage : file_.passages) {
    if (passage.from == focus) marked[passage.to] = true;
    if (passage.to == focus) marked[passage.from] = true;
  }
  return marked;
}

// Needs one look for each node; Draw turns back before reaching this when the counts differ.
bool DrawnMap::AsMarker(size_t node, const std::vector<MapNodeLook>& looks) const {
  return !file_.nodes[node].waypoint && looks[node].shown;
}

// Entries are made on first use and must stay where they are: DrawNames keeps pointers to them
// while asking for further sizes, and the text cache uses their addresses as keys.
DrawnMap::Fonts& DrawnMap::FontsOf(int size, bool bold) {
  auto [it, made] = fonts_.try_emplace({size, bold});
  if (made) {
    it->second.font = wxFont(wxFontInfo(wxSize(0, size)).FaceName(FromUtf8(file_.font)).Bold(bold));
  }
  return it->second;
}

// Measures a text once for each font. A new text changes the dc's font and a known one does not,
// so callers cannot count on either font afterwards and set their own before drawing.
int DrawnMap::WidthOf(wxDC& dc, Fonts& fonts, const std::string& text) {
  auto [it, made] = fonts.widths.try_emplace(text, 0);
  if (made) {
    dc.SetFont(fonts.font);
    it->second = dc.GetTextExtent(FromUtf8(text)).x;
  }
  return it->second;
}

void DrawnMap::DrawGroups(wxDC& dc, const wxRect& panel, const MapView& view, double scale) {
  const Transform to{view, scale};
  const int title_size = std::min(Round(file_.title_size * scale), kLargestTitle);
  dc.SetPen(wxPen(Rgb(MapPalette::kGroupEdge), 1));
  dc.SetBrush(wxBrush(Rgb(MapPalette::kGroupFill)));
  for (const MapGroupRecord& group : file_.groups) {
    const wxRect box = to.Of(group.box);
    if (panel.Intersects(box)) dc.DrawRoundedRectangle(box, std::max(2.0, 10 * scale));
  }
  // Titles shrink with the map and are dropped once unreadable: one laid out at 40 would be 6
  // pixels at scale 0.15 and is left out, while at scale 1 it is held at 22.
  if (title_size < kSmallestTitle) return;
  Fonts& fonts = FontsOf(title_size, false);
  dc.SetFont(fonts.font);
  dc.SetTextForeground(Rgb(MapPalette::kTitle));
  // A second loop, so that no group's box can cover a title already drawn.
  for (const MapGroupRecord& group : file_.groups) {
    const wxRect box = to.Of(group.title_box);
    if (!panel.Intersects(box)) continue;
    const wxSize extent = dc.GetTextExtent(FromUtf8(group.title));
    dc.DrawText(FromUtf8(group.title), box.x, box.y + (box.height - extent.y) / 2);
  }
}

void DrawnMap::DrawPassages(wxDC& dc, const wxRect& panel, const MapView& view, double scale,
                            const std::vector<MapNodeLook>& looks, int focus) {
  const Transform to{view, scale};
  // One pixel wide below scale 0.75, two from there on.
  const int faint_width = std::clamp(Round(2 * scale), 1, 2);
  const double stub = std::max(6.0, file_.stub_length * scale);
  // The segments of each look together, so that the pen is set once for each.
  std::map<std::pair<Tone, PassageKind>, std::vector<std::pair<wxPoint, wxPoint>>> segments;
  auto add = [&](Tone tone, PassageKind kind, wxPoint a, wxPoint b) {
    if (MayShow(panel, a, b)) segments[{tone, kind}].emplace_back(a, b);
  };
  for (const MapPassageRecord& passage : file_.passages) {
    const bool bright = focus >= 0 && (passage.from == focus || passage.to == focus);
    // Being at the focus outweighs the rest. Otherwise one end shown as a marker is enough for
    // faint, and quiet is left for passages between two dots.
    const Tone tone = bright                                                         ? Tone::kBright
                      : AsMarker(passage.from, looks) || AsMarker(passage.to, looks) ? Tone::kFaint
                                                                                     : Tone::kQuiet;
    // A passage meant as stubs is drawn along its whole path while one of its ends has the focus.
    if (!passage.stub || bright) {
      for (size_t i = 1; i < passage.path.size(); ++i) {
        add(tone, passage.kind, to.At(passage.path[i - 1]), to.At(passage.path[i]));
      }
      continue;
    }
    // A stub at each end, pointing along the path; the one at the end with fewer passages (the
    // hub's spoke) names where it leads.
    const bool named_at_start = passages_of_[passage.from] <= passages_of_[passage.to];
    for (bool at_start : {true, false}) {
      const wxPoint end = to.At(at_start ? passage.path.front() : passage.path.back());
      // The path needs at least two points, as the neighbour of each end is read unchecked.
      const wxPoint next =
          to.At(at_start ? passage.path[1] : passage.path[passage.path.size() - 2]);
      const double length = std::hypot(next.x - end.x, next.y - end.y);
      // Both points fell on one pixel: there is no direction to draw in, and the division below
      // would be by zero.
      if (length < 1) continue;
      // A stub stays within the first stretch of the path, however short. With a stub of 20 and a
      // stretch of 80 the share is 0.25, so from x 100 towards 180 the tip lies at 120.
      const double share = std::min(1.0, stub / length);
      const wxPoint tip(end.x + Round((next.x - end.x) * share),
                        end.y + Round((next.y - end.y) * share));
      add(tone, passage.kind, end, tip);
      if (at_start == named_at_start && panel.Contains(tip)) {
        // Records the node at the other end, and which side of the tip the name goes on so that it
        // continues the stub; an upright stub counts as pointing right.
        stub_tips_.push_back({at_start ? passage.to : passage.from, tip, next.x >= end.x});
      }
    }
  }
  // The faint ones first, the bright ones over them. Thin faint lines need no smoothing, which
  // costs more than all else on the map.
  wxGraphicsContext* graphics = dc.GetGraphicsContext();
  // The map is sorted by tone first, in the order in which Tone lists them, which is what puts
  // bright lines on top.
  for (const auto& [look, lines] : segments) {
    const bool bright = look.first == Tone::kBright;
    if (graphics != nullptr) {
      graphics->SetAntialiasMode(bright ? wxANTIALIAS_DEFAULT : wxANTIALIAS_NONE);
    }
    dc.SetPen(PassagePen(look.second, look.first, faint_width + (bright ? 1 : 0)));
    for (const auto& [a, b] : lines) dc.DrawLine(a, b);
  }
  // Markers and names are drawn through the same context, so smoothing has to be back on.
  if (graphics != nullptr) graphics->SetAntialiasMode(wxANTIALIAS_DEFAULT);
}

// Places texts one after another, each keeping its spot if nothing placed earlier is in the way,
// and draws them together at the end. Precedence therefore decides who is seen where room is
// short.
void DrawnMap::DrawNames(wxDC& dc, const wxRect& panel, const MapView& view, double scale,
                         const std::vector<MapNodeLook>& looks, const std::vector<wxRect>& markers,
                         int focus) {
  const double natural = file_.name_size * scale;
  // When false, names are held at kSmallestName although the map is smaller than that, so they no
  // longer match the places laid out for them.
  const bool laid_out_size = Round(natural) >= kSmallestName;
  const int name_size = std::clamp(Round(natural), kSmallestName, kLargestName);
  const int waypoint_size = std::min(Round(file_.waypoint_name_size * scale), kLargestWaypointName);

  // What the area in focus leads to is named brightly.
  const std::vector<bool> bright = FocusAndWhereItLeads(focus);

  // In order of precedence: the most in reach first, then what has something left, what is
  // done, and the waypoints.
  std::vector<std::tuple<int, int, int>> order;
  for (size_t i = 0; i < file_.nodes.size(); ++i) {
    const MapNodeLook& look = looks[i];
    int rank = 3;
    if (AsMarker(i, looks)) {
      rank = look.in_reach > 0 ? 0 : look.state == MarkerState::kDone ? 2 : 1;
    } else if (waypoint_size < kSmallestWaypointName) {
      continue;
    }
    // The count is negated so that an ascending sort puts the largest first: with 5 and 2 in
    // reach, -5 comes before -2. The index settles ties, so equal nodes do not swap places between
    // drawings.
    order.emplace_back(rank, -look.in_reach, static_cast<int>(i));
  }
  std::sort(order.begin(), order.end());

  // A node's own marker does not count, as its name belongs beside it; -1 exempts no marker. Texts
  // count even when they are the node's own, so a number already placed can keep its name out.
  auto covers_something = [&](const wxRect& box, int node) {
    for (size_t i = 0; i < markers.size(); ++i) {
      if (static_cast<int>(i) != node && !markers[i].IsEmpty() && markers[i].Intersects(box)) {
        return true;
      }
    }
    for (const DrawnText& text : texts_) {
      if (text.box.Intersects(box)) return true;
    }
    return false;
  };

  // What is to be drawn, gathered first so that each font and colour is set once: setting
  // them costs more than drawing a name.
  struct Line {
    Fonts* fonts;
    wxColour colour;
    wxString text;
    wxPoint at;
  };
  std::vector<Line> to_draw;
  // Text stands on a plate of what lies around it, which hides the passages behind it.
  std::vector<wxRect> plates[2];  // on the ground, in a group's box
  auto plate = [&](const MapNodeRecord& record, const wxRect& box) {
    plates[record.group >= 0 ? 1 : 0].push_back(box);
  };
  for (const auto& [rank, minus_in_reach, node] : order) {
    const MapNodeRecord& record = file_.nodes[node];
    const MapNodeLook& look = looks[node];
    const wxRect label = CardRect(record, record.label, view);
    // The margin is wide because a name at the smallest readable size may run past its label, and
    // the number has a place of its own.
    if (!panel.Intersects(wxRect(label).Inflate(label.width + 40, 20))) continue;

    const bool as_marker = AsMarker(node, looks);
    if (as_marker && look.in_reach > 0 && look.state != MarkerState::kNoSlot) {
      const wxRect slot = CardRect(record, record.count, view);
      Fonts& fonts = FontsOf(name_size, true);
      std::string number = std::to_string(std::min(look.in_reach, 999));
      // For a slot from 50 to 79, a number 12 wide starts at 68 and ends at 79; one 40 wide starts
      // at 50 and runs over the end.
      const int width = WidthOf(dc, fonts, number);
      const int height = Round(name_size * 1.2);
      // Against the name when there is room, else starting at the marker's side.
      const wxRect box(std::max(slot.x, slot.GetRight() + 1 - width),
                       slot.y + (slot.height - height) / 2, width, height);
      if (!covers_something(box, node)) {
        plate(record, box);
        to_draw.push_back({&fonts, Rgb(MapPalette::kNumber), FromUtf8(number), box.GetTopLeft()});
        texts_.push_back({node, box, name_size, true, std::move(number)});
      }
    }

    const int wanted = as_marker ? name_size : waypoint_size;
    const bool as_laid_out = !as_marker || laid_out_size;
    int size = wanted;
    Fonts* fonts = &FontsOf(size, false);
    int width = 0;
    for (const std::string& line : record.lines) width = std::max(width, WidthOf(dc, *fonts, line));
    // The system may draw a little wider than the map was measured for: the name is made to fit
    // its place, as long as it stays readable.
    if (as_laid_out && width > label.width + 1) {
      // A size of 20 that gives a width of 110 for a label of 100 becomes 20 * 100 / 110 = 18. The
      // floor may leave the name wider than its label, so the width is measured again for the
      // overlap test.
      const int fitted = std::max(as_marker ? kSmallestName : kSmallestWaypointName,
                                  size * label.width / std::max(width, 1));
      if (fitted < size) {
        size = fitted;
        fonts = &FontsOf(size, false);
        width = 0;
        for (const std::string& line : record.lines) {
          width = std::max(width, WidthOf(dc, *fonts, line));
        }
      }
    }
    const int lines = static_cast<int>(record.lines.size());
    // At the laid-out size the label's height is shared among the lines, 36 for two lines giving
    // 18 each; otherwise the spacing comes from the font, centred on the label.
    const int pitch = as_laid_out ? label.height / std::max(lines, 1) : Round(size * 1.2);
    const int top = label.y + (label.height - pitch * lines) / 2;
    const wxRect box(label.x, top, width, pitch * lines);
    // A name is left out as a whole, not moved or shortened.
    if (covers_something(box, node)) continue;

    plate(record, box);
    wxColour colour = Rgb(MapPalette::kName);
    if (!as_marker) colour = Rgb(MapPalette::kWaypointName);
    if (as_marker && look.state == MarkerState::kDone) colour = Rgb(MapPalette::kDoneName);
    // Set last, so the focus and its neighbours are bright even when done or a waypoint.
    if (bright[node]) colour = Rgb(MapPalette::kBright);
    // A negative height means not measured yet; it is kept with the font for later drawings.
    if (fonts->line_height < 0) {
      dc.SetFont(fonts->font);
      fonts->line_height = dc.GetCharHeight();
    }
    for (int i = 0; i < lines; ++i) {
      to_draw.push_back({fonts, colour, FromUtf8(record.lines[i]),
                         wxPoint(box.x, box.y + i * pitch + (pitch - fonts->line_height) / 2)});
    }
    std::string text;
    for (const std::string& line : record.lines) text += (text.empty() ? "" : " ") + line;
    texts_.push_back({node, box, size, false, std::move(text)});
  }

  // Last, where room is left: at a stub's tip, the name of the room it leads to.
  if (waypoint_size >= kSmallestWaypointName) {
    Fonts& fonts = FontsOf(waypoint_size, false);
    if (fonts.line_height < 0) {
      dc.SetFont(fonts.font);
      fonts.line_height = dc.GetCharHeight();
    }
    for (const StubTip& stub : stub_tips_) {
      const std::string& name = file_.nodes[stub.leads_to].name;
      const int width = WidthOf(dc, fonts, name);
      const int gap = 3;
      const wxRect box(stub.rightwards ? stub.tip.x + gap : stub.tip.x - gap - width,
                       stub.tip.y - fonts.line_height / 2, width, fonts.line_height);
      // Unlike the names of nodes, which may be cut by the panel's edge, these must fit inside it
      // completely.
      if (!panel.Contains(box) || covers_something(box, -1)) continue;
      const Transform to{view, scale};
      // A tip belongs to no node, so the middle of the text tells whether it stands in a group's
      // box and which colour its plate takes.
      const bool in_group =
          std::any_of(file_.groups.begin(), file_.groups.end(), [&](const MapGroupRecord& group) {
            return to.Of(group.box).Contains(box.GetPosition() + box.GetSize() / 2);
          });
      plates[in_group ? 1 : 0].push_back(box);
      to_draw.push_back({&fonts, Rgb(MapPalette::kWaypointName), FromUtf8(name), box.GetTopLeft()});
      // Node -1 marks a text that stands for no node.
      texts_.push_back({-1, box, waypoint_size, false, name});
    }
  }

  dc.SetPen(*wxTRANSPARENT_PEN);
  for (int in_group = 0; in_group < 2; ++in_group) {
    dc.SetBrush(wxBrush(in_group ? Rgb(MapPalette::kGroupFill) : ground_));
    // Plates go down before any text is drawn, so none can hide a neighbouring name.
    for (const wxRect& box : plates[in_group]) dc.DrawRectangle(box);
  }
  // The order of font addresses means nothing; it just brings equal fonts and colours together.
  // The texts' boxes do not overlap, so drawing them in another order does not change the picture.
  std::stable_sort(to_draw.begin(), to_draw.end(), [](const Line& a, const Line& b) {
    return std::make_tuple(a.fonts, a.colour.GetRGB()) <
           std::make_tuple(b.fonts, b.colour.GetRGB());
  });
#ifdef __WXGTK__
  // With a cairo context the cached layouts are used, and the saved state keeps the text's colour
  // from leaking into later drawing. A dc without one goes on to the plain way below.
  if (cairo_t* cairo = text_cache_->Begin(dc)) {
    cairo_save(cairo);
    for (const Line& line : to_draw) {
      text_cache_->Draw(cairo, line.fonts, line.fonts->font, line.text, line.colour, line.at);
    }
    cairo_restore(cairo);
    return;
  }
#endif
  const Fonts* font_set = nullptr;
  std::optional<wxColour> colour_set;
  for (const Line& line : to_draw) {
    if (line.fonts != font_set) {
      dc.SetFont(line.fonts->font);
      font_set = line.fonts;
    }
    if (colour_set != line.colour) {
      dc.SetTextForeground(line.colour);
      colour_set = line.colour;
    }
    dc.DrawText(line.text, line.at);
  }
}

void DrawnMap::Draw(wxDC& dc, const wxSize& panel_size, const MapView& view,
                    const std::vector<MapNodeLook>& looks, int focus, bool hybrid) {
  // Both lists describe one drawing; anything left over would block names at places that are empty
  // now.
  texts_.clear();
  stub_tips_.clear();
  const wxRect panel(panel_size);
  const double scale = ScaleOf(view, file_);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ground_));
  dc.DrawRectangle(panel);
  // The code below reads looks by node index, so with a mismatch the panel shows bare ground.
  if (looks.size() != file_.nodes.size()) return;

  DrawGroups(dc, panel, view, scale);
  DrawPassages(dc, panel, view, scale, looks, focus);

  std::vector<wxRect> markers(file_.nodes.size());
  const std::vector<bool> framed = FocusAndWhereItLeads(focus);
  for (size_t i = 0; i < file_.nodes.size(); ++i) {
    const wxRect marker = AsMarker(i, looks) ? MarkerRect(static_cast<int>(i), view)
                                             : DotRect(static_cast<int>(i), view);
    // Stored before the panel test, so names near the edge also avoid markers that are just out of
    // sight.
    markers[i] = marker;
    if (!panel.Intersects(wxRect(marker).Inflate(kFrameGap + 2))) continue;
    if (!AsMarker(i, looks)) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(Rgb(framed[i] ? MapPalette::kBright : MapPalette::kWaypoint)));
      dc.DrawEllipse(marker);
      continue;
    }
    // The fourth argument grows with the marker but is at least 1: a width of 74 gives 5, 30 gives
    // 2, and 10, which would give 0, gives 1.
    DrawMarker(dc, marker.GetTopLeft(), marker.width, std::max(1, marker.width * 5 / 74),
               looks[i].state, hybrid);
    if (framed[i]) {
      dc.SetPen(wxPen(Rgb(MapPalette::kBright), 2));
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(wxRect(marker).Inflate(kFrameGap));
    }
  }
  // Runs last because it needs the rectangle of each node's marker or dot.
  DrawNames(dc, panel, view, scale, looks, markers, focus);
}
