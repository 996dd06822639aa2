/*
 * Pure geometry for the main window's start-up size and place; the caller passes in the screen
 * width and work area.
 */
#include "ui/main/ScreenFit.h"

#include <algorithm>
#include <cmath>

namespace vesk {

std::optional<int> WindowScalePercent(int screenWidth, double windowSize) {
  // The negated comparison also rejects NaN. Example: 1.25 gives 125.
  if (screenWidth != kScalingScreenWidth || !(windowSize > 1.0)) return std::nullopt;
  // A wildly mistyped setting must not overflow the rounding.
  constexpr double kLargestSize = 1000.0;
  return static_cast<int>(std::lround(std::min(windowSize, kLargestSize) * 100.0));
}

QSize ScaledSize(const QSize& size, int percent) {
  const auto scale = [percent](int length) { return static_cast<int>(std::lround(length * percent / 100.0)); };
  return {scale(size.width()), scale(size.height())};
}

std::optional<QRect> SmallScreenGeometry(int screenWidth, const QRect& workArea, int windowWidth) {
  if (screenWidth != kSmallScreenWidth) return std::nullopt;
  // Halves round toward zero: a 1000-wide work area and a 795-wide window give an offset of 102.
  const int left = workArea.left() + (workArea.width() - windowWidth) / 2;
  return QRect(left, workArea.top(), windowWidth, workArea.height());
}

}  // namespace vesk
