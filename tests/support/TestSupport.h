#pragma once
// Helpers shared by the tests: a fresh engine below a private HARVEX_HOME, and paths.

#include <QString>

#include <gtest/gtest.h>

// The HARVEX_HOME of this test process (a private temporary folder).
QString TestHome();
QString TestDataPath(const QString& Name);
QString TestBinPath(const QString& Name);

// Starts the engine for one test below a fresh subfolder of TestHome(); stops it afterwards.
class TKvLibTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  QString FHome;
};
