// The marker colours stay apart for players with the common colour-vision deficiencies: each pair
// of the four states' colours differs by a clear CIEDE2000 distance under a simulation of
// protanopia, deuteranopia and tritanopia (the full-severity matrices of Machado, Oliveira and
// Fernandes, 2009, applied in linear RGB), and for normal vision; and every mark keeps a contrast
// of 3:1 with the drawn map around it under the same simulations.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "ui/marker_style.h"

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Triple = std::array<double, 3>;

// The smallest distance any two states' colours may have in every case.
constexpr double kClearDistance = 20.0;

// Undoes the sRGB transfer curve, taking a channel of 0 to 255 to a light intensity of 0 to 1.
// Near black the curve is a straight line: 10 becomes 0.0392, under the threshold, and so about
// 0.00304.
double Linear(double channel) {
  channel /= 255.0;
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The result stays linear instead of being encoded as sRGB again, because Lab takes linear values.
Triple Simulate(const wxColour& colour, const Matrix& deficiency) {
  const Triple rgb = {Linear(colour.Red()), Linear(colour.Green()), Linear(colour.Blue())};
  Triple seen{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) seen[i] += deficiency[i][j] * rgb[j];
    // The matrices have negative entries and rows that can exceed 1: pure green under protanopia
    // gives a red of 1.052583, which is cut to 1.
    seen[i] = std::clamp(seen[i], 0.0, 1.0);
  }
  return seen;
}

// Linear sRGB to CIE L*a*b* under D65.
Triple Lab(const Triple& rgb) {
  const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
  const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
  const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
  // The straight branch replaces the cube root near black, where the root is too steep. Both give
  // 6/29 at the threshold, so there is no jump.
  auto f = [](double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  // Dividing by the white point makes white come out as 1, 1, 1, hence L 100 with a and b at 0.
  const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

double DeltaE2000(const Triple& one, const Triple& two) {
  const auto [l1, a1, b1] = one;
  const auto [l2, a2, b2] = two;
  const double c_mean = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2.0;
  // Close to 0.5 for greyish pairs and to 0 for vivid ones, so a is stretched by up to half where
  // colours are nearly neutral; b is left alone.
  const double g =
      0.5 * (1.0 - std::sqrt(std::pow(c_mean, 7) / (std::pow(c_mean, 7) + std::pow(25.0, 7))));
  const double a1p = (1.0 + g) * a1, a2p = (1.0 + g) * a2;
  const double c1p = std::hypot(a1p, b1), c2p = std::hypot(a2p, b2);
  // atan2 gives -180 to 180 degrees; negative angles move up a turn so that hues run from 0 to
  // 360.
  auto hue = [](double b, double a) {
    const double h = Degrees(std::atan2(b, a));
    return h < 0 ? h + 360.0 : h;
  };
  const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);
  double dhp = 0.0;
  // A grey has no hue, so its hue difference stays 0. Otherwise the shorter way round counts: 350
  // to 10 gives -340, then 20.
  if (c1p * c2p != 0.0) {
    dhp = h2p - h1p;
    if (dhp > 180.0) dhp -= 360.0;
    if (dhp < -180.0) dhp += 360.0;
  }
  const double dlp = l2 - l1, dcp = c2p - c1p;
  // Turns the angle into a length on the scale of the chroma difference, so the two can be
  // combined below.
  const double dhp_big = 2.0 * std::sqrt(c1p * c2p) * std::sin(Radians(dhp / 2.0));
  const double lp_mean = (l1 + l2) / 2.0, cp_mean = (c1p + c2p) / 2.0;
  // With a grey in the pair its hue is 0, so the plain sum is the other colour's hue.
  double hp_mean = h1p + h2p;
  if (c1p * c2p != 0.0) {
    // The mean must also lie on the shorter arc: 350 and 20 sum to 370 and give 5, while 300 and
    // 20 sum to 320 and give 340, not 160.
    hp_mean = std::abs(h1p - h2p) <= 180.0 ? (h1p + h2p) / 2.0
              : h1p + h2p < 360.0          ? (h1p + h2p + 360.0) / 2.0
                                           : (h1p + h2p - 360.0) / 2.0;
  }
  const double t = 1.0 - 0.17 * std::cos(Radians(hp_mean - 30.0)) +
                   0.24 * std::cos(Radians(2.0 * hp_mean)) +
                   0.32 * std::cos(Radians(3.0 * hp_mean + 6.0)) -
                   0.20 * std::cos(Radians(4.0 * hp_mean - 63.0));
  // Peaks at a mean hue of 275, among the blues, and fades quickly on both sides, so the cross
  // term rt matters only there.
  const double rotation = 30.0 * std::exp(-std::pow((hp_mean - 275.0) / 25.0, 2));
  const double rc =
      2.0 * std::sqrt(std::pow(cp_mean, 7) / (std::pow(cp_mean, 7) + std::pow(25.0, 7)));
  // Smallest, 1, at a mean lightness of 50; lightness differences between very dark or very light
  // colours weigh less.
  const double sl =
      1.0 + 0.015 * std::pow(lp_mean - 50.0, 2) / std::sqrt(20.0 + std::pow(lp_mean - 50.0, 2));
  const double sc = 1.0 + 0.045 * cp_mean;
  const double sh = 1.0 + 0.015 * cp_mean * t;
  const double rt = -std::sin(Radians(2.0 * rotation)) * rc;
  return std::sqrt(std::pow(dlp / sl, 2) + std::pow(dcp / sc, 2) + std::pow(dhp_big / sh, 2) +
                   rt * (dcp / sc) * (dhp_big / sh));
}

// Normal vision and the three simulations.
const std::pair<const char*, Matrix> kVisions[] = {
    {"normal vision", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868},
       {0.114503, 0.786281, 0.099216},
       {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968},
       {0.280085, 0.672501, 0.047413},
       {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779},
       {-0.078411, 0.930809, 0.147602},
       {0.004733, 0.691367, 0.303900}}}},
};

