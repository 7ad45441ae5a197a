#pragma once

// BroadcastWindow: "Vantrel broadcast", a second top-level window for a streaming program to
// capture, without menus or status bar: the map as the main window draws it (a TrackerPanel that
// shows the main one's states, zoomed on its own) on a flat background of the player's choice,
// which a streaming program can key out, and under it, unless switched off, a strip with the
// counts and the last items received. Its context menu switches the strip, chooses the
// background and fits the map. It names the slot and the server only where the player has let
// the views for streaming do so (stream_shows_connection), and never the room's password; its
// title is always the same, so that a streaming program finds it again.
//
// Its size, place, zoom, strip and background are kept in the configuration: the choices at
// once, the rest when it closes, or when the main window closes while it is open (which closes
// it too, and opens it again at the next start). Closing it leaves the tracker running.
// User-interface thread only.

#include <wx/frame.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window_placer.h"
#include "config/app_config.h"

class TrackerPanel;
class wxMenu;

// The strip under the broadcast window's map.
class BroadcastStrip : public wxWindow {
 public:
  // How many of the last items received it names at most, the newest first.
  static constexpr size_t kMostItems = 5;

  explicit BroadcastStrip(wxWindow* parent);

  // What it shows from the next paint on: the counts ("Checked C of N · R in reach"; empty while
  // no slot is followed), the names of the last items received, newest first, and what names
  // the slot and the server (empty unless the player allowed it).
  void SetContent(const wxString& counts, std::vector<wxString> items, const wxString& identity);

  // A text as the last paint drew it.
  struct Text {
    wxRect box;
    std::string text;
  };
  const std::vector<Text>& LastTexts() const { return texts_; }

 private:
  void OnPaint(wxPaintEvent& event);

  wxString counts_;
  std::vector<wxString> items_;
  wxString identity_;
  std::vector<Text> texts_;
};

class BroadcastWindow : public wxFrame {
 public:
  // The size of a broadcast window that has none saved.
  static const wxSize kDefaultSize;
  // The backgrounds offered in the context menu besides the map's own, 0xRRGGBB, with their names.
  struct Background {
    const char* name;
    uint32_t rgb;
  };
  static const std::vector<Background>& OfferedBackgrounds();

  // Shows what `main_panel` shows (on its map) and is placed, zoomed and dressed as `saved` says.
  // `parent`, the main window, takes it along when it closes.
  BroadcastWindow(wxWindow* parent, const TrackerPanel& main_panel, const BroadcastSettings& saved);
  ~BroadcastWindow() override;

  // After each redraw of the main window: its map's states and counts, the last items received.
  void ShowStatesOf(const TrackerPanel& main_panel);

  // The strip switched on or off, and the background: each is kept in the configuration at once.
  void SetStripShown(bool shown);
  bool IsStripShown() const;
  void SetBackground(std::optional<uint32_t> rgb);
  std::optional<uint32_t> GetBackground() const { return background_; }

  // The settings as they would be kept now, with `open` as given.
  BroadcastSettings CurrentSettings(bool open) const;
  bool IsPlacing() const { return placer_.IsPlacing(); }

  // The context menu as it opens now, its choices reaching this window.
  std::unique_ptr<wxMenu> MakeContextMenu() const;

  TrackerPanel* GetMapPanel() const { return panel_; }
  BroadcastStrip* GetStrip() const { return strip_; }

 private:
  void OnContextMenu(wxContextMenuEvent& event);
  void OnMenu(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void ChooseOtherBackground();
  // Writes the configuration's broadcast settings; a failure is logged.
  void Keep(const BroadcastSettings& settings) const;

  TrackerPanel* panel_ = nullptr;
  BroadcastStrip* strip_ = nullptr;
  std::optional<uint32_t> background_;
  WindowPlacer placer_{*this};
};
