/*
 * Decodes the built-in PNGs into what the toolkit's windows take: all sizes as one bundle, or one
 * bitmap at a wanted size. Both go through ReadImage, which registers the PNG handler if none is
 * there yet.
 */
#include "app/program_icons.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "packaging/program_icon.h"

namespace {

wxImage ReadImage(const IconImage& icon) {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxMemoryInputStream stream(icon.png, icon.png_size);
  return wxImage(stream, wxBITMAP_TYPE_PNG);
}

}  // namespace

wxIconBundle ProgramIcons() {
  wxIconBundle bundle;
  for (const IconImage& icon : ProgramIconImages()) {
    const wxImage image = ReadImage(icon);
    // An image that cannot be decoded is left out, so the bundle may be empty.
    if (!image.IsOk()) continue;
    wxIcon window_icon;
    window_icon.CopyFromBitmap(wxBitmap(image));
    bundle.AddIcon(window_icon);
  }
  return bundle;
}

wxBitmap ProgramIconBitmap(int size) {
  // The images come smallest first; the last one serves when none is large enough.
  const IconImage* chosen = nullptr;
  for (const IconImage& icon : ProgramIconImages()) {
    chosen = &icon;
    // With sizes 16, 32 and 48, a wish for 40 takes 48 and scales it down; 64 scales 48 up.
    if (icon.size >= size) break;
  }
  if (chosen == nullptr) return wxBitmap();
  wxImage image = ReadImage(*chosen);
  if (!image.IsOk()) return wxBitmap();
  if (image.GetWidth() != size) image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
  return wxBitmap(image);
}