// The contrast ratio of two colours as seen: their relative luminances, each plus 0.05, the
// lighter over the darker.
double Contrast(const wxColour& one, const wxColour& two, const Matrix& vision) {
  auto luminance = [&](const wxColour& colour) {
    const Triple seen = Simulate(colour, vision);
    return 0.2126 * seen[0] + 0.7152 * seen[1] + 0.0722 * seen[2];
  };
  const double a = luminance(one) + 0.05;
  const double b = luminance(two) + 0.05;
  return std::max(a, b) / std::min(a, b);
}

wxColour Rgb(const unsigned char (&rgb)[3]) { return wxColour(rgb[0], rgb[1], rgb[2]); }

}  // namespace

TEST(DeltaE2000, MatchesTheStandardsWorkedPairs) {
  // From Sharma, Wu and Dalal's table of test data for CIEDE2000.
  EXPECT_NEAR(DeltaE2000({50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}), 2.0425, 1e-4);
  // The hues here are 0 and about 332, so this pair goes through the wrap-around of both the hue
  // difference and the mean.
  EXPECT_NEAR(DeltaE2000({50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}), 27.1492, 1e-4);
  EXPECT_NEAR(DeltaE2000({60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}), 1.2644, 1e-4);
}

TEST(MarkerPalette, TheFourStatesStayApartUnderColourVisionDeficiencies) {
  const auto& visions = kVisions;
  const std::pair<const char*, MarkerState> states[] = {
      {"done", MarkerState::kDone},
      {"all in reach", MarkerState::kAllInReach},
      {"some in reach", MarkerState::kSomeInReach},
      {"none in reach", MarkerState::kNoneInReach},
  };
  for (const auto& [vision, matrix] : visions) {
    for (size_t i = 0; i < std::size(states); ++i) {
      for (size_t j = i + 1; j < std::size(states); ++j) {
        const double distance = DeltaE2000(Lab(Simulate(MarkerColour(states[i].second), matrix)),
                                           Lab(Simulate(MarkerColour(states[j].second), matrix)));
        EXPECT_GE(distance, kClearDistance)
            << vision << ": " << states[i].first << " and " << states[j].first;
      }
    }
  }
  // The old green and yellow, which the deficiencies made alike, fail the same test.
  const Matrix& deuteranopia = visions[2].second;
  EXPECT_LT(DeltaE2000(Lab(Simulate(wxColour(0, 255, 0), deuteranopia)),
                       Lab(Simulate(wxColour(255, 255, 0), deuteranopia))),
            kClearDistance);
}

// On the drawn map every mark stands out from the ground and the groups' boxes by at least 3:1
// for every vision: the states' colours, the ring's white, the hint's dot (and the dot's black edge
// from the marker it sits on), and the dot that marks an area while no slot is followed.
TEST(MarkerPalette, EveryMarkKeepsThreeToOneWithTheMapAroundIt) {
  constexpr double kLeast = 3.0;
  const wxColour grounds[] = {Rgb(MapPalette::kGround), Rgb(MapPalette::kGroupFill)};
  const std::pair<const char*, wxColour> marks[] = {
      {"done", MarkerColour(MarkerState::kDone)},
      {"all in reach", MarkerColour(MarkerState::kAllInReach)},
      {"some in reach", MarkerColour(MarkerState::kSomeInReach)},
      {"none in reach", MarkerColour(MarkerState::kNoneInReach)},
      {"the ring", *wxWHITE},
      {"the hint's dot", HintColour()},
  };
  for (const auto& [vision, matrix] : kVisions) {
    SCOPED_TRACE(vision);
    for (const auto& [mark, colour] : marks) {
      for (const wxColour& ground : grounds) {
        EXPECT_GE(Contrast(colour, ground, matrix), kLeast) << mark;
      }
      EXPECT_GE(Contrast(colour, *wxBLACK, matrix), kLeast) << mark << " against black";
    }
    EXPECT_GE(Contrast(MarkerColour(MarkerState::kNoSlot), EmptyMarkerColour(), matrix), kLeast);
  }
  // The old none in reach, too dark on the map, fails the same test.
  EXPECT_LT(Contrast(wxColour(190, 30, 40), grounds[0], kVisions[1].second), kLeast);
}
