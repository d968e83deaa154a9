/*
 * Keeps a built-in table of ellipsoids and datums, makes custom ones after range checks, and
 * converts latitude and longitude between two datums by way of WGS 84. A shift datum adds its
 * offsets in radians; any other datum becomes a PROJ pipeline of geocentric steps, built by
 * GeoDatumToWGS84Steps and run through ProjTransform, with the flag false for the source and true
 * for the target. The table is built once, on the first call of GeodeticsGetGlobals, from
 * MakeEllipsoids and DatumRows joined by ellipsoid code. Failures are reported through KvSetError
 * in eight languages.
 */
#include "KvGeoDatum.h"

#include "KvAngleText.h"
#include "KvProjSupport.h"

#include <kvlib/base/KvInternal.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
// Compared exactly in IsWGS84Ellipsoid, so only an ellipsoid with these same two values counts as
// WGS 84.
constexpr double WGS84A = 6378137.0;
constexpr double WGS84FInv = 298.257223563;

// The two-letter codes are what DatumRows names in its Ellipsoid column and what FindEllipsoid
// searches.
std::vector<TGeoEllipsoid> MakeEllipsoids() {
  return {
      {"WE", "WGS 84", WGS84A, WGS84FInv},
      {"RF", "GRS 1980", 6378137.0, 298.257222101},
      {"WD", "WGS 72", 6378135.0, 298.26},
      {"IN", "International 1924", 6378388.0, 297.0},
      {"BR", "Bessel 1841", 6377397.155, 299.1528128},
      {"AA", "Airy 1830", 6377563.396, 299.3249646},
      {"AM", "Airy Modified 1849", 6377340.189, 299.3249646},
      // EPSG gives Clarke 1866 by its axes 6378206.4 and 6356583.8 m.
      {"CC", "Clarke 1866", 6378206.4, 294.978698213898},
      {"CD", "Clarke 1880 (Arc)", 6378249.145, 293.4663077},
      {"AN", "Australian National", 6378160.0, 298.25},
      {"KA", "Krassowsky 1940", 6378245.0, 298.3},
      {"SA", "GRS 1967 Modified", 6378160.0, 298.25},
  };
}

// One datum before it is joined to its ellipsoid: shifts DX..DZ in metres, rotations RX..RZ in arc
// seconds, Scale in ppm, the units GeodeticDatumCreate's message gives.
struct TDatumRow {
  const char* Code;
  const char* Name;
  const char* Ellipsoid;
  double DX, DY, DZ, RX, RY, RZ, Scale;
};

