/*
 * Checks the program's bindings to the engine's device code. It covers brand and model names in
 * each language, the exception for an unknown brand, mapping names onto a device's character
 * rules, GPS and port settings saved and loaded under the registry key, and the texts of error
 * codes. Several tests change the current language, so the fixture puts it back to 1 after every
 * test. The settings tests write through one set of objects and read back through new ones. The
 * port test writes the pseudo terminal's name under SerialPorts before it creates the manager that
 * must find that port.
 */
#include <core/AppReg.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDeviceTables.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"

#include <cstring>

namespace {

class TKvLibDevicesTest : public TKvLibTest {
 protected:
  // SetCurrentLanguage takes no object, so the language outlives the test that set it. TearDown
  // runs even after a failed assertion, so resetting here keeps a failing test from leaving later
  // tests on another language's texts.
  void TearDown() override {
    SetCurrentLanguage(1);
    TKvLibTest::TearDown();
  }
};

// Brand 1 is checked in each of the languages 1 to 8 because its name changes with the language.
// Brands 2 to 6 are checked once each, under varying languages, and their names stay as written.
TEST_F(TKvLibDevicesTest, BrandNamesPerLanguage) {
  const struct Case {
    int Language;
    int Brand;
    const char* Name;
  } Cases[] = {
      {1, 1, "Generic NMEA"},  {2, 1, "Standaard NMEA"}, {3, 1, "Standard NMEA"}, {4, 1, "Standard NMEA"},
      {5, 1, "NMEA estándar"}, {6, 1, "NMEA standard"},  {7, 1, "Standard NMEA"}, {8, 1, "Standard NMEA"},
      {1, 2, "Furuno"},        {2, 3, "Garmin"},         {5, 4, "Magellan"},      {3, 5, "MLR"},
      {8, 6, "Valsat"},
  };
  for (const Case& C : Cases) {
    // The language is set before each lookup because the name is read in whichever language is
    // current.
    SetCurrentLanguage(C.Language);
    EXPECT_EQ(NavMsgDeviceBrandToStr(C.Brand), QString::fromUtf8(C.Name)) << C.Language << "/" << C.Brand;
  }
}

// Brands 0 and 7 lie just outside the 1 to 6 covered above. The call must throw, so reaching
// ADD_FAILURE means it returned a value. The message carries the number: brand 7 gives "...
// (aDeviceBrand = 7)".
TEST_F(TKvLibDevicesTest, UnknownBrandThrowsItsNumber) {
  for (int Brand : {0, 7}) {
    try {
      NavMsgDeviceBrandToStr(Brand);
      ADD_FAILURE() << Brand;
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), QStringLiteral("NavMsgDeviceBrandToStr: Unhandled case (aDeviceBrand = %1)").arg(Brand));
    }
  }
}

// The "Unspecified" cases cover model 0 and model numbers a brand has no name for (brand 3 model
// 1, brand 6 model 5). They also cover brand 9, which gives the translated "Unspecified" here
// instead of the exception the brand name throws.
TEST_F(TKvLibDevicesTest, ModelNamesPerLanguage) {
  const struct Case {
    int Language;
    int Brand;
    int Model;
    const char* Name;
  } Cases[] = {
      {1, 3, 1, "Unspecified"},
      {1, 6, 5, "Unspecified"},
      {1, 1, 0, "Unspecified"},
      {2, 1, 0, "Niet gespecificeerd"},
      {3, 9, 0, "nicht spezifisch"},
      {1, 2, 1, "GP-30 series"},
      {2, 2, 1, "GP-30 serie"},
      {3, 2, 2, "GD-1700/1900, Marine Radar 1700/1800/1900 Serie"},
      {4, 4, 2, "Série eXplorist USB"},
      {1, 5, 1, "FX112, FX312(XC), FX412(XC)"},
      {2, 6, 3, "2008 Mark II"},
  };
  for (const Case& C : Cases) {
    SetCurrentLanguage(C.Language);
    EXPECT_EQ(NavMsgDeviceModelToStr(C.Brand, C.Model), QString::fromUtf8(C.Name)) << C.Brand << "/" << C.Model;
  }
}

