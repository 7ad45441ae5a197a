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

// The marker's box on the map.
MapRect MarkerBox(const MapNodeRecord& node);

// Everything inside the map; no marker, number or name of a node over another's or over a
// group's title; every node of a group inside its box and none of another; no two groups'
// boxes overlapping.
void ExpectReadable(const MapFile& map);