// Parameters of the EPSG transformation named in each comment, to WGS 84. EPSG's coordinate-frame
// rotations (method 9607) are written here with their signs turned (position vector), and
// microradians as arc seconds. Mean solutions with the widest area of use were chosen, since an
// entry serves the whole area of its datum.
constexpr TDatumRow DatumRows[] = {
    {"WGE", "World Geodetic System 1984", "WE", 0, 0, 0, 0, 0, 0, 0},
    {"WGC", "World Geodetic System 1972", "WD", 0, 0, 4.5, 0, 0, 0.554, 0.2263},       // EPSG 1237
    {"EUR", "European Datum 1950", "IN", -87, -98, -121, 0, 0, 0, 0},                  // EPSG 1133
    {"ETR", "European Terrestrial Reference System 1989", "RF", 0, 0, 0, 0, 0, 0, 0},  // EPSG 1149
    {"OGB", "Ordnance Survey of Great Britain 1936", "AA", 446.448, -125.157, 542.06, 0.15, 0.247, 0.842,
     -20.489},                                                                          // EPSG 1314
    {"IRL", "Ireland 1965", "AM", 482.5, -130.6, 564.6, -1.042, -0.214, -0.631, 8.15},  // EPSG 1641
    {"AMF", "Amersfoort", "BR", 565.4171, 50.3319, 465.5524, -0.3989573882431331, 0.343987817378282,
     -1.8774016399804432, 4.0725},                                                                         // EPSG 4833
    {"MOD", "Rome 1940", "IN", -225, -65, 9, 0, 0, 0, 0},                                                  // EPSG 1169
    {"SPK", "Pulkovo 1942", "KA", 23.92, -141.27, -80.9, 0, 0.35, 0.82, -0.12},                            // EPSG 1267
    {"NAS", "North American 1927", "CC", -8, 160, 176, 0, 0, 0, 0},                                        // EPSG 1173
    {"NAR", "North American 1983", "RF", 0, 0, 0, 0, 0, 0, 0},                                             // EPSG 1188
    {"SAN", "South American 1969", "SA", -57, 1, -41, 0, 0, 0, 0},                                         // EPSG 1864
    {"PRP", "Provisional South American 1956", "IN", -288, 175, -376, 0, 0, 0, 0},                         // EPSG 1201
    {"ARF", "Arc 1950", "CD", -143, -90, -294, 0, 0, 0, 0},                                                // EPSG 1113
    {"TOY", "Tokyo", "BR", -148, 507, 685, 0, 0, 0, 0},                                                    // EPSG 1231
    {"AUA", "Australian Geodetic 1966", "AN", -133, -48, 148, 0, 0, 0, 0},                                 // EPSG 1108
    {"AUG", "Australian Geodetic 1984", "AN", -134, -48, 149, 0, 0, 0, 0},                                 // EPSG 1109
    {"GDA", "Geocentric Datum of Australia 1994", "RF", 0, 0, 0, 0, 0, 0, 0},                              // EPSG 1150
    {"GEO", "Geodetic Datum 1949 (New Zealand)", "IN", 59.47, -5.04, 187.44, 0.47, -0.1, 1.024, -4.5993},  // EPSG 1564
};

// Each row gets a copy of the ellipsoid whose code matches; the copies are made before the list is
// moved into the table. Every Kind is Named.
TGeoDatumTable MakeTable() {
  std::vector<TGeoEllipsoid> Ellipsoids = MakeEllipsoids();
  std::vector<TGeodeticDatum> Datums;
  for (const TDatumRow& R : DatumRows) {
    TGeodeticDatum D;
    D.Kind = TGeoDatumKind::Named;
    D.Code = R.Code;
    D.Name = R.Name;
    for (const TGeoEllipsoid& E : Ellipsoids)
      if (E.Code == R.Ellipsoid) D.Ellipsoid = E;
    D.DX = R.DX;
    D.DY = R.DY;
    D.DZ = R.DZ;
    D.RX = R.RX;
    D.RY = R.RY;
    D.RZ = R.RZ;
    D.Scale = R.Scale;
    Datums.push_back(std::move(D));
  }
  return TGeoDatumTable(std::move(Ellipsoids), std::move(Datums));
}

// Ignores case, so FindDatum("wge") finds "WGE".
bool SameText(std::string_view A, std::string_view B) {
  return KvToQString(A)
             .compare(KvToQString(B), Qt::CaseInsensitive) == 0;
}

// Exact comparison: GRS 1980 differs from WGS 84 only in its inverse flattening, so ETRS 89 still
// gets a pipeline through both ellipsoids.
bool IsWGS84Ellipsoid(const TGeoEllipsoid& E) { return E.A == WGS84A && E.FInv == WGS84FInv; }

// True when any of the seven parameters is non-zero; -0.0 counts as zero.
bool HasHelmert(const TGeodeticDatum& D) {
  return D.DX != 0 || D.DY != 0 || D.DZ != 0 || D.RX != 0 || D.RY != 0 || D.RZ != 0 || D.Scale != 0;
}

