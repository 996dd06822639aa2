/*
 * Tests the colour-scheme helpers. SchemeColours picks a main and a secondary colour for a scheme
 * number, ColourFromValue and ValueOfColour convert between an integer and a QColor, and
 * SchemeForDepth picks the grey scheme for low colour depths. Each check calls one function with
 * fixed inputs and compares the exact result.
 */
#include "ui/main/ColourScheme.h"

#include <gtest/gtest.h>

#include "tests/OffscreenApp.h"

namespace vesk {
namespace {

struct SchemeRow {
  int scheme;
  QColor main;
  QColor secondary;
};

TEST(ColourSchemeTest, EachSchemeGivesItsPair) {
  const ColourPair custom{QColor(1, 2, 3), QColor(4, 5, 6)};
  const ColourPair current{QColor(7, 8, 9), QColor(10, 11, 12)};
  const SchemeRow rows[] = {
      {0, QColor(149, 198, 200), QColor(80, 175, 186)},
      {1, QColor(217, 193, 191), QColor(156, 120, 107)},
      {2, QColor(224, 198, 165), QColor(196, 157, 115)},
      {3, QColor(175, 211, 154), QColor(143, 193, 102)},
      {4, QColor(176, 192, 202), QColor(122, 145, 152)},
      {5, QColor(249, 209, 91), QColor(230, 114, 36)},
      {6, QColor(225, 185, 249), QColor(21, 5, 224)},
      {7, QColor(192, 192, 192), QColor(128, 128, 128)},
      {8, custom.main, custom.secondary},
      {9, current.main, current.secondary},
      {-1, current.main, current.secondary},
  };
  // Scheme 8 returns the custom pair passed in, while 9 and the out-of-range -1 both return the
  // current pair unchanged.
  for (const SchemeRow& row : rows) {
    const ColourPair pair = SchemeColours(row.scheme, current, custom);
    EXPECT_EQ(pair.main, row.main) << "scheme " << row.scheme;
    EXPECT_EQ(pair.secondary, row.secondary) << "scheme " << row.scheme;
  }
}

TEST(ColourSchemeTest, ValuesKeepBlueInTheHighByte) {
  // 0x123456 gives red 0x56, green 0x34 and blue 0x12, so the low byte is red and the high byte is
  // blue, and converting back gives the same value.
  EXPECT_EQ(ColourFromValue(0x123456), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(ValueOfColour(QColor(0x56, 0x34, 0x12)), 0x123456);
}

TEST(ColourSchemeTest, DisplaysOf256ColoursOrFewerShowTheGreys) {
  // Depths of 8 bits or fewer give kGreyScheme whatever scheme is asked for, while 16 and 32 keep
  // the requested 5.
  EXPECT_EQ(SchemeForDepth(5, 8), kGreyScheme);
  EXPECT_EQ(SchemeForDepth(5, 4), kGreyScheme);
  EXPECT_EQ(SchemeForDepth(5, 16), 5);
  EXPECT_EQ(SchemeForDepth(5, 32), 5);
}

}  // namespace
}  // namespace vesk
