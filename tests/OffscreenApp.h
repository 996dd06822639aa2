#pragma once
// The one QApplication of a widget test program, created on first use on the
// offscreen platform unless the environment names another one, and a test
// base whose fixtures may hold widgets as members.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <ostream>

namespace vesk::testing {

inline QApplication& OffscreenApp() {
  static int argc = 1;
  static char name[] = "vesk-tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: tearing Qt down among the exit-time destructors crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class WidgetTest : public ::testing::Test {
 protected:
  WidgetTest() { OffscreenApp(); }
};

}  // namespace vesk::testing

// Readable colours in failure messages.
inline void PrintTo(const QColor& color, std::ostream* out) { *out << color.name(QColor::HexArgb).toStdString(); }