// Compares parameters, not codes or names: ETRS 89, NAD 83 and GDA 94 share GRS 1980 and all-zero
// parameters, so converting between them returns the position unchanged. A Named and a Params
// datum with equal values differ by Kind and go through PROJ.
bool SameDatum(const TGeodeticDatum& A, const TGeodeticDatum& B) {
  if (A.Kind != B.Kind) return false;
  if (A.Kind == TGeoDatumKind::Shift) return A.ShiftLat == B.ShiftLat && A.ShiftLon == B.ShiftLon;
  return A.Ellipsoid.A == B.Ellipsoid.A && A.Ellipsoid.FInv == B.Ellipsoid.FInv && A.DX == B.DX && A.DY == B.DY &&
         A.DZ == B.DZ && A.RX == B.RX && A.RY == B.RY && A.RZ == B.RZ && A.Scale == B.Scale;
}

// Twelve significant digits in 'g' format, used only for error texts.
QString Num(double V) { return QString::number(V, 'g', 12); }

// GeodeticDatumCreate and GeodeticDatumCreateShift set no name, so such datums are labelled by
// their kind.
QString DatumLabel(const TGeodeticDatum& D) {
  if (!D.Name.empty()) return QString::fromStdString(D.Name);
  return D.Kind == TGeoDatumKind::Shift ? QStringLiteral("shift") : QStringLiteral("params");
}

// Latitude must lie within ±π/2; any finite longitude passes and is reduced after conversion.
bool ValidLatLon(const TGeoPoint& P) {
  return std::isfinite(P.Latitude) && std::isfinite(P.Longitude) && std::fabs(P.Latitude) <= Pi / 2;
}

}  // namespace

TGeoDatumTable::TGeoDatumTable(std::vector<TGeoEllipsoid> Ellipsoids, std::vector<TGeodeticDatum> Datums)
    : FEllipsoids(std::move(Ellipsoids)), FDatums(std::move(Datums)) {}

// Linear search, first match; the pointer stays valid as long as the table, and the one in
// GeodeticsGetGlobals lives until the process ends.
const TGeodeticDatum* TGeoDatumTable::FindDatum(std::string_view Code) const {
  for (const TGeodeticDatum& D : FDatums)
    if (SameText(D.Code, Code)) return &D;
  return nullptr;
}

const TGeoEllipsoid* TGeoDatumTable::FindEllipsoid(std::string_view Code) const {
  for (const TGeoEllipsoid& E : FEllipsoids)
    if (SameText(E.Code, Code)) return &E;
  return nullptr;
}

// An unknown Kind counts 0, so GetName gives an empty view for it.
int32_t TGeoDatumTable::GetCount(int32_t Kind) const {
  if (Kind == GeoTableKindEllipsoid) return static_cast<int32_t>(FEllipsoids.size());
  if (Kind == GeoTableKindDatum) return static_cast<int32_t>(FDatums.size());
  return 0;
}

std::string_view TGeoDatumTable::GetName(int32_t Kind, int32_t Index) const {
  if (Index < 0 || Index >= GetCount(Kind)) return {};
  const auto I = static_cast<size_t>(Index);
  return Kind == GeoTableKindEllipsoid ? std::string_view(FEllipsoids[I].Name) : std::string_view(FDatums[I].Name);
}

// Function-local statics are initialised only once, on the first call, even when threads race to
// it; Table is declared first, so it exists when Globals is built from it. WE and WGE are both in
// the built-in lists, so both finds return an entry.
const TGeodeticGlobals& GeodeticsGetGlobals() {
  static const TGeoDatumTable Table = MakeTable();
  static const TGeodeticGlobals Globals{Table, *Table.FindEllipsoid("WE"), *Table.FindDatum("WGE"),
                                        *Table.FindDatum("WGE")};
  return Globals;
}

