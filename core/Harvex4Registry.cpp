/*
 * Reads and writes the program's settings in the application registry under its own root. Plain
 * values are read with defaults. Writes that belong together go through TRegGroup. The file also
 * holds the stored GRIB file list and its reload at start, the visibility lists of groups, routes
 * and tracks, and chart calibrations with their datum and projection. Plain reads fall back to a
 * default, and plain writes only log a failure. Calibration reads and writes use strict helpers
 * that throw Exception; the public functions catch it, log it and return false. ReadGRIBFiles and
 * GRIBFileSettings both match files through SameGRIBFileName.
 */
#include "Harvex4Registry.h"

#include "AppReg.h"
#include "KvGeodetics.h"
#include "KvLibBinding.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvException.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Root = 1;  // the program's own settings

const QString SNavigation = u"Navigation"_s;
const QString SRoutes = u"Routes"_s;
const QString SBoat = u"Boat"_s;
const QString SSimulator = u"Simulator"_s;
const QString SLogbook = u"Logbook"_s;
const QString SLocale = u"Locale"_s;
const QString SColors = u"Colors"_s;
// The backslash separates key levels: subkeys such as a file's entry and its parameters are built
// by joining with '\\' below this key.
const QString SGRIBFiles = u"GRIB\\Files"_s;
const QString SGroupsVisible = u"Groups\\Visible"_s;
const QString SRoutesVisible = u"Routes\\Visible"_s;
const QString STracksVisible = u"Tracks\\Visible"_s;

// Every read and write in this file goes through this store, fetched again on each call.
IAppRegistry* Reg() { return GetAppReg(); }

// A single setting that could not be stored is not worth stopping the caller for, but it is
// never dropped without a trace.
void LogFailedWrite(IKvError* Error, const QString& Key, const QString& Name) {
  // The logged name is Key\Name. With an empty Name, as after a failed calibration clear, it ends
  // in a backslash.
  if (Error) qWarning().noquote() << "Setting" << Key + u'\\' + Name << "not written:" << KvErrorToStr(Error);
}

// Writes that belong together (a list, a position) go to the store as one group: all of them or,
// when one fails or the program dies halfway, none, so that the stored group stays whole.
// Each write after the first failure is skipped; Finish gives that failure.
class TRegGroup {
public:
  // A failure to begin the update lands in FError, so every Do is then skipped and Finish returns
  // that failure.
  TRegGroup() { Reg()->BeginUpdate(FError); }
  // A group left without Finish, by an exception or an early return, still ends its update, but
  // the error is then dropped.
  ~TRegGroup() {
    if (!FFinished) Finish();
  }
  // Copying is barred because a copy would end the same update twice.
  TRegGroup(const TRegGroup&) = delete;
  TRegGroup& operator=(const TRegGroup&) = delete;

  // Runs one write of the group, Write(Error), unless an earlier one failed.
  template <class F>
  void Do(F&& Write) {
    // Write gets FError itself, so a write that fails sets it and every later Do is skipped.
    if (!FError) Write(FError);
  }
  template <class Writer, class T>
  void Put(Writer AppRegWrite, const QString& Key, const QString& Name, const T& Value) {
    // AppRegWrite is one of the store's AppRegWrite functions. The lambda captures Value by
    // reference and runs at once.
    Do([&](IKvError*& E) { AppRegWrite(Reg(), Root, Key, Name, Value, E); });
  }
  // Ends the group: the first failure, or nullptr when the whole group is stored.
  IKvError* Finish() {
    // Set before EndUpdate so that the destructor does not end the update a second time.
    FFinished = true;
    IKvError* E = nullptr;
    // EndUpdate is called even after a failed write so that the update is closed. Its own error is
    // returned only when every write succeeded.
    Reg()->EndUpdate(E);
    return FError ? FError : E;
  }

private:
  // The first failure of BeginUpdate or of a write; it stays nullptr while all of them succeed.
  IKvError* FError = nullptr;
  bool FFinished = false;
};

// Ends Group; a failure is logged for the group's Key.
void FinishAndLog(TRegGroup& Group, const QString& Key) {
  if (IKvError* E = Group.Finish())
    qWarning().noquote() << "Settings" << Key << "not written, the stored ones are kept:" << KvErrorToStr(E);
}

// Each Rd helper hands Default to the store's Def reader under Root and gives its caller no error.
bool RdBool(const QString& Key, const QString& Name, bool Default) {
  return AppRegReadBoolDef(Reg(), Root, Key, Name, Default);
}
int32_t RdInt(const QString& Key, const QString& Name, int32_t Default) {
  return AppRegReadIntegerDef(Reg(), Root, Key, Name, Default);
}
float RdSingle(const QString& Key, const QString& Name, float Default) {
  return AppRegReadSingleDef(Reg(), Root, Key, Name, Default);
}
double RdDouble(const QString& Key, const QString& Name, double Default) {
  // Doubles are kept as the store's Float kind.
  return AppRegReadFloatDef(Reg(), Root, Key, Name, Default);
}
// A GUID that is absent or cannot be read comes back as TGUID{}.
TGUID RdGUID(const QString& Key, const QString& Name) { return AppRegReadGUIDDef(Reg(), Root, Key, Name, TGUID{}); }
QString RdString(const QString& Key, const QString& Name) {
  return AppRegReadStringDef(Reg(), Root, Key, Name, QString());
}

template <class Writer, class T>
void Wr(Writer AppRegWrite, const QString& Key, const QString& Name, const T& Value) {
  // Unlike a TRegGroup write, each Wr stands alone: a failure is only logged, and the caller goes
  // on.
  IKvError* E = nullptr;
  AppRegWrite(Reg(), Root, Key, Name, Value, E);
  LogFailedWrite(E, Key, Name);
}
void WrBool(const QString& Key, const QString& Name, bool Value) { Wr(&AppRegWriteBool, Key, Name, Value); }
void WrInt(const QString& Key, const QString& Name, int32_t Value) { Wr(&AppRegWriteInteger, Key, Name, Value); }
void WrSingle(const QString& Key, const QString& Name, float Value) { Wr(&AppRegWriteSingle, Key, Name, Value); }
void WrDouble(const QString& Key, const QString& Name, double Value) { Wr(&AppRegWriteFloat, Key, Name, Value); }
void WrGUID(const QString& Key, const QString& Name, const TGUID& Value) { Wr(&AppRegWriteGUID, Key, Name, Value); }
void WrString(const QString& Key, const QString& Name, const QString& Value) { Wr(&AppRegWriteString, Key, Name, Value); }

// Colours are stored as the Integer of their ARGB bits.
int32_t ColorBits(uint32_t Color) { return static_cast<int32_t>(Color); }
// A stored colour with alpha 0 is read as fully opaque, so 0x00FF0000 becomes 0xFFFF0000. Any
// other alpha is kept.
uint32_t OpaqueColor(uint32_t Color) { return (Color >> 24) == 0 ? Color | 0xFF000000u : Color; }
uint32_t RdColor(const QString& Key, const QString& Name, uint32_t Default) {
  // The Integer's bits are taken as unsigned, so a stored -8355712 is 0xFF808080.
  return OpaqueColor(static_cast<uint32_t>(RdInt(Key, Name, ColorBits(Default))));
}

// Gives Value when it lies in Min..Max inclusive and Other otherwise. Other need not lie in the
// range: WindOptions maps 5 to 2.
int32_t InRangeOr(int32_t Value, int32_t Min, int32_t Max, int32_t Other) {
  return Value >= Min && Value <= Max ? Value : Other;
}
// Only 1 is kept; every other value becomes 0.
int32_t TideHeightOptions(int32_t Options) { return Options == 1 ? 1 : 0; }
// 0 and 1 are kept; anything else becomes 2, which is also the read default.
int32_t WindOptions(int32_t Options) { return InRangeOr(Options, 0, 1, 2); }
// 0 to 2 are kept; anything else becomes 0.
int32_t InputModeCurrent(int32_t Mode) { return InRangeOr(Mode, 0, 2, 0); }
// Only 1 is kept; every other value becomes 0.
int32_t InputModeWind(int32_t Mode) { return Mode == 1 ? 1 : 0; }
// 0 to 7 are kept; anything else becomes 0.
int32_t TrackingMode(int32_t Mode) { return InRangeOr(Mode, 0, 7, 0); }

TSpeedAngle RdSpeedAngle(const QString& Prefix) {
  // Both halves lie under Routes as Prefix plus Speed and Prefix plus Angle, such as
  // DefaultWindSpeed, and each reads 0 when absent.
  return {RdSingle(SRoutes, Prefix + u"Speed"_s, 0), RdSingle(SRoutes, Prefix + u"Angle"_s, 0)};
}
void WrSpeedAngle(const QString& Prefix, const TSpeedAngle& Value) {
  // These are two separate writes: if one fails, the other is still written.
  WrSingle(SRoutes, Prefix + u"Speed"_s, Value.Speed);
  WrSingle(SRoutes, Prefix + u"Angle"_s, Value.Angle);
}

// The value names of Key from the last to the first (an empty list for a missing key).
QStringList ValueNamesLastToFirst(const QString& Key) {
  QStringList Names;
  IKvError* E = nullptr;
  AppRegGetValueNames(Reg(), Root, Key, Names, E);
  // Stored names C, B, A, written in that order for the list A, B, C, come back as A, B, C.
  std::reverse(Names.begin(), Names.end());
  return Names;
}

