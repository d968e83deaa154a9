/*
 * Builds geodetic references by checking parameters, filling an immutable TRefCore and wrapping it
 * in TGeodeticRef, whose clones share that core through a shared pointer. A WGS 84 position
 * reaches the map in two steps. WGS84ToWork first brings it into the work datum, either by a fixed
 * shift or by running a PROJ datum pipeline inversely. DatumToMap then projects it with one of
 * three engines: PROJ, an ellipsoidal plate carrée computed with GeographicLib, or a GeographicLib
 * local tangent frame. MapToGeo runs the same steps backwards. Each factory calls StartCore first
 * for the common checks and the datum; all but the horizontal frame end in Publish, which has PROJ
 * check the built definitions before handing the reference out.
 */
#include "KvGeoRef.h"

#include "KvAngleText.h"
#include "KvProjSupport.h"

#include <kvlib/base/KvInternal.h>

#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegPerRad = 180.0 / Pi;

// The RD grid's definition (EPSG 28992): origin 52°09'22.178"N 5°23'15.500"E on Bessel 1841.
constexpr double RDLat0 = 52.156160555555555;
constexpr double RDLong0 = 5.3876388888888888;
constexpr double RDK0 = 0.9999079;

// The kind as it appears in error texts; an int32_t cast to TGeoRefKind outside the enumerators
// falls through to an empty string.
QString KindName(TGeoRefKind Kind) {
  switch (Kind) {
    case TGeoRefKind::EquidistantCylindrical:
      return QStringLiteral("equidistant cylindrical");
    case TGeoRefKind::Mercator:
      return QStringLiteral("Mercator");
    case TGeoRefKind::TransverseMercator:
      return QStringLiteral("transverse Mercator");
    case TGeoRefKind::RD:
      return QStringLiteral("RD");
    case TGeoRefKind::LambertConformalConic:
      return QStringLiteral("Lambert conformal conic");
    case TGeoRefKind::Orthographic:
      return QStringLiteral("orthographic");
    case TGeoRefKind::ObliqueStereographic:
      return QStringLiteral("oblique stereographic");
    case TGeoRefKind::PolarStereographic:
      return QStringLiteral("polar stereographic");
    case TGeoRefKind::Horizontal:
      return QStringLiteral("horizontal");
  }
  return {};
}

// Error receives the localized message with the kind name as %1 and Reason as %2; every factory
// failure goes through here, so the text always names the projection.
void SetRefError(IKvError*& Error, TGeoRefKind Kind, const QString& Reason) {
  KvSetError(Error,
             KvLangText({"Cannot set up the %1 projection: %2", "Kan de projectie %1 niet opzetten: %2",
                         "Die Projektion %1 kann nicht eingerichtet werden: %2",
                         "Impossible de configurer la projection %1 : %2",
                         "No se puede configurar la proyección %1: %2", "Impossibile impostare la proiezione %1: %2",
                         "Projektionen %1 kan ikke opsættes: %2", "Det går inte att ställa in projektionen %1: %2"})
                 .arg(KindName(Kind), Reason));
}

// Formats radians as degrees with up to 12 significant digits and a degree sign, for error texts;
// π/2 reads as 90°.
QString Deg(double Radians) { return QString::number(Radians * DegPerRad, 'g', 12) + u'\u00B0'; }

// Longitude may be any finite value; latitude must lie within ±π/2, both poles included.
bool ValidLatLon(const TGeoPoint& P) {
  return std::isfinite(P.Latitude) && std::isfinite(P.Longitude) && std::fabs(P.Latitude) <= Pi / 2;
}

// One PROJ parameter in degrees with its leading space: DegParam("lat_0", Pi / 4) gives " +lat_0="
// followed by ProjNumber's text for 45.
std::string DegParam(const char* Name, double Radians) {
  return std::string(" +") + Name + "=" + ProjNumber(Radians * DegPerRad);
}

// How map coordinates are made from coordinates in the reference's datum.
enum class TEngine { Proj, Eqc, Horizontal };