// The engine's model numbers and the program's model names tell the same story.
TEST_F(TKvLibDevicesTest, EveryEngineModelHasItsName) {
  // English is fixed here so the literal "Unspecified" applies to every brand.
  SetCurrentLanguage(1);
  // Model 0 and the model equal to the engine's count are the unnamed bounds, and every number
  // between them must have a real name. With a count of 4, models 1, 2 and 3 need names while 0
  // and 4 give "Unspecified". A brand with a count of 1 has no named model to check.
  for (int Brand = 1; Brand <= NavMsgBrandCount; ++Brand) {
    EXPECT_EQ(NavMsgDeviceModelToStr(Brand, 0), QStringLiteral("Unspecified"));
    for (int Model = 1; Model < NavMsgGetDeviceModelCount(Brand); ++Model)
      EXPECT_NE(NavMsgDeviceModelToStr(Brand, Model), QStringLiteral("Unspecified")) << Brand << "/" << Model;
    EXPECT_EQ(NavMsgDeviceModelToStr(Brand, NavMsgGetDeviceModelCount(Brand)), QStringLiteral("Unspecified"));
  }
}

TEST_F(TKvLibDevicesTest, NamesFitTheDeviceRules) {
  // Chars maps an input character to the character the device gets. Lowercase letters map to
  // capitals. Characters left without an entry, such as '.', are dropped, as the cases below show.
  TNavMsgCharRules Upper6;  // capitals, digits and blank; six at most
  Upper6.MaxLength = 6;
  for (char C = 'A'; C <= 'Z'; ++C) Upper6.Chars[static_cast<int>(C)] = static_cast<uint8_t>(C);
  for (char C = 'a'; C <= 'z'; ++C) Upper6.Chars[static_cast<int>(C)] = static_cast<uint8_t>(C - 'a' + 'A');
  for (char C = '0'; C <= '9'; ++C) Upper6.Chars[static_cast<int>(C)] = static_cast<uint8_t>(C);
  Upper6.Chars[static_cast<int>(' ')] = ' ';
  // The copy keeps the same map and changes only the limit. A MaxLength of 0 means no limit, as
  // the last case shows.
  TNavMsgCharRules Unlimited = Upper6;
  Unlimited.MaxLength = 0;

  // The é case splits its literal after the escapes because the 'b' of "bre" is a hex digit and
  // would otherwise extend the escape \xA9.
  const struct Case {
    const char* Name;
    const TNavMsgCharRules* Rules;
    const char* Result;
  } Cases[] = {
      {"Harbour 12", &Upper6, "HARBOU"},     // cut at six mapped characters
      {"a.b.c.d.e.f.g", &Upper6, "ABCDEF"},  // dropped characters do not count
      {"...,,,$$$", &Upper6, ""},            // nothing mappable
      {"", &Upper6, ""},
      {"Z\xC3\xA9"
       "bre",
       &Upper6, "ZEBRE"},  // é reduced to its letter
      {"Harbour 12 long name", &Unlimited, "HARBOUR 12 LONG NAME"},
  };
  for (const Case& C : Cases) {
    // Prefilling with "stale" proves the function replaces Result, including with an empty string.
    QString Result = QStringLiteral("stale");
    MapNameToDeviceChars(QString::fromUtf8(C.Name), C.Rules, Result);
    EXPECT_EQ(Result, QString::fromUtf8(C.Result)) << C.Name;
  }
}

// GPS and port settings are saved under subkeys of the manager's key path, and the GPS settings
// are then loaded into a fresh object. The port description is read straight from the registry at
// NavMsgDeviceManager\Ports\Port1, which shows that Path names that key. One assert after four
// calls relies on Error staying null through all of them.
TEST_F(TKvLibDevicesTest, SettingsThroughTheWrappers) {
  IKvError* Error = nullptr;
  const QString Path = AppRegGetKeyPath(GetAppReg(), 1, QStringLiteral("NavMsgDeviceManager"), Error);
  TKvPtr<INavMsgGPSSettings> G(NavMsgGPSSettingsCreate());
  SetGPSSettingsName(G.get(), QStringLiteral("Zeilboot GPS"));
  SaveGPSSettings(G.get(), Path + QStringLiteral("\\Devices\\GPS"), Error);
  TKvPtr<INavMsgPortSettings> P(NavMsgCommPortSettingsCreate());
  SetPortSettingsName(P.get(), QStringLiteral("/dev/ttyUSB0"));
  SetPortSettingsDescription(P.get(), QStringLiteral("/dev/ttyUSB0 (FT232R)"));
  SavePortSettings(P.get(), Path + QStringLiteral("\\Ports\\Port1"), Error);
  ASSERT_EQ(Error, nullptr) << KvErrorToStr(Error).toStdString();

  TKvPtr<INavMsgGPSSettings> L(NavMsgGPSSettingsCreate());
  LoadGPSSettings(L.get(), Path + QStringLiteral("\\Devices\\GPS"), Error);
  ASSERT_EQ(Error, nullptr);
  EXPECT_EQ(KvStrToString(L->GetName()), QStringLiteral("Zeilboot GPS"));
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, QStringLiteral("NavMsgDeviceManager\\Ports\\Port1"),
                                QStringLiteral("Description"), QString()),
            QStringLiteral("/dev/ttyUSB0 (FT232R)"));
}

