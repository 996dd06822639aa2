#pragma once
// Where and how large the main window starts on the two small screen widths
// it was laid out for: on a screen exactly 1024 pixels wide the user may ask
// for a larger window ([Options] windowsize); on a screen exactly 800 pixels
// wide the window takes the whole height of the work area.

#include <QRect>
#include <QSize>
#include <optional>

namespace vesk {

inline constexpr int kScalingScreenWidth = 1024;
inline constexpr int kSmallScreenWidth = 800;

// The factor the window is scaled by, as a whole percentage: only on a
// screen exactly 1024 wide and for a window size above 1.
[[nodiscard]] std::optional<int> WindowScalePercent(int screenWidth, double windowSize);

// `size` scaled by `percent`, rounded.
[[nodiscard]] QSize ScaledSize(const QSize& size, int percent);

// On a screen exactly 800 wide: the window at the top of `workArea`, as high
// as it and centred in it horizontally.
[[nodiscard]] std::optional<QRect> SmallScreenGeometry(int screenWidth, const QRect& workArea, int windowWidth);

}  // namespace vesk
