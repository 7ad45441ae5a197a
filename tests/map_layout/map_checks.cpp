/*
 * Decodes a drawn map with libpng and checks its layout for legibility. ExpectReadable drives the
 * rest: it compares the decoded picture's size with the layout's, turns markers into boxes through
 * TileBox, and tests label boxes against them with Overlap. The fixture world is loaded on first
 * use and then shared by its callers.
 */
#include "tests/map_layout/map_checks.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>

#include "game_data/world_loader.h"

std::string FixtureDirectory() { return VANTREL_TEST_DATA_DIR "/map_layout/world"; }

const WorldData& FixtureWorld() {
  static const WorldData world = LoadWorldDataWithoutAreas(FixtureDirectory());
  return world;
}

uint32_t Pixels::At(int x, int y) const {
  // Three bytes a pixel with no row padding: at width 10, pixel (2, 1) starts at byte 36. x and y
  // must lie inside the picture.
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  return uint32_t{rgb[at]} << 16 | uint32_t{rgb[at + 1]} << 8 | rgb[at + 2];
}

Pixels DecodePng(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Pixels pixels;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return pixels;
  image.format = PNG_FORMAT_RGB;
  pixels.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    pixels.rgb.clear();
    return pixels;
  }
  // Set only after a full decode, so a failure at either step leaves both sizes 0.
  pixels.width = static_cast<int>(image.width);
  pixels.height = static_cast<int>(image.height);
  return pixels;
}

PixelBox TileBox(const MapMarker& marker) {
  const int half = kMapTileSize / 2;
  return {marker.x - half, marker.y - half, marker.x + half, marker.y + half};
}

bool Overlap(const PixelBox& a, const PixelBox& b) {
  // Strict comparisons: boxes that merely share an edge, such as 0 to 64 and 64 to 128, do not
  // overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void ExpectReadable(const MapLayout& layout) {
  const Pixels pixels = DecodePng(layout.png);
  EXPECT_EQ(pixels.width, layout.width);
  EXPECT_EQ(pixels.height, layout.height);
  EXPECT_LE(std::max(layout.width, layout.height), 4096);
  const PixelBox picture{0, 0, layout.width, layout.height};
  for (const MapMarker& marker : layout.markers) {
    const PixelBox tile = TileBox(marker);
    EXPECT_TRUE(tile.left >= 0 && tile.top >= 0 && tile.right <= picture.right &&
                tile.bottom <= picture.bottom)
        << marker.area << " at " << marker.x << ", " << marker.y;
  }
  const double closest = 1.5 * kMapTileSize;
  for (size_t i = 0; i < layout.markers.size(); ++i) {
    // Starting at i + 1 measures a pair once and no marker against itself.
    for (size_t j = i + 1; j < layout.markers.size(); ++j) {
      const MapMarker& a = layout.markers[i];
      const MapMarker& b = layout.markers[j];
      EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y), closest) << a.area << " and " << b.area;
    }
  }
  for (const MapLabel& label : layout.labels) {
    for (const MapMarker& marker : layout.markers) {
      EXPECT_FALSE(Overlap(label.box, TileBox(marker)))
          << "the label " << label.text << " covers the marker of " << marker.area;
    }
  }
}
