// Map areas and the locations placed into them.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/game_data/fixture.h"
#include "tests/support/log_capture.h"

namespace {

// (name, server location name, location id, room name, panel names, classification, hunt)
using LocationRow =
    std::tuple<std::string, std::string, int, std::string, std::vector<std::string>, int, bool>;

// Flattens an area's locations into tuples that can be compared whole, in the order the area
// stores them. Panel and room ids are resolved to names through `world`, so the expected rows do
// not depend on the order in which ids were given. at() throws for an unknown area name or an id
// out of range, which fails the test instead of reading past a vector.
std::vector<LocationRow> Locations(const WorldData& world, const std::string& area_name) {
  std::vector<LocationRow> rows;
  const Area& area = world.areas.at(static_cast<size_t>(world.area_ids_by_name.at(area_name)));
  for (const AreaLocation& location : area.locations) {
    std::vector<std::string> panels;
    // `panels` holds indices into world.panels. Their order is kept, because the rows compare the
    // name lists element by element.
    for (int panel : location.panels)
      panels.push_back(world.panels.at(static_cast<size_t>(panel)).name);
    rows.emplace_back(location.name, location.server_location_name, location.location_id,
                      world.rooms.at(static_cast<size_t>(location.room)).name, panels,
                      location.classification, location.hunt);
  }
  return rows;
}

std::vector<std::string> AreaLines(const LogCapture& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log.Lines()) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test: a line with the same words further in is not kept.
    if (line.rfind("Area data not found for: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// One world for all the cases below, loaded on first use, with the area lines it logged.
struct AreaFixture {
  WorldData world;
  std::vector<std::string> area_lines;
};

const AreaFixture& Fixture() {
  static const AreaFixture fixture = [] {
    // The capture has to exist before LoadWorld runs, or the lines logged during the load would
    // not be in it.
    LogCapture log;
    // Each door tries one rule. Pair covers two panels, Solo and Solo Reduced one each; Hidden and
    // Party must produce no location. Far names a folded room as its area, Bare has no area part,
    // and Boat names an area that the area file lacks.
    WorldData world = LoadWorld({.world = R"(
Zoo:
  panels:
    ANIMAL: {}
Hall:
  panels:
    ONE: {}
    TWO: {check: true, exclude_reduce: true}
    THREE: {check: true, hunt: true}
  doors:
    Pair:
      panels: [ONE, TWO]
    Solo:
      panels: [ONE]
    Solo Reduced:
      panels: [TWO]
      include_reduce: true
    Hidden:
      skip_location: true
      panels: [THREE]
    Party:
      event: true
      panels: [THREE]
    Far:
      location_name: Annex - Far Away
    Bare:
      location_name: Lonely
    Boat:
      location_name: Bay - Thing
Annex:
  panels:
    FOUR: {check: true}
)",
                                 .ids = std::string(kAllColorIds) + R"(
panels:
  Zoo: {ANIMAL: 1}
  Hall: {ONE: 2, TWO: 3, THREE: 4}
  Annex: {FOUR: 5}
doors:
  Hall:
    Pair: {item: 10, location: 11}
    Solo: {item: 12, location: 13}
    Solo Reduced: {item: 14, location: 15}
    Hidden: {item: 16}
    Far: {item: 18, location: 19}
    Bare: {item: 20, location: 21}
    Boat: {item: 22, location: 23}
)",
                                 .areas = R"(
Annex:
  fold_into: Lobby
Hall:
  map: [10, 20]
  fold_into: Elsewhere
Lobby: {}
Unused:
  map: [1, 2]
)"});
    // The lines are copied out here because the capture ends with this lambda, while the fixture
    // lives until the program exits.
    return AreaFixture{std::move(world), AreaLines(log)};
  }();
  return fixture;
}

const WorldData& world() { return Fixture().world; }

TEST(MapAreasTest, AreasComeFromTheFileFirstThenFromLocations) {
  std::vector<std::tuple<std::string, int, int>> areas;
  for (size_t id = 0; id < world().areas.size(); ++id) {
    const Area& area = world().areas[id];
    // An area's id is its index in world.areas; Locations depends on this when it indexes with a
    // value from area_ids_by_name.
    EXPECT_EQ(area.id, static_cast<int>(id));
    areas.emplace_back(area.name, area.map_x, area.map_y);
  }
  // The fold target gets its id at its fold_into entry; a map entry wins over fold_into.
  EXPECT_EQ(
      areas,
      (std::vector<std::tuple<std::string, int, int>>{
          {"Lobby", 0, 0}, {"Hall", 10, 20}, {"Unused", 1, 2}, {"Zoo", 0, 0}, {"Bay", 0, 0}}));
  // Annex is folded into Lobby, so it gets no area of its own. Elsewhere is named only by Hall's
  // fold_into, which Hall's map entry overrides.
  EXPECT_FALSE(world().area_ids_by_name.contains("Annex"));
  EXPECT_FALSE(world().area_ids_by_name.contains("Elsewhere"));
  // Zoo and Bay have no entry in the area file, yet the flag stays true.
  EXPECT_TRUE(world().area_data_complete);
}

TEST(MapAreasTest, PanelLocationsThenDoorLocations) {
  using Names = std::vector<std::string>;
  // Solo (13) and Solo Reduced (15) have no rows: each covers a single panel, so it only adds its
  // bits to that panel's row. Pair covers two and gets its own row, 11. "Lonely" has no " - ", so
  // it stays in the door's own room.
  EXPECT_EQ(Locations(world(), "Hall"),
            (std::vector<LocationRow>{
                // ONE is no check (4) and gets Solo's bit 1; TWO (5) gets Solo Reduced's 1 and 2.
                {"ONE", "Hall - ONE", 2, "Hall", Names{"ONE"}, 5, false},
                {"TWO", "Hall - TWO", 3, "Hall", Names{"TWO"}, 7, false},
                {"THREE", "Hall - THREE", 4, "Hall", Names{"THREE"}, 7, true},
                {"ONE, TWO", "Hall - ONE, TWO", 11, "Hall", Names{"ONE", "TWO"}, 1, false},
                {"Lonely", "Lonely", 21, "Hall", Names{}, 1, false},
            }));
  // A folded room's panels keep their own server names.
  EXPECT_EQ(Locations(world(), "Lobby"),
            (std::vector<LocationRow>{
                {"FOUR", "Annex - FOUR", 5, "Annex", Names{"FOUR"}, 7, false},
                {"Far Away", "Annex - Far Away", 19, "Hall", Names{}, 1, false},
            }));
  // ANIMAL is no check and no door covers it, so it keeps the 4 alone.
  EXPECT_EQ(
      Locations(world(), "Zoo"),
      (std::vector<LocationRow>{{"ANIMAL", "Zoo - ANIMAL", 1, "Zoo", Names{"ANIMAL"}, 4, false}}));
  // "Bay - Thing" splits into the area and the location's short name, while the room remains the
  // door's, Hall.
  EXPECT_EQ(Locations(world(), "Bay"),
            (std::vector<LocationRow>{{"Thing", "Bay - Thing", 23, "Hall", Names{}, 1, false}}));
  EXPECT_TRUE(Locations(world(), "Unused").empty());
}

TEST(MapAreasTest, AreaClassificationAndHuntAreTheUnionOfItsLocations) {
  auto area = [&](const std::string& name) -> const Area& {
    return world().areas.at(static_cast<size_t>(world().area_ids_by_name.at(name)));
  };
  // Hall's rows carry 5, 7, 7, 1 and 1, whose bitwise union is 7. One hunt panel, THREE, is enough
  // to set the area's flag.
  EXPECT_EQ(area("Hall").classification, 7);
  EXPECT_TRUE(area("Hall").hunt);
  EXPECT_EQ(area("Zoo").classification, 4);
  EXPECT_FALSE(area("Zoo").hunt);
  EXPECT_EQ(area("Bay").classification, 1);
  // With no locations there is nothing to unite.
  EXPECT_EQ(area("Unused").classification, 0);
}

TEST(MapAreasTest, MissingAreasAreReportedOnceInSortedOrder) {
  // Zoo gets its id before Bay (3 and 4), yet Bay is logged first. Lobby is not reported, since an
  // empty entry in the area file still counts as one.
  EXPECT_EQ(Fixture().area_lines, (std::vector<std::string>{"Area data not found for: Bay",
                                                            "Area data not found for: Zoo"}));
  EXPECT_EQ(world().missing_area_names, (std::set<std::string>{"Bay", "Zoo"}));
}

}  // namespace
