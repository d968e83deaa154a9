// Test entry: a private HARVEX_HOME, the offscreen platform and a QApplication for every test.

#include "TestSupport.h"

#include <core/HarvexApplication.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QString Home;
}

QString TestHome() { return Home; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir Dir;
  if (!Dir.isValid()) return 2;
  Home = Dir.path();
  qputenv("HARVEX_HOME", Home.toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  THarvexApplication App(argc, argv);
  return RUN_ALL_TESTS();
}
