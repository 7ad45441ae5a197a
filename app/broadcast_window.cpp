/*
 * Shows a second view of the main window's map with a strip of texts under it, and keeps the
 * player's choices for it. ShowStatesOf carries the main panel's states to the map and turns its
 * view into the strip's three texts, which the strip stores and draws at its next paint. Menu
 * commands and the Ctrl+B key meet in OnMenu, which changes the window through the same setters
 * that other code can call. Those setters save one choice at a time through Keep, while closing
 * saves a full set from CurrentSettings.
 */
#include "app/broadcast_window.h"

#include <wx/accel.h>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>
#include <utility>

#include "app/program_icons.h"
#include "app/progress_text.h"
#include "app/version.h"
#include "connection/ap_state.h"
#include "slot_state/hints.h"
#include "tracker/tracker_view.h"
#include "ui/marker_style.h"
#include "ui/received_items_pane.h"
#include "ui/tracker_panel.h"
#include "ui/utf8_text.h"
#include "util/log.h"

namespace {

// The ids start above those wxWidgets reserves. ID_FIRST_BACKGROUND must stay last: the offered
// backgrounds take the ids from it upwards by their index, so an entry after it would share its id
// with the second background.
enum BroadcastMenuId : int {
  ID_STRIP = wxID_HIGHEST + 1,
  ID_FIT,
  ID_CLOSE,
  ID_MAP_GROUND,
  ID_OTHER_BACKGROUND,
  // The offered backgrounds, in their order.
  ID_FIRST_BACKGROUND,
};

constexpr const char* kTitle = "Vantrel broadcast";
// The strip's texts keep this far from its edges and from each other.
constexpr int kStripPadding = 8;
constexpr int kStripGap = 24;

wxColour Rgb(const unsigned char (&rgb)[3]) { return wxColour(rgb[0], rgb[1], rgb[2]); }
// Splits 0xRRGGBB into its bytes: 0xff00ff gives red 255, green 0 and blue 255.
// ChooseOtherBackground packs a colour the opposite way.
wxColour ColourOf(uint32_t rgb) {
  return wxColour((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// The names of the last items the slot received, the newest first.
std::vector<wxString> LastItemNames(const SlotSnapshot& slot, size_t count) {
  // Received items are stored oldest first, so the walk goes backwards and stops at `count` names
  // or at the first item, whichever comes sooner.
  const std::vector<ReceivedItem>& items = slot.ReceivedItems();
  std::vector<wxString> names;
  for (auto item = items.rbegin(); item != items.rend() && names.size() < count; ++item) {
    names.push_back(ItemName(item->item_id));
  }
  return names;
}

}  // namespace

BroadcastStrip::BroadcastStrip(wxWindow* parent) : wxWindow(parent, wxID_ANY) {
  // OnPaint covers the whole client area itself; with this style the system does not erase it
  // beforehand, which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxFont font = GetFont();
  font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.2);
  SetFont(font);
  // Measured after SetFont, because the height follows the enlarged font. The width of -1 leaves
  // the sizer free to choose it.
  SetMinSize(wxSize(-1, GetCharHeight() + 2 * kStripPadding));
  Bind(wxEVT_PAINT, &BroadcastStrip::OnPaint, this);
}

void BroadcastStrip::SetContent(const wxString& counts, std::vector<wxString> items,
                                const wxString& identity) {
  // The main window's redraws often bring the same texts again; they cost no repaint here.
  if (counts == counts_ && items == items_ && identity == identity_) return;
  counts_ = counts;
  items_ = std::move(items);
  identity_ = identity;
  Refresh(false);
}

void BroadcastStrip::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  // The list describes a single paint, so the boxes of the one before must go first.
  texts_.clear();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(Rgb(MapPalette::kGroupFill)));
  dc.DrawRectangle(wxRect(size));
  dc.SetPen(wxPen(Rgb(MapPalette::kGroupEdge), 1));
  dc.DrawLine(0, 0, size.x, 0);

  const wxFont plain = GetFont();
  const wxFont bold = plain.Bold();
  // Draws one text centred in height and records where it went. The returned box lets the caller
  // move `left` or `right` past it.
  auto draw = [&](const wxString& text, const wxFont& font, const wxColour& colour, int x) {
    dc.SetFont(font);
    dc.SetTextForeground(colour);
    const wxSize extent = dc.GetTextExtent(text);
    const wxRect box(x, (size.y - extent.y) / 2, extent.x, extent.y);
    dc.DrawText(text, box.GetTopLeft());
    texts_.push_back({box, text.utf8_string()});
    return box;
  };
  auto width_of = [&](const wxString& text, const wxFont& font) {
    dc.SetFont(font);
    return dc.GetTextExtent(text).x;
  };