// Everything a reference is; shared by its clones, never changed after construction.
struct TRefCore {
  TGeoRefKind Kind = TGeoRefKind::Mercator;
  // Params.Long0 is stored reduced by StartCore; the Eqc engine measures longitudes from this
  // value.
  TGeoRefParams Params;
  std::optional<TGeodeticDatum> Datum;  // empty for RD
  TGeodeticDatum WorkDatum;             // the datum the map coordinates are in
  std::string DatumPipeline;            // datum -> WGS 84; "" when none is needed
  TEngine Engine = TEngine::Proj;
  std::string Projection;  // PROJ definition: datum geodetic (radians) -> map (metres)
  // Set exactly when Engine is Eqc, from the work datum's ellipsoid; the Eqc branches rely on it
  // being present.
  std::optional<GeographicLib::Ellipsoid> EqcEllipsoid;
  double EqcNu1CosLat1 = 0;  // radius of the true-scale parallel
  // Set exactly when Engine is Horizontal: the tangent frame at the origin, height 0, on the WGS
  // 84 ellipsoid.
  std::optional<GeographicLib::LocalCartesian> Frame;
};

class TGeodeticRef final : public IGeodeticRef {
 public:
  explicit TGeodeticRef(std::shared_ptr<const TRefCore> Core) : FCore(std::move(Core)) {}

  TGeoRefKind GetKind() const override { return FCore->Kind; }
  const TGeoRefParams& GetParams() const override { return FCore->Params; }
  const TGeodeticDatum* GetDatum() const override { return FCore->Datum ? &*FCore->Datum : nullptr; }

  bool GeoToMap(const TGeoPoint& Pos, TGeoMapPoint& Point) const override {
    TGeoPoint P;
    // The datum conversion has to come first because Projection takes coordinates in the work
    // datum; the intermediate goes into P, so a failure in either step leaves Point untouched.
    return WGS84ToWork(Pos, P) && DatumToMap(P, Point);
  }

  bool MapToGeo(const TGeoMapPoint& Point, TGeoPoint& Pos) const override {
    TGeoPoint P;
    // The reverse order: unproject into the work datum, then convert to WGS 84; Pos is written
    // only once WorkToWGS84 succeeds.
    return MapToDatum(Point, P) && WorkToWGS84(P, Pos);
  }

  bool DatumToMap(const TGeoPoint& Pos, TGeoMapPoint& Point) const override {
    if (!ValidLatLon(Pos)) return false;
    const TRefCore& C = *FCore;
    // PROJ clamps Mercator's poles to a large finite number instead of refusing them.
    if (C.Kind == TGeoRefKind::Mercator && std::fabs(Pos.Latitude) >= Pi / 2) return false;
    switch (C.Engine) {
      case TEngine::Proj: {
        // PROJ's order is longitude, latitude, height, with the height taken as 0.
        TProjCoord X{Pos.Longitude, Pos.Latitude, 0};
        if (!ProjTransform(C.Projection, false, X)) return false;
        Point = {X.X, X.Y};
        return true;
      }
      case TEngine::Eqc:
        // X is the true-scale parallel's radius times the longitude difference in radians, and Y
        // is the meridian arc from the equator (GeographicLib takes degrees). On a sphere of
        // radius A with Lat1 = 0, EqcNu1CosLat1 = A, so 1 radian east of Long0 gives X = A.
        Point = {C.EqcNu1CosLat1 * ReduceAngleD(Pos.Longitude - C.Params.Long0),
                 C.EqcEllipsoid->MeridianDistance(Pos.Latitude * DegPerRad)};
        return true;
      case TEngine::Horizontal: {
        double East = 0, North = 0, Up = 0;
        // The position is taken at height 0 on the ellipsoid, and the Up offset, its drop below
        // the tangent plane, is discarded.
        C.Frame->Forward(Pos.Latitude * DegPerRad, Pos.Longitude * DegPerRad, 0.0, East, North, Up);
        Point = {East, North};
        return true;
      }
    }
    return false;
  }

