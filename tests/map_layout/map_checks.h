#pragma once

// What the map tests share: the fixture world, a picture's pixels, and the checks that make a
// map readable, run on the fixture's map and on the shipped one.

#include <cstdint>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "map_layout/map_layout.h"

// The fixture world, tests/map_layout/world/, read as vantrel-map reads a world.
const WorldData& FixtureWorld();
std::string FixtureDirectory();

// A PNG file's pixels as RGB, row by row; empty when it does not decode.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const;  // 0xRRGGBB
};
Pixels DecodePng(const std::string& png);

// Every marker inside the picture, no two markers' centres closer than one and a half tiles, no
// name or title over a marker, the picture's size what its PNG header says and at most 4096
// pixels a side.
void ExpectReadable(const MapLayout& layout);

// The tile a marker stands on: its box in the picture.
PixelBox TileBox(const MapMarker& marker);
bool Overlap(const PixelBox& a, const PixelBox& b);
