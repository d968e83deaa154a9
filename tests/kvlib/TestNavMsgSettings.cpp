/*
 * Checks the GPS and port settings objects and the device tables. Values set through the setters
 * are saved under an app-registry key and read back by a fresh object. Setters and loads refuse
 * out-of-range values and leave the object as it was. The per-brand model counts and the character
 * mapping of the name rules match the tables. Fixture tests build full paths with Path, check the
 * registry with the bare key under root 1, and share FError, which every step must leave null for
 * the next ASSERT to hold.
 */
#include <kvlib/devices/KvNavMsgDeviceTables.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"

#include <string>

namespace {

// Copies the KvString's view into a std::string so gtest can compare and print it; S is
// dereferenced, so it must not be null.
std::string Text(const KvString* S) { return std::string(S->View()); }

class TNavMsgSettingsTest : public TKvLibTest {
 protected:
  // Returns the full path GetKeyPath builds for Key under root 1. SaveToRegistry and
  // LoadFromRegistry take this path, while the direct registry reads and writes below take the
  // bare key.
  std::string Path(const char* Key) {
    KvString P;
    IKvError* E = nullptr;
    GetAppReg()->GetKeyPath(1, Key, &P, E);
    return std::string(P.View());
  }
  // Error out-parameter shared by the steps of one test: a step that sets it makes the next
  // ASSERT_EQ(FError, nullptr) fail, so a test resets it to nullptr after each step that is
  // expected to fail.
  IKvError* FError = nullptr;
};

TEST_F(TNavMsgSettingsTest, GPSSettingsGoToTheStoreAndBack) {
  TKvPtr<INavMsgGPSSettings> S(NavMsgGPSSettingsCreate());
  EXPECT_EQ(Text(S->GetName()), "GPS receiver");
  S->SetName("Boat GPS");
  S->SelectModel(6, 3, FError);
  S->SetProtocol(1, FError);
  S->SetEnabled(false);
  S->SetPortName("/dev/serial/by-id/usb-Prolific-if00");
  S->SetFilter(false);
  S->SetTimeout(25, FError);
  S->SetDiagramPosition(230, 10);
  ASSERT_EQ(FError, nullptr);
  const std::string GPSPath = Path("NavMsgDeviceManager\\Devices\\GPS");
  S->SaveToRegistry(GPSPath, FError);
  ASSERT_EQ(FError, nullptr);

  // Stored with the names and kinds the device manager reads.
  IAppRegistry* Reg = GetAppReg();
  const char* Key = "NavMsgDeviceManager\\Devices\\GPS";
  // The defaults of 0 make a value missing from the store fail these checks rather than pass by
  // chance.
  EXPECT_EQ(Reg->ReadIntegerDef(1, Key, "Type", 0), 3);
  EXPECT_EQ(Reg->ReadIntegerDef(1, Key, "Brand", 0), 6);
  EXPECT_EQ(Reg->ReadIntegerDef(1, Key, "Model", 0), 3);
  // Filter and Name are checked by stored kind, not value, so a flag stored as an integer or a
  // name stored in another kind would fail here.
  EXPECT_EQ(Reg->GetValueKind(1, Key, "Filter"), TKvRegKind::Bool);
  EXPECT_EQ(Reg->GetValueKind(1, Key, "Name"), TKvRegKind::String);
  // Timeout was set as 25 and must read back as 25.0 through the float reader.
  EXPECT_EQ(Reg->ReadFloatDef(1, Key, "Timeout", 0), 25.0);

  // A second object does the load, so the checks below see only what went through the registry and
  // nothing left over in S.
  TKvPtr<INavMsgGPSSettings> L(NavMsgGPSSettingsCreate());
  L->LoadFromRegistry(GPSPath, FError);
  ASSERT_EQ(FError, nullptr) << Text(ErrorToStr(FError));
  EXPECT_EQ(Text(L->GetName()), "Boat GPS");
  EXPECT_EQ(L->GetBrand(), 6);
  EXPECT_EQ(L->GetModel(), 3);
  EXPECT_EQ(L->GetProtocol(), 1);
  EXPECT_FALSE(L->GetEnabled());
  EXPECT_EQ(Text(L->GetPortName()), "/dev/serial/by-id/usb-Prolific-if00");
  EXPECT_FALSE(L->GetFilter());
  EXPECT_EQ(L->GetTimeout(), 25.0);
  int32_t X = 0, Y = 0;
  L->GetDiagramPosition(X, Y);
  EXPECT_EQ(X, 230);
  EXPECT_EQ(Y, 10);
}

// A stored value out of range, or no stored settings at all, leave the object as it was.
TEST_F(TNavMsgSettingsTest, BadOrMissingStoredSettingsChangeNothing) {
  TKvPtr<INavMsgGPSSettings> S(NavMsgGPSSettingsCreate());
  // Nothing has been stored under this key in this test, so the load must report an error.
  S->LoadFromRegistry(Path("NavMsgDeviceManager\\Devices\\GPS"), FError);
  ASSERT_NE(FError, nullptr);
  // Reset, because the writes below and the next load are judged by whether FError stays null.
  FError = nullptr;
  GetAppReg()->WriteString(1, "Dev\\GPS", "Name", "Odd", FError);
  GetAppReg()->WriteInteger(1, "Dev\\GPS", "Brand", 3, FError);
  GetAppReg()->WriteInteger(1, "Dev\\GPS", "Model", 1, FError);  // Garmin has only model 0
  // Brand 3 has one model (see ModelsOfEachBrand), so model 1 is out of range and the error text
  // must name the bad value.
  S->LoadFromRegistry(Path("Dev\\GPS"), FError);
  ASSERT_NE(FError, nullptr);
  EXPECT_NE(Text(ErrorToStr(FError)).find("Model = 1"), std::string::npos) << Text(ErrorToStr(FError));
  // Name was stored as Odd next to the bad Model, yet the default name and brand 1 remain: a
  // failing load applies none of the stored values.
  EXPECT_EQ(Text(S->GetName()), "GPS receiver");
  EXPECT_EQ(S->GetBrand(), 1);
  FError = nullptr;
  // A raw key, not built by Path, where no settings exist: the load fails as well.
  S->LoadFromRegistry("Nowhere\\GPS", FError);
  EXPECT_NE(FError, nullptr);
}

TEST_F(TNavMsgSettingsTest, SettersRefuseValuesOutOfRange) {
  TKvPtr<INavMsgPortSettings> P(NavMsgCommPortSettingsCreate());
  TKvPtr<INavMsgGPSSettings> G(NavMsgGPSSettingsCreate());
  // Each case calls one setter on P or G, and Allowed says whether it must succeed. Refused cases
  // either follow an accepted call on the same field or are the only call on it, so the getters
  // after the loop show an accepted value or the default, never a refused one.
  const struct Case {
    const char* Name;
    void (*Set)(INavMsgPortSettings*, INavMsgGPSSettings*, IKvError*&);
    bool Allowed;
  } Cases[] = {
      {"baud 9600", [](INavMsgPortSettings* X, INavMsgGPSSettings*, IKvError*& E) { X->SetBaudRate(9600, E); }, true},
      {"baud 1234", [](INavMsgPortSettings* X, INavMsgGPSSettings*, IKvError*& E) { X->SetBaudRate(1234, E); }, false},
      {"data bits 7", [](INavMsgPortSettings* X, INavMsgGPSSettings*, IKvError*& E) { X->SetDataBits(7, E); }, true},
      {"data bits 5", [](INavMsgPortSettings* X, INavMsgGPSSettings*, IKvError*& E) { X->SetDataBits(5, E); }, false},
      {"stop bits 2", [](INavMsgPortSettings* X, INavMsgGPSSettings*, IKvError*& E) { X->SetStopBits(2, E); }, true},
      {"stop bits 1", [](INavMsgPortSettings* X, INavMsgGPSSettings*, IKvError*& E) { X->SetStopBits(1, E); }, false},
      {"line mode 0", [](INavMsgPortSettings* X, INavMsgGPSSettings*, IKvError*& E) { X->SetLineMode(0, E); }, true},
      {"line mode 1", [](INavMsgPortSettings* X, INavMsgGPSSettings*, IKvError*& E) { X->SetLineMode(1, E); }, false},
      {"options 2", [](INavMsgPortSettings* X, INavMsgGPSSettings*, IKvError*& E) { X->SetLineOptions(2, E); }, false},
      {"brand 0", [](INavMsgPortSettings*, INavMsgGPSSettings* X, IKvError*& E) { X->SelectModel(0, 0, E); }, false},
      {"brand 7", [](INavMsgPortSettings*, INavMsgGPSSettings* X, IKvError*& E) { X->SelectModel(7, 0, E); }, false},
      {"Valsat 4", [](INavMsgPortSettings*, INavMsgGPSSettings* X, IKvError*& E) { X->SelectModel(6, 4, E); }, true},
      {"Valsat 5", [](INavMsgPortSettings*, INavMsgGPSSettings* X, IKvError*& E) { X->SelectModel(6, 5, E); }, false},
      {"protocol 3", [](INavMsgPortSettings*, INavMsgGPSSettings* X, IKvError*& E) { X->SetProtocol(3, E); }, false},
      {"timeout 0.5", [](INavMsgPortSettings*, INavMsgGPSSettings* X, IKvError*& E) { X->SetTimeout(0.5, E); }, false},
  };
  for (const Case& C : Cases) {
    // A fresh error per case, so one refusal cannot make a later allowed call look refused.
    IKvError* E = nullptr;
    C.Set(P.get(), G.get(), E);
    EXPECT_EQ(E == nullptr, C.Allowed) << C.Name;
  }
  // The accepted values survive the refused calls that came after them.
  EXPECT_EQ(P->GetBaudRate(), 9600);
  EXPECT_EQ(P->GetDataBits(), 7);
  EXPECT_EQ(P->GetStopBits(), 2);
  EXPECT_EQ(P->GetLineMode(), 0);
  // Line options were only ever refused, so 0 is the value of a new object.
  EXPECT_EQ(P->GetLineOptions(), 0);
  // Brand 6 has five models, 0 to 4; model 4 was the last accepted choice and model 5 was refused.
  EXPECT_EQ(G->GetBrand(), 6);
  EXPECT_EQ(G->GetModel(), 4);
  // The only timeout set, 0.5, was refused, so 10.0 is the timeout of a new object.
  EXPECT_EQ(G->GetTimeout(), 10.0);
}

TEST_F(TNavMsgSettingsTest, PortSettingsGoToTheStoreAndBack) {
  // A port of kind 1 is saved and a comm-port object loads it: after the load, L reports the
  // stored kind 1, not the kind of the object that loaded it.
  TKvPtr<INavMsgPortSettings> S(NavMsgGarminUSBPortSettingsCreate());
  EXPECT_EQ(S->GetKind(), 1);
  S->SetPortName("garmin-usb-0");
  S->SetDescription("Garmin USB GPS");
  S->SetDiagramPosition(10, 10);
  const std::string PortPath = Path("NavMsgDeviceManager\\Ports\\Port1");
  S->SaveToRegistry(PortPath, FError);
  TKvPtr<INavMsgPortSettings> L(NavMsgCommPortSettingsCreate());
  L->LoadFromRegistry(PortPath, FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_EQ(L->GetKind(), 1);
  EXPECT_EQ(Text(L->GetPortName()), "garmin-usb-0");
  EXPECT_EQ(Text(L->GetDescription()), "Garmin USB GPS");
  // Baud rate and line mode were never set on S; these are the values L holds after loading the
  // kind-1 port.
  EXPECT_EQ(L->GetBaudRate(), 4800);
  EXPECT_EQ(L->GetLineMode(), 2);
}

TEST(NavMsgDeviceTables, ModelsOfEachBrand) {
  // Model counts per brand; the inner loop also tries model equal to the count, which must fail,
  // so each table is checked to end exactly there. Example: brand 6 accepts models 0 to 4 and
  // refuses 5.
  const int32_t Expected[] = {0, 1, 3, 1, 3, 3, 5, 0};  // brands 0..7
  for (int32_t Brand = 0; Brand < 8; ++Brand) {
    EXPECT_EQ(NavMsgGetDeviceModelCount(Brand), Expected[Brand]) << Brand;
    for (int32_t Model = 0; Model <= Expected[Brand]; ++Model) {
      TWaypointCaps W;
      TRouteCaps R;
      EXPECT_EQ(NavMsgGetDeviceCaps(Brand, Model, W, R), Model < Expected[Brand]) << Brand << "/" << Model;
    }
  }
}

TEST(NavMsgDeviceTables, CharactersMapByTheRules) {
  TWaypointCaps Furuno, Explorist;
  TRouteCaps Routes;
  // Brand 2 model 1: names of at most 6 characters, a negative comment length meaning no comments,
  // and routes numbered from 1.
  ASSERT_TRUE(NavMsgGetDeviceCaps(2, 1, Furuno, Routes));  // GP-30: capitals, digits, blank, hyphen
  EXPECT_EQ(Furuno.Name.MaxLength, 6);
  EXPECT_LT(Furuno.Comment.MaxLength, 0);
  EXPECT_EQ(Routes.NumberMin, 1);
  // Brand 4 model 2 gives routes no numbers, shown by a negative NumberMin.
  ASSERT_TRUE(NavMsgGetDeviceCaps(4, 2, Explorist, Routes));  // eXplorist: mixed case text
  EXPECT_LT(Routes.NumberMin, 0);

  // Expected result of each input under the two name rules, 0 meaning refused. Both rules drop the
  // accents of the Latin-1 letters shown; the first rule also turns lower case into capitals; the
  // no-break space becomes a blank; comma, asterisk, dollar, newline, the two characters above
  // Latin-1, and 0 itself are refused; the full stop passes only under the second rule.
  const struct Case {
    char32_t In;
    char32_t Furuno;
    char32_t Explorist;
  } Cases[] = {
      {U'a', U'A', U'a'}, {U'Z', U'Z', U'Z'},    {U'7', U'7', U'7'},    {U' ', U' ', U' '},
      {U'-', U'-', U'-'}, {U'.', 0, U'.'},       {U',', 0, 0},          {U'*', 0, 0},
      {U'$', 0, 0},       {U'\xE9', U'E', U'e'}, {U'\xC5', U'A', U'A'}, {U'\xA0', U' ', U' '},
      {U'\x2211', 0, 0},  {U'\x1F600', 0, 0},    {U'\n', 0, 0},         {0, 0, 0},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(NavMsgMapChar(&Furuno.Name, C.In), C.Furuno) << int(C.In);
    EXPECT_EQ(NavMsgMapChar(&Explorist.Name, C.In), C.Explorist) << int(C.In);
  }
  // Without a rule set every character is refused.
  EXPECT_EQ(NavMsgMapChar(nullptr, U'A'), 0u);
}

}  // namespace