// Accepts semi-major axes from 6,300 to 6,500 km and an inverse flattening of 0 (a sphere, see
// GeoEllipsoidParams) or 100 to 1000; the negated tests also reject NaN. Only A and FInv are set.
std::optional<TGeoEllipsoid> GeodeticEllipsoidCreate(double A, double FInv, IKvError*& Error) {
  if (!(A >= 6300000.0 && A <= 6500000.0) || !(FInv == 0.0 || (FInv >= 100.0 && FInv <= 1000.0))) {
    KvSetError(Error,
               KvLangText({"Not an Earth ellipsoid: semi-major axis %1 m, inverse flattening %2",
                           "Geen ellipsoïde van de aarde: halve lange as %1 m, omgekeerde afplatting %2",
                           "Kein Erdellipsoid: große Halbachse %1 m, inverse Abplattung %2",
                           "Ce n'est pas un ellipsoïde terrestre : demi-grand axe %1 m, aplatissement inverse %2",
                           "No es un elipsoide terrestre: semieje mayor %1 m, achatamiento inverso %2",
                           "Non è un ellissoide terrestre: semiasse maggiore %1 m, schiacciamento inverso %2",
                           "Ikke en jordellipsoide: store halvakse %1 m, invers fladtrykning %2",
                           "Inte en jordellipsoid: halva storaxeln %1 m, invers avplattning %2"})
                   .arg(Num(A), Num(FInv)));
    return std::nullopt;
  }
  TGeoEllipsoid E;
  E.A = A;
  E.FInv = FInv;
  return E;
}

std::optional<TGeodeticDatum> GeodeticDatumCreate(const TGeoEllipsoid& Ellipsoid, double DX, double DY, double DZ,
                                                  double RX, double RY, double RZ, double Scale, IKvError*& Error) {
  // The ellipsoid is checked again, so one made elsewhere is held to the same bounds; that check
  // also writes the error.
  if (!GeodeticEllipsoidCreate(Ellipsoid.A, Ellipsoid.FInv, Error)) return std::nullopt;
  // Within is false for NaN and infinities as well as values beyond the limit: 10 km for shifts,
  // 1000 for rotations and scale.
  const auto Within = [](double V, double Limit) { return std::isfinite(V) && std::fabs(V) <= Limit; };
  if (!Within(DX, 10000) || !Within(DY, 10000) || !Within(DZ, 10000) || !Within(RX, 1000) || !Within(RY, 1000) ||
      !Within(RZ, 1000) || !Within(Scale, 1000)) {
    KvSetError(
        Error,
        KvLangText(
            {"Datum parameters out of range: shift %1, %2, %3 m, rotation %4, %5, %6\", "
             "scale %7 ppm",
             "Datumparameters buiten bereik: verschuiving %1, %2, %3 m, rotatie %4, %5, "
             "%6\", schaal %7 ppm",
             "Datumsparameter außerhalb des Bereichs: Verschiebung %1, %2, %3 m, Drehung %4, %5, %6\", Maßstab %7 ppm",
             "Paramètres de datum hors limites : translation %1, %2, %3 m, rotation %4, %5, %6\", échelle %7 ppm",
             "Parámetros del datum fuera de rango: desplazamiento %1, %2, %3 m, rotación %4, %5, %6\", escala %7 ppm",
             "Parametri del datum fuori intervallo: traslazione %1, %2, %3 m, rotazione %4, %5, %6\", scala %7 ppm",
             "Datumparametre uden for området: forskydning %1, %2, %3 m, rotation %4, %5, %6\", skala %7 ppm",
             "Datumparametrar utanför intervallet: förskjutning %1, %2, %3 m, rotation %4, %5, %6\", skala %7 ppm"})
            .arg(Num(DX), Num(DY), Num(DZ), Num(RX), Num(RY), Num(RZ), Num(Scale)));
    return std::nullopt;
  }
  TGeodeticDatum D;
  D.Kind = TGeoDatumKind::Params;
  D.Ellipsoid = Ellipsoid;
  D.DX = DX;
  D.DY = DY;
  D.DZ = DZ;
  D.RX = RX;
  D.RY = RY;
  D.RZ = RZ;
  D.Scale = Scale;
  return D;
}