  bool MapToDatum(const TGeoMapPoint& Point, TGeoPoint& Pos) const override {
    if (!std::isfinite(Point.X) || !std::isfinite(Point.Y)) return false;
    const TRefCore& C = *FCore;
    switch (C.Engine) {
      case TEngine::Proj: {
        TProjCoord X{Point.X, Point.Y, 0};
        if (!ProjTransform(C.Projection, true, X)) return false;
        // PROJ returns longitude in X and latitude in Y; the longitude is passed through
        // ReduceAngleD, as in every branch of MapToDatum.
        Pos = {X.Y, ReduceAngleD(X.X)};
        return true;
      }
      case TEngine::Eqc: {
        // Mu is the rectifying latitude in degrees: the meridian distance as a share of the
        // quarter meridian. Y equal to QuarterMeridian gives 90 (the pole), and half of it gives
        // 45.
        const double Mu = 90.0 * Point.Y / C.EqcEllipsoid->QuarterMeridian();
        // No position lies beyond a pole, so a larger |Y| fails rather than folding back.
        if (std::fabs(Mu) > 90.0) return false;
        Pos = {C.EqcEllipsoid->InverseRectifyingLatitude(Mu) / DegPerRad,
               ReduceAngleD(C.Params.Long0 + Point.X / C.EqcNu1CosLat1)};
        return true;
      }
      case TEngine::Horizontal: {
        double Lat = 0, Lon = 0, H = 0;
        C.Frame->Reverse(Point.X, Point.Y, 0.0, Lat, Lon, H);
        // The tangent plane point lies above the ellipsoid; its foot is the position meant.
        Pos = {Lat / DegPerRad, ReduceAngleD(Lon / DegPerRad)};
        return true;
      }
    }
    return false;
  }

  // The new object shares FCore, so cloning copies no definition.
  IGeodeticRef* Clone() const override { return new TGeodeticRef(FCore); }

  const TRefCore& Core() const { return *FCore; }

 private:
  // Undoes the datum's relation to WGS 84: a Shift datum subtracts the offsets, a datum with a
  // pipeline runs it inversely, and one needing none takes Pos unchanged.
  bool WGS84ToWork(const TGeoPoint& Pos, TGeoPoint& P) const {
    if (!ValidLatLon(Pos)) return false;
    const TRefCore& C = *FCore;
    if (C.WorkDatum.Kind == TGeoDatumKind::Shift) {
      // The clamp keeps a position near a pole within range after the shift: with ShiftLat =
      // −0.001, a latitude of π/2 − 0.0005 would otherwise become π/2 + 0.0005.
      P = {std::clamp(Pos.Latitude - C.WorkDatum.ShiftLat, -Pi / 2, Pi / 2),
           ReduceAngleD(Pos.Longitude - C.WorkDatum.ShiftLon)};
      return true;
    }
    if (C.DatumPipeline.empty()) {
      P = Pos;
      return true;
    }
    TProjCoord X{Pos.Longitude, Pos.Latitude, 0};
    if (!ProjTransform(C.DatumPipeline, true, X)) return false;
    // Swaps PROJ's longitude-first order back into TGeoPoint's latitude-first order; DatumToMap
    // validates the result.
    P = {X.Y, X.X};
    return true;
  }

  // The inverse of WGS84ToWork: Shift adds the offsets, and the pipeline runs forwards, from the
  // datum to WGS 84.
  bool WorkToWGS84(const TGeoPoint& P, TGeoPoint& Pos) const {
    const TRefCore& C = *FCore;
    if (C.WorkDatum.Kind == TGeoDatumKind::Shift) {
      Pos = {std::clamp(P.Latitude + C.WorkDatum.ShiftLat, -Pi / 2, Pi / 2),
             ReduceAngleD(P.Longitude + C.WorkDatum.ShiftLon)};
      return true;
    }
    if (C.DatumPipeline.empty()) {
      Pos = P;
      return true;
    }
    TProjCoord X{P.Longitude, P.Latitude, 0};
    if (!ProjTransform(C.DatumPipeline, false, X)) return false;
    Pos = {X.Y, ReduceAngleD(X.X)};
    return true;
  }

  std::shared_ptr<const TRefCore> FCore;
};

bool ValidLat(double Lat) { return std::isfinite(Lat) && std::fabs(Lat) <= Pi / 2; }

