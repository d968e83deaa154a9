/*
 * Supplies the text-format profile code with captions, default profiles and QString wrappers. Each
 * caption table maps a kind or type key to text in eight languages, and LangStr picks the current
 * language's text. The combo fillers list a column's kinds or types as caption text with the key
 * as item data. InitProfile gives a route or waypoint profile its kind list and, if asked, default
 * column settings. The remaining functions convert between QString and KvString around calls on
 * the manager, profile and column interfaces.
 */
#include "Harvex4FormatTypes.h"

#include "KvLibBinding.h"
#include "KvUtils.h"
#include "LanguageStrings.h"

#include <kvlib/geo/KvUnitConvert.h>

#include <QComboBox>

#include <array>
#include <functional>
#include <limits>

namespace {

// One caption entry: the key as stored in a profile and its text, looked up by exact key match.
struct TCaption {
  const char* Key;
  TLanguageStrings Text;
};

// English, Dutch, German, French, Spanish, Italian, Danish, Swedish.
constexpr std::array<TCaption, 10> KindCaptions = {{
    {KIND_GROUP, {"Group", "Groep", "Gruppe", "Groupe", "Grupo", "Gruppo", "Gruppe", "Grupp"}},
    {KIND_HEIGHT, {"Height", "Hoogte", "Höhe", "Hauteur", "Altura", "Altezza", "Højde", "Höjd"}},
    {KIND_LATITUDE,
     {"Latitude", "Breedtegraad", "Breitengrad", "Latitude", "Latitud", "Latitudine", "Breddegrad", "Latitud"}},
    {KIND_LONGITUDE,
     {"Longitude", "Lengtegraad", "Längengrad", "Longitude", "Longitud", "Longitudine", "Længdegrad", "Longitud"}},
    {KIND_NAME, {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"}},
    {KIND_PROXIMITY, {"Proximity", "Proximity", "Nähe", "Proximité", "Proximidad", "Prossimità", "Nærhed", "Närhet"}},
    {KIND_RADIUS, {"Radius", "Radius", "Radius", "Rayon", "Radio", "Raggio", "Radius", "Radie"}},
    {KIND_SUBNAME, {"Sub name", "Subnaam", "Subname", "Sous-nom", "Subnombre", "Sottonome", "Undernavn", "Undernamn"}},
    {KIND_TYPE, {"Type", "Type", "Typ", "Type", "Tipo", "Tipo", "Type", "Typ"}},
    {KIND_UNDEFINED,
     {"Undefined", "Ongedefiniëerd", "Nicht definiert", "Non défini", "No definido", "Non definito", "Udefineret",
      "Odefinierad"}},
}};

// Looked up by key, so the order of entries here does not matter for captions.
constexpr std::array<TCaption, 18> TypeCaptions = {{
    {TYPE_DIST_MM, {"Millimeter", "Millimeter", "Millimeter", "Millimètre", "Milímetro", "Millimetro", "Millimeter", "Millimeter"}},
    {TYPE_DIST_CM, {"Centimeter", "Centimeter", "Zentimeter", "Centimètre", "Centímetro", "Centimetro", "Centimeter", "Centimeter"}},
    {TYPE_DIST_DM, {"Decimeter", "Decimeter", "Dezimeter", "Décimètre", "Decímetro", "Decimetro", "Decimeter", "Decimeter"}},
    {TYPE_DIST_FATHOM, {"Fathom", "Vadem", "Faden", "Brasse", "Braza", "Braccio", "Favn", "Famn"}},
    {TYPE_DIST_FOOT, {"Foot", "Voet", "Fuß", "Pied", "Pie", "Piede", "Fod", "Fot"}},
    {TYPE_DIST_INCH, {"Inch", "Inch", "Zoll", "Pouce", "Pulgada", "Pollice", "Tomme", "Tum"}},
    {TYPE_DIST_KM, {"Kilometer", "Kilometer", "Kilometer", "Kilomètre", "Kilómetro", "Chilometro", "Kilometer", "Kilometer"}},
    {TYPE_DIST_M, {"Meter", "Meter", "Meter", "Mètre", "Metro", "Metro", "Meter", "Meter"}},
    {TYPE_DIST_NMILE, {"Mile (Nautical)", "Mijl (Nautisch)", "Meile (See)", "Mille (marin)", "Milla (náutica)",
                       "Miglio (nautico)", "Sømil", "DM (Distansminut)"}},
    {TYPE_DIST_SMILE, {"Mile (Statute)", "Mijl (Engels)", "Meile (Land)", "Mille (terrestre)", "Milla (terrestre)",
                       "Miglio (terrestre)", "Mil (engelsk)", "Mile (engelsk)"}},
    {TYPE_DIST_YARD, {"Yard", "Yard", "Yard", "Yard", "Yarda", "Iarda", "Yard", "Yard"}},
    {TYPE_GEO_DEGFLOAT, {"Degrees (D.dd0", "Graden (G.gg)", "Grad (G.gg)", "Degrés (D.dd)", "Grados (G.gg)", "Gradi (G.gg)",
                         "Grader (D.dd0)", "Grader (G.gg)"}},
    {TYPE_GEO_DEGINT, {"Degrees (D)", "Graden (G)", "Grad (G)", "Degrés (D)", "Grados (G)", "Gradi (G)", "Grader (D)", "Grader (G)"}},
    {TYPE_GEO_MINFLOAT, {"Minutes (M.mm)", "Minuten (M.mm)", "Minuten (M.mm)", "Minutes (M.mm)", "Minutos (M.mm)",
                         "Minuti (M.mm)", "Minutter (M.mm)", "Minuter (M.mm)"}},
    {TYPE_GEO_MININT, {"Minutes (M)", "Minuten (M)", "Minuten (M)", "Minutes (M)", "Minutos (M)", "Minuti (M)", "Minutter (M)",
                       "Minuter (M)"}},
    {TYPE_GEO_RAD, {"Radians", "Radialen", "Bogenmaß", "Radians", "Radianes", "Radianti", "Radianer", "Radianer"}},
    {TYPE_GEO_SECFLOAT, {"Seconds (S.ss)", "Seconden (S.ss)", "Sekunden (S.ss)", "Secondes (S.ss)", "Segundos (S.ss)",
                         "Secondi (S.ss)", "Sekunder (S.ss)", "Sekunder (S.ss)"}},
    {TYPE_TEXT, {"Text", "Tekst", "Text", "Texte", "Texto", "Testo", "Tekst", "Text"}},
}};

// Returned by DefaultProfileName and NewProfileName for the two profile kinds.
constexpr TLanguageStrings DefaultWaypointProfile = {
    "Default waypoint profile", "Standaard waypointprofiel",     "Standard-Wegpunktprofil",
    "Profil de waypoint par défaut", "Perfil de waypoint predeterminado", "Profilo waypoint predefinito",
    "Standard waypointprofil", "Standardprofil för waypoints"};
constexpr TLanguageStrings DefaultRouteProfile = {
    "Default route profile", "Standaard routeprofiel", "Standard-Routenprofil", "Profil de route par défaut",
    "Perfil de ruta predeterminado", "Profilo rotta predefinito", "Standard ruteprofil", "Standardprofil för rutter"};
constexpr TLanguageStrings NewWaypointProfile = {
    "New waypoint profile", "Nieuw waypointprofiel", "Neues Wegpunktprofil", "Nouveau profil de waypoint",
    "Nuevo perfil de waypoint", "Nuovo profilo waypoint", "Nyt waypointprofil", "Ny waypointprofil"};
constexpr TLanguageStrings NewRouteProfile = {
    "New route profile", "Nieuw routeprofiel", "Neues Routenprofil", "Nouveau profil de route",
    "Nuevo perfil de ruta", "Nuovo profilo rotta", "Nyt ruteprofil", "Ny ruttprofil"};

// Scans the table for the first entry whose key equals Key. An unknown key gives an empty QString,
// so a combo item then shows no text but still carries its key as data.
template <size_t N>
QString CaptionOf(const std::array<TCaption, N>& Table, const QString& Key) {
  for (const TCaption& C : Table)
    if (Key == QLatin1String(C.Key)) return LangStr(C.Text);
  return QString();
}

// Compares lengths in the current language only. Because of >=, a later caption of equal length
// replaces an earlier one, so the last of the longest wins.
template <size_t N>
QString LongestOf(const std::array<TCaption, N>& Table) {
  QString Longest;
  for (const TCaption& C : Table) {
    const QString Text = LangStr(C.Text);
    if (Text.size() >= Longest.size()) Longest = Text;
  }
  return Longest;
}

// A kind key with the value class that InitProfile passes to AddColumn for it.
struct TKindDef {
  const char* Key;
  int ValueClass;
};

// The kinds in their order: a column stores the index into this list.
constexpr std::array<TKindDef, 5> RouteKinds = {{{KIND_UNDEFINED, TxtValueClassText},
                                                 {KIND_NAME, TxtValueClassText},
                                                 {KIND_LATITUDE, TxtValueClassAngle},
                                                 {KIND_LONGITUDE, TxtValueClassAngle},
                                                 {KIND_RADIUS, TxtValueClassDistance}}};
// The same index means different kinds in the two lists: index 4 is Radius for routes but Subname
// for waypoints.
constexpr std::array<TKindDef, 8> WaypointKinds = {{{KIND_UNDEFINED, TxtValueClassText},
                                                    {KIND_NAME, TxtValueClassText},
                                                    {KIND_LATITUDE, TxtValueClassAngle},
                                                    {KIND_LONGITUDE, TxtValueClassAngle},
                                                    {KIND_SUBNAME, TxtValueClassText},
                                                    {KIND_PROXIMITY, TxtValueClassDistance},
                                                    {KIND_GROUP, TxtValueClassText},
                                                    {KIND_TYPE, TxtValueClassText}}};

// Default columns: kind index and type index (2 = decimal degrees, 3 = metres).
struct TColumnDef {
  int Kind;
  int Type;
};
constexpr std::array<TColumnDef, 4> RouteColumns = {{{1, 0}, {2, 2}, {3, 2}, {4, 3}}};
constexpr std::array<TColumnDef, 4> WaypointColumns = {{{1, 0}, {2, 2}, {3, 2}, {4, 0}}};

template <size_t K, size_t C>
void InitProfile(ITxtFormatProfile* Profile, int Kind, const std::array<TKindDef, K>& Kinds,
                 const std::array<TColumnDef, C>& Columns, bool WithColumns) {
  Profile->Clear();
  Profile->SetKind(Kind);
  for (const TKindDef& D : Kinds) Profile->AddColumn(D.Key, D.ValueClass);
  if (!WithColumns) return;
  for (size_t I = 0; I < C; ++I) {
    ITxtFormatColumn* Column = Profile->GetColumn(static_cast<int32_t>(I));
    Column->SetKindIndex(Columns[I].Kind);
    Column->SetTypeIndex(Columns[I].Type);
  }
}

// Unit codes of the distance value types 1..11.
constexpr std::array<int32_t, 11> DistanceUnits = {UnitMillimetre, UnitCentimetre, UnitDecimetre, UnitMetre,
                                                   UnitKilometre,  UnitInch,       UnitFoot,      UnitYard,
                                                   UnitFathom,     UnitStatuteMile, UnitNauticalMile};

// Calls the member getter Get on O through a pointer-to-member, filling a KvString that is then
// converted. This lets the three key getters below share one body.
template <class Object, class Getter>
QString KeyOf(const Object* O, int Index, Getter Get) {
  KvString Key;
  (O->*Get)(Index, &Key);
  return KvStrToString(&Key);
}

// Each item shows the caption and stores the raw key as item data, so a caller can read the key
// back whatever the language. A Count of zero leaves the combo empty.
void FillCombo(QComboBox* ComboBox, int Count, int Current, const std::function<QString(int)>& KeyAt,
               QString (*Caption)(const QString&)) {
  ComboBox->clear();
  for (int I = 0; I < Count; ++I) {
    const QString Key = KeyAt(I);
    ComboBox->addItem(Caption(Key), Key);
  }
  // Selected only after all items are added, so Current indexes the filled list.
  ComboBox->setCurrentIndex(Current);
}

}  // namespace

QString FormatKindCaption(const QString& Key) { return CaptionOf(KindCaptions, Key); }
QString FormatTypeCaption(const QString& Key) { return CaptionOf(TypeCaptions, Key); }
QString LongestFieldKindCaption() { return LongestOf(KindCaptions); }
QString LongestValueTypeCaption() { return LongestOf(TypeCaptions); }

// Any kind other than waypoint or route gives an empty name.
QString DefaultProfileName(int Kind) {
  if (Kind == TxtProfileKindWaypoint) return LangStr(DefaultWaypointProfile);
  if (Kind == TxtProfileKindRoute) return LangStr(DefaultRouteProfile);
  return QString();
}

QString NewProfileName(int Kind) {
  if (Kind == TxtProfileKindWaypoint) return LangStr(NewWaypointProfile);
  if (Kind == TxtProfileKindRoute) return LangStr(NewRouteProfile);
  return QString();
}

// The combo lists every kind the column offers, in the column's own index order, with the column's
// current kind selected.
void FillFieldKindCombo(ITxtFormatColumn* Column, QComboBox* ComboBox) {
  FillCombo(ComboBox, Column->GetKindCount(), Column->GetKindIndex(),
            [Column](int I) { return TxtFormatColumnKindKey(Column, I); }, &FormatKindCaption);
}

void FillValueTypeCombo(ITxtFormatColumn* Column, QComboBox* ComboBox) {
  FillCombo(ComboBox, Column->GetTypeCount(), Column->GetTypeIndex(),
            [Column](int I) { return TxtFormatColumnTypeKey(Column, I); }, &FormatTypeCaption);
}

// With WithColumns the route profile starts with columns Name, Latitude and Longitude (both type
// index 2) and Radius (type index 3).
void InitRouteFormatProfile(ITxtFormatProfile* Profile, bool WithColumns) {
  InitProfile(Profile, TxtProfileKindRoute, RouteKinds, RouteColumns, WithColumns);
}

void InitWaypointFormatProfile(ITxtFormatProfile* Profile, bool WithColumns) {
  InitProfile(Profile, TxtProfileKindWaypoint, WaypointKinds, WaypointColumns, WithColumns);
}

// For ValueType 1 to 11 the parsed number is converted from DistanceUnits[ValueType - 1] to
// metres. For example, type 7 picks UnitFoot, so "10" is converted from feet to metres. Type 4 is
// UnitMetre and leaves the number as it is. Any other type returns the number unchanged.
bool ParseFormatValue(const QString& Text, double& Value, int ValueType, const TFormatSettings& FormatSettings) {
  double V = 0;
  constexpr double Max = std::numeric_limits<double>::max();
  // Accepts any finite double in the settings' number format. On failure Value is left untouched
  // and false is returned.
  if (!StrToFloatRangeFS(Text, V, -Max, Max, FormatSettings)) return false;
  if (ValueType >= 1 && ValueType <= static_cast<int>(DistanceUnits.size()))
    V = UnitConvert(V, DistanceUnits[static_cast<size_t>(ValueType - 1)], UnitMetre);
  Value = V;
  return true;
}

// Error is passed by reference straight to the create call. The returned interface is held by
// TKvPtr.
TKvPtr<ITxtFormatProfileManager> LoadTxtFormatProfileManager(const QString& FileName, IKvError*& Error) {
  return TKvPtr<ITxtFormatProfileManager>(TxtFormatProfileManagerCreate(TKvStrArg(FileName), Error));
}

TKvPtr<ITxtFormatProfileManager> CreateEmptyTxtFormatProfileManager() {
  return TKvPtr<ITxtFormatProfileManager>(TxtFormatProfileManagerCreateEmpty());
}

// The name comes back through a KvString out parameter and is converted to QString.
QString GetTxtFormatProfileManagerFileName(const ITxtFormatProfileManager* Manager) {
  KvString Name;
  Manager->GetFileName(&Name);
  return KvStrToString(&Name);
}

void SetTxtFormatProfileManagerFileName(ITxtFormatProfileManager* Manager, const QString& FileName) {
  Manager->SetFileName(TKvStrArg(FileName));
}

// Returns the interface pointer exactly as the manager gives it; it is not wrapped in TKvPtr.
ITxtFormatProfile* TxtFormatProfileManagerAddProfile(ITxtFormatProfileManager* Manager, const QString& Name) {
  return Manager->AddProfile(TKvStrArg(Name));
}

ITxtFormatProfile* TxtFormatProfileManagerFindProfile(const ITxtFormatProfileManager* Manager, const QString& Name) {
  return Manager->FindProfile(TKvStrArg(Name));
}

QString TxtFormatProfileGetName(const ITxtFormatProfile* Profile) {
  KvString Name;
  Profile->GetName(&Name);
  return KvStrToString(&Name);
}

void TxtFormatProfileRename(ITxtFormatProfile* Profile, const QString& Name) { Profile->Rename(TKvStrArg(Name)); }

int TxtFormatProfileAddColumn(ITxtFormatProfile* Profile, const QString& KindKey, int ValueClass) {
  return Profile->AddColumn(TKvStrArg(KindKey), ValueClass);
}

// The kind key of the profile's column entry at Index, read through GetColumnKind.
QString TxtFormatProfileKindKey(const ITxtFormatProfile* Profile, int Index) {
  return KeyOf(Profile, Index, &ITxtFormatProfile::GetColumnKind);
}

QString TxtFormatColumnKindKey(const ITxtFormatColumn* Column, int Index) {
  return KeyOf(Column, Index, &ITxtFormatColumn::GetKindKey);
}

QString TxtFormatColumnTypeKey(const ITxtFormatColumn* Column, int Index) {
  return KeyOf(Column, Index, &ITxtFormatColumn::GetTypeKey);
}

// Returns whatever index IndexOfType reports for the key, with the key passed as a KvString
// argument.
int TxtFormatColumnIndexOfType(const ITxtFormatColumn* Column, const QString& TypeKey) {
  return Column->IndexOfType(TKvStrArg(TypeKey));
}
