#pragma once
// Helpers shared by the tests: a fresh engine below a private HARVEX_HOME, paths, whole files and
// error texts.

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <string>

class IKvError;

// The HARVEX_HOME of this test process (a private temporary folder).
QString TestHome();
QString TestDataPath(const QString& Name);
QString TestBinPath(const QString& Name);

// The whole file, or "<missing>" when it cannot be read (so that a lost file never equals an empty one).
QByteArray ReadFileBytes(const QString& Path);
// Replaces the file (making its folder); false when that fails.
bool WriteFileBytes(const QString& Path, const QByteArray& Data);

// The error's text for a failure message, or "" without one.
std::string Why(const IKvError* E);

// Starts the engine for one test below a fresh subfolder of TestHome(); stops it afterwards.
class TKvLibTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QString FHome;
};