std::optional<TGeodeticDatum> GeodeticDatumCreateShift(double ShiftLat, double ShiftLon, IKvError*& Error) {
  // One degree in radians, the largest shift accepted on either axis; the negated tests also
  // reject NaN.
  constexpr double Limit = Pi / 180.0;
  if (!(std::fabs(ShiftLat) <= Limit) || !(std::fabs(ShiftLon) <= Limit)) {
    KvSetError(Error, KvLangText({"Datum shift out of range: %1 rad, %2 rad",
                                  "Datumverschuiving buiten bereik: %1 rad, %2 rad",
                                  "Datumsverschiebung außerhalb des Bereichs: %1 rad, %2 rad",
                                  "Décalage de datum hors limites : %1 rad, %2 rad",
                                  "Desplazamiento del datum fuera de rango: %1 rad, %2 rad",
                                  "Spostamento del datum fuori intervallo: %1 rad, %2 rad",
                                  "Datumforskydning uden for området: %1 rad, %2 rad",
                                  "Datumförskjutning utanför intervallet: %1 rad, %2 rad"})
                          .arg(Num(ShiftLat), Num(ShiftLon)));
    return std::nullopt;
  }
  TGeodeticDatum D;
  D.Kind = TGeoDatumKind::Shift;
  // A shift datum lies on WGS 84, and its offsets are applied directly in radians by
  // GeodeticDatumTransform2.
  D.Ellipsoid = GeodeticsGetGlobals().WGS84Ellipsoid;
  D.ShiftLat = ShiftLat;
  D.ShiftLon = ShiftLon;
  return D;
}

std::string GeoEllipsoidParams(const TGeoEllipsoid& E) {
  // An inverse flattening of 0 stands for a sphere, written with b equal to a.
  if (E.FInv == 0.0) return "+a=" + ProjNumber(E.A) + " +b=" + ProjNumber(E.A);
  return "+a=" + ProjNumber(E.A) + " +rf=" + ProjNumber(E.FInv);
}

std::string GeoDatumToWGS84Steps(const TGeodeticDatum& Datum) {
  // Empty means no PROJ step is needed: a shift datum is handled by its offsets, and a WGS 84
  // ellipsoid without Helmert parameters already is WGS 84.
  if (Datum.Kind == TGeoDatumKind::Shift) return {};
  if (!HasHelmert(Datum) && IsWGS84Ellipsoid(Datum.Ellipsoid)) return {};
  // Each part starts with a blank, so the caller can append the whole to "+proj=pipeline".
  // Geographic to geocentric on the datum's ellipsoid, optional seven-parameter Helmert, then back
  // to geographic on WGS 84.
  std::string S = " +step +proj=cart " + GeoEllipsoidParams(Datum.Ellipsoid);
  if (HasHelmert(Datum)) {
    S += " +step +proj=helmert +x=" + ProjNumber(Datum.DX) + " +y=" + ProjNumber(Datum.DY) +
         " +z=" + ProjNumber(Datum.DZ) + " +rx=" + ProjNumber(Datum.RX) + " +ry=" + ProjNumber(Datum.RY) +
         " +rz=" + ProjNumber(Datum.RZ) + " +s=" + ProjNumber(Datum.Scale) + " +convention=position_vector";
  }
  S += " +step +inv +proj=cart +ellps=WGS84";
  return S;
}