// Common checks and the datum part of a core; false with Error set when a value is unusable.
bool StartCore(TRefCore& C, TGeoRefKind Kind, const TGeoRefParams& P, const TGeodeticDatum* Datum, IKvError*& Error) {
  C.Kind = Kind;
  C.Params = P;
  // Values of 0 and below are refused, and NaN fails the positive test as well; kinds without a
  // scale pass 1.
  if (!(std::isfinite(P.K0) && P.K0 > 0 && P.K0 <= 10)) {
    SetRefError(Error, Kind, QStringLiteral("scale factor %1 is not in (0, 10]").arg(P.K0));
    return false;
  }
  // Every latitude parameter is checked, including those the kind does not use, which are 0 and
  // pass.
  for (double Lat : {P.Lat0, P.Lat1, P.Lat2}) {
    if (!ValidLat(Lat)) {
      SetRefError(Error, Kind, QStringLiteral("latitude %1 is not in [-90\u00B0, 90\u00B0]").arg(Deg(Lat)));
      return false;
    }
  }
  if (!std::isfinite(P.Long0)) {
    SetRefError(Error, Kind, QStringLiteral("the central meridian is not a number"));
    return false;
  }
  // Long0 is stored reduced; the Eqc formulas and FinishProj's lon_0 both read this reduced value.
  C.Params.Long0 = ReduceAngleD(P.Long0);
  if (Datum) {
    // The datum's numbers are checked as those of a stored one would be.
    IKvError* DatumError = nullptr;
    // Named datums go through GeodeticDatumCreate as well, so a table entry with out-of-range
    // numbers is refused the same way; only Shift takes the shift check.
    const bool DatumOk = Datum->Kind == TGeoDatumKind::Shift
                             ? GeodeticDatumCreateShift(Datum->ShiftLat, Datum->ShiftLon, DatumError).has_value()
                             : GeodeticDatumCreate(Datum->Ellipsoid, Datum->DX, Datum->DY, Datum->DZ, Datum->RX,
                                                   Datum->RY, Datum->RZ, Datum->Scale, DatumError)
                                   .has_value();
    if (!DatumOk) {
      // The datum's own message becomes the Reason of the projection's error.
      const KvString* Text = ErrorToStr(DatumError);
      SetRefError(Error, Kind, KvToQString(*Text));
      return false;
    }
    C.Datum = *Datum;
    // Datum keeps what was asked for and is what GetDatum returns; WorkDatum is what the
    // conversions use, and RD sets it while its Datum stays empty.
    C.WorkDatum = *Datum;
    const std::string Steps = GeoDatumToWGS84Steps(*Datum);
    // With no steps, DatumPipeline stays empty and the conversions pass positions through
    // unchanged.
    if (!Steps.empty()) C.DatumPipeline = "+proj=pipeline" + Steps;
  }
  return true;
}

// Checks that PROJ takes the core's operations and hands the finished reference out.
IGeodeticRef* Publish(TRefCore& C, IKvError*& Error) {
  // Reason comes from whichever ProjCheck fails; the pipeline is checked only once the projection
  // has passed.
  QString Reason;
  if ((!C.Projection.empty() && !ProjCheck(C.Projection, Reason)) ||
      (!C.DatumPipeline.empty() && !ProjCheck(C.DatumPipeline, Reason))) {
    SetRefError(Error, C.Kind, Reason);
    return nullptr;
  }
  // C is moved into the shared core, so the caller's TRefCore is not used afterwards.
  return new TGeodeticRef(std::make_shared<const TRefCore>(std::move(C)));
}

// Step is the projection without its ellipsoid and central meridian; Extra an optional further
// step on the map coordinates (a scaling).
IGeodeticRef* FinishProj(TRefCore& C, const std::string& Step, const std::string& Extra, IKvError*& Error) {
  C.Engine = TEngine::Proj;
  // The definition is Step, then " +lon_0=" with Long0 in degrees, then a space and the
  // ellipsoid's parameters from GeoEllipsoidParams.
  const std::string Full = Step + DegParam("lon_0", C.Params.Long0) + " " + GeoEllipsoidParams(C.WorkDatum.Ellipsoid);
  // With Extra, both run as one PROJ pipeline, the projection first and Extra on its output; the
  // inverse undoes Extra first.
  C.Projection = Extra.empty() ? Full : "+proj=pipeline +step " + Full + " +step " + Extra;
  return Publish(C, Error);
}

IGeodeticRef* MakeProj(TGeoRefKind Kind, const TGeoRefParams& P, const TGeodeticDatum& Datum, const std::string& Step,
                       IKvError*& Error, const std::string& Extra = {}) {
  // The caller builds Step before these checks run, but a step with unusable numbers never reaches
  // PROJ because StartCore fails first.
  TRefCore C;
  if (!StartCore(C, Kind, P, &Datum, Error)) return nullptr;
  return FinishProj(C, Step, Extra, Error);
}

}  // namespace