// Names that do not parse as GUIDs are dropped, so the result can be shorter than Names.
std::vector<TGUID> GUIDsOf(const QStringList& Names) {
  std::vector<TGUID> GUIDs;
  for (const QString& Name : Names) {
    TGUID G;
    if (KvStringToGUID(Name, G)) GUIDs.push_back(G);
  }
  return GUIDs;
}

// The list is written from its last item to its first, each as an Integer 0 named by the item;
// reading the names from the last to the first gives the list in its order again.
void WriteVisibility(const QString& Key, const QStringList& Names, IKvError*& Error) {
  TRegGroup Group;
  // The key is deleted and made again so that names from the previous list do not linger. Inside
  // the group, a failed delete skips the create and every write.
  Group.Do([&](IKvError*& E) { AppRegDeleteKey(Reg(), Root, Key, E); });
  Group.Do([&](IKvError*& E) { AppRegCreateKey(Reg(), Root, Key, E); });
  // The value is always 0; only the name carries the item.
  for (auto It = Names.crbegin(); It != Names.crend(); ++It) Group.Put(&AppRegWriteInteger, Key, *It, 0);
  // Error is nullptr only when the whole group was stored.
  Error = Group.Finish();
}

QStringList GUIDTexts(const std::vector<TGUID>& GUIDs) {
  QStringList Names;
  // Each GUID becomes one value name, which GUIDsOf parses back with KvStringToGUID.
  for (const TGUID& G : GUIDs) Names << KvGUIDToString(G);
  return Names;
}

