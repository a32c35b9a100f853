#include <gtest/gtest.h>

#include "app/Application.h"

// Some tests drive real widgets: they run under the program's own application object,
// which also shows errors that escape an event handler. Without a desktop they run on
// Qt's offscreen platform.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TPictaroApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