bool GeodeticDatumTransform2(const TGeoPoint& Pos, const TGeodeticDatum& From, const TGeodeticDatum& To,
                             TGeoPoint& Result, IKvError*& Error) {
  if (!ValidLatLon(Pos)) {
    KvSetError(Error, KvLangText({"Position %1, %2 (radians) is not a valid latitude and longitude",
                                  "Positie %1, %2 (radialen) is geen geldige breedte en lengte",
                                  "Position %1, %2 (Radiant) ist keine gültige Breite und Länge",
                                  "La position %1, %2 (radians) n'est pas une latitude et une longitude valides",
                                  "La posición %1, %2 (radianes) no es una latitud y longitud válidas",
                                  "La posizione %1, %2 (radianti) non è una latitudine e longitudine valida",
                                  "Positionen %1, %2 (radianer) er ikke en gyldig bredde og længde",
                                  "Positionen %1, %2 (radianer) är inte en giltig latitud och longitud"})
                          .arg(Num(Pos.Latitude), Num(Pos.Longitude)));
    return false;
  }
  // Equal datums skip PROJ entirely, so the position comes back exactly as given, without the
  // clamping and reduction below.
  if (SameDatum(From, To)) {
    Result = Pos;
    return true;
  }
  // X takes longitude and Y latitude; height starts at 0, so the geocentric steps work on the
  // ellipsoid surface and the height they produce is dropped.
  TProjCoord C{Pos.Longitude, Pos.Latitude, 0};
  const std::string FromSteps = GeoDatumToWGS84Steps(From);
  const std::string ToSteps = GeoDatumToWGS84Steps(To);
  bool Ok = true;
  // From goes to WGS 84 first: a shift is added here and subtracted for To below. Example: From
  // shifted by +0.001 rad in latitude and To on WGS 84 gives latitude + 0.001.
  if (From.Kind == TGeoDatumKind::Shift) {
    C.Y += From.ShiftLat;
    C.X += From.ShiftLon;
  } else if (!FromSteps.empty()) {
    // The same datum-to-WGS 84 pipeline is passed with false here and with true for To; that flag
    // is the only difference between the two calls.
    Ok = ProjTransform("+proj=pipeline" + FromSteps, false, C);
  }
  // Ok guards both branches, so a failed From step skips the To side.
  if (Ok && To.Kind == TGeoDatumKind::Shift) {
    C.Y -= To.ShiftLat;
    C.X -= To.ShiftLon;
  } else if (Ok && !ToSteps.empty()) {
    Ok = ProjTransform("+proj=pipeline" + ToSteps, true, C);
  }
  // A non-finite result counts as failure even when ProjTransform reported success.
  if (!Ok || !std::isfinite(C.X) || !std::isfinite(C.Y)) {
    QString Reason;
    // Reason is sought from the From pipeline first, and from To only when From has no steps or
    // ProjCheck passes it; an empty Reason leaves the message without detail.
    if (FromSteps.empty() || ProjCheck("+proj=pipeline" + FromSteps, Reason))
      if (!ToSteps.empty()) ProjCheck("+proj=pipeline" + ToSteps, Reason);
    QString Message = KvLangText({"Cannot convert the position from datum %1 to datum %2",
                                  "Kan de positie niet omrekenen van datum %1 naar datum %2",
                                  "Die Position kann nicht von Datum %1 in Datum %2 umgerechnet werden",
                                  "Impossible de convertir la position du datum %1 vers le datum %2",
                                  "No se puede convertir la posición del datum %1 al datum %2",
                                  "Impossibile convertire la posizione dal datum %1 al datum %2",
                                  "Positionen kan ikke omregnes fra datum %1 til datum %2",
                                  "Det går inte att räkna om positionen från datum %1 till datum %2"})
                          .arg(DatumLabel(From), DatumLabel(To));
    if (!Reason.isEmpty()) Message += QStringLiteral(": ") + Reason;
    KvSetError(Error, Message);
    return false;
  }
  // A shift near a pole can overshoot it; no real datum shift is that large there.
  Result.Latitude = std::clamp(C.Y, -Pi / 2, Pi / 2);
  // A shift or pipeline can carry the longitude past ±π, so it is brought back into (-π, π].
  Result.Longitude = ReduceAngleD(C.X);
  return true;
}