  // `left` and `right` bound the room still free, and the texts claim it in order of importance:
  // counts, identity, items. In a strip 600 wide they start at 8 and 592. Counts 100 wide move
  // `left` to 132; an identity 150 wide then fits, is drawn at 442 and moves `right` to 418, which
  // leaves 286 for the items.
  int left = kStripPadding;
  int right = size.x - kStripPadding;
  const wxString counts = counts_.empty() ? wxString("Not connected") : counts_;
  // GetRight() is the last pixel inside the box, so 1 is added to reach the first free one.
  left = draw(counts, bold, Rgb(MapPalette::kName), left).GetRight() + 1 + kStripGap;
  if (!identity_.empty() && width_of(identity_, plain) <= right - left) {
    right = draw(identity_, plain, Rgb(MapPalette::kTitle), right - width_of(identity_, plain)).x -
            kStripGap;
  }
  if (items_.empty()) return;
  // As many of the newest items as there is room for.
  const wxString label = "Received:";
  const wxString separator = L" \u00b7 ";
  // The label is drawn only if the newest item fits behind it, so it never stands alone.
  if (width_of(label, plain) + width_of(items_.front(), bold) + kStripPadding > right - left) {
    return;
  }
  left = draw(label, plain, Rgb(MapPalette::kTitle), left).GetRight() + 1 + kStripPadding;
  for (size_t i = 0; i < items_.size(); ++i) {
    // The separator is measured together with the item it precedes, so none is left dangling at
    // the end. The first item that does not fit ends the row, even if an older one is shorter, so
    // the names shown have no gap.
    const int needed = (i > 0 ? width_of(separator, plain) : 0) + width_of(items_[i], bold);
    if (needed > right - left) break;
    if (i > 0) left = draw(separator, plain, Rgb(MapPalette::kWaypoint), left).GetRight() + 1;
    left = draw(items_[i], bold, Rgb(MapPalette::kName), left).GetRight() + 1;
  }
}

const wxSize BroadcastWindow::kDefaultSize(960, 600);

const std::vector<BroadcastWindow::Background>& BroadcastWindow::OfferedBackgrounds() {
  // Static, so the returned reference stays valid, and the menu and its handler see the same
  // order.
  static const std::vector<Background> kOffered = {
      {"Green", 0x00ff00},
      {"Blue", 0x0000ff},
      {"Magenta", 0xff00ff},
      {"Black", 0x000000},
  };
  return kOffered;
}

BroadcastWindow::BroadcastWindow(wxWindow* parent, const TrackerPanel& main_panel,
                                 const BroadcastSettings& saved)
    : wxFrame(parent, wxID_ANY, kTitle, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE) {
  SetIcons(ProgramIcons());
  panel_ = new TrackerPanel(this, main_panel);
  strip_ = new BroadcastStrip(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel_, 1, wxEXPAND);
  sizer->Add(strip_, 0, wxEXPAND);
  SetSizer(sizer);
  // The saved choices are applied directly and not through SetStripShown and SetBackground, which
  // would write the configuration file each time the window opens.
  strip_->Show(saved.strip);
  background_ = saved.background;
  panel_->SetGround(background_ ? std::optional<wxColour>(ColourOf(*background_)) : std::nullopt);
  // The three zoom values belong together; if one is missing, the panel keeps the zoom it has.
  if (saved.zoom_percent && saved.zoom_x && saved.zoom_y) {
    panel_->SetZoom(KeptZoom{*saved.zoom_percent, *saved.zoom_x, *saved.zoom_y});
  }

  // The context menu exists only while it is open, so the shortcut in its label cannot work by
  // itself; this table makes Ctrl+B close the window at other times.
  wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'B', ID_CLOSE}};
  SetAcceleratorTable(wxAcceleratorTable(1, keys));
  Bind(wxEVT_MENU, &BroadcastWindow::OnMenu, this);
  Bind(wxEVT_CONTEXT_MENU, &BroadcastWindow::OnContextMenu, this);
  Bind(wxEVT_CLOSE_WINDOW, &BroadcastWindow::OnClose, this);

  placer_.Restore(saved.window, kDefaultSize);
  ShowStatesOf(main_panel);
}

BroadcastWindow::~BroadcastWindow() = default;

void BroadcastWindow::ShowStatesOf(const TrackerPanel& main_panel) {
  panel_->ShowStatesOf(main_panel);
  const std::shared_ptr<const TrackerView>& view = main_panel.GetView();
  wxString identity;
  // The names need all three: the player's permission, a slot that is online and a view to read
  // them from. Otherwise the identity stays empty and the strip leaves it out.
  if (GetTrackerConfig().stream_shows_connection && GetAPState().IsSlotOnline() && view) {
    const SlotGame& game = view->slot->Game();
    if (!game.slot_name.empty()) {
      identity = FromUtf8(ShownName(game.slot_name) + " on " + ShownName(game.server));
    }
  }
  std::vector<wxString> items;
  if (view && !main_panel.ShowsNoSlot())
    items = LastItemNames(*view->slot, BroadcastStrip::kMostItems);
  strip_->SetContent(ProgressText(main_panel.GetProgress()), std::move(items), identity);
}

bool BroadcastWindow::IsStripShown() const { return strip_->IsShown(); }

