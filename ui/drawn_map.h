#pragma once

// The map drawn from its file (map_file/), at screen resolution for any view: the ground, the
// groups' boxes and titles, the passages (faint, the long ones as short stubs whose tip names the
// room the spoke leads to where there is room, those of the area in focus bright and whole, with
// the areas they lead to framed), each shown area's marker with
// its number of locations in reach beside it, and the names as text; the areas that are not shown
// and the waypoints as small dots with smaller names. It knows nothing of how an
// area's state is worked out: the caller hands it a look per node.
//
// Names are drawn as large as the view makes them, up to kLargestName; where that would be below
// kSmallestName (a window smaller than the map was laid out for) they are drawn at kSmallestName
// and give way where they would cover another name or a marker, in this order of precedence: the
// areas with the most locations in reach, then the others with something left to do, then the
// areas that are done, then the waypoints. Zoomed in, they all come back. User-interface thread
// only.

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_file/map_file.h"
#include "ui/marker_style.h"

// The part of the map the panel shows: the whole map scaled to width x height panel pixels, its
// top-left corner at (x, y) in the panel (left of or above the panel once zoomed in).
struct MapView {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool operator==(const MapView&) const = default;
};

// How one node of the map is drawn.
struct MapNodeLook {
  // An area's marker is drawn; else it is drawn as a waypoint is, a dot with a smaller name.
  bool shown = false;
  MarkerState state = MarkerState::kNoSlot;
  int in_reach = 0;  // the number beside the marker; none when 0
};

// A name or number as it was drawn, in panel pixels.
struct DrawnText {
  int node = -1;  // -1 for the name at a stub's tip, of the node the stub leads to
  wxRect box;
  int size = 0;  // the text's height in pixels
  bool number = false;
  std::string text;  // the number, or the name's lines joined by blanks
};

class DrawnMap {
 public:
  static constexpr int kSmallestName = 9;
  static constexpr int kLargestName = 18;
  // A marker never shrinks below this many pixels, nor grows beyond the other, whatever the view.
  static constexpr int kSmallestMarker = 14;
  static constexpr int kLargestMarker = 48;

  explicit DrawnMap(MapFile file);
  ~DrawnMap();
  DrawnMap(DrawnMap&&) noexcept;
  DrawnMap& operator=(DrawnMap&&) noexcept;

  const MapFile& File() const { return file_; }
  // The node of the area of this name; -1 for none.
  int NodeNamed(const std::string& area) const;

  // The node's marker (a waypoint's dot) in panel pixels for the view.
  wxRect MarkerRect(int node, const MapView& view) const;

  // Draws the map for the view into a panel of `panel` pixels, a look per node. `focus` is the
  // node whose passages stand out, or -1; `hybrid` as for DrawMarker.
  void Draw(wxDC& dc, const wxSize& panel, const MapView& view,
            const std::vector<MapNodeLook>& looks, int focus, bool hybrid);

  // The colour of the map's ground outside the groups' boxes, under the names there too:
  // MapPalette::kGround unless changed.
  void SetGround(const wxColour& ground) { ground_ = ground; }
  const wxColour& Ground() const { return ground_; }

  // The names and numbers of the last drawing.
  const std::vector<DrawnText>& LastTexts() const { return texts_; }

 private:
  struct Fonts {
    wxFont font;
    std::map<std::string, int> widths;
    int line_height = -1;  // once measured
  };
  // The system's text layout, kept from one paint to the next where the toolkit draws with it:
  // laying a text out costs far more than drawing it.
  class TextCache;
  // The face of the map at a height of `size` pixels (bold for the numbers), with the widths of
  // the texts measured in it so far.
  Fonts& FontsOf(int size, bool bold);
  // The dot that stands for a waypoint, or for an area that has none of the slot's locations.
  wxRect DotRect(int node, const MapView& view) const;
  // How a card (an area's marker, number and name) is scaled: with the map, until its name is
  // as large as names get; beyond, the cards keep that size at their places.
  double CardScale(double scale) const;
  wxRect CardRect(const MapNodeRecord& node, const MapRect& part, const MapView& view) const;
  // The node in focus and the nodes its passages lead to; none without a focus (-1).
  std::vector<bool> FocusAndWhereItLeads(int focus) const;
  // Whether the node is drawn as an area's marker, not as a dot.
  bool AsMarker(size_t node, const std::vector<MapNodeLook>& looks) const;
  int WidthOf(wxDC& dc, Fonts& fonts, const std::string& text);

  void DrawGroups(wxDC& dc, const wxRect& panel, const MapView& view, double scale);
  void DrawPassages(wxDC& dc, const wxRect& panel, const MapView& view, double scale,
                    const std::vector<MapNodeLook>& looks, int focus);
  void DrawNames(wxDC& dc, const wxRect& panel, const MapView& view, double scale,
                 const std::vector<MapNodeLook>& looks, const std::vector<wxRect>& markers,
                 int focus);

  MapFile file_;
  wxColour ground_;
  std::map<std::string, int> node_of_area_;
  std::vector<int> passages_of_;  // by node
  // The tips of the last drawing's stubs at the end with fewer passages, and where each leads.
  struct StubTip {
    int leads_to = -1;
    wxPoint tip;
    bool rightwards = true;
  };
  std::vector<StubTip> stub_tips_;
  std::map<std::pair<int, bool>, Fonts> fonts_;
  std::vector<DrawnText> texts_;
  std::unique_ptr<TextCache> text_cache_;
};