TEST_F(TKvLibDevicesTest, PortsInstrumentsAndManagerSettingsThroughTheWrappers) {
  const TPseudoTerminal Pty;
  ASSERT_FALSE(Pty.Slave().empty());
  const QString Slave = QString::fromLocal8Bit(Pty.Slave());
  IKvError* Error = nullptr;
  // The slave's name is written under SerialPorts so the manager created below lists it among its
  // ports.
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("SerialPorts"), QStringLiteral("PseudoTerminals"), Slave, Error);
  const QString Path = AppRegGetKeyPath(GetAppReg(), 1, QStringLiteral("NavMsgDeviceManager"), Error);
  ASSERT_EQ(Error, nullptr);
  {
    // The first manager and GPS are destroyed when this block ends, so the second half sees only
    // what SaveToRegistry wrote.
    TKvPtr<INavMsgDeviceManager> Manager(NavMsgDeviceManagerCreate());
    TKvPtr<INavGPS> GPS(NavGPSCreate(Manager.get()));
    int32_t Index = -1;
    ASSERT_TRUE(FindPortByName(Manager.get(), Slave, Index));
    INavMsgDevice* Port = Manager->GetPort(Index);
    EXPECT_EQ(GetPortName(Port), Slave);
    // A pseudo terminal's description is its own name, unlike the description saved in the
    // previous test.
    EXPECT_EQ(GetPortDescription(Port), Slave);
    EXPECT_FALSE(FindPortByName(Manager.get(), QStringLiteral("/dev/ttyUSB99"), Index));
    GPS->SetName("Zeilboot GPS");
    EXPECT_EQ(GetDeviceName(GPS.get()), QStringLiteral("Zeilboot GPS"));
    GPS->SetPort(Port, Error);
    // The registry path is set on the manager before SaveToRegistry, which writes beneath it.
    SetDeviceManagerRegistryPath(Manager.get(), Path);
    Manager->SaveToRegistry(GPS.get(), Error);
    ASSERT_EQ(Error, nullptr) << KvErrorToStr(Error).toStdString();
  }
  TKvPtr<INavMsgDeviceManager> Manager(NavMsgDeviceManagerCreate());
  TKvPtr<INavGPS> GPS(NavGPSCreate(Manager.get()));
  SetDeviceManagerRegistryPath(Manager.get(), Path);
  // Loading must find the saved port among the new manager's ports again. Pty lives until the end
  // of the test, so the slave still exists at this point.
  LoadDeviceManagerSettings(Manager.get(), GPS.get(), Path + QStringLiteral("\\Devices\\GPS"), Error);
  ASSERT_EQ(Error, nullptr) << KvErrorToStr(Error).toStdString();
  ASSERT_NE(GPS->GetPort(), nullptr);
  EXPECT_EQ(GetPortName(GPS->GetPort()), Slave);
  EXPECT_EQ(GetDeviceName(GPS.get()), QStringLiteral("Zeilboot GPS"));
}

TEST_F(TKvLibDevicesTest, ErrorCodesHaveTexts) {
  EXPECT_EQ(NavMsgErrorToStr(NavMsgErrorPortInUse), QStringLiteral("The port is in use"));
  EXPECT_EQ(NavMsgErrorToStr(NavMsgErrorPortMissing), QStringLiteral("The port does not exist"));
  // A code without a text gives "Error" followed by the code in hex, so 0x12345 prints as 12345.
  EXPECT_EQ(NavMsgErrorToStr(0x12345), QStringLiteral("Error 12345"));
  TNavMsgErrorInfo Info;
  Info.Text1.Assign("open");
  Info.Text2.Assign("Permission denied");
  EXPECT_EQ(KvErrorText1(&Info), QStringLiteral("open"));
  EXPECT_EQ(KvErrorText2(&Info), QStringLiteral("Permission denied"));
  // A null info pointer gives an empty string rather than a read.
  EXPECT_EQ(KvErrorText1(nullptr), QString());
  // The language switch comes last, and TearDown restores language 1.
  SetCurrentLanguage(3);
  EXPECT_EQ(NavMsgErrorToStr(NavMsgErrorPortInUse), QStringLiteral("Der Anschluss ist belegt"));
}

}  // namespace
