#pragma once
// The main window's colour pair, chosen by [Options] color: a main colour for
// the window and its panels, a secondary colour for the quick-call panel and
// the far end of the gradient buttons. Colours are stored in the settings as
// platform colour values, red in the low byte and blue in the high byte.

#include <QColor>

namespace vesk {

struct ColourPair {
  QColor main{Qt::black};
  QColor secondary{Qt::black};
  bool operator==(const ColourPair&) const = default;
};

// The scheme of greys, forced on displays of 256 colours or fewer.
inline constexpr int kGreyScheme = 7;
// The scheme whose pair comes from [Options] custcol1 and custcol2.
inline constexpr int kCustomScheme = 8;

// A platform colour value (0x00BBGGRR) as a colour, and back.
[[nodiscard]] QColor ColourFromValue(int value);
[[nodiscard]] int ValueOfColour(const QColor& colour);

// The pair of scheme `scheme` (0 to 8); scheme 8 is `custom`. Any other value
// leaves `current` as it was.
[[nodiscard]] ColourPair SchemeColours(int scheme, const ColourPair& current, const ColourPair& custom);

// The scheme a display of `depthBits` bits per pixel shows: the greys on 256
// colours or fewer, `scheme` otherwise.
[[nodiscard]] int SchemeForDepth(int scheme, int depthBits);

}  // namespace vesk