void BroadcastWindow::SetStripShown(bool shown) {
  strip_->Show(shown);
  // Showing or hiding a child does not make the sizer run again; this gives the strip's room to
  // the map or takes it back.
  Layout();
  // Starts from the stored settings, not from CurrentSettings, so only this choice changes and the
  // stored place and zoom stay as they were.
  BroadcastSettings settings = GetTrackerConfig().broadcast;
  settings.strip = shown;
  Keep(settings);
}

void BroadcastWindow::SetBackground(std::optional<uint32_t> rgb) {
  background_ = rgb;
  panel_->SetGround(rgb ? std::optional<wxColour>(ColourOf(*rgb)) : std::nullopt);
  panel_->Refresh(false);
  BroadcastSettings settings = GetTrackerConfig().broadcast;
  settings.background = rgb;
  Keep(settings);
}

BroadcastSettings BroadcastWindow::CurrentSettings(bool open) const {
  BroadcastSettings settings;
  settings.open = open;
  settings.window = placer_.Current();
  // Without a zoom the three values stay unset, which the constructor takes as nothing to restore.
  if (const std::optional<KeptZoom> zoom = panel_->GetZoom()) {
    settings.zoom_percent = zoom->percent;
    settings.zoom_x = zoom->x;
    settings.zoom_y = zoom->y;
  }
  settings.strip = strip_->IsShown();
  settings.background = background_;
  return settings;
}

void BroadcastWindow::Keep(const BroadcastSettings& settings) const {
  AppConfig& config = GetTrackerConfig();
  // Set before the file is written, so the choice holds for this run even if saving fails.
  config.broadcast = settings;
  std::string reason;
  if (!config.SaveFile(&reason)) {
    WriteLog("The broadcast window's settings could not be saved: " + reason);
  }
}

std::unique_ptr<wxMenu> BroadcastWindow::MakeContextMenu() const {
  auto menu = std::make_unique<wxMenu>();
  menu->AppendCheckItem(ID_STRIP, "Show the counts and the last items")->Check(IsStripShown());
  auto* backgrounds = new wxMenu();
  backgrounds->AppendRadioItem(ID_MAP_GROUND, "The map's own")->Check(!background_);
  // Tells whether an entry above "Other colour" matches. With 0x123456 none does, so that entry
  // gets the mark; 0x0000ff marks Blue.
  bool offered = !background_;
  const std::vector<Background>& choices = OfferedBackgrounds();
  for (size_t i = 0; i < choices.size(); ++i) {
    wxMenuItem* item =
        backgrounds->AppendRadioItem(ID_FIRST_BACKGROUND + static_cast<int>(i), choices[i].name);
    if (background_ == choices[i].rgb) {
      item->Check();
      offered = true;
    }
  }
  backgrounds->AppendRadioItem(ID_OTHER_BACKGROUND, L"Other colour\u2026")->Check(!offered);
  menu->AppendSubMenu(backgrounds, "Background");
  menu->AppendSeparator();
  menu->Append(ID_FIT, "Fit the map\tHome");
  menu->Append(ID_CLOSE, "Close\tCtrl+B");
  return menu;
}

void BroadcastWindow::OnContextMenu(wxContextMenuEvent&) {
  const std::unique_ptr<wxMenu> menu = MakeContextMenu();
  PopupMenu(menu.get());
}

void BroadcastWindow::OnMenu(wxCommandEvent& event) {
  const int id = event.GetId();
  const std::vector<Background>& choices = OfferedBackgrounds();
  if (id == ID_STRIP) {
    SetStripShown(!IsStripShown());
  } else if (id == ID_FIT) {
    panel_->FitToWindow();
  } else if (id == ID_CLOSE) {
    Close();
  } else if (id == ID_MAP_GROUND) {
    SetBackground(std::nullopt);
  } else if (id == ID_OTHER_BACKGROUND) {
    ChooseOtherBackground();
  } else if (id >= ID_FIRST_BACKGROUND &&
             id < ID_FIRST_BACKGROUND + static_cast<int>(choices.size())) {
    SetBackground(choices[id - ID_FIRST_BACKGROUND].rgb);
  } else {
    event.Skip();
  }
}

void BroadcastWindow::ChooseOtherBackground() {
  wxColourData data;
  data.SetChooseFull(true);
  // The dialog opens on the colour in use, if there is one; cancelling it changes and saves
  // nothing.
  if (background_) data.SetColour(ColourOf(*background_));
  wxColourDialog dialog(this, &data);
  dialog.SetTitle("Background of the broadcast window");
  if (dialog.ShowModal() != wxID_OK) return;
  const wxColour chosen = dialog.GetColourData().GetColour();
  SetBackground((uint32_t{chosen.Red()} << 16) | (uint32_t{chosen.Green()} << 8) | chosen.Blue());
}

void BroadcastWindow::OnClose(wxCloseEvent& event) {
  // Closed on its own: it stays closed at the next start.
  Keep(CurrentSettings(false));
  // Lets the default handling go on, which destroys the frame. The settings had to be read before
  // that, while the panel and the strip exist.
  event.Skip();
}