// The file name of a stored track name, with every folder part dropped; "" for a name that is no
// plain file name.
QString TrackFilePart(const QString& Name) {
  // lastIndexOf gives -1 when there is no separator, so the +1 takes the whole name. Both '/' and
  // '\\' count: "a\\b/c.trk" gives "c.trk".
  const QString Part = Name.mid(std::max(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\')) + 1);
  // "." and ".." would name a folder, not a file, so they give "". A name that ends in a separator
  // also gives "".
  return Part == u"."_s || Part == u".."_s ? QString() : Part;
}

// Pairs a stored value name with the TBoatState member it fills, so that one loop can read or
// write each of them.
struct TBoatDouble {
  const char16_t* Name;
  double TBoatState::*Field;
};
// The Doubles of the boat state after the position, in the order they are written.
constexpr TBoatDouble BoatDoubles[] = {
    {u"LastVAbs L", &TBoatState::VAbsL},       {u"LastVAbs A", &TBoatState::VAbsA},
    {u"LastCurrent L", &TBoatState::CurrentL}, {u"LastCurrent A", &TBoatState::CurrentA},
    {u"LastWindAbs L", &TBoatState::WindAbsL}, {u"LastWindAbs A", &TBoatState::WindAbsA},
    {u"LastRun", &TBoatState::Run},            {u"LastCWD", &TBoatState::CWD},
    {u"TackRadiusP", &TBoatState::TackRadiusP}, {u"TackAngleP", &TBoatState::TackAngleP},
    {u"TackRadiusS", &TBoatState::TackRadiusS}, {u"TackAngleS", &TBoatState::TackAngleS}};
// ReadBoatState reads these, but WriteBoatState does not write them.
constexpr TBoatDouble BoatDoublesReadOnly[] = {{u"LastWindRelHDG L", &TBoatState::WindRelHDGL},
                                               {u"LastWindRelHDG A", &TBoatState::WindRelHDGA},
                                               {u"LastHDGTrue", &TBoatState::HDGTrue}};

// The name and member of each simulator position. Reading and writing use the same table, so both
// use the same names.
constexpr std::pair<const char16_t*, int32_t TSimulatorSettings::*> SimulatorPositions[] = {
    {u"PosThrottle", &TSimulatorSettings::PosThrottle},         {u"PosRudder", &TSimulatorSettings::PosRudder},
    {u"PosDepth", &TSimulatorSettings::PosDepth},               {u"PosCWD", &TSimulatorSettings::PosCWD},
    {u"PosCurrentSpeed", &TSimulatorSettings::PosCurrentSpeed}, {u"PosCurrentAngle", &TSimulatorSettings::PosCurrentAngle},
    {u"PosWindAbsSpeed", &TSimulatorSettings::PosWindAbsSpeed}, {u"PosWindAbsAngle", &TSimulatorSettings::PosWindAbsAngle}};

TGRIBParameterSetting ReadGRIBParameter(const QString& Key, int32_t Kind) {
  // Each field starts at the TGRIBParameterSetting default, which is also the value used when that
  // field is absent.
  TGRIBParameterSetting P;
  P.Kind = Kind;
  P.Active = RdBool(Key, u"Active"_s, P.Active);
  // Alpha is forced to 0xFF whatever the stored bits say, unlike RdColor, which only fills in a
  // zero alpha.
  P.Color = RdInt(Key, u"Color"_s, ColorBits(P.Color)) | 0xFF000000u;
  P.LevelFactor = RdSingle(Key, u"LevelFactor"_s, P.LevelFactor);
  return P;
}

}  // namespace

// The wind is 10 knots given in m/s, the tack radius is 2500 on both sides, and the tack angle is
// pi/4, which is 45 degrees.
TBoatState DefaultBoatState() {
  TBoatState S;
  // 10 knots is about 5.14 m/s.
  S.WindAbsL = UnitConvert(10, UnitKnot, UnitMetresPerSecond);
  S.TackRadiusP = S.TackRadiusS = 2500.0;
  S.TackAngleP = S.TackAngleS = std::numbers::pi / 4;
  return S;
}

TBoatState ReadBoatState() {
  TBoatState S = DefaultBoatState();
  const double Lat = RdDouble(SBoat, u"LastLat"_s, NoPositionValue);
  const double Long = RdDouble(SBoat, u"LastLong"_s, NoPositionValue);
  // The bounds show that Lat and Long are in radians. The position is taken only when |Lat| is at
  // most pi/2 and |Long| is at most 2 pi. Otherwise HasPosition stays as DefaultBoatState set it.
  if (std::abs(Lat) <= std::numbers::pi / 2 && std::abs(Long) <= 2 * std::numbers::pi) {
    S.HasPosition = true;
    S.Lat = Lat;
    S.Long = Long;
  }
  // Each Double falls back to the value already in S, so a missing entry keeps DefaultBoatState's
  // value.
  for (const TBoatDouble& D : BoatDoubles) S.*D.Field = RdDouble(SBoat, QString::fromUtf16(D.Name), S.*D.Field);
  for (const TBoatDouble& D : BoatDoublesReadOnly) S.*D.Field = RdDouble(SBoat, QString::fromUtf16(D.Name), S.*D.Field);
  // Out-of-range stored modes are mapped, so a stored 5 for InputModeCurrent gives 0.
  S.InputModeCurrent = InputModeCurrent(RdInt(SBoat, u"InputModeCurrent"_s, 0));
  S.InputModeWind = InputModeWind(RdInt(SBoat, u"InputModeWind"_s, 0));
  return S;
}

void WriteBoatState(const TBoatState& S) {
  // The whole boat state goes to the store as one group.
  TRegGroup Group;
  // Without a position, both coordinates are written as NoPositionValue, the same value
  // ReadBoatState uses when none is stored.
  Group.Put(&AppRegWriteFloat, SBoat, u"LastLat"_s, S.HasPosition ? S.Lat : NoPositionValue);
  Group.Put(&AppRegWriteFloat, SBoat, u"LastLong"_s, S.HasPosition ? S.Long : NoPositionValue);
  for (const TBoatDouble& D : BoatDoubles) Group.Put(&AppRegWriteFloat, SBoat, QString::fromUtf16(D.Name), S.*D.Field);
  Group.Put(&AppRegWriteBool, SBoat, u"ZeroCurrent"_s, S.ZeroCurrent);
  Group.Put(&AppRegWriteBool, SBoat, u"ZeroDrift"_s, S.ZeroDrift);
  Group.Put(&AppRegWriteInteger, SBoat, u"EnabledDevices"_s, S.EnabledDevices);
  // Modes are normalised on write as on read, so what is stored is always a value the reader
  // keeps.
  Group.Put(&AppRegWriteInteger, SBoat, u"InputModeWind"_s, InputModeWind(S.InputModeWind));
  Group.Put(&AppRegWriteInteger, SBoat, u"InputModeCurrent"_s, InputModeCurrent(S.InputModeCurrent));
  FinishAndLog(Group, SBoat);
}

TSimulatorSettings ReadSimulatorSettings() {
  TSimulatorSettings S;
  // Each position falls back to the TSimulatorSettings member's own initial value.
  for (const auto& [Name, Field] : SimulatorPositions) S.*Field = RdInt(SSimulator, QString::fromUtf16(Name), S.*Field);
  return S;
}

void WriteSimulatorSettings(const TSimulatorSettings& S) {
  // Each position is a write of its own: one that fails is logged, and the rest still go.
  for (const auto& [Name, Field] : SimulatorPositions) WrInt(SSimulator, QString::fromUtf16(Name), S.*Field);
}

// A Kind that is not in Parameters gives a default setting of that kind, so every parameter of a
// loaded file gets values.
TGRIBParameterSetting TGRIBFileSetting::Parameter(int32_t Kind) const {
  for (const TGRIBParameterSetting& P : Parameters)
    if (P.Kind == Kind) return P;
  TGRIBParameterSetting P;
  P.Kind = Kind;
  return P;
}

bool SameGRIBFileName(const QString& A, const QString& B) {
  // By the names alone: a stored file may lie on a share that no longer answers, and a look at it
  // would wait as long (the start's load tells links apart, off the UI thread).
  return QDir::cleanPath(QFileInfo(A).absoluteFilePath()) == QDir::cleanPath(QFileInfo(B).absoluteFilePath());
}

// Reads one subkey per file under GRIB\Files, in the order the store lists them. An entry is
// skipped when it has no file name, has an offset outside int32, or repeats a name already read,
// so the first of two duplicates wins.
std::vector<TGRIBFileSetting> ReadGRIBFiles() {
  std::vector<TGRIBFileSetting> Files;
  QStringList Keys;
  IKvError* E = nullptr;
  AppRegGetSubKeyNames(Reg(), Root, SGRIBFiles, Keys, E);
  for (const QString& K : Keys) {
    const QString Key = SGRIBFiles + u'\\' + K;
    TGRIBFileSetting F;
    F.FileName = RdString(Key, u"Filename"_s);
    // The offset is stored as a Single and rounded to a whole number, so 3.6 becomes 4 and is
    // kept. The range test also rejects NaN, since every comparison with NaN is false.
    const float Offset = std::round(RdSingle(Key, u"TimeOffset"_s, 0));
    if (F.FileName.isEmpty() || !(Offset >= -2147483648.0f && Offset < 2147483648.0f)) continue;
    const auto Same = [&F](const TGRIBFileSetting& Earlier) { return SameGRIBFileName(Earlier.FileName, F.FileName); };
    // Duplicates are found through SameGRIBFileName, so "x/../a.grb" and "a.grb" count as one
    // file.
    if (std::any_of(Files.begin(), Files.end(), Same)) continue;
    F.TimeOffset = static_cast<int32_t>(Offset);
    F.Source = RdInt(Key, u"Source"_s, 0);
    F.SourceValues = RdString(Key, u"SourceValues"_s);
    QStringList Kinds;
    AppRegGetSubKeyNames(Reg(), Root, Key, Kinds, E);
    for (const QString& Kind : Kinds) {
      bool Ok = false;
      const int32_t N = Kind.toInt(&Ok);
      // Only subkeys that are plain decimal numbers become parameters. "3" gives kind 3, while
      // "03" fails the round trip through QString::number and is skipped.
      if (Ok && QString::number(N) == Kind) F.Parameters.push_back(ReadGRIBParameter(Key + u'\\' + Kind, N));
    }
    Files.push_back(std::move(F));
  }
  return Files;
}

void WriteGRIBFiles(const std::vector<TGRIBFileSetting>& Files) {
  TRegGroup Group;
  // The key is cleared first so that a shorter list leaves no old entries behind.
  Group.Do([](IKvError*& E) { AppRegClearKey(Reg(), Root, SGRIBFiles, E); });
  for (size_t I = 0; I < Files.size(); ++I) {
    const TGRIBFileSetting& F = Files[I];
    // Subkeys are named 0, 1, 2 in list order, and each parameter sits under its kind number: the
    // layout ReadGRIBFiles reads.
    const QString Key = SGRIBFiles + u'\\' + QString::number(I);
    Group.Put(&AppRegWriteString, Key, u"Filename"_s, F.FileName);
    Group.Put(&AppRegWriteInteger, Key, u"Source"_s, F.Source);
    Group.Put(&AppRegWriteString, Key, u"SourceValues"_s, F.SourceValues);
    // TimeOffset goes in as a Single, and ReadGRIBFiles rounds it back to an integer.
    Group.Put(&AppRegWriteSingle, Key, u"TimeOffset"_s, static_cast<float>(F.TimeOffset));
    for (const TGRIBParameterSetting& P : F.Parameters) {
      const QString PKey = Key + u'\\' + QString::number(P.Kind);
      Group.Put(&AppRegWriteBool, PKey, u"Active"_s, P.Active);
      Group.Put(&AppRegWriteInteger, PKey, u"Color"_s, ColorBits(P.Color));
      Group.Put(&AppRegWriteSingle, PKey, u"LevelFactor"_s, P.LevelFactor);
    }
  }
  FinishAndLog(Group, SGRIBFiles);
}

void ApplyGRIBFileSetting(IGRIBFile* File, const TGRIBFileSetting& F) {
  File->SetSource(F.Source);
  File->SetSourceValues(TKvStrArg(F.SourceValues));
  // A kind the loaded file has but the setting lacks takes Parameter's defaults. A stored kind the
  // file does not have is ignored.
  for (int32_t I = 0; I < File->GetParameterCount(); ++I) {
    IGRIBParameter* P = File->GetParameter(I);
    const TGRIBParameterSetting S = F.Parameter(P->GetKind());
    P->SetActive(S.Active);
    P->SetColor(S.Color);
    P->SetLevelFactor(S.LevelFactor);
  }
}

// Each report line is " - " followed by the path in native separators. Missing adds no reason
// line.
void TGRIBStartReport::Missing(const QString& FileName) { FMissing << QStringLiteral(" - ") + QDir::toNativeSeparators(FileName); }

void TGRIBStartReport::LeftOut(const QString& FileName, const QString& Reason) {
  qWarning().noquote() << "GRIB file left out:" << Reason;
  // The reason follows on an indented line of its own.
  FLeftOut << QStringLiteral(" - ") + QDir::toNativeSeparators(FileName) + QStringLiteral("\n   ") + Reason;
}

void TGRIBStartReport::Kept(const QString& FileName, const QString& Reason) {
  qWarning().noquote() << "GRIB file kept but not loaded:" << Reason;
  FKept << QStringLiteral(" - ") + QDir::toNativeSeparators(FileName) + QStringLiteral("\n   ") + Reason;
}

void TGRIBStartReport::InPart(const QString& FileName, const QString& Warning) {
  qWarning().noquote() << "GRIB file read in part:" << Warning;
  QString Item = QStringLiteral(" - ") + QDir::toNativeSeparators(FileName);
  // Each non-empty line of a multi-line warning becomes its own indented line.
  for (const QString& Line : Warning.split(u'\n', Qt::SkipEmptyParts)) Item += QStringLiteral("\n   ") + Line;
  FInPart << Item;
}

// Joins the sections that have items, each a heading from LangStr followed by its lines. The order
// is fixed: missing, kept, left out, read in part, with a blank line between sections. The result
// is empty when nothing was reported.
QString TGRIBStartReport::Text() const {
  QStringList Parts;
  if (!FMissing.isEmpty())
    Parts << LangStr({"These GRIB files of the list are missing; they stay in the GRIB manager's list, marked missing, until "
                      "you remove them there:",
                      "Deze GRIB-bestanden uit de lijst ontbreken; ze blijven, gemarkeerd als ontbrekend, in de lijst van "
                      "GRIB-beheer tot u ze daar verwijdert:",
                      "Diese GRIB-Dateien der Liste fehlen; sie bleiben, als fehlend markiert, in der Liste der "
                      "GRIB-Verwaltung, bis Sie sie dort entfernen:",
                      "Ces fichiers GRIB de la liste sont manquants ; ils restent dans la liste du gestionnaire GRIB, "
                      "marqués manquants, jusqu'à ce que vous les y retiriez :",
                      "Faltan estos archivos GRIB de la lista; permanecen en la lista del gestor GRIB, marcados como que "
                      "faltan, hasta que los quite allí:",
                      "Questi file GRIB dell'elenco mancano; restano nell'elenco di Gestione GRIB, segnati come mancanti, "
                      "finché non li si toglie da lì:",
                      "Disse GRIB-filer fra listen mangler; de bliver i GRIB-håndteringens liste, markeret som manglende, "
                      "indtil du fjerner dem der:",
                      "Dessa GRIB-filer i listan saknas; de ligger kvar i GRIB-hanterarens lista, markerade som saknade, "
                      "tills du tar bort dem där:"}) +
                 QStringLiteral("\n") + FMissing.join(u'\n');
  if (!FKept.isEmpty())
    Parts << LangStr({"These GRIB files of the list could not be read at this start; they stay in the GRIB manager's list, "
                      "marked missing, and are tried again at the next start:",
                      "Deze GRIB-bestanden uit de lijst konden bij deze start niet worden gelezen; ze blijven, gemarkeerd "
                      "als ontbrekend, in de lijst van GRIB-beheer en worden bij de volgende start opnieuw geprobeerd:",
                      "Diese GRIB-Dateien der Liste konnten bei diesem Start nicht gelesen werden; sie bleiben, als fehlend "
                      "markiert, in der Liste der GRIB-Verwaltung und werden beim nächsten Start erneut versucht:",
                      "Ces fichiers GRIB de la liste n'ont pas pu être lus à ce démarrage ; ils restent dans la liste du "
                      "gestionnaire GRIB, marqués manquants, et seront essayés à nouveau au prochain démarrage :",
                      "Estos archivos GRIB de la lista no se pudieron leer en este inicio; permanecen en la lista del gestor "
                      "GRIB, marcados como que faltan, y se volverán a intentar en el próximo inicio:",
                      "Questi file GRIB dell'elenco non sono stati letti a questo avvio; restano nell'elenco di Gestione "
                      "GRIB, segnati come mancanti, e saranno riprovati al prossimo avvio:",
                      "Disse GRIB-filer fra listen kunne ikke læses ved denne start; de bliver i GRIB-håndteringens liste, "
                      "markeret som manglende, og forsøges igen ved næste start:",
                      "Dessa GRIB-filer i listan kunde inte läsas vid den här starten; de ligger kvar i GRIB-hanterarens "
                      "lista, markerade som saknade, och prövas igen vid nästa start:"}) +
                 QStringLiteral("\n") + FKept.join(u'\n');
  if (!FLeftOut.isEmpty())
    Parts << LangStr({"These GRIB files of the list could not be loaded and were taken off it:",
                      "Deze GRIB-bestanden uit de lijst konden niet worden geladen en zijn eruit verwijderd:",
                      "Diese GRIB-Dateien der Liste konnten nicht geladen werden und wurden aus ihr entfernt:",
                      "Ces fichiers GRIB de la liste n'ont pas pu être chargés et en ont été retirés :",
                      "Estos archivos GRIB de la lista no se pudieron cargar y se quitaron de ella:",
                      "Questi file GRIB dell'elenco non sono stati caricati e ne sono stati tolti:",
                      "Disse GRIB-filer fra listen kunne ikke indlæses og blev fjernet fra den:",
                      "Dessa GRIB-filer i listan kunde inte läsas in och togs bort från den:"}) +
                 QStringLiteral("\n") + FLeftOut.join(u'\n');
  if (!FInPart.isEmpty())
    Parts << LangStr({"These GRIB files of the list were read in part:", "Deze GRIB-bestanden uit de lijst zijn gedeeltelijk gelezen:",
                      "Diese GRIB-Dateien der Liste wurden nur zum Teil gelesen:",
                      "Ces fichiers GRIB de la liste n'ont été lus qu'en partie :",
                      "Estos archivos GRIB de la lista se leyeron solo en parte:",
                      "Questi file GRIB dell'elenco sono stati letti solo in parte:",
                      "Disse GRIB-filer fra listen blev kun læst delvist:", "Dessa GRIB-filer i listan lästes bara delvis:"}) +
                 QStringLiteral("\n") + FInPart.join(u'\n');
  return Parts.join(QStringLiteral("\n\n"));
}

// Loads each stored file into Manager and sorts out the failures. Missing and unreadable files are
// returned in Result.Missing; refused files are only reported; loaded files get their stored
// settings.
TGRIBStartResult ReadGRIBFiles(IGRIBManager* Manager) {
  TGRIBStartResult Result;
  TGRIBStartReport Report;
  for (const TGRIBFileSetting& F : ReadGRIBFiles()) {
    // A file that is not there (an unmounted stick) is not damaged: it stays in the list.
    if (!QFileInfo::exists(F.FileName)) {
      Result.Missing.push_back(F);
      Report.Missing(F.FileName);
      continue;
    }
    int32_t Code = 0;
    IKvError* E = nullptr;
    // Success is judged by GetFile returning a file, not by E or by Index.
    const int32_t Index = Manager->AddFile(TKvStrArg(F.FileName), Code, F.TimeOffset, E);
    IGRIBFile* File = Manager->GetFile(Index);
    if (!File && !GRIBFileRefused(Code)) {
      // Not read (a drive or share that did not answer or failed): not damaged, kept as a missing
      // file is.
      Result.Missing.push_back(F);
      Report.Kept(F.FileName, KvErrorToStr(E));
      continue;
    }
    // A refused code means the file itself is bad. It is reported but not put in Result.Missing,
    // so it drops off the list, as the report says.
    if (!File) {
      Report.LeftOut(F.FileName, KvErrorToStr(E));
      continue;
    }
    // A load warning means the file was read only in part. The file is still kept and given its
    // settings.
    if (!File->GetLoadWarning()->View().empty()) Report.InPart(F.FileName, QString::fromUtf8(File->GetLoadWarning()->View()));
    // Settings are applied after AddFile because the parameters exist only once the file has been
    // read.
    ApplyGRIBFileSetting(File, F);
  }
  Result.Problems = Report.Text();
  return Result;
}

// These codes mark the file itself as unusable. Every other code, 0 included, counts as a failure
// to reach the file.
bool GRIBFileRefused(int32_t Code) {
  switch (Code) {
    case GRIBErrorUnsupported:
    case GRIBErrorCorrupt:
    case GRIBErrorTooLarge:
    case GRIBErrorTimeOffset:
    case GRIBErrorGrid:
      return true;
    default:
      return false;
  }
}

// Gives the place for FileName in List: right after the nearest earlier file in Order that List
// already holds, at 0 when List holds none of those, and at the end when FileName is not in Order.
// Example: with Order a, b, c, List a, c and FileName b, a is found at 0, so b goes at 1.
int GRIBStoredPlace(const QStringList& List, const QString& FileName, const QStringList& Order) {
  // A linear search with SameGRIBFileName that gives -1 when nothing matches.
  const auto IndexIn = [](const QStringList& Names, const QString& Name) {
    for (qsizetype I = 0; I < Names.size(); ++I)
      if (SameGRIBFileName(Names[I], Name)) return I;
    return qsizetype(-1);
  };
  const qsizetype At = IndexIn(Order, FileName);
  if (At < 0) return static_cast<int>(List.size());
  for (qsizetype Before = At - 1; Before >= 0; --Before)
    if (const qsizetype Found = IndexIn(List, Order[Before]); Found >= 0) return static_cast<int>(Found + 1);
  return 0;
}

// Builds the list to store: first the manager's files with their current settings in the manager's
// order, then each kept file that is not loaded, inserted next to its stored neighbours.
std::vector<TGRIBFileSetting> GRIBFileSettings(const IGRIBManager* Manager, const std::vector<TGRIBFileSetting>& Kept,
                                               const QStringList& Order) {
  std::vector<TGRIBFileSetting> Files;
  for (int32_t I = 0; I < Manager->GetCount(); ++I) {
    const IGRIBFile* File = Manager->GetFile(I);
    TGRIBFileSetting F;
    F.FileName = KvStrToString(File->GetFileName());
    F.Source = File->GetSource();
    F.SourceValues = KvStrToString(File->GetSourceValues());
    F.TimeOffset = File->GetTimeOffset();
    for (int32_t K = 0; K < File->GetParameterCount(); ++K) {
      const IGRIBParameter* P = File->GetParameter(K);
      F.Parameters.push_back({P->GetKind(), P->IsActive(), P->GetColor(), P->GetLevelFactor()});
    }
    Files.push_back(std::move(F));
  }
  QStringList Names;
  for (const TGRIBFileSetting& F : Files) Names << F.FileName;
  // Loaded holds only the manager's names, while Names grows with each insert, so a later kept
  // file can land next to an earlier one.
  const QStringList Loaded = Names;
  // In the stored order, so that each finds the kept ones before it in place already.
  std::vector<const TGRIBFileSetting*> Sorted;
  for (const TGRIBFileSetting& F : Kept) Sorted.push_back(&F);
  // A kept file that is absent from Order sorts last, and stable_sort keeps Kept's order among
  // equals.
  const auto StoredAt = [&Order](const TGRIBFileSetting* F) {
    for (qsizetype I = 0; I < Order.size(); ++I)
      if (SameGRIBFileName(Order[I], F->FileName)) return I;
    return Order.size();
  };
  std::stable_sort(Sorted.begin(), Sorted.end(),
                   [&](const TGRIBFileSetting* A, const TGRIBFileSetting* B) { return StoredAt(A) < StoredAt(B); });
  for (const TGRIBFileSetting* F : Sorted) {
    // A kept file that the manager has loaded by now is not added twice.
    if (std::any_of(Loaded.begin(), Loaded.end(), [F](const QString& L) { return SameGRIBFileName(L, F->FileName); }))
      continue;
    // Names and Files take the insert at the same index, so they stay aligned. Example: with Order
    // a, b, c, where a is loaded and b and c are kept, b goes after a at 1, then c after b at 2.
    const int At = GRIBStoredPlace(Names, F->FileName, Order);
    Names.insert(At, F->FileName);
    Files.insert(Files.begin() + At, *F);
  }
  return Files;
}

void WriteGRIBFiles(const IGRIBManager* Manager, const std::vector<TGRIBFileSetting>& Kept, const QStringList& Order) {
  WriteGRIBFiles(GRIBFileSettings(Manager, Kept, Order));
}

std::optional<std::vector<TGUID>> ReadGroupVisibility() {
  // Gives nullopt when the key does not exist, which sets a missing setting apart from an empty
  // list that was written.
  if (!AppRegKeyExists(Reg(), Root, SGroupsVisible)) return std::nullopt;
  return GUIDsOf(ValueNamesLastToFirst(SGroupsVisible));
}

// Unlike the group list, a missing key reads here as an empty list.
std::vector<TGUID> ReadRouteVisibility() { return GUIDsOf(ValueNamesLastToFirst(SRoutesVisible)); }

// Returns full paths, and only for names that resolve to an existing file in TracksFolder. Any
// folder part in a stored name is dropped first.
std::vector<QString> ReadTrackVisibility(const QString& TracksFolder) {
  std::vector<QString> Files;
  const QDir Folder(TracksFolder);
  for (const QString& Name : ValueNamesLastToFirst(STracksVisible)) {
    // A name the store would confuse with another one's holds the file name as its value.
    const bool Held = Reg()->GetValueKind(Root, TKvStrArg(STracksVisible), TKvStrArg(Name)) == TKvRegKind::String;
    // A name holding a String value was written by WriteTrackVisibility with the exact file name
    // as that value. Any other name is the file name itself.
    const QString Part = TrackFilePart(Held ? RdString(STracksVisible, Name) : Name);
    const QString FileName = Folder.filePath(Part);
    if (!Part.isEmpty() && QFileInfo(FileName).isFile()) Files.push_back(FileName);
  }
  return Files;
}

void WriteGroupVisibility(const std::vector<TGUID>& Groups, IKvError*& Error) {
  WriteVisibility(SGroupsVisible, GUIDTexts(Groups), Error);
}

void WriteRouteVisibility(const std::vector<TGUID>& Routes, IKvError*& Error) {
  WriteVisibility(SRoutesVisible, GUIDTexts(Routes), Error);
}

void WriteTrackVisibility(const std::vector<QString>& TrackFiles, IKvError*& Error) {
  QStringList Files;
  // Only the file part of each path is stored. Paths with no usable file part become "" and are
  // then removed.
  for (const QString& F : TrackFiles) Files << TrackFilePart(F);
  Files.removeAll(QString());
  // File names differ in case ("Track.trk", "track.trk") where the store's names do not: such a
  // file gets a name of its own, "track.trk (2)", and its exact name as a String value. Written
  // from the last to the first, as WriteVisibility writes.
  TRegGroup Group;
  Group.Do([&](IKvError*& E) { AppRegDeleteKey(Reg(), Root, STracksVisible, E); });
  Group.Do([&](IKvError*& E) { AppRegCreateKey(Reg(), Root, STracksVisible, E); });
  QSet<QString> Used;
  for (auto It = Files.crbegin(); It != Files.crend(); ++It) {
    QString Name = *It;
    // Used holds case-folded names. Example: with the list Track.trk, track.trk, track.trk comes
    // first and keeps its name, and Track.trk then becomes "Track.trk (2)", written as a String
    // holding Track.trk. An exact duplicate also gets a "(2)" name.
    for (int N = 2; Used.contains(Name.toCaseFolded()); ++N) Name = *It + u" ("_s + QString::number(N) + u')';
    Used.insert(Name.toCaseFolded());
    // A name left as it was needs no value, because ReadTrackVisibility takes the name itself.
    if (Name == *It)
      Group.Put(&AppRegWriteInteger, STracksVisible, Name, 0);
    else
      Group.Put(&AppRegWriteString, STracksVisible, Name, *It);
  }
  Error = Group.Finish();
}

// A missing route GUID reads as TGUID{}, and a missing route point reads as 0.
TGUID ReadActiveRouteGUID() { return RdGUID(SNavigation, u"ActiveRouteGUID"_s); }
void WriteActiveRouteGUID(const TGUID& Route) { WrGUID(SNavigation, u"ActiveRouteGUID"_s, Route); }
int32_t ReadActiveRoutePoint() { return RdInt(SNavigation, u"ActiveRoutePoint"_s, 0); }
void WriteActiveRoutePoint(int32_t Index) { WrInt(SNavigation, u"ActiveRoutePoint"_s, Index); }
// Automatic mode is on when nothing is stored.
bool ReadAutomatic() { return RdBool(SNavigation, u"Automatic"_s, true); }
void WriteAutomatic(bool Automatic) { WrBool(SNavigation, u"Automatic"_s, Automatic); }
void WriteRouteDir(int32_t Direction) { WrInt(SNavigation, u"RouteDir"_s, Direction); }
// TDateTime goes through RdDouble and reads 0 when absent.
TDateTime ReadRouteStartTime() { return RdDouble(SNavigation, u"RouteStartTime"_s, 0); }
void WriteRouteStartTime(TDateTime Time) { WrDouble(SNavigation, u"RouteStartTime"_s, Time); }
double ReadDOGRoute() { return RdDouble(SNavigation, u"DOGRoute"_s, 0); }
void WriteDOGRoute(double Distance) { WrDouble(SNavigation, u"DOGRoute"_s, Distance); }
double ReadDOGTotal() { return RdDouble(SNavigation, u"DOGTotal"_s, 0); }
void WriteDOGTotal(double Distance) { WrDouble(SNavigation, u"DOGTotal"_s, Distance); }
// The anchor guard is closed by default, and its radius reads 100.0 when absent.
bool ReadAnchorGuardOpen() { return RdBool(SNavigation, u"AnchorGuardOpen"_s, false); }
void WriteAnchorGuardOpen(bool Open) { WrBool(SNavigation, u"AnchorGuardOpen"_s, Open); }
TGeoPoint ReadAnchorGuardPos() {
  // Latitude and longitude are two Doubles, each 0 when absent.
  return {RdDouble(SNavigation, u"AnchorGuardPosLat"_s, 0), RdDouble(SNavigation, u"AnchorGuardPosLong"_s, 0)};
}
void WriteAnchorGuardPos(const TGeoPoint& Position) {
  // These are two separate writes, so one can fail and leave the other changed.
  WrDouble(SNavigation, u"AnchorGuardPosLat"_s, Position.Latitude);
  WrDouble(SNavigation, u"AnchorGuardPosLong"_s, Position.Longitude);
}
double ReadAnchorGuardRadius() { return RdDouble(SNavigation, u"AnchorGuardRadius"_s, 100.0); }
void WriteAnchorGuardRadius(double Radius) { WrDouble(SNavigation, u"AnchorGuardRadius"_s, Radius); }

TSpeedAngle ReadDefaultCurrent() { return RdSpeedAngle(u"DefaultCurrent"_s); }
void WriteDefaultCurrent(const TSpeedAngle& Current) { WrSpeedAngle(u"DefaultCurrent"_s, Current); }
// Options 0 to 3 are kept; anything else gives 0.
int32_t ReadDefaultCurrentOptions() { return InRangeOr(RdInt(SRoutes, u"DefaultCurrentOptions"_s, 0), 0, 3, 0); }
void WriteDefaultCurrentOptions(int32_t Options) { WrInt(SRoutes, u"DefaultCurrentOptions"_s, Options); }
double ReadDefaultDepth() { return RdDouble(SRoutes, u"DefaultDepth"_s, 0); }
void WriteDefaultDepth(double Depth) { WrDouble(SRoutes, u"DefaultDepth"_s, Depth); }
double ReadDefaultRadius() { return RdDouble(SRoutes, u"DefaultRadius"_s, 100.0); }
void WriteDefaultRadius(double Radius) { WrDouble(SRoutes, u"DefaultRadius"_s, Radius); }
// Tide-height options are held to 0 or 1 on both read and write.
int32_t ReadDefaultTideHeightOptions() { return TideHeightOptions(RdInt(SRoutes, u"DefaultTideHeightOptions"_s, 0)); }
void WriteDefaultTideHeightOptions(int32_t Options) {
  WrInt(SRoutes, u"DefaultTideHeightOptions"_s, TideHeightOptions(Options));
}
TSpeedAngle ReadDefaultWind() { return RdSpeedAngle(u"DefaultWind"_s); }
void WriteDefaultWind(const TSpeedAngle& Wind) { WrSpeedAngle(u"DefaultWind"_s, Wind); }
// Reads 2 when absent; WindOptions maps any value other than 0 or 1 to 2.
int32_t ReadDefaultWindOptions() { return WindOptions(RdInt(SRoutes, u"DefaultWindOptions"_s, 2)); }
void WriteDefaultWindOptions(int32_t Options) { WrInt(SRoutes, u"DefaultWindOptions"_s, WindOptions(Options)); }
TGUID ReadDefaultPolar() { return RdGUID(SRoutes, u"DefaultPolar"_s); }
void WriteDefaultPolar(const TGUID& Polar) { WrGUID(SRoutes, u"DefaultPolar"_s, Polar); }
double ReadWindSurge() { return RdDouble(SRoutes, u"WindSurge"_s, 0.0); }
void WriteWindSurge(double Factor) { WrDouble(SRoutes, u"WindSurge"_s, Factor); }
TGUID ReadEditRoute() { return RdGUID(SRoutes, u"Edit"_s); }
void WriteEditRoute(const TGUID& Route) { WrGUID(SRoutes, u"Edit"_s, Route); }

// Three stored Bools, each true when absent, packed into RouteEdit bits, so all three are on when
// nothing is stored.
uint8_t ReadRouteEditOptions() {
  uint8_t Options = 0;
  if (RdBool(SRoutes, u"EditPointAdd"_s, true)) Options |= RouteEditAdd;
  if (RdBool(SRoutes, u"EditPointMove"_s, true)) Options |= RouteEditMove;
  if (RdBool(SRoutes, u"EditPointVectors"_s, true)) Options |= RouteEditVectors;
  return Options;
}

void WriteRouteEditOptions(uint8_t Options) {
  // Each bit is written as a Bool of its own; other bits of Options are not stored.
  WrBool(SRoutes, u"EditPointAdd"_s, Options & RouteEditAdd);
  WrBool(SRoutes, u"EditPointMove"_s, Options & RouteEditMove);
  WrBool(SRoutes, u"EditPointVectors"_s, Options & RouteEditVectors);
}

// Defaults when absent: standard speed 3.0, fuel flow 2.0 and draught 1.0.
double ReadStandardSpeed() { return RdDouble(SBoat, u"StandardSpeed"_s, 3.0); }
void WriteStandardSpeed(double Speed) { WrDouble(SBoat, u"StandardSpeed"_s, Speed); }
double ReadStandardFuelFlow() { return RdDouble(SBoat, u"StandardFuelFlow"_s, 2.0); }
void WriteStandardFuelFlow(double Flow) { WrDouble(SBoat, u"StandardFuelFlow"_s, Flow); }
double ReadStandardDraught() { return RdDouble(SBoat, u"StandardDraught"_s, 1.0); }
void WriteStandardDraught(double Draught) { WrDouble(SBoat, u"StandardDraught"_s, Draught); }

TVesselDimensions ReadOwnVesselDimensions() {
  // Four Doubles, A to D, each 0 when absent.
  return {RdDouble(SBoat, u"OwnVesselDimensionA"_s, 0.0), RdDouble(SBoat, u"OwnVesselDimensionB"_s, 0.0),
          RdDouble(SBoat, u"OwnVesselDimensionC"_s, 0.0), RdDouble(SBoat, u"OwnVesselDimensionD"_s, 0.0)};
}

void WriteOwnVesselDimensions(const TVesselDimensions& D) {
  WrDouble(SBoat, u"OwnVesselDimensionA"_s, D.A);
  WrDouble(SBoat, u"OwnVesselDimensionB"_s, D.B);
  WrDouble(SBoat, u"OwnVesselDimensionC"_s, D.C);
  WrDouble(SBoat, u"OwnVesselDimensionD"_s, D.D);
}

// GPS communication is stored closed unless set otherwise.
bool ReadGPSCommunicationOpen() { return RdBool(u"GPS"_s, u"CommunicationOpen"_s, false); }
void WriteGPSCommunicationOpen(bool Open) { WrBool(u"GPS"_s, u"CommunicationOpen"_s, Open); }
bool ReadSimulatorCommunicationOpen() { return RdBool(SSimulator, u"CommunicationOpen"_s, false); }
void WriteSimulatorCommunicationOpen(bool Open) { WrBool(SSimulator, u"CommunicationOpen"_s, Open); }
double ReadSimulatorRadiusMin() { return RdDouble(SSimulator, u"RadiusMin"_s, 10.0); }
void WriteSimulatorRadiusMin(double Radius) { WrDouble(SSimulator, u"RadiusMin"_s, Radius); }
double ReadSimulatorSpeedMax() { return RdDouble(SSimulator, u"SpeedMax"_s, 10.0); }
void WriteSimulatorSpeedMax(double Speed) { WrDouble(SSimulator, u"SpeedMax"_s, Speed); }
bool ReadSoundEnabled() { return RdBool(u"Sounds"_s, u"SoundEnabled"_s, true); }
void WriteSoundEnabled(bool Enabled) { WrBool(u"Sounds"_s, u"SoundEnabled"_s, Enabled); }
// Alpha is forced to 0xFF on read, and the default is opaque red, 0xFFFF0000.
uint32_t ReadTrackDefaultColor() { return RdInt(u"Tracks"_s, u"DefaultColor"_s, ColorBits(0xFFFF0000)) | 0xFF000000u; }
void WriteTrackDefaultColor(uint32_t Color) { WrInt(u"Tracks"_s, u"DefaultColor"_s, ColorBits(Color)); }
// Empty when no logbook is active. OpenLogbook writes an empty name after a failed open, and
// CloseLogbook writes one too.
QString ReadActiveLogbook() { return RdString(SLogbook, u"ActiveLogbook"_s); }
void WriteActiveLogbook(const QString& FileName) { WrString(SLogbook, u"ActiveLogbook"_s, FileName); }
bool ReadActiveLogbookStarted() { return RdBool(SLogbook, u"ActiveLogbookStarted"_s, false); }
void WriteActiveLogbookStarted(bool Started) { WrBool(SLogbook, u"ActiveLogbookStarted"_s, Started); }
bool ReadShowActiveLogbook() { return RdBool(SLogbook, u"ShowActiveLogbook"_s, true); }
void WriteShowActiveLogbook(bool Show) { WrBool(SLogbook, u"ShowActiveLogbook"_s, Show); }
// Reads 1 when absent.
int32_t ReadLogbookWindDisplay() { return RdInt(SLogbook, u"WindDisplay"_s, 1); }
void WriteLogbookWindDisplay(int32_t Display) { WrInt(SLogbook, u"WindDisplay"_s, Display); }

void WriteSlowInterval(double Interval, bool Interpolation) {
  // Both power settings are written here, each as its own write.
  WrDouble(u"Power"_s, u"SlowInterval"_s, Interval);
  WrBool(u"Power"_s, u"Interpolation"_s, Interpolation);
}

// With an empty key, the value lies at the root of the program's settings.
void WriteTrackInfoOpen(bool Open) { WrBool(QString(), u"TrackInfoOpen"_s, Open); }
// Reads 0.5 when absent.
double ReadNightscreenIntensity() { return RdDouble(u"View"_s, u"NightscreenIntensity"_s, 0.5); }
void WriteNightscreenIntensity(double Intensity) { WrDouble(u"View"_s, u"NightscreenIntensity"_s, Intensity); }
// RdColor fills in a zero alpha, so a stored colour without alpha still draws opaque.
uint32_t ReadColorClear() { return RdColor(SColors, u"Clear"_s, 0xFF808080); }
void WriteColorClear(uint32_t Color) { WrInt(SColors, u"Clear"_s, ColorBits(Color)); }
uint32_t ReadColorGPSFix() { return RdColor(SColors, u"GPSFix"_s, 0xFF7F7F7F); }
void WriteColorGPSFix(uint32_t Color) { WrInt(SColors, u"GPSFix"_s, ColorBits(Color)); }
uint32_t ReadColorGPSNoFix() { return RdColor(SColors, u"GPSNoFix"_s, 0xFFFF3F3F); }
void WriteColorGPSNoFix(uint32_t Color) { WrInt(SColors, u"GPSNoFix"_s, ColorBits(Color)); }
bool ReadUTCOffsetSync() { return RdBool(SLocale, u"UTCOffsetSync"_s, true); }
void WriteUTCOffsetSync(bool Sync) { WrBool(SLocale, u"UTCOffsetSync"_s, Sync); }

// Unlike the Def readers, this reports absence: false leaves Minutes untouched so that the caller
// keeps its own value. A stored value is clamped, so anything above UTCOffsetMax gives
// UTCOffsetMax.
bool ReadUTCOffset(int32_t& Minutes) {
  IKvError* E = nullptr;
  const int32_t Stored = AppRegReadInteger(Reg(), Root, SLocale, u"UTCOffset"_s, E);
  if (E) return false;
  Minutes = std::clamp(Stored, UTCOffsetMin, UTCOffsetMax);
  return true;
}

// The offset is clamped on write as well.
void WriteUTCOffset(int32_t Minutes) { WrInt(SLocale, u"UTCOffset"_s, std::clamp(Minutes, UTCOffsetMin, UTCOffsetMax)); }
// Units are stored as the UnitConvert unit numbers. The defaults are metres for depth and small
// distances, nautical miles for large distances and knots for speed.
int32_t ReadDepthUnit() { return RdInt(SLocale, u"Depth"_s, UnitMetre); }
void WriteDepthUnit(int32_t Unit) { WrInt(SLocale, u"Depth"_s, Unit); }
int32_t ReadDistanceLargeUnit() { return RdInt(SLocale, u"DistanceLarge"_s, UnitNauticalMile); }
void WriteDistanceLargeUnit(int32_t Unit) { WrInt(SLocale, u"DistanceLarge"_s, Unit); }
int32_t ReadDistanceSmallUnit() { return RdInt(SLocale, u"DistanceSmall"_s, UnitMetre); }
void WriteDistanceSmallUnit(int32_t Unit) { WrInt(SLocale, u"DistanceSmall"_s, Unit); }
int32_t ReadSpeedUnit() { return RdInt(SLocale, u"Speed"_s, UnitKnot); }
void WriteSpeedUnit(int32_t Unit) { WrInt(SLocale, u"Speed"_s, Unit); }
// Reads 2 when absent, but a stored value outside 0..2 gives 1, not the default 2.
int32_t ReadPositionFormat() { return InRangeOr(RdInt(SLocale, u"PositionFormat"_s, 2), 0, 2, 1); }

void WritePositionFormat(int32_t Format) {
  // A format outside 0..2 is not written at all, so the stored one stays.
  if (Format >= 0 && Format <= 2) WrInt(SLocale, u"PositionFormat"_s, Format);
}

// Key comes from the caller, so several callers can keep separate tracking settings.
bool ReadTrackingZoom100(const QString& Key) { return RdBool(Key, u"TrackingZoom100"_s, false); }
void WriteTrackingZoom100(const QString& Key, bool Zoom100) { WrBool(Key, u"TrackingZoom100"_s, Zoom100); }
// Reads 2 when absent and maps anything outside 0..7 to 0, on read and on write.
int32_t ReadTrackingMode(const QString& Key) { return TrackingMode(RdInt(Key, u"TrackingMode"_s, 2)); }
void WriteTrackingMode(const QString& Key, int32_t Mode) { WrInt(Key, u"TrackingMode"_s, TrackingMode(Mode)); }
void WriteTrackingAutoPos(const QString& Key, bool AutoPos) { WrBool(Key, u"TrackingAutoPos"_s, AutoPos); }

void WriteGPSPlotPosition(const QString& Key, float X, float Y) {
  // The float coordinates are widened to Doubles.
  WrDouble(Key, u"GPSPlotPositionX"_s, X);
  WrDouble(Key, u"GPSPlotPositionY"_s, Y);
}

namespace {

// Strict reads and writes for the grouped values: the first failure throws the store's message,
// which names the value and its key.
double StrictDouble(const QString& Key, const QString& Name) {
  IKvError* E = nullptr;
  const double Value = AppRegReadFloat(Reg(), Root, Key, Name, E);
  RaiseKvError(E);
  // A value that reads as infinity or NaN throws, just as a read error does through RaiseKvError.
  if (!std::isfinite(Value)) throw Exception(u"The setting \"%1\" in \"%2\" is not a number"_s.arg(Name, Key));
  return Value;
}

// Integers are read as numbers and must be whole: the store would round 2.6 to a plausible 3.
int32_t StrictInt(const QString& Key, const QString& Name) {
  IKvError* E = nullptr;
  const double Value = AppRegReadFloat(Reg(), Root, Key, Name, E);
  RaiseKvError(E);
  // The test also rejects NaN and infinity, and the lowest int32, -2147483648, fails the bound. So
  // 2.0 gives 2 and 2.6 throws.
  if (!(std::trunc(Value) == Value && std::fabs(Value) <= std::numeric_limits<int32_t>::max()))
    throw Exception(u"The setting \"%1\" in \"%2\" is not a whole number: %3"_s.arg(Name, Key).arg(Value));
  return static_cast<int32_t>(Value);
}

QString StrictString(const QString& Key, const QString& Name) {
  IKvError* E = nullptr;
  QString Value = AppRegReadString(Reg(), Root, Key, Name, E);
  RaiseKvError(E);
  // A missing value throws through RaiseKvError rather than giving "".
  return Value;
}

template <class Writer, class T>
void Put(Writer AppRegWrite, const QString& Key, const QString& Name, const T& Value) {
  IKvError* E = nullptr;
  AppRegWrite(Reg(), Root, Key, Name, Value, E);
  // Unlike Wr, a failed write throws here and ends the whole calibration store.
  RaiseKvError(E);
}
void PutDouble(const QString& Key, const QString& Name, double Value) { Put(&AppRegWriteFloat, Key, Name, Value); }
void PutInt(const QString& Key, const QString& Name, int32_t Value) { Put(&AppRegWriteInteger, Key, Name, Value); }

// The nine values of a datum of its own, in their stored order.
const QString DatumValueNames[9] = {u"DatumdX"_s, u"DatumdY"_s,    u"DatumdZ"_s,    u"DatumRx"_s,      u"DatumRy"_s,
                                    u"DatumRz"_s, u"DatumScale"_s, u"EllipsoidA"_s, u"EllipsoidFInv"_s};
// DatumCode names a datum in GeoDatumTable, while the two Shift values store a datum given as a
// latitude and longitude shift.
const QString SDatumCode = u"DatumCode"_s;
const QString SDatumShiftLat = u"DatumShiftLat"_s;
const QString SDatumShiftLon = u"DatumShiftLon"_s;

// Tries three stored forms in turn: a non-empty DatumCode looked up in GeoDatumTable, then a
// DatumShiftLat and DatumShiftLon pair, then the nine values of an ellipsoid and datum of its own.
// A read error in whichever form is reached throws.
TGeodeticDatum LoadViewDatum(const QString& Key) {
  const QString Code = StrictString(Key, SDatumCode);
  IKvError* E = nullptr;
  if (!Code.isEmpty()) {
    const TGeodeticDatum* Datum = GeoDatumTable().FindDatum(Code.toStdString());
    // An unknown code throws instead of falling back to another form.
    if (!Datum) throw Exception(u"The datum code \"%1\" in \"%2\" is not known"_s.arg(Code, Key));
    return *Datum;
  }
  // The shift form is chosen by DatumShiftLat alone; DatumShiftLon must then be there too, or the
  // read throws.
  if (AppRegValueExists(Reg(), Root, Key, SDatumShiftLat)) {
    const double Lat = StrictDouble(Key, SDatumShiftLat);
    const double Lon = StrictDouble(Key, SDatumShiftLon);
    const auto Datum = GeodeticDatumCreateShift(Lat, Lon, E);
    if (!Datum) throw Exception(KvErrorToStr(E));
    return *Datum;
  }
  double V[9];
  // V[0] to V[6] are the datum's shifts, rotations and scale, and V[7] and V[8] are the
  // ellipsoid's A and FInv, in DatumValueNames order.
  for (size_t I = 0; I < 9; ++I) V[I] = StrictDouble(Key, DatumValueNames[I]);
  const auto Ellipsoid = GeodeticEllipsoidCreate(V[7], V[8], E);
  if (!Ellipsoid) throw Exception(KvErrorToStr(E));
  const auto Datum = GeodeticDatumCreate(*Ellipsoid, V[0], V[1], V[2], V[3], V[4], V[5], V[6], E);
  if (!Datum) throw Exception(KvErrorToStr(E));
  return *Datum;
}

void StoreViewDatum(const QString& Key, const TGeodeticDatum& Datum) {
  const bool Named = Datum.Kind == TGeoDatumKind::Named;
  // DatumCode is always written, empty for a datum that is not named, so LoadViewDatum moves past
  // it to the other forms.
  Put(&AppRegWriteString, Key, SDatumCode, Named ? QString::fromStdString(Datum.Code) : QString());
  if (Datum.HasOwnParameters()) {
    const double V[9] = {Datum.DX,    Datum.DY,          Datum.DZ,
                         Datum.RX,    Datum.RY,          Datum.RZ,
                         Datum.Scale, Datum.Ellipsoid.A, Datum.Ellipsoid.FInv};
    // The nine values go in DatumValueNames order, the order LoadViewDatum reads them.
    for (size_t I = 0; I < 9; ++I) PutDouble(Key, DatumValueNames[I], V[I]);
  } else if (Datum.Kind == TGeoDatumKind::Shift) {
    // A datum given as a shift to WGS 84 (as many charts give theirs) has neither a code nor the
    // nine values; without these two the view would lose its calibration on every restart.
    PutDouble(Key, SDatumShiftLat, Datum.ShiftLat);
    PutDouble(Key, SDatumShiftLon, Datum.ShiftLon);
  }
}

// Stored projection codes are the numbers of TGeoRefKind; each stores the parameters it takes.
constexpr int32_t LastProjectionCode = 7;
const QString SK0 = u"k0"_s;
const QString SLat0 = u"Lat0"_s;
const QString SLat1 = u"Lat1"_s;
const QString SLat2 = u"Lat2"_s;
const QString SLong0 = u"Long0"_s;

// Lists the stored name and TGeoRefParams member of each parameter a kind takes. Both store and
// restore use this list, so they use the same names. RD and Horizontal take none.
std::vector<std::pair<QString, double TGeoRefParams::*>> ProjectionParams(TGeoRefKind Kind) {
  switch (Kind) {
    case TGeoRefKind::EquidistantCylindrical:
      return {{SLat1, &TGeoRefParams::Lat1}, {SLong0, &TGeoRefParams::Long0}};
    case TGeoRefKind::Mercator:
      return {{SLong0, &TGeoRefParams::Long0}};
    case TGeoRefKind::TransverseMercator:
      return {{SK0, &TGeoRefParams::K0}, {SLat0, &TGeoRefParams::Lat0}, {SLong0, &TGeoRefParams::Long0}};
    case TGeoRefKind::LambertConformalConic:
      return {{SLat1, &TGeoRefParams::Lat1},
              {SLat2, &TGeoRefParams::Lat2},
              {SLat0, &TGeoRefParams::Lat0},
              {SLong0, &TGeoRefParams::Long0}};
    case TGeoRefKind::Orthographic:
      return {{SLat1, &TGeoRefParams::Lat1}, {SLong0, &TGeoRefParams::Long0}};
    case TGeoRefKind::ObliqueStereographic:
    case TGeoRefKind::PolarStereographic:
      return {{SK0, &TGeoRefParams::K0}, {SLat1, &TGeoRefParams::Lat1}, {SLong0, &TGeoRefParams::Long0}};
    case TGeoRefKind::RD:
    case TGeoRefKind::Horizontal:
      return {};
  }
  // Reached only for a value outside the listed kinds, which then stores no parameters.
  return {};
}

// Builds the reference for Kind from P and D. Horizontal makes no reference and returns nullptr.
IGeodeticRef* MakeGeoRef(TGeoRefKind Kind, const TGeoRefParams& P, const TGeodeticDatum& D, IKvError*& E) {
  switch (Kind) {
    case TGeoRefKind::EquidistantCylindrical:
      return GeodeticRefInitEquidistantCylindrical(P.Lat1, P.Long0, D, E);
    case TGeoRefKind::Mercator:
      return GeodeticRefInitMercator(P.Long0, D, E);
    case TGeoRefKind::TransverseMercator:
      return GeodeticRefInitTransverseMercator(P.K0, P.Lat0, P.Long0, D, E);
    case TGeoRefKind::RD:
      return GeodeticRefInitRD(E);
    case TGeoRefKind::LambertConformalConic:
      return GeodeticRefInitLambertConformalConic(P.Lat1, P.Lat2, P.Lat0, P.Long0, D, E);
    case TGeoRefKind::Orthographic:
      return GeodeticRefInitOrthographic(P.Lat1, P.Long0, D, E);
    case TGeoRefKind::ObliqueStereographic:
      return GeodeticRefInitObliqueStereographic(P.K0, P.Lat1, P.Long0, D, E);
    case TGeoRefKind::PolarStereographic:
      return GeodeticRefInitPolarStereographic(P.K0, P.Lat1, P.Long0, D, E);
    case TGeoRefKind::Horizontal:
      break;
  }
  return nullptr;
}

QString PointName(const char* Prefix, int Index, char Axis) {
  // ("Pix", 2, 'Y') gives "Pix2Y".
  return u"%1%2%3"_s.arg(QLatin1String(Prefix)).arg(Index).arg(QLatin1Char(Axis));
}

// Width and Height 0: the view's size as stored.
void RestoreChartCalibration(const QString& Key, IGeodeticCalibration& Calibration, int32_t Width, int32_t Height) {
  // A missing count reads as 0, so it fails the 2-or-3 test below with a message.
  const int32_t Count =
      AppRegValueExists(Reg(), Root, Key, u"CalPointCount"_s) ? StrictInt(Key, u"CalPointCount"_s) : 0;
  if (Count != 2 && Count != 3) throw Exception(u"CalPointCount %1 in \"%2\" is not 2 or 3"_s.arg(Count).arg(Key));
  // The arrays hold three points; with a count of 2, the third stays unset and is not passed on.
  TGeoPixel Pixels[3];
  TGeoMapPoint Coords[3];
  for (int I = 0; I < Count; ++I)
    Pixels[I] = {StrictDouble(Key, PointName("Pix", I + 1, 'X')), StrictDouble(Key, PointName("Pix", I + 1, 'Y'))};
  // Width and Height are the view's size when it was calibrated, and the stored pixels refer to
  // that size.
  const int32_t StoredWidth = StrictInt(Key, u"Width"_s);
  const int32_t StoredHeight = StrictInt(Key, u"Height"_s);
  for (int I = 0; I < Count; ++I)
    Coords[I] = {StrictDouble(Key, PointName("Coord", I + 1, 'X')), StrictDouble(Key, PointName("Coord", I + 1, 'Y'))};
  const int32_t Code = StrictInt(Key, u"CoordSystem"_s);
  // The code is checked before the cast to TGeoRefKind, so an out-of-range number throws here.
  if (Code < 0 || Code > LastProjectionCode)
    throw Exception(
        u"CoordSystem %1 in \"%2\" is no projection code (0 to %3)"_s.arg(Code).arg(Key).arg(LastProjectionCode));
  const auto Kind = static_cast<TGeoRefKind>(Code);
  TGeoRefParams Params;
  for (const auto& [Name, Member] : ProjectionParams(Kind)) Params.*Member = StrictDouble(Key, Name);
  // RD brings its own datum and stores none.
  const TGeodeticDatum Datum = Kind == TGeoRefKind::RD ? GeoDefaultDatum() : LoadViewDatum(Key);

  IKvError* E = nullptr;
  const TKvPtr<IGeodeticRef> Ref(MakeGeoRef(Kind, Params, Datum, E));
  if (!Ref) throw Exception(KvErrorToStr(E));
  const TKvPtr<IGeodeticCalibration> Stored(GeodeticCalibrationCreate());
  // The calibration is first rebuilt as stored, at the stored size; the result is fitted afresh
  // from it below.
  const bool Fitted = Count == 3 ? Stored->SetFrom3Points(Pixels[0], Pixels[1], Pixels[2], Coords[0], Coords[1],
                                                          Coords[2], StoredWidth, StoredHeight, *Ref, E)
                                 : Stored->SetFrom2Points(Pixels[0], Pixels[1], Coords[0], Coords[1], StoredWidth,
                                                          StoredHeight, *Ref, E);
  if (!Fitted) throw Exception(KvErrorToStr(E));
  // Only both being 0 means "as stored"; a single 0 is taken as a real size.
  if (Width == 0 && Height == 0) {
    Width = StoredWidth;
    Height = StoredHeight;
  }

  // The current view's corners as the stored calibration sees them: the top-left pixel and the
  // scale stay, the view's new extent comes from the same map.
  const double W = Width, H = Height;
  // For an 800 by 600 view, the corners are (-0.5, -0.5), (799.5, -0.5) and (799.5, 599.5).
  const TGeoPixel Corners[3] = {{-0.5, -0.5}, {W - 0.5, -0.5}, {W - 0.5, H - 0.5}};
  TGeoMapPoint Map[3];
  for (int I = 0; I < 3; ++I)
    if (!Stored->PixelToCoord(Corners[I], Map[I]))
      throw Exception(u"The corner (%1, %2) of the view is off the map"_s.arg(Corners[I].X).arg(Corners[I].Y));
  // The fit always uses three corner points, so a two-point calibration comes back as a
  // three-point one.
  if (!Calibration.SetFrom3Points(Corners[0], Corners[1], Corners[2], Map[0], Map[1], Map[2], Width, Height,
                                  *Stored->GetGeoReference(), E))
    throw Exception(KvErrorToStr(E));
}

// Writes in the order RestoreChartCalibration reads: flag, count, pixels, size, coordinates,
// projection code and parameters, then the datum except for RD. A failed Put throws with part of
// the values written, and WriteChartCalibration then clears the key.
void StoreChartCalibration(const QString& Key, const IGeodeticCalibration& Calibration) {
  const IGeodeticRef* Ref = Calibration.GetGeoReference();
  const TGeoRefKind Kind = Ref->GetKind();
  // Kinds beyond the stored codes throw before anything is written.
  if (static_cast<int32_t>(Kind) < 0 || static_cast<int32_t>(Kind) > LastProjectionCode)
    throw Exception(u"A calibration on a reference of kind %1 cannot be stored"_s.arg(static_cast<int32_t>(Kind)));
  const int32_t Count = Calibration.GetPointCount();
  TGeoPixel Pixels[3];
  TGeoMapPoint Coords[3];
  // All three points are fetched, but only Count of them are written.
  Calibration.GetPixelPoints(Pixels[0], Pixels[1], Pixels[2]);
  Calibration.GetCoordPoints(Coords[0], Coords[1], Coords[2]);
  // This is the flag ReadChartCalibration checks before anything else.
  Put(&AppRegWriteBool, Key, u"Calibration"_s, true);
  PutInt(Key, u"CalPointCount"_s, Count);
  for (int I = 0; I < Count; ++I) {
    PutDouble(Key, PointName("Pix", I + 1, 'X'), Pixels[I].X);
    PutDouble(Key, PointName("Pix", I + 1, 'Y'), Pixels[I].Y);
  }
  PutInt(Key, u"Width"_s, Calibration.GetWidth());
  PutInt(Key, u"Height"_s, Calibration.GetHeight());
  for (int I = 0; I < Count; ++I) {
    PutDouble(Key, PointName("Coord", I + 1, 'X'), Coords[I].X);
    PutDouble(Key, PointName("Coord", I + 1, 'Y'), Coords[I].Y);
  }
  PutInt(Key, u"CoordSystem"_s, static_cast<int32_t>(Kind));
  for (const auto& [Name, Member] : ProjectionParams(Kind)) PutDouble(Key, Name, Ref->GetParams().*Member);
  if (Kind != TGeoRefKind::RD) {
    const TGeodeticDatum* Datum = Ref->GetDatum();
    if (!Datum) throw Exception(u"The calibration's projection has no datum"_s);
    StoreViewDatum(Key, *Datum);
  }
}

void LogCalibration(const QString& Key, const QString& What, const QString& Message) {
  qWarning().noquote() << What << Key + u':' << Message;
}

}  // namespace

// Returns false with Reason empty when no calibration is stored, and false with the message when a
// stored one fails to restore. Reason may be null.
bool ReadChartCalibration(const QString& Key, IGeodeticCalibration& Calibration, int32_t Width, int32_t Height,
                          QString* Reason) {
  if (Reason) Reason->clear();
  if (!RdBool(Key, u"Calibration"_s, false)) return false;
  try {
    RestoreChartCalibration(Key, Calibration, Width, Height);
    return true;
  } catch (const Exception& E) {
    LogCalibration(Key, u"Calibration not restored from"_s, E.Message());
    if (Reason) *Reason = E.Message();
    return false;
  }
}

bool ReadChartCalibrationAsStored(const QString& Key, IGeodeticCalibration& Calibration, QString* Reason) {
  // Restores at the stored size through the case where Width and Height are both 0.
  return ReadChartCalibration(Key, Calibration, 0, 0, Reason);
}

bool WriteChartCalibration(const QString& Key, const IGeodeticCalibration* Calibration) {
  // An empty key would be the root itself, and clearing it would wipe every setting.
  if (Key.isEmpty()) {
    qWarning().noquote() << "Calibration not written: no key given";
    return false;
  }
  IKvError* E = nullptr;
  // Clearing first means a null calibration, or one with no points, leaves nothing stored and
  // returns true.
  AppRegClearKey(Reg(), Root, Key, E);
  if (E) {
    LogCalibration(Key, u"Calibration not written to"_s, KvErrorToStr(E));
    return false;
  }
  if (!Calibration || Calibration->GetPointCount() == 0) return true;
  try {
    StoreChartCalibration(Key, *Calibration);
    return true;
  } catch (const Exception& Ex) {
    LogCalibration(Key, u"Calibration not written to"_s, Ex.Message());
    IKvError* ClearError = nullptr;
    // After a failed store the key is cleared again, so the Calibration flag written first does
    // not stay behind; a failure of this clear is logged.
    AppRegClearKey(Reg(), Root, Key, ClearError);
    LogFailedWrite(ClearError, Key, QString());
    return false;
  }
}

// Datum is changed only when the read succeeds.
bool ReadViewDatum(const QString& Key, TGeodeticDatum& Datum, QString* Reason) {
  if (Reason) Reason->clear();
  try {
    Datum = LoadViewDatum(Key);
    return true;
  } catch (const Exception& E) {
    LogCalibration(Key, u"Datum not read from"_s, E.Message());
    if (Reason) *Reason = E.Message();
    return false;
  }
}

// Returns false on the first failed write, logged with Key. Values written before that failure
// stay in the store.
bool WriteViewDatum(const QString& Key, const TGeodeticDatum& Datum) {
  try {
    StoreViewDatum(Key, Datum);
    return true;
  } catch (const Exception& E) {
    LogCalibration(Key, u"Datum not written to"_s, E.Message());
    return false;
  }
}
