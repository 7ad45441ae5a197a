#include "app/window_place.h"

#include <algorithm>

namespace {

// The area of the part of `rect` that `screen` shows.
long long Overlap(const wxRect& rect, const wxRect& screen) {
  const wxRect shown = rect.Intersect(screen);
  if (shown.IsEmpty()) return 0;
  return static_cast<long long>(shown.width) * shown.height;
}

// `value` moved into [lowest, highest]; `lowest` when the range is empty.
int Clamp(int value, int lowest, int highest) { return std::max(lowest, std::min(value, highest)); }

}  // namespace

wxRect PlaceWindow(const WindowGeometry& saved, const std::vector<wxRect>& screens,
                   const wxSize& default_size) {
  const std::vector<wxRect> usable =
      screens.empty() ? std::vector<wxRect>{wxRect(wxPoint(0, 0), kDefaultWindowSize)} : screens;

  wxSize size = default_size;
  if (saved.width && saved.height && *saved.width >= kSmallestWindowSize.x &&
      *saved.height >= kSmallestWindowSize.y) {
    size = wxSize(*saved.width, *saved.height);
  }

  // The screen that shows most of the saved rectangle; none when no place was saved or it shows
  // on no screen.
  const wxRect* screen = nullptr;
  if (saved.x && saved.y) {
    long long most = 0;
    for (const wxRect& candidate : usable) {
      const long long shown = Overlap(wxRect(wxPoint(*saved.x, *saved.y), size), candidate);
      if (shown > most) {
        most = shown;
        screen = &candidate;
      }
    }
  }
  const bool centred = screen == nullptr;
  if (centred) screen = &usable.front();

  if (saved.maximized && size.x >= screen->width && size.y >= screen->height) {
    size = default_size;
  }
  size.x = std::min(std::max(size.x, kSmallestWindowSize.x), screen->width);
  size.y = std::min(std::max(size.y, kSmallestWindowSize.y), screen->height);

  if (centred) {
    return wxRect(wxPoint(screen->x + (screen->width - size.x) / 2,
                          screen->y + (screen->height - size.y) / 2),
                  size);
  }
  return wxRect(wxPoint(Clamp(*saved.x, screen->x, screen->GetRight() + 1 - size.x),
                        Clamp(*saved.y, screen->y, screen->GetBottom() + 1 - size.y)),
                size);
}