IGeodeticRef* GeodeticRefInitEquidistantCylindrical(double Lat1, double Long0, const TGeodeticDatum& Datum,
                                                    IKvError*& Error) {
  TRefCore C;
  // The braces follow TGeoRefParams' order (K0, Lat0, Lat1, Lat2, Long0); Lat1 here is the
  // true-scale parallel.
  if (!StartCore(C, TGeoRefKind::EquidistantCylindrical, {1, 0, Lat1, 0, Long0}, &Datum, Error)) return nullptr;
  // A pole as the parallel would make EqcNu1CosLat1 zero, and MapToDatum divides by it.
  if (std::fabs(Lat1) >= Pi / 2) {
    SetRefError(Error, C.Kind, QStringLiteral("the parallel of true scale %1 is a pole").arg(Deg(Lat1)));
    return nullptr;
  }
  const TGeoEllipsoid& E = C.WorkDatum.Ellipsoid;
  C.Engine = TEngine::Eqc;
  // GeographicLib takes the flattening, so FInv = 0 (a sphere) maps to f = 0 instead of dividing
  // by zero; FInv = 298.257223563 gives f ≈ 0.00335.
  C.EqcEllipsoid.emplace(E.A, E.FInv == 0 ? 0.0 : 1.0 / E.FInv);
  const double E2 = C.EqcEllipsoid->EccentricitySq();
  const double S = std::sin(Lat1);
  // The prime-vertical radius at Lat1 times cos Lat1, which is the radius of that parallel; on a
  // sphere it is A · cos Lat1.
  C.EqcNu1CosLat1 = E.A / std::sqrt(1.0 - E2 * S * S) * std::cos(Lat1);
  return Publish(C, Error);
}

IGeodeticRef* GeodeticRefInitMercator(double Long0, const TGeodeticDatum& Datum, IKvError*& Error) {
  return MakeProj(TGeoRefKind::Mercator, {1, 0, 0, 0, Long0}, Datum, "+proj=merc +k_0=1", Error);
}

IGeodeticRef* GeodeticRefInitTransverseMercator(double K0, double Lat0, double Long0, const TGeodeticDatum& Datum,
                                                IKvError*& Error) {
  return MakeProj(TGeoRefKind::TransverseMercator, {K0, Lat0, 0, 0, Long0}, Datum,
                  "+proj=tmerc +k_0=" + ProjNumber(K0) + DegParam("lat_0", Lat0), Error);
}

IGeodeticRef* GeodeticRefInitRD(IKvError*& Error) {
  TRefCore C;
  // Default Params (K0 = 1, all angles 0) pass the checks, and with no datum given, Datum stays
  // empty.
  if (!StartCore(C, TGeoRefKind::RD, {}, nullptr, Error)) return nullptr;
  // The table's Amersfoort entry supplies both the grid's ellipsoid and its conversion to WGS 84.
  C.WorkDatum = *GeodeticsGetGlobals().DatumTable.FindDatum("AMF");
  C.DatumPipeline = "+proj=pipeline" + GeoDatumToWGS84Steps(C.WorkDatum);
  // The grid's own origin; Params stay as made, since the grid takes none.
  C.Engine = TEngine::Proj;
  C.Projection = "+proj=sterea +lat_0=" + ProjNumber(RDLat0) + " +lon_0=" + ProjNumber(RDLong0) +
                 " +k_0=" + ProjNumber(RDK0) + " +x_0=155000 +y_0=463000 " + GeoEllipsoidParams(C.WorkDatum.Ellipsoid);
  return Publish(C, Error);
}

IGeodeticRef* GeodeticRefInitLambertConformalConic(double Lat1, double Lat2, double Lat0, double Long0,
                                                   const TGeodeticDatum& Datum, IKvError*& Error) {
  return MakeProj(TGeoRefKind::LambertConformalConic, {1, Lat0, Lat1, Lat2, Long0}, Datum,
                  "+proj=lcc" + DegParam("lat_1", Lat1) + DegParam("lat_2", Lat2) + DegParam("lat_0", Lat0), Error);
}

IGeodeticRef* GeodeticRefInitOrthographic(double Lat1, double Long0, const TGeodeticDatum& Datum, IKvError*& Error) {
  return MakeProj(TGeoRefKind::Orthographic, {1, 0, Lat1, 0, Long0}, Datum, "+proj=ortho" + DegParam("lat_0", Lat1),
                  Error);
}

IGeodeticRef* GeodeticRefInitObliqueStereographic(double K0, double Lat1, double Long0, const TGeodeticDatum& Datum,
                                                  IKvError*& Error) {
  return MakeProj(TGeoRefKind::ObliqueStereographic, {K0, 0, Lat1, 0, Long0}, Datum,
                  "+proj=sterea +k_0=" + ProjNumber(K0) + DegParam("lat_0", Lat1), Error);
}

