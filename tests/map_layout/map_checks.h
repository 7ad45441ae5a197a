#pragma once

// What the map tests share: the fixture world and the checks that make a
// map readable, run on the fixture's map and on the shipped one.

#include <cstdint>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "tools/vantrel-map/map_layout.h"

// The fixture world, tests/map_layout/world/, read as vantrel-map reads a world.
const WorldData& FixtureWorld();
std::string FixtureDirectory();

// The marker's box on the map.
MapRect MarkerBox(const MapNodeRecord& node);

// Everything inside the map; no marker, number or name of a node over another's or over a
// group's title; every node of a group inside its box and none of another; no two groups'
// boxes overlapping.
void ExpectReadable(const MapFile& map);
