#include "ui/main/ColourScheme.h"

#include <array>

namespace vesk {

namespace {

// Schemes 0 to 7 as platform colour values (main, secondary).
constexpr std::array<std::array<int, 2>, 8> kSchemes{{
    {13158037, 12234576},  // teal
    {12567001, 7043228},   // rose and brown
    {10864352, 7577028},   // sand
    {10146735, 6734223},   // green
    {13287600, 9998714},   // slate
    {6017529, 2388710},    // yellow and orange
    {16366049, 14681365},  // lilac and blue
    {12632256, 8421504},   // greys
}};
static_assert(kSchemes.size() == kGreyScheme + 1);

// 8 bits per pixel show at most 256 colours.
constexpr int kPaletteDepth = 8;

}  // namespace

QColor ColourFromValue(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

int ValueOfColour(const QColor& colour) { return colour.red() | (colour.green() << 8) | (colour.blue() << 16); }

ColourPair SchemeColours(int scheme, const ColourPair& current, const ColourPair& custom) {
  if (scheme == kCustomScheme) return custom;
  if (scheme < 0 || scheme > kGreyScheme) return current;
  const auto& values = kSchemes[static_cast<size_t>(scheme)];
  return {ColourFromValue(values[0]), ColourFromValue(values[1])};
}

int SchemeForDepth(int scheme, int depthBits) { return depthBits <= kPaletteDepth ? kGreyScheme : scheme; }

}  // namespace vesk