IGeodeticRef* GeodeticRefInitPolarStereographic(double K0, double Lat1, double Long0, const TGeodeticDatum& Datum,
                                                IKvError*& Error) {
  // Checked before StartCore because 0 is a valid latitude there but names no hemisphere here.
  if (Lat1 == 0) {
    SetRefError(Error, TGeoRefKind::PolarStereographic, QStringLiteral("latitude 0\u00B0 names no pole"));
    return nullptr;
  }
  // The sign of Lat1 picks the pole: −0.5 gives the south pole.
  const std::string Pole = Lat1 > 0 ? " +lat_0=90" : " +lat_0=-90";
  // Only exactly ±π/2 selects variant A, where K0 becomes PROJ's k_0 at the pole.
  if (std::fabs(Lat1) == Pi / 2)
    return MakeProj(TGeoRefKind::PolarStereographic, {K0, 0, Lat1, 0, Long0}, Datum,
                    "+proj=stere" + Pole + " +k_0=" + ProjNumber(K0), Error);
  // PROJ takes no scale factor with a parallel of true scale; the scale follows as its own step.
  return MakeProj(TGeoRefKind::PolarStereographic, {K0, 0, Lat1, 0, Long0}, Datum,
                  "+proj=stere" + Pole + DegParam("lat_ts", Lat1), Error,
                  K0 == 1 ? std::string() : "+proj=affine +s11=" + ProjNumber(K0) + " +s22=" + ProjNumber(K0));
}

IGeodeticRef* GeodeticRefInitHorizontal(const TGeoPoint& Origin, IKvError*& Error) {
  TRefCore C;
  if (!ValidLatLon(Origin)) {
    SetRefError(Error, TGeoRefKind::Horizontal, QStringLiteral("the origin is not a valid position"));
    return nullptr;
  }
  // The frame always works in the default datum; Params record the origin as Lat0 and Long0.
  if (!StartCore(C, TGeoRefKind::Horizontal, {1, Origin.Latitude, 0, 0, Origin.Longitude},
                 &GeodeticsGetGlobals().DefaultDatum, Error))
    return nullptr;
  C.Engine = TEngine::Horizontal;
  // Built in degrees, as GeographicLib takes them, touching the WGS 84 ellipsoid at height 0.
  C.Frame.emplace(Origin.Latitude * DegPerRad, Origin.Longitude * DegPerRad, 0.0, GeographicLib::Geocentric::WGS84());
  // This engine builds no projection string for ProjCheck, so the core is wrapped directly.
  return new TGeodeticRef(std::make_shared<const TRefCore>(std::move(C)));
}

bool GeoWGS84ToHor3(const IGeodeticRef& Ref, const TGeoPoint& Pos, double Height, TGeoHorPoint& Hor) {
  // Only a TGeodeticRef has a core, and only the horizontal engine has a Frame; any other
  // reference is refused.
  const auto* R = dynamic_cast<const TGeodeticRef*>(&Ref);
  if (!R || R->Core().Engine != TEngine::Horizontal || !ValidLatLon(Pos) || !std::isfinite(Height)) return false;
  double East = 0, North = 0, Up = 0;
  R->Core().Frame->Forward(Pos.Latitude * DegPerRad, Pos.Longitude * DegPerRad, Height, East, North, Up);
  // Reordered from GeographicLib's east, north, up output into the named fields.
  Hor = {North, East, Up};
  return true;
}

bool HorToGeoWGS84(const IGeodeticRef& Ref, const TGeoHorPoint& Hor, TGeoPoint& Pos, double* Height) {
  const auto* R = dynamic_cast<const TGeodeticRef*>(&Ref);
  if (!R || R->Core().Engine != TEngine::Horizontal) return false;
  if (!std::isfinite(Hor.North) || !std::isfinite(Hor.East) || !std::isfinite(Hor.Up)) return false;
  double Lat = 0, Lon = 0, H = 0;
  // Unlike MapToDatum, Up is passed on, so the result is the point itself with its height rather
  // than the foot of a tangent-plane point.
  R->Core().Frame->Reverse(Hor.East, Hor.North, Hor.Up, Lat, Lon, H);
  Pos = {Lat / DegPerRad, ReduceAngleD(Lon / DegPerRad)};
  if (Height) *Height = H;
  return true;
}
