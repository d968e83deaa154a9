/*
 * Tests the typed settings readers and writers of Harvex4Registry against the app registry store:
 * for each setting its key, value name, stored kind and default, the rules that clamp or reject
 * out-of-range numbers on read and on write, the order in which list settings and GRIB file
 * records are stored, and how GRIB files are reloaded into a GRIB manager. The helpers read and
 * write the store directly through the AppReg calls, so a test can check what a writer really
 * stored apart from what its reader returns, and can plant values no writer would store.
 * TRefusedValue opens a second SQLite connection to the store's file and adds triggers that make
 * chosen value names fail to write, showing that grouped writes are all or nothing.
 */
#include <core/Harvex4Registry.h>

#include <core/AppReg.h>

#include <kvlib/grib/KvGRIB.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

namespace {

// A stored or read value, compared by type and value.
using TValue = std::variant<bool, int32_t, uint32_t, float, double, QString>;

// 10 knots in metres per second: 18520 m / 3600 s.
constexpr double TenKnots = 18520.0 / 3600.0;
// A fixed GUID that differs from the value-initialized one, so writing it and reading it back
// shows a real change.
const TGUID SomeGUID{0x2C1F6D0E, 0x1B2A, 0x4C3D, {0x8E, 0x9F, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}};

// Only the first field varies, so each N gives a distinct GUID; the tests list them scrambled to
// see that order survives.
TGUID MakeGUID(uint32_t N) { return TGUID{N, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; }

IAppRegistry* Reg() { return GetAppReg(); }

// The value as stored, read with the kind it must have been written with.
TValue Stored(const QString& Key, const QString& Name, TKvRegKind Kind) {
  // Reads with the AppReg function of the given kind, defaulting to false, 0 or empty; GUIDs come
  // back as strings so they compare as QString inside TValue, and every other kind, String among
  // them, is read as a string.
  switch (Kind) {
    case TKvRegKind::Bool: return AppRegReadBoolDef(Reg(), 1, Key, Name, false);
    case TKvRegKind::Integer: return AppRegReadIntegerDef(Reg(), 1, Key, Name, 0);
    case TKvRegKind::Single: return AppRegReadSingleDef(Reg(), 1, Key, Name, 0);
    case TKvRegKind::Float: return AppRegReadFloatDef(Reg(), 1, Key, Name, 0);
    case TKvRegKind::GUID: return KvGUIDToString(AppRegReadGUIDDef(Reg(), 1, Key, Name, TGUID{}));
    default: return AppRegReadStringDef(Reg(), 1, Key, Name, QString());
  }
}

// The std::string temporaries live until the end of this full expression, so the KvStrViews stay
// valid for the call.
TKvRegKind KindOf(const QString& Key, const QString& Name) {
  return Reg()->GetValueKind(1, KvStrView(Key.toStdString()), KvStrView(Name.toStdString()));
}

// Writes straight to the store, past any writer's range rules, so tests can plant values such as
// -1 or 9; the ASSERT ends only this helper when the write fails.
void StoreInt(const QString& Key, const QString& Name, int32_t Value) {
  IKvError* E = nullptr;
  AppRegWriteInteger(Reg(), 1, Key, Name, Value, E);
  ASSERT_EQ(E, nullptr);
}

// The same for floating values, used for positions and for names that WriteBoatState never stores.
void StoreDouble(const QString& Key, const QString& Name, double Value) {
  IKvError* E = nullptr;
  AppRegWriteFloat(Reg(), 1, Key, Name, Value, E);
  ASSERT_EQ(E, nullptr);
}

// Errors are not checked; the names come in the order the store lists them, which the order tests
// compare against.
QStringList ValueNames(const QString& Key) {
  QStringList Names;
  IKvError* E = nullptr;
  AppRegGetValueNames(Reg(), 1, Key, Names, E);
  return Names;
}

// Same as ValueNames, for the sub-keys of Key.
QStringList SubKeyNames(const QString& Key) {
  QStringList Names;
  IKvError* E = nullptr;
  AppRegGetSubKeyNames(Reg(), 1, Key, Names, E);
  return Names;
}

// GUIDs compare as strings, so a TValue of a GUID setting holds a QString.
QString G(const TGUID& Guid) { return KvGUIDToString(Guid); }

// Makes the store refuse to write any value named Name (as a full disk or another program's lock
// would refuse it), through a trigger of a second connection; Allow lifts it again.
class TRefusedValue {
public:
  // Creates, if not there yet, a table of refused names and two triggers on the store's vals table
  // that abort any insert or update whose fold column is one of them; the aborted statement
  // reaches the writer as an error.
  TRefusedValue() {
    EXPECT_EQ(sqlite3_open(QFile::encodeName(AppRegFileName()).constData(), &FDb), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(FDb,
                           "CREATE TABLE IF NOT EXISTS refused(fold TEXT);"
                           "CREATE TRIGGER IF NOT EXISTS refuse_insert BEFORE INSERT ON vals "
                           "WHEN NEW.fold IN (SELECT fold FROM refused) BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TRIGGER IF NOT EXISTS refuse_update BEFORE UPDATE ON vals "
                           "WHEN NEW.fold IN (SELECT fold FROM refused) BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  // The table and triggers stay in the file after closing; once every refused name has been
  // allowed again they block nothing.
  ~TRefusedValue() { sqlite3_close(FDb); }
  TRefusedValue(const TRefusedValue&) = delete;
  TRefusedValue& operator=(const TRefusedValue&) = delete;
  // Takes effect at the store's next write, since the triggers look up the refused table on each
  // insert or update.
  void Refuse(const QString& Name) { Run("INSERT INTO refused(fold) VALUES(?)", Name); }
  void Allow(const QString& Name) { Run("DELETE FROM refused WHERE fold = ?", Name); }

private:
  // The name is case folded before binding to match the store's fold column, under which names
  // differing only in case are one name; SQLITE_TRANSIENT makes SQLite copy the bytes.
  void Run(const char* Sql, const QString& Name) {
    sqlite3_stmt* S = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(FDb, Sql, -1, &S, nullptr), SQLITE_OK);
    const QByteArray Fold = Name.toCaseFolded().toUtf8();
    sqlite3_bind_text(S, 1, Fold.constData(), static_cast<int>(Fold.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(S), SQLITE_DONE);
    sqlite3_finalize(S);
  }
  sqlite3* FDb = nullptr;
};

// Relies on TKvLibTest for the store each test writes into.
class THarvex4RegistryTest : public TKvLibTest {};

// Every single value of the core: its default on an empty store, where and with which kind a
// written value is stored, and that it reads back. Write-only values have no reader.
TEST_F(THarvex4RegistryTest, SingleValuesDefaultStoreAndReadBack) {
  // The string form of a value-initialized GUID, the default the GUID settings here read on an
  // empty store.
  const QString Null = G(TGUID{});
  // Read is empty for settings with no reader; Default is what Read gives before any write, and
  // Sample is what the store holds after Write.
  const struct Case {
    QString Key;
    QString Name;
    TKvRegKind Kind;
    std::function<TValue()> Read;
    TValue Default;
    std::function<void()> Write;
    TValue Sample;  // what is stored, and what Read gives after Write
  } Cases[] = {
      {"Navigation", "ActiveRouteGUID", TKvRegKind::GUID, [] { return G(ReadActiveRouteGUID()); }, Null,
       [] { WriteActiveRouteGUID(SomeGUID); }, G(SomeGUID)},
      {"Navigation", "ActiveRoutePoint", TKvRegKind::Integer, [] { return ReadActiveRoutePoint(); }, 0,
       [] { WriteActiveRoutePoint(-1); }, -1},
      {"Navigation", "Automatic", TKvRegKind::Bool, [] { return ReadAutomatic(); }, true, [] { WriteAutomatic(false); }, false},
      {"Navigation", "RouteDir", TKvRegKind::Integer, nullptr, 0, [] { WriteRouteDir(1); }, 1},
      {"Navigation", "RouteStartTime", TKvRegKind::Float, [] { return ReadRouteStartTime(); }, 0.0,
       [] { WriteRouteStartTime(46000.625); }, 46000.625},
      {"Navigation", "DOGRoute", TKvRegKind::Float, [] { return ReadDOGRoute(); }, 0.0, [] { WriteDOGRoute(1234.5); }, 1234.5},
      {"Navigation", "DOGTotal", TKvRegKind::Float, [] { return ReadDOGTotal(); }, 0.0, [] { WriteDOGTotal(98765.25); }, 98765.25},
      {"Navigation", "AnchorGuardOpen", TKvRegKind::Bool, [] { return ReadAnchorGuardOpen(); }, false,
       [] { WriteAnchorGuardOpen(true); }, true},
      {"Navigation", "AnchorGuardPosLat", TKvRegKind::Float, [] { return ReadAnchorGuardPos().Latitude; }, 0.0,
       [] { WriteAnchorGuardPos({0.9, -0.1}); }, 0.9},
      {"Navigation", "AnchorGuardPosLong", TKvRegKind::Float, [] { return ReadAnchorGuardPos().Longitude; }, 0.0,
       [] { WriteAnchorGuardPos({0.9, -0.1}); }, -0.1},
      {"Navigation", "AnchorGuardRadius", TKvRegKind::Float, [] { return ReadAnchorGuardRadius(); }, 100.0,
       [] { WriteAnchorGuardRadius(55.5); }, 55.5},
      {"Routes", "DefaultCurrentSpeed", TKvRegKind::Single, [] { return ReadDefaultCurrent().Speed; }, 0.0f,
       [] { WriteDefaultCurrent({1.5f, 0.75f}); }, 1.5f},
      {"Routes", "DefaultCurrentAngle", TKvRegKind::Single, [] { return ReadDefaultCurrent().Angle; }, 0.0f,
       [] { WriteDefaultCurrent({1.5f, 0.75f}); }, 0.75f},
      {"Routes", "DefaultCurrentOptions", TKvRegKind::Integer, [] { return ReadDefaultCurrentOptions(); }, 0,
       [] { WriteDefaultCurrentOptions(3); }, 3},
      {"Routes", "DefaultDepth", TKvRegKind::Float, [] { return ReadDefaultDepth(); }, 0.0, [] { WriteDefaultDepth(2.5); }, 2.5},
      {"Routes", "DefaultRadius", TKvRegKind::Float, [] { return ReadDefaultRadius(); }, 100.0, [] { WriteDefaultRadius(30); }, 30.0},
      {"Routes", "DefaultTideHeightOptions", TKvRegKind::Integer, [] { return ReadDefaultTideHeightOptions(); }, 0,
       [] { WriteDefaultTideHeightOptions(1); }, 1},
      {"Routes", "DefaultWindSpeed", TKvRegKind::Single, [] { return ReadDefaultWind().Speed; }, 0.0f,
       [] { WriteDefaultWind({7.25f, 4.5f}); }, 7.25f},
      {"Routes", "DefaultWindAngle", TKvRegKind::Single, [] { return ReadDefaultWind().Angle; }, 0.0f,
       [] { WriteDefaultWind({7.25f, 4.5f}); }, 4.5f},
      {"Routes", "DefaultWindOptions", TKvRegKind::Integer, [] { return ReadDefaultWindOptions(); }, 2,
       [] { WriteDefaultWindOptions(0); }, 0},
      {"Routes", "DefaultPolar", TKvRegKind::GUID, nullptr, Null, [] { WriteDefaultPolar(SomeGUID); }, G(SomeGUID)},
      {"Routes", "WindSurge", TKvRegKind::Float, [] { return ReadWindSurge(); }, 0.0, [] { WriteWindSurge(0.03); }, 0.03},
      {"Routes", "Edit", TKvRegKind::GUID, [] { return G(ReadEditRoute()); }, Null, [] { WriteEditRoute(SomeGUID); }, G(SomeGUID)},
      {"Boat", "StandardSpeed", TKvRegKind::Float, [] { return ReadStandardSpeed(); }, 3.0, [] { WriteStandardSpeed(5.5); }, 5.5},
      {"Boat", "StandardFuelFlow", TKvRegKind::Float, [] { return ReadStandardFuelFlow(); }, 2.0,
       [] { WriteStandardFuelFlow(4.25); }, 4.25},
      {"Boat", "StandardDraught", TKvRegKind::Float, [] { return ReadStandardDraught(); }, 1.0,
       [] { WriteStandardDraught(1.85); }, 1.85},
      {"Boat", "OwnVesselDimensionA", TKvRegKind::Float, [] { return ReadOwnVesselDimensions().A; }, 0.0,
       [] { WriteOwnVesselDimensions({9.5, 2.5, 1.75, 1.5}); }, 9.5},
      {"Boat", "OwnVesselDimensionB", TKvRegKind::Float, [] { return ReadOwnVesselDimensions().B; }, 0.0,
       [] { WriteOwnVesselDimensions({9.5, 2.5, 1.75, 1.5}); }, 2.5},
      {"Boat", "OwnVesselDimensionC", TKvRegKind::Float, [] { return ReadOwnVesselDimensions().C; }, 0.0,
       [] { WriteOwnVesselDimensions({9.5, 2.5, 1.75, 1.5}); }, 1.75},
      {"Boat", "OwnVesselDimensionD", TKvRegKind::Float, [] { return ReadOwnVesselDimensions().D; }, 0.0,
       [] { WriteOwnVesselDimensions({9.5, 2.5, 1.75, 1.5}); }, 1.5},
      {"GPS", "CommunicationOpen", TKvRegKind::Bool, [] { return ReadGPSCommunicationOpen(); }, false,
       [] { WriteGPSCommunicationOpen(true); }, true},
      {"Simulator", "CommunicationOpen", TKvRegKind::Bool, [] { return ReadSimulatorCommunicationOpen(); }, false,
       [] { WriteSimulatorCommunicationOpen(true); }, true},
      {"Simulator", "RadiusMin", TKvRegKind::Float, [] { return ReadSimulatorRadiusMin(); }, 10.0,
       [] { WriteSimulatorRadiusMin(25); }, 25.0},
      {"Simulator", "SpeedMax", TKvRegKind::Float, [] { return ReadSimulatorSpeedMax(); }, 10.0,
       [] { WriteSimulatorSpeedMax(7.5); }, 7.5},
      {"Sounds", "SoundEnabled", TKvRegKind::Bool, [] { return ReadSoundEnabled(); }, true, [] { WriteSoundEnabled(false); }, false},
      {"Tracks", "DefaultColor", TKvRegKind::Integer, [] { return ReadTrackDefaultColor(); }, 0xFFFF0000u,
       [] { WriteTrackDefaultColor(0xFF00A0FF); }, 0xFF00A0FFu},
      {"Logbook", "ActiveLogbook", TKvRegKind::String, [] { return ReadActiveLogbook(); }, QString(),
       [] { WriteActiveLogbook(QStringLiteral("/home/anna/Logbooks/Reis naar Ærø.hvlb")); },
       QStringLiteral("/home/anna/Logbooks/Reis naar Ærø.hvlb")},
      {"Logbook", "ActiveLogbookStarted", TKvRegKind::Bool, [] { return ReadActiveLogbookStarted(); }, false,
       [] { WriteActiveLogbookStarted(true); }, true},
      {"Logbook", "ShowActiveLogbook", TKvRegKind::Bool, [] { return ReadShowActiveLogbook(); }, true,
       [] { WriteShowActiveLogbook(false); }, false},
      {"Logbook", "WindDisplay", TKvRegKind::Integer, [] { return ReadLogbookWindDisplay(); }, 1,
       [] { WriteLogbookWindDisplay(0); }, 0},
      {"Power", "SlowInterval", TKvRegKind::Float, nullptr, 0.0, [] { WriteSlowInterval(0.5, true); }, 0.5},
      {"Power", "Interpolation", TKvRegKind::Bool, nullptr, false, [] { WriteSlowInterval(0.5, true); }, true},
      {"", "TrackInfoOpen", TKvRegKind::Bool, nullptr, false, [] { WriteTrackInfoOpen(true); }, true},
      {"View", "NightscreenIntensity", TKvRegKind::Float, [] { return ReadNightscreenIntensity(); }, 0.5,
       [] { WriteNightscreenIntensity(0.25); }, 0.25},
      // The defaults $808080, $7F7F7F and $FF3F3F with alpha 0 are opaque.
      {"Colors", "Clear", TKvRegKind::Integer, [] { return ReadColorClear(); }, 0xFF808080u,
       [] { WriteColorClear(0xFF102030); }, 0xFF102030u},
      {"Colors", "GPSFix", TKvRegKind::Integer, [] { return ReadColorGPSFix(); }, 0xFF7F7F7Fu,
       [] { WriteColorGPSFix(0x80112233); }, 0x80112233u},
      {"Colors", "GPSNoFix", TKvRegKind::Integer, [] { return ReadColorGPSNoFix(); }, 0xFFFF3F3Fu,
       [] { WriteColorGPSNoFix(0xFF00FF00); }, 0xFF00FF00u},
      {"Locale", "UTCOffsetSync", TKvRegKind::Bool, [] { return ReadUTCOffsetSync(); }, true,
       [] { WriteUTCOffsetSync(false); }, false},
      {"Locale", "Depth", TKvRegKind::Integer, [] { return ReadDepthUnit(); }, 0x6800B, [] { WriteDepthUnit(0x60008); }, 0x60008},
      {"Locale", "DistanceLarge", TKvRegKind::Integer, [] { return ReadDistanceLargeUnit(); }, 0x60006,
       [] { WriteDistanceLargeUnit(0x60004); }, 0x60004},
      {"Locale", "DistanceSmall", TKvRegKind::Integer, [] { return ReadDistanceSmallUnit(); }, 0x6800B,
       [] { WriteDistanceSmallUnit(0x60009); }, 0x60009},
      {"Locale", "Speed", TKvRegKind::Integer, [] { return ReadSpeedUnit(); }, 0x90002, [] { WriteSpeedUnit(0x9800B); }, 0x9800B},
      {"Locale", "PositionFormat", TKvRegKind::Integer, [] { return ReadPositionFormat(); }, 2,
       [] { WritePositionFormat(0); }, 0},
      {"ViewerMain", "TrackingZoom100", TKvRegKind::Bool, [] { return ReadTrackingZoom100(QStringLiteral("ViewerMain")); },
       false, [] { WriteTrackingZoom100(QStringLiteral("ViewerMain"), true); }, true},
      {"ViewerExtra1", "TrackingMode", TKvRegKind::Integer, [] { return ReadTrackingMode(QStringLiteral("ViewerExtra1")); },
       2, [] { WriteTrackingMode(QStringLiteral("ViewerExtra1"), 7); }, 7},
      {"ViewerMain", "TrackingAutoPos", TKvRegKind::Bool, nullptr, false,
       [] { WriteTrackingAutoPos(QStringLiteral("ViewerMain"), true); }, true},
      {"ViewerMain", "GPSPlotPositionX", TKvRegKind::Float, nullptr, 0.0,
       [] { WriteGPSPlotPosition(QStringLiteral("ViewerMain"), 0.25f, 0.75f); }, 0.25},
      {"ViewerMain", "GPSPlotPositionY", TKvRegKind::Float, nullptr, 0.0,
       [] { WriteGPSPlotPosition(QStringLiteral("ViewerMain"), 0.25f, 0.75f); }, 0.75},
  };
  // All defaults are checked before the first write because several writers store two or more
  // names at once (anchor position, default current and wind, vessel dimensions, slow interval,
  // GPS plot position), so after one such write a sibling case no longer sees the empty store.
  for (const Case& C : Cases) {
    if (C.Read) {
      EXPECT_EQ(C.Read(), C.Default) << (C.Key + u'\\' + C.Name).toStdString() << " on an empty store";
    }
  }
  // Cases that share a writer call it with the same arguments, so a rewrite keeps the values
  // earlier cases checked.
  for (const Case& C : Cases) {
    const std::string Label = (C.Key + u'\\' + C.Name).toStdString();
    C.Write();
    EXPECT_EQ(KindOf(C.Key, C.Name), C.Kind) << Label;
    const TValue Raw = Stored(C.Key, C.Name, C.Kind);
    // The Integer kind reads back as int32, so an unsigned sample is compared by its bit pattern:
    // 0xFF00A0FF becomes -16736001.
    if (std::holds_alternative<uint32_t>(C.Sample))
      EXPECT_EQ(Raw, TValue(static_cast<int32_t>(std::get<uint32_t>(C.Sample)))) << Label;
    else
      EXPECT_EQ(Raw, C.Sample) << Label;
    if (C.Read) {
      EXPECT_EQ(C.Read(), C.Sample) << Label << " read back";
    }
  }
}

TEST_F(THarvex4RegistryTest, ReadAndWriteRulesOfStoredNumbers) {
  // Stored is planted raw with StoreInt and Expected is what the reader makes of it; an
  // out-of-range position format reads as 1, not as its empty-store default 2.
  const struct Case {
    const char* Label;
    QString Key;
    QString Name;
    int32_t Stored;
    std::function<TValue()> Read;
    TValue Expected;
  } Cases[] = {
      {"wind options 7 reads as 2", "Routes", "DefaultWindOptions", 7, [] { return ReadDefaultWindOptions(); }, 2},
      {"wind options 1 stays", "Routes", "DefaultWindOptions", 1, [] { return ReadDefaultWindOptions(); }, 1},
      {"wind options -1 reads as 2", "Routes", "DefaultWindOptions", -1, [] { return ReadDefaultWindOptions(); }, 2},
      {"current options 4 reads as 0", "Routes", "DefaultCurrentOptions", 4, [] { return ReadDefaultCurrentOptions(); }, 0},
      {"current options -1 reads as 0", "Routes", "DefaultCurrentOptions", -1, [] { return ReadDefaultCurrentOptions(); }, 0},
      {"tide options 2 reads as 0", "Routes", "DefaultTideHeightOptions", 2, [] { return ReadDefaultTideHeightOptions(); }, 0},
      {"tracking mode 9 reads as 0", "ViewerMain", "TrackingMode", 9,
       [] { return ReadTrackingMode(QStringLiteral("ViewerMain")); }, 0},
      {"tracking mode 0 stays", "ViewerMain", "TrackingMode", 0, [] { return ReadTrackingMode(QStringLiteral("ViewerMain")); }, 0},
      {"tracking mode -3 reads as 0", "ViewerMain", "TrackingMode", -3,
       [] { return ReadTrackingMode(QStringLiteral("ViewerMain")); }, 0},
      {"position format 3 reads as 1", "Locale", "PositionFormat", 3, [] { return ReadPositionFormat(); }, 1},
      {"position format -1 reads as 1", "Locale", "PositionFormat", -1, [] { return ReadPositionFormat(); }, 1},
      {"track colour gets alpha FF", "Tracks", "DefaultColor", 0x00123456, [] { return ReadTrackDefaultColor(); }, 0xFF123456u},
      {"track colour of half alpha gets FF", "Tracks", "DefaultColor", static_cast<int32_t>(0x80123456),
       [] { return ReadTrackDefaultColor(); }, 0xFF123456u},
      {"colour of alpha 0 is opaque", "Colors", "Clear", 0x00808080, [] { return ReadColorClear(); }, 0xFF808080u},
      {"colour of half alpha stays", "Colors", "GPSFix", static_cast<int32_t>(0x80123456), [] { return ReadColorGPSFix(); },
       0x80123456u},
  };
  // Each case overwrites the same value, so the store ends with the last case's number per name:
  // -1 for wind options, -1 for current options, 2 for tide options, -3 for tracking mode and -1
  // for position format; the write cases start from these.
  for (const Case& C : Cases) {
    StoreInt(C.Key, C.Name, C.Stored);
    EXPECT_EQ(C.Read(), C.Expected) << C.Label;
  }

  // Stored is read back raw after each write; the wind options write turns -1 into 2, and the
  // position format write expects the -1 left by the read cases, showing that 5 was not written at
  // all.
  const struct WriteCase {
    const char* Label;
    std::function<void()> Write;
    QString Key;
    QString Name;
    int32_t Stored;
  } Writes[] = {
      {"wind options 7 are written as 2", [] { WriteDefaultWindOptions(7); }, "Routes", "DefaultWindOptions", 2},
      {"tide options 5 are written as 0", [] { WriteDefaultTideHeightOptions(5); }, "Routes", "DefaultTideHeightOptions", 0},
      {"tracking mode 9 is written as 0", [] { WriteTrackingMode(QStringLiteral("ViewerMain"), 9); }, "ViewerMain",
       "TrackingMode", 0},
      {"position format 5 is not written", [] { WritePositionFormat(5); }, "Locale", "PositionFormat", -1},
      {"UTC offset +15 h is written as +14 h", [] { WriteUTCOffset(900); }, "Locale", "UTCOffset", 840},
      {"UTC offset -13 h is written as -12 h", [] { WriteUTCOffset(-780); }, "Locale", "UTCOffset", -720},
  };
  for (const WriteCase& W : Writes) {
    W.Write();
    EXPECT_EQ(Stored(W.Key, W.Name, TKvRegKind::Integer), TValue(W.Stored)) << W.Label;
  }
}

TEST_F(THarvex4RegistryTest, UTCOffsetIsAStrictReadWithinTheWorldsTimeZones) {
  // Minutes starts at 12345 so the failed read can be seen to leave it untouched.
  int32_t Minutes = 12345;
  EXPECT_FALSE(ReadUTCOffset(Minutes)) << "no stored offset";
  EXPECT_EQ(Minutes, 12345);
  const struct Case {
    int32_t Stored;
    int32_t Read;
  } Cases[] = {{60, 60}, {0, 0}, {780, 780} /* New Zealand summer */, {840, 840}, {900, 840}, {-720, -720}, {-900, -720}};
  // Stored minutes within -720 to 840 read unchanged; 900 and -900 read as the nearest bound.
  for (const Case& C : Cases) {
    StoreInt(QStringLiteral("Locale"), QStringLiteral("UTCOffset"), C.Stored);
    ASSERT_TRUE(ReadUTCOffset(Minutes)) << C.Stored;
    EXPECT_EQ(Minutes, C.Read) << C.Stored;
  }
}

TEST_F(THarvex4RegistryTest, RouteEditOptionsAreThreeBooleans) {
  // 13 is add, move and vectors; since add and move give 5, vectors is 8.
  EXPECT_EQ(ReadRouteEditOptions(), 13) << "add, move and vectors";
  WriteRouteEditOptions(RouteEditAdd | RouteEditMove);
  EXPECT_EQ(ReadRouteEditOptions(), 5);
  EXPECT_EQ(Stored(QStringLiteral("Routes"), QStringLiteral("EditPointAdd"), TKvRegKind::Bool), TValue(true));
  EXPECT_EQ(Stored(QStringLiteral("Routes"), QStringLiteral("EditPointMove"), TKvRegKind::Bool), TValue(true));
  EXPECT_EQ(Stored(QStringLiteral("Routes"), QStringLiteral("EditPointVectors"), TKvRegKind::Bool), TValue(false));
  // Bit 2 is not kept: vectors with 2 reads back as vectors alone, as only EditPointAdd,
  // EditPointMove and EditPointVectors are stored.
  WriteRouteEditOptions(RouteEditVectors | 2);
  EXPECT_EQ(ReadRouteEditOptions(), RouteEditVectors) << "delete is not an option that is kept";
}

TEST_F(THarvex4RegistryTest, BoatStateDefaultsOrderAndRoundTrip) {
  // An empty store gives DefaultBoatState: no position, wind of TenKnots, tack radii of 2500 and
  // tack angles of pi/4.
  const TBoatState Empty = ReadBoatState();
  EXPECT_FALSE(Empty.HasPosition);
  EXPECT_DOUBLE_EQ(Empty.WindAbsL, TenKnots);
  EXPECT_EQ(Empty.TackRadiusP, 2500.0);
  EXPECT_EQ(Empty.TackRadiusS, 2500.0);
  EXPECT_DOUBLE_EQ(Empty.TackAngleP, 0.7853981633974483);
  EXPECT_DOUBLE_EQ(Empty.TackAngleS, 0.7853981633974483);
  EXPECT_EQ(Empty.VAbsL, 0.0);
  EXPECT_EQ(Empty.InputModeCurrent, 0);
  EXPECT_EQ(Empty.InputModeWind, 0);
  EXPECT_EQ(Empty, DefaultBoatState());

  TBoatState S = DefaultBoatState();
  S.HasPosition = true;
  S.Lat = 0.92448;
  S.Long = -3.0;
  S.VAbsL = 3.2, S.VAbsA = 1.1, S.CurrentL = 0.4, S.CurrentA = 2.2, S.WindAbsL = 8.5, S.WindAbsA = 4.4;
  S.Run = 12.5, S.CWD = 0.3, S.TackRadiusP = 900, S.TackAngleP = 0.6, S.TackRadiusS = 800, S.TackAngleS = 0.7;
  S.ZeroCurrent = true, S.ZeroDrift = true, S.EnabledDevices = 5, S.InputModeCurrent = 2, S.InputModeWind = 1;
  WriteBoatState(S);
  // The writer stores the names in this fixed order; "LastVAbs L" and "LastVAbs A" hold the VAbsL
  // and VAbsA fields, with a space in the name.
  EXPECT_EQ(ValueNames(QStringLiteral("Boat")),
            (QStringList{"LastLat", "LastLong", "LastVAbs L", "LastVAbs A", "LastCurrent L", "LastCurrent A",
                         "LastWindAbs L", "LastWindAbs A", "LastRun", "LastCWD", "TackRadiusP", "TackAngleP",
                         "TackRadiusS", "TackAngleS", "ZeroCurrent", "ZeroDrift", "EnabledDevices", "InputModeWind",
                         "InputModeCurrent"}));
  EXPECT_EQ(Stored(QStringLiteral("Boat"), QStringLiteral("ZeroDrift"), TKvRegKind::Bool), TValue(true));
  EXPECT_EQ(Stored(QStringLiteral("Boat"), QStringLiteral("EnabledDevices"), TKvRegKind::Integer), TValue(5));

  // ZeroCurrent, ZeroDrift and EnabledDevices are written but not read, so they are set to what S
  // wrote before the whole state is compared.
  TBoatState Back = ReadBoatState();
  // Values that are only written come back as their defaults.
  EXPECT_FALSE(Back.ZeroCurrent);
  EXPECT_EQ(Back.EnabledDevices, 0);
  Back.ZeroCurrent = Back.ZeroDrift = true;
  Back.EnabledDevices = 5;
  EXPECT_EQ(Back, S);

  // Relative wind and true heading are read but never written here.
  StoreDouble(QStringLiteral("Boat"), QStringLiteral("LastWindRelHDG L"), 6.5);
  StoreDouble(QStringLiteral("Boat"), QStringLiteral("LastWindRelHDG A"), -0.5);
  StoreDouble(QStringLiteral("Boat"), QStringLiteral("LastHDGTrue"), 1.25);
  Back = ReadBoatState();
  EXPECT_EQ(Back.WindRelHDGL, 6.5);
  EXPECT_EQ(Back.WindRelHDGA, -0.5);
  EXPECT_EQ(Back.HDGTrue, 1.25);

  // Without a position both coordinates are stored as -9999; input modes 3 for current and 2 for
  // wind, beyond the 2 and 1 that passed above, are stored as 0.
  S.HasPosition = false;
  S.InputModeCurrent = 3;
  S.InputModeWind = 2;
  WriteBoatState(S);
  EXPECT_EQ(Stored(QStringLiteral("Boat"), QStringLiteral("LastLat"), TKvRegKind::Float), TValue(-9999.0));
  EXPECT_EQ(Stored(QStringLiteral("Boat"), QStringLiteral("LastLong"), TKvRegKind::Float), TValue(-9999.0));
  EXPECT_EQ(Stored(QStringLiteral("Boat"), QStringLiteral("InputModeCurrent"), TKvRegKind::Integer), TValue(0));
  EXPECT_EQ(Stored(QStringLiteral("Boat"), QStringLiteral("InputModeWind"), TKvRegKind::Integer), TValue(0));
  EXPECT_FALSE(ReadBoatState().HasPosition);
}

TEST_F(THarvex4RegistryTest, BoatPositionLimits) {
  // Latitude up to pi/2 and longitude up to 2*pi either way are accepted, bounds included; 1.5708
  // lies just above pi/2 (1.570796...) and 6.2832 just above 2*pi (6.283185...), so both fail, as
  // does the -9999 written for no position.
  const struct Case {
    double Lat;
    double Long;
    bool Valid;
  } Cases[] = {
      {0, 0, true},
      {std::numbers::pi / 2, 2 * std::numbers::pi, true},
      {-std::numbers::pi / 2, -2 * std::numbers::pi, true},
      {1.5708, 0, false},
      {0, 6.2832, false},
      {-9999.0, -9999.0, false},
  };
  for (const Case& C : Cases) {
    StoreDouble(QStringLiteral("Boat"), QStringLiteral("LastLat"), C.Lat);
    StoreDouble(QStringLiteral("Boat"), QStringLiteral("LastLong"), C.Long);
    const TBoatState S = ReadBoatState();
    EXPECT_EQ(S.HasPosition, C.Valid) << C.Lat << " " << C.Long;
    if (C.Valid) {
      EXPECT_EQ(TGeoPoint({S.Lat, S.Long}), TGeoPoint({C.Lat, C.Long}));
    }
  }
}

TEST_F(THarvex4RegistryTest, SimulatorTrackBarPositions) {
  // PosDepth, 1000, is the only default that differs from a value-initialized TSimulatorSettings.
  TSimulatorSettings Defaults;
  Defaults.PosDepth = 1000;
  EXPECT_EQ(ReadSimulatorSettings(), Defaults);
  const TSimulatorSettings S{15, -20, 35, 4, 5, 6, 7, 8};
  WriteSimulatorSettings(S);
  EXPECT_EQ(ReadSimulatorSettings(), S);
  // One value per field of S, stored in this order.
  EXPECT_EQ(ValueNames(QStringLiteral("Simulator")),
            (QStringList{"PosThrottle", "PosRudder", "PosDepth", "PosCWD", "PosCurrentSpeed", "PosCurrentAngle",
                         "PosWindAbsSpeed", "PosWindAbsAngle"}));
}

TEST_F(THarvex4RegistryTest, GRIBFilesKeepTheirOrderAndParameters) {
  EXPECT_TRUE(ReadGRIBFiles().empty());
  std::vector<TGRIBFileSetting> Files;
  // Twelve files, so sub-keys "10" and "11" show whether text order would put them after "1";
  // Source cycles 0 to 2, SourceValues is empty whenever Source is 0, offsets run from -21600 to
  // 18000 seconds, and each file has parameters of kinds 2 and 1, the first active only for even
  // I.
  for (int I = 0; I < 12; ++I) {
    TGRIBFileSetting F;
    F.FileName = QStringLiteral("/data/grib/forecast %1.grb2").arg(I);
    F.Source = I % 3;
    F.SourceValues = I % 3 ? QStringLiteral("GFS, 0.5, 3 days") : QString();
    F.TimeOffset = (I - 6) * 3600;
    F.Parameters = {{2, I % 2 == 0, 0xFF0000FF, 1.0f}, {1, true, 0xFF00FF00, 2.5f}};
    Files.push_back(F);
  }
  WriteGRIBFiles(Files);
  // Sub-keys follow the list index in numeric order, not text order.
  EXPECT_EQ(SubKeyNames(QStringLiteral("GRIB\\Files")),
            (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
  const QString Key7 = QStringLiteral("GRIB\\Files\\7");
  // File 7's offset, (7 - 6) * 3600, is stored as a Single of 3600.0f, and its source as an
  // Integer.
  EXPECT_EQ(KindOf(Key7, QStringLiteral("TimeOffset")), TKvRegKind::Single);
  EXPECT_EQ(Stored(Key7, QStringLiteral("TimeOffset"), TKvRegKind::Single), TValue(3600.0f));
  EXPECT_EQ(KindOf(Key7, QStringLiteral("Source")), TKvRegKind::Integer);
  // Parameter sub-keys are named by kind and kept in list order, 2 before 1.
  EXPECT_EQ(SubKeyNames(Key7), (QStringList{"2", "1"}));
  EXPECT_EQ(KindOf(Key7 + QStringLiteral("\\1"), QStringLiteral("LevelFactor")), TKvRegKind::Single);
  EXPECT_EQ(ReadGRIBFiles(), Files);

  // A shorter list replaces the longer one; a colour without alpha reads as opaque; a kind
  // without stored values has the defaults.
  Files.resize(2);
  Files[1].Parameters = {{3, false, 0x00336699, 0.5f}};
  WriteGRIBFiles(Files);
  const std::vector<TGRIBFileSetting> Back = ReadGRIBFiles();
  ASSERT_EQ(Back.size(), 2u);
  // 0x00336699 has alpha 0 and reads as 0xFF336699.
  EXPECT_EQ(Back[1].Parameter(3), (TGRIBParameterSetting{3, false, 0xFF336699, 0.5f}));
  // Kind 0 was never stored, so Parameter(0) gives the defaults: active, opaque black, level
  // factor 1.
  EXPECT_EQ(Back[1].Parameter(0), (TGRIBParameterSetting{0, true, 0xFF000000, 1.0f}));
  // The writer deletes the sub-keys beyond the new list, leaving "0" and "1".
  EXPECT_EQ(SubKeyNames(QStringLiteral("GRIB\\Files")), (QStringList{"0", "1"}));
}

TEST_F(THarvex4RegistryTest, GRIBEntriesThatCannotLoadAreLeftOut) {
  IKvError* E = nullptr;
  // Entries are planted directly with a Single offset; E collects any failure of the writes for
  // the check below.
  const auto Entry = [&](const QString& N, const QString& FileName, float Offset) {
    AppRegWriteString(Reg(), 1, QStringLiteral("GRIB\\Files\\") + N, QStringLiteral("Filename"), FileName, E);
    AppRegWriteSingle(Reg(), 1, QStringLiteral("GRIB\\Files\\") + N, QStringLiteral("TimeOffset"), Offset, E);
  };
  // An empty file name drops entry 0.
  Entry(QStringLiteral("0"), QString(), 0);
  Entry(QStringLiteral("1"), QStringLiteral("/data/a.grb"), -5e9f);  // non-finite values cannot be stored at all
  // Offsets of -5e9 and 3e10 drop entries 1 and 2 though their names are set; 1799.6 keeps entry 3
  // and is rounded to 1800.
  Entry(QStringLiteral("2"), QStringLiteral("/data/b.grb"), 3e10f);
  Entry(QStringLiteral("3"), QStringLiteral("/data/c.grb"), 1799.6f);
  // "wind" and "02" are not plain kind numbers, so neither becomes a parameter.
  AppRegWriteBool(Reg(), 1, QStringLiteral("GRIB\\Files\\3\\wind"), QStringLiteral("Active"), false, E);
  AppRegWriteBool(Reg(), 1, QStringLiteral("GRIB\\Files\\3\\02"), QStringLiteral("Active"), false, E);
  ASSERT_EQ(E, nullptr);
  const std::vector<TGRIBFileSetting> Files = ReadGRIBFiles();
  ASSERT_EQ(Files.size(), 1u);
  EXPECT_EQ(Files[0].FileName, QStringLiteral("/data/c.grb"));
  EXPECT_EQ(Files[0].TimeOffset, 1800) << "the offset is rounded";
  EXPECT_TRUE(Files[0].Parameters.empty()) << "parameter keys are kind numbers";
}

// A list that names a file twice (under the same or a longer name) reads it once, with its first
// record; a missing record of a file that is loaded again is not written beside it.
TEST_F(THarvex4RegistryTest, AGRIBFileIsListedOnce) {
  // Four records naming a.grb three times, directly, again and through x/.., with Source set to
  // the index so the kept record can be told apart.
  std::vector<TGRIBFileSetting> Files(4);
  const QString Names[] = {QStringLiteral("/data/a.grb"), QStringLiteral("/data/b.grb"), QStringLiteral("/data/a.grb"),
                           QStringLiteral("/data/x/../a.grb")};
  for (size_t I = 0; I < Files.size(); ++I) {
    Files[I].FileName = Names[I];
    Files[I].Source = static_cast<int32_t>(I);
  }
  WriteGRIBFiles(Files);
  const std::vector<TGRIBFileSetting> Read = ReadGRIBFiles();
  // Only the first records of a.grb and b.grb remain, in that order.
  ASSERT_EQ(Read.size(), 2u);
  EXPECT_EQ(Read[0], Files[0]);
  EXPECT_EQ(Read[1], Files[1]);

  // A fixture that really loads, so the manager holds a file of its own.
  const QString Loaded = TestDataPath(QStringLiteral("grib/forecast.grb2"));
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(7));
  int32_t Code = 0;
  IKvError* E = nullptr;
  // AddFile must return an index of at least 0 here.
  ASSERT_GE(Manager->AddFile(Loaded.toStdString(), Code, 0, E), 0);
  std::vector<TGRIBFileSetting> Missing(2);
  Missing[0].FileName = Loaded;
  Missing[0].Source = 5;
  Missing[1].FileName = QStringLiteral("/media/stick/gone.grb");
  // The loaded file's setting comes from the manager, so Missing[0] with Source 5 is not kept
  // beside it; the file that is not loaded keeps its record unchanged.
  const std::vector<TGRIBFileSetting> Kept = GRIBFileSettings(Manager.get(), Missing);
  ASSERT_EQ(Kept.size(), 2u);
  EXPECT_EQ(Kept[0].FileName, Loaded);
  EXPECT_EQ(Kept[0].Source, 0) << "the loaded file's own record";
  EXPECT_EQ(Kept[1], Missing[1]);
}

// A file of the stored list that is not in a list goes right after the nearest file before it in
// the stored list that the list holds; first when it holds none of them, last when the stored list
// does not name it.
TEST(GRIBStoredPlace, AfterTheNearestFileBeforeItInTheStoredOrder) {
  // Trace of "BetweenItsNeighbours": b's nearest file before it in Order is a, held by the list at
  // index 0, so b goes at 1. "AfterTheNearestBefore": before d come c, b and a; the list holds
  // only a, at 0, so 1. "NoneBeforeItInTheList": only a precedes b and the list lacks it, so 0.
  const QStringList Order = {"/g/a.grb", "/g/b.grb", "/g/c.grb", "/g/d.grb", "/g/e.grb"};
  const struct {
    const char* Name;
    QStringList List;
    const char* File;
    int Place;
  } Cases[] = {
      {"BetweenItsNeighbours", {"/g/a.grb", "/g/c.grb", "/g/e.grb"}, "/g/b.grb", 1},
      {"AfterTheNearestBefore", {"/g/a.grb", "/g/e.grb"}, "/g/d.grb", 1},
      {"FirstOfTheList", {"/g/c.grb", "/g/e.grb"}, "/g/a.grb", 0},
      {"NoneBeforeItInTheList", {"/g/c.grb", "/g/e.grb"}, "/g/b.grb", 0},
      {"LastOfTheList", {"/g/a.grb", "/g/c.grb"}, "/g/e.grb", 2},
      {"BeforeFilesAddedSince", {"/g/a.grb", "/g/new.grb"}, "/g/b.grb", 1},
      {"AnEmptyList", {}, "/g/c.grb", 0},
      {"TheSameFileByAnotherName", {"/g/x/../a.grb", "/g/c.grb"}, "/g/b.grb", 1},
      {"NotInTheStoredList", {"/g/a.grb", "/g/c.grb"}, "/g/new.grb", 2},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(GRIBStoredPlace(Case.List, QLatin1String(Case.File), Order), Case.Place);
  }
  // An empty stored order puts the file last, at the list's size of 1.
  EXPECT_EQ(GRIBStoredPlace({"/g/a.grb"}, QStringLiteral("/g/b.grb"), {}), 1) << "without a stored order: last";
}

TEST_F(THarvex4RegistryTest, GRIBManagerFilesAreRestoredWithTheirSettings) {
  const auto Fixture = [](const char* Name) { return TestDataPath(QStringLiteral("grib/") + QLatin1String(Name)); };
  TKvPtr<IGRIBManager> Before(GRIBManagerCreate(7));
  int32_t Code = 0;
  IKvError* E = nullptr;
  // forecast.grb2 with a 3600 s offset and precipitation.grb2 with none; both must load.
  for (const auto& [Name, Offset] : {std::pair{"forecast.grb2", 3600}, std::pair{"precipitation.grb2", 0}})
    ASSERT_GE(Before->AddFile(Fixture(Name).toStdString(), Code, Offset, E), 0) << Name;
  // File 0 is forecast.grb2, added first; its source, source values and wind parameter are changed
  // so the restore must bring back more than defaults.
  IGRIBFile* Forecast = Before->GetFile(0);
  Forecast->SetSource(2);
  Forecast->SetSourceValues("GFS, 0.25, 5 days");
  IGRIBParameter* Wind = Forecast->FindParameter(GRIBKindWind);
  ASSERT_NE(Wind, nullptr);
  Wind->SetActive(false);
  Wind->SetColor(0xFF3366CC);
  Wind->SetLevelFactor(1.25f);
  // Records 0 and 1 come from the manager; 2 and 3 are added by hand below.
  WriteGRIBFiles(Before.get());
  // A file that has gone since is left out, and so is one damaged since so that ecCodes crashes
  // on it (a flipped bit in its JPEG 2000 data): the start goes on without it.
  AppRegWriteString(Reg(), 1, QStringLiteral("GRIB\\Files\\2"), QStringLiteral("Filename"), Fixture("gone.grb2"), E);
  // The damaged copy lives in a temporary folder that is removed when Dir goes out of scope.
  QTemporaryDir Dir;
  QByteArray Damaged = ReadFileBytes(QStringLiteral(HARVEX_GRIB_FIXTURES "/damage-jpeg.grb2"));
  // Section 7 follows sections 1, 3, 4, 5 and 6 of the single message.
  qsizetype Data = 16;
  // Data starts past GRIB2's 16-byte indicator section; each section opens with its length as 4
  // big-endian bytes and then its number, so the loop adds the length, read as hex digits, to step
  // to the next section until it reaches number 7. Bytes 00 00 00 15 read as "00000015", a 21-byte
  // section.
  while (Data + 5 < Damaged.size() && Damaged[Data + 4] != 7)
    Data += static_cast<qsizetype>(Damaged.mid(Data, 4).toHex().toUInt(nullptr, 16));
  // Fails the test when section 7 was not found within the file, before the index is used.
  ASSERT_LT(Data + 15, Damaged.size());
  // Flips the top bit of byte 15 of section 7, 10 bytes past its 5-byte header.
  Damaged[Data + 15] = static_cast<char>(Damaged[Data + 15] ^ 0x80);
  const QString DamagedName = Dir.filePath(QStringLiteral("damaged.grb2"));
  ASSERT_TRUE(WriteFileBytes(DamagedName, Damaged));
  AppRegWriteString(Reg(), 1, QStringLiteral("GRIB\\Files\\3"), QStringLiteral("Filename"), DamagedName, E);
  ASSERT_EQ(E, nullptr);

  TKvPtr<IGRIBManager> After(GRIBManagerCreate(7));
  // Loads each stored record into After and reports what could not be loaded.
  const TGRIBStartResult Start = ReadGRIBFiles(After.get());
  // Expected holds only the two files Before loaded; After must match them with all their
  // settings.
  const std::vector<TGRIBFileSetting> Expected = GRIBFileSettings(Before.get());
  ASSERT_EQ(Expected.size(), 2u);
  EXPECT_EQ(GRIBFileSettings(After.get()), Expected);
  EXPECT_EQ(Expected[0].TimeOffset, 3600);
  EXPECT_EQ(Expected[0].Parameter(GRIBKindWind), (TGRIBParameterSetting{GRIBKindWind, false, 0xFF3366CC, 1.25f}));

  // Both are named in the one text for the start's message: the missing one as kept, the
  // damaged one with why.
  EXPECT_TRUE(Start.Problems.contains(QLatin1String("are missing; they stay in the GRIB manager's list")))
      << Start.Problems.toStdString();
  EXPECT_TRUE(Start.Problems.contains(QDir::toNativeSeparators(Fixture("gone.grb2")))) << Start.Problems.toStdString();
  EXPECT_TRUE(Start.Problems.contains(QLatin1String("could not be loaded and were taken off it")));
  EXPECT_TRUE(Start.Problems.contains(QDir::toNativeSeparators(DamagedName)));
  EXPECT_TRUE(Start.Problems.contains(QLatin1String("damaged"))) << Start.Problems.toStdString();
  // The missing file (an unplugged stick) stays in the stored list; the damaged one goes.
  ASSERT_EQ(Start.Missing.size(), 1u);
  EXPECT_EQ(Start.Missing[0].FileName, Fixture("gone.grb2"));
  // Passing the missing records keeps gone.grb2 in the stored list though After lacks it; the
  // damaged file is not passed, so its record is gone.
  WriteGRIBFiles(After.get(), Start.Missing);
  const std::vector<TGRIBFileSetting> Stored = ReadGRIBFiles();
  // Three records, with gone.grb2 last, after the two loaded files.
  ASSERT_EQ(Stored.size(), 3u);
  EXPECT_EQ(Stored[2].FileName, Fixture("gone.grb2"));

  // All loaded whole: nothing to tell.
  WriteGRIBFiles(Before.get());
  // A fresh manager and a list of only loadable files: Problems stays empty.
  TKvPtr<IGRIBManager> Again(GRIBManagerCreate(7));
  EXPECT_TRUE(ReadGRIBFiles(Again.get()).Problems.isEmpty());
}

TEST_F(THarvex4RegistryTest, GroupAndRouteVisibilityKeepTheListOrder) {
  EXPECT_FALSE(ReadGroupVisibility().has_value()) << "a missing key: the default group";
  EXPECT_TRUE(ReadRouteVisibility().empty());

  IKvError* E = nullptr;
  KvSetError(E, QStringLiteral("an earlier failure"));  // the writers start from a clear error
  // The write clears E first, so ASSERT_EQ(E, nullptr) shows it succeeded although E came in set.
  WriteGroupVisibility({}, E);
  ASSERT_EQ(E, nullptr);
  // An existing but empty key reads as an empty list, unlike the missing key above.
  ASSERT_TRUE(ReadGroupVisibility().has_value()) << "an existing empty key: no group visible";
  EXPECT_TRUE(ReadGroupVisibility()->empty());

  std::vector<TGUID> Groups;
  // Twelve GUIDs out of order, so the read must restore the written order rather than any sorted
  // one.
  for (uint32_t N : {2u, 10u, 1u, 11u, 3u, 0u, 9u, 4u, 8u, 5u, 7u, 6u}) Groups.push_back(MakeGUID(N));
  WriteGroupVisibility(Groups, E);
  ASSERT_EQ(E, nullptr);
  EXPECT_EQ(ReadGroupVisibility(), Groups);
  const QStringList Names = ValueNames(QStringLiteral("Groups\\Visible"));
  ASSERT_EQ(Names.size(), 12);
  EXPECT_EQ(Names.front(), G(Groups.back())) << "written from the last to the first";
  // Each GUID is a value name holding Integer 0; only the name carries the data.
  EXPECT_EQ(Stored(QStringLiteral("Groups\\Visible"), Names.front(), TKvRegKind::Integer), TValue(0));

  // A planted name that does not parse as a GUID.
  StoreInt(QStringLiteral("Groups\\Visible"), QStringLiteral("not a GUID"), 0);
  EXPECT_EQ(ReadGroupVisibility(), Groups) << "names that are no GUID are skipped";

  const std::vector<TGUID> Routes{MakeGUID(7), MakeGUID(3)};
  WriteRouteVisibility(Routes, E);
  ASSERT_EQ(E, nullptr);
  EXPECT_EQ(ReadRouteVisibility(), Routes);
  // An empty route list reads back empty and leaves the group list as it was.
  WriteRouteVisibility({}, E);
  EXPECT_TRUE(ReadRouteVisibility().empty());
  EXPECT_EQ(ReadGroupVisibility(), Groups) << "each list has its own key";
}

TEST_F(THarvex4RegistryTest, TrackVisibilityStaysInsideTheTracksFolder) {
  const QString Tracks = FHome + QStringLiteral("/data/Tracks/");
  ASSERT_TRUE(QDir().mkpath(Tracks));
  // Three existing tracks; "Texel 2" and "Texel 10" are where text order and number order
  // disagree.
  for (const QString& Name : {QStringLiteral("Morning.trk"), QStringLiteral("Texel 2.trk"), QStringLiteral("Texel 10.trk")}) {
    QFile F(Tracks + Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  }
  // A track file one folder above Tracks, the target of the planted names below.
  QFile Outside(FHome + QStringLiteral("/data/Secret.trk"));
  ASSERT_TRUE(Outside.open(QIODevice::WriteOnly));

  IKvError* E = nullptr;
  // Gone.trk does not exist and Morning.trk is given without a folder; all are stored as bare file
  // names.
  WriteTrackVisibility({Tracks + QStringLiteral("Texel 2.trk"), Tracks + QStringLiteral("Gone.trk"),
                        Tracks + QStringLiteral("Texel 10.trk"), QStringLiteral("Morning.trk")},
                       E);
  ASSERT_EQ(E, nullptr);
  EXPECT_EQ(ValueNames(QStringLiteral("Tracks\\Visible")),
            (QStringList{"Morning.trk", "Texel 10.trk", "Gone.trk", "Texel 2.trk"}))
      << "file names without folder, from the last to the first";
  // Planted names that leave the folder or name it.
  StoreInt(QStringLiteral("Tracks\\Visible"), QStringLiteral("../Secret.trk"), 0);
  StoreInt(QStringLiteral("Tracks\\Visible"), QStringLiteral("..\\Secret.trk"), 0);
  StoreInt(QStringLiteral("Tracks\\Visible"), QStringLiteral(".."), 0);
  // Existing files come back as full paths in the written order; Gone.trk and the planted names
  // are dropped.
  EXPECT_EQ(ReadTrackVisibility(Tracks), (std::vector<QString>{Tracks + QStringLiteral("Texel 2.trk"),
                                                                Tracks + QStringLiteral("Texel 10.trk"),
                                                                Tracks + QStringLiteral("Morning.trk")}))
      << "missing files and names leaving the folder are dropped";
  EXPECT_EQ(ReadTrackVisibility(FHome + QStringLiteral("/data/Tracks")).size(), 3u) << "with or without a final /";
}

// The store compares names without case; file names on Linux do not.
TEST_F(THarvex4RegistryTest, TrackVisibilityKeepsFileNamesThatDifferOnlyInCase) {
  const QString Tracks = FHome + QStringLiteral("/data/Tracks/");
  ASSERT_TRUE(QDir().mkpath(Tracks));
  // Three names differing only in case plus one other, all existing.
  const std::vector<QString> Files = {Tracks + QStringLiteral("Track.trk"), Tracks + QStringLiteral("track.trk"),
                                      Tracks + QStringLiteral("TRACK.trk"), Tracks + QStringLiteral("Texel.trk")};
  for (const QString& Name : Files) {
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  }
  IKvError* E = nullptr;
  WriteTrackVisibility(Files, E);
  ASSERT_EQ(E, nullptr);
  // All four come back, so the case-blind store did not merge the three names.
  EXPECT_EQ(ReadTrackVisibility(Tracks), Files);
}

// A group of settings that fails halfway (or a crash halfway) leaves the stored group as it was:
// never a partial list, never a new latitude with an old longitude.
TEST_F(THarvex4RegistryTest, AGroupThatFailsHalfwayKeepsTheStoredOne) {
  const std::vector<TGUID> OldGroups{MakeGUID(1), MakeGUID(2)};
  const std::vector<TGUID> NewGroups{MakeGUID(3), MakeGUID(4), MakeGUID(5)};
  TBoatState OldBoat = DefaultBoatState();
  OldBoat.HasPosition = true, OldBoat.Lat = 0.9, OldBoat.Long = 0.08, OldBoat.Run = 5;
  TBoatState NewBoat = OldBoat;
  NewBoat.Lat = 0.5, NewBoat.Long = -1.0, NewBoat.Run = 7;
  std::vector<TGRIBFileSetting> OldFiles(1), NewFiles(3);
  OldFiles[0].FileName = QStringLiteral("/data/old.grb");
  for (int I = 0; I < 3; ++I) NewFiles[I].FileName = QStringLiteral("/data/new%1.grb").arg(I);

  // Refused is the one value name that makes WriteNew fail partway: the second of three new GUIDs,
  // LastLong which follows LastLat in the stored order, and SourceValues of the GRIB records.
  const struct Case {
    const char* Name;
    QString Refused;
    std::function<void()> WriteOld;
    std::function<void()> WriteNew;
    std::function<bool()> IsOld;
  } Cases[] = {
      {"group visibility", G(NewGroups[1]),
       [&] {
         // The old list must be stored without error before any name is refused.
         IKvError* E = nullptr;
         WriteGroupVisibility(OldGroups, E);
         ASSERT_EQ(E, nullptr);
       },
       [&] {
         // The new write must report its failure through E.
         IKvError* E = nullptr;
         WriteGroupVisibility(NewGroups, E);
         EXPECT_NE(E, nullptr) << "the failed write is reported";
       },
       [&] { return ReadGroupVisibility() == OldGroups; }},
      {"boat state", QStringLiteral("LastLong"), [&] { WriteBoatState(OldBoat); }, [&] { WriteBoatState(NewBoat); },
       [&] { return ReadBoatState() == OldBoat; }},
      {"GRIB files", QStringLiteral("SourceValues"), [&] { WriteGRIBFiles(OldFiles); }, [&] { WriteGRIBFiles(NewFiles); },
       [&] { return ReadGRIBFiles() == OldFiles; }},
  };
  // One connection serves all cases; each case allows its name again before the next.
  TRefusedValue Store;
  for (const Case& C : Cases) {
    C.WriteOld();
    ASSERT_TRUE(C.IsOld()) << C.Name;
    // Refused only after WriteOld succeeded, so the whole old group is in the store.
    Store.Refuse(C.Refused);
    C.WriteNew();
    Store.Allow(C.Refused);
    // With the name allowed again, IsOld compares the whole group with what WriteOld stored.
    EXPECT_TRUE(C.IsOld()) << C.Name;
  }
}

}  // namespace
