#include "TxtFormatLine.h"

#include <core/Harvex4FormatTypes.h>
#include <core/KvLibNavigation.h>
#include <core/KvUtils.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr double DegreesPerRadian = 57.29577951308232;
constexpr double RadiansPerDegree = 0.017453292519943295;
constexpr double HalfPi = 1.5707963267948966;
constexpr double Pi = 3.141592653589793;
constexpr double MaxDistance = 10000;
// Radians are written with nine decimals, so the limits come out beyond themselves (pi as
// 3.141592654): a value within half a unit of the ninth decimal of a limit reads as the limit.
constexpr double RadiansHalfUnit = 0.5e-9;

// Angle type codes.
constexpr int AngleRadians = 1;
constexpr int AngleDegrees = 2;
constexpr int AngleDecimalDegrees = 3;
constexpr int AngleMinutes = 4;
constexpr int AngleDecimalMinutes = 5;
constexpr int AngleDecimalSeconds = 6;
constexpr int AngleText = 7;

// Distance type codes 1..11 to their units; metres (4) need no conversion.
constexpr std::array<int32_t, 11> DistanceUnits = {UnitMillimetre, UnitCentimetre, UnitDecimetre, UnitMetre,
                                                   UnitKilometre,  UnitInch,       UnitFoot,      UnitYard,
                                                   UnitFathom,     UnitStatuteMile, UnitNauticalMile};

QString ColumnKindKey(ITxtFormatProfile* Profile, int Column) {
  ITxtFormatColumn* C = Profile->GetColumn(Column);
  return C ? TxtFormatProfileKindKey(Profile, C->GetKindIndex()) : QString();
}

// The kind keys of a profile's columns, taken once for a loop over many rows, during which the
// profile does not change: each row asks for them many times.
class TKindKeyScope {
 public:
  explicit TKindKeyScope(ITxtFormatProfile* Profile) {
    if (Current) return;  // an outer loop holds them already
    FProfile = Profile;
    for (int I = 0; I < Profile->GetColumnCount(); ++I) FKeys.push_back(ColumnKindKey(Profile, I));
    Current = this;
  }
  ~TKindKeyScope() {
    if (Current == this) Current = nullptr;
  }
  TKindKeyScope(const TKindKeyScope&) = delete;
  TKindKeyScope& operator=(const TKindKeyScope&) = delete;

  static const QString* Find(const ITxtFormatProfile* Profile, int Column) {
    if (!Current || Current->FProfile != Profile || Column < 0 || Column >= static_cast<int>(Current->FKeys.size()))
      return nullptr;
    return &Current->FKeys[static_cast<size_t>(Column)];
  }

 private:
  static thread_local TKindKeyScope* Current;
  const ITxtFormatProfile* FProfile = nullptr;
  std::vector<QString> FKeys;
};

thread_local TKindKeyScope* TKindKeyScope::Current = nullptr;

QString KindKeyOf(ITxtFormatProfile* Profile, int Column) {
  if (const QString* Key = TKindKeyScope::Find(Profile, Column)) return *Key;
  return ColumnKindKey(Profile, Column);
}

QString SeparatorText(char32_t Separator) {
  return Separator == 0 ? QString() : QString::fromUcs4(&Separator, 1);
}

QString Fixed(double Value, int Decimals, QChar DecimalSeparator) {
  QString Text = QString::number(Value, 'f', Decimals);
  if (DecimalSeparator != u'.') Text.replace(u'.', DecimalSeparator);
  return Text;
}

// ---- angles as written ----

// The parts of |degrees| as a form with its last field rounded, a field reaching 60 carried.
struct TDegMin {
  double Degrees = 0;
  double Minutes = 0;
};
struct TDegMinSec {
  double Degrees = 0;
  double Minutes = 0;
  double Seconds = 0;
};

TDegMin SplitDegMinRounded(double AbsDegrees) {
  TDegMin R{std::floor(AbsDegrees), 0};
  R.Minutes = std::round((AbsDegrees - R.Degrees) * 60 * 1e6) / 1e6;
  if (R.Minutes >= 60) {
    R.Degrees += 1;
    R.Minutes = 0;
  }
  return R;
}

TDegMinSec SplitDegMinSecRounded(double AbsDegrees) {
  TDegMinSec R{std::floor(AbsDegrees), 0, 0};
  const double Minutes = (AbsDegrees - R.Degrees) * 60;
  R.Minutes = std::floor(Minutes);
  R.Seconds = std::round((Minutes - R.Minutes) * 60 * 1e4) / 1e4;
  if (R.Seconds >= 60) {
    R.Seconds = 0;
    R.Minutes += 1;
  }
  if (R.Minutes >= 60) {
    R.Minutes = 0;
    R.Degrees += 1;
  }
  return R;
}

// Whole degrees belong to the form the kind's other columns use: with whole minutes or seconds
// those of degrees, minutes and seconds, else those of degrees and decimal minutes.
bool KindUsesSeconds(ITxtFormatProfile* Profile, const QString& KindKey) {
  for (int I = 0; I < Profile->GetColumnCount(); ++I) {
    if (KindKeyOf(Profile, I) != KindKey) continue;
    const int Code = Profile->GetColumn(I)->GetAngleType();
    if (Code == AngleMinutes || Code == AngleDecimalSeconds) return true;
  }
  return false;
}

QString AngleField(double A, int Code, bool UsesSeconds, bool Latitude, QChar Dec) {
  const double D = A * DegreesPerRadian;
  const double Abs = std::abs(D);
  switch (Code) {
    case AngleRadians:
      return Fixed(A, 9, Dec);
    case AngleDegrees: {
      const double Whole = UsesSeconds ? SplitDegMinSecRounded(Abs).Degrees : SplitDegMinRounded(Abs).Degrees;
      // "-0" keeps the hemisphere of a position within a degree south of the equator or west of
      // Greenwich, which the minutes alone cannot carry.
      return (A < 0 ? QStringLiteral("-") : QString()) + QString::number(static_cast<int64_t>(Whole));
    }
    case AngleDecimalDegrees:
      return Fixed(D, 7, Dec);
    case AngleMinutes:
      return QString::number(static_cast<int64_t>(SplitDegMinSecRounded(Abs).Minutes));
    case AngleDecimalMinutes:
      return Fixed(SplitDegMinRounded(Abs).Minutes, 6, Dec);
    case AngleDecimalSeconds:
      return Fixed(SplitDegMinSecRounded(Abs).Seconds, 4, Dec);
    case AngleText: {
      QString Text;
      AngleToHemisphereText(7, Latitude ? u'N' : u'E', Latitude ? u'S' : u'W', A, AngleFormatDegMinSec,
                            Latitude ? AngleKindLatitude : AngleKindLongitude, AngleFlagHemisphere, Text);
      return Text;
    }
    default:
      return QString();
  }
}

int32_t DistanceUnit(int Code) {
  return Code >= 1 && Code <= static_cast<int>(DistanceUnits.size()) ? DistanceUnits[size_t(Code - 1)] : UnitMetre;
}

QString DistanceField(double Metres, int Code, QChar Dec) {
  const int32_t Unit = DistanceUnit(Code);
  const double V = Unit == UnitMetre ? Metres : UnitConvert(Metres, UnitMetre, Unit);
  // Seven significant digits, then six decimals: 12345.678 is 12345.680000.
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.6e", V);
  return Fixed(std::strtod(Buffer, nullptr), 6, Dec);
}

// A field as it is written: one line (a line break, which no reader takes inside a field, becomes
// a blank), quoted when it holds the separator or a quote.
QString Quoted(const QString& Field, const QString& Separator) {
  QString Text = Field;
  Text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
  const bool NeedsQuotes = (!Separator.isEmpty() && Text.contains(Separator)) || Text.contains(u'"');
  if (!NeedsQuotes) return Text;
  Text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + Text + u'"';
}

// ---- cells as read ----

// The index of the quote that closes the field opened by the quote at Open: the first quote after
// it that is not doubled ("" inside is one quote), when the separator or the end of the line
// follows it at once. -1 when some other character follows it, or the line ends first: then the
// quote at Open is an ordinary character, so that a stray quote in a name (`"Big Rock`) cannot
// take the fields after it into its own through a quote later on the line (`Buoy "A"`).
qsizetype ClosingQuote(const QString& Text, qsizetype Open, const QString& Separator) {
  const qsizetype N = Text.size();
  for (qsizetype I = Open + 1; I < N; ++I) {
    if (Text[I] == u'\r' || Text[I] == u'\n') return -1;
    if (Text[I] != u'"') continue;
    if (I + 1 < N && Text[I + 1] == u'"') {
      ++I;
      continue;
    }
    const qsizetype After = I + 1;
    const bool FieldEnds = After == N || Text[After] == u'\r' || Text[After] == u'\n' ||
                           (!Separator.isEmpty() && QStringView(Text).mid(After).startsWith(Separator));
    return FieldEnds ? I : -1;
  }
  return -1;
}

bool ReadNumber(const QString& Text, const TFormatSettings& Format, double& Value) {
  constexpr double Max = std::numeric_limits<double>::max();
  return StrToFloatRangeFS(Text, Value, -Max, Max, Format) && std::isfinite(Value);
}

// A position text with "," and "." as the user's decimal separator, as the angle parser reads it.
bool ReadAngleText(const QString& Text, bool Latitude, double& Angle) {
  QString T = Text;
  const QChar Dec = QLocale().decimalPoint().at(0);
  for (QChar& Ch : T)
    if (Ch == u',' || Ch == u'.') Ch = Dec;
  return StrToAngleTry(Angle, T.toStdString(), Latitude ? U'N' : U'E', Latitude ? U'S' : U'W',
                       Latitude ? AngleKindLatitude : AngleKindLongitude, AngleFlagHemisphere);
}

bool ValidAngleCell(const QString& Text, int Code, bool Latitude, const TFormatSettings& Format) {
  const double Limit = Latitude ? HalfPi : Pi;
  const double DegreeLimit = Latitude ? 90 : 180;
  double V = 0;
  if (Code == AngleText) return ReadAngleText(Text, Latitude, V) && std::abs(V) <= Limit;
  if (Code < AngleRadians || Code > AngleText || !ReadNumber(Text, Format, V)) return false;
  switch (Code) {
    case AngleRadians:
      return std::abs(V) <= Limit + RadiansHalfUnit;
    case AngleDegrees:
      return V == std::trunc(V) && std::abs(V) <= DegreeLimit;
    case AngleDecimalDegrees:
      return std::abs(V) <= DegreeLimit;
    case AngleMinutes:
      return V == std::trunc(V) && V >= 0 && V < 60;
    default:
      return V >= 0 && V < 60;
  }
}

bool IsTextKind(const QString& Key) {
  return Key == QLatin1String(KIND_NAME) || Key == QLatin1String(KIND_SUBNAME) || Key == QLatin1String(KIND_GROUP) ||
         Key == QLatin1String(KIND_TYPE) || Key == QLatin1String(KIND_UNDEFINED);
}

QString JoinedText(ITxtFormatProfile* Profile, const TTxtFormatRow& Row, const char* Key) {
  QString Text;
  for (int I = 0; I < Row.Cells.size(); ++I)
    if (Row.CellValid[size_t(I)] && KindKeyOf(Profile, I) == QLatin1String(Key)) Text += u' ' + Row.Cells[I];
  return Text.trimmed();
}

struct TDistance {
  int Columns = 0;
  bool HasValue = false;
  double Value = 0;
};

TDistance ReadDistance(ITxtFormatProfile* Profile, const TTxtFormatRow& Row, const char* Key,
                       const TFormatSettings& Format) {
  TDistance D;
  int Column = -1;
  for (int I = 0; I < Row.Cells.size(); ++I)
    if (KindKeyOf(Profile, I) == QLatin1String(Key)) {
      ++D.Columns;
      Column = I;
    }
  if (D.Columns == 1 && Row.CellValid[size_t(Column)])
    D.HasValue = ParseFormatValue(Row.Cells[Column], D.Value, Profile->GetColumn(Column)->GetDistanceType(), Format);
  return D;
}

}  // namespace

void FormatProfileLine(const QString& Name, const QString& SubName, const QString& TypeName, const QString& GroupName,
                       const TWaypointPosition& Position, float Proximity, float Radius, ITxtFormatProfile* Profile,
                       QString& Line) {
  Line.clear();
  const QString Separator = SeparatorText(Profile->GetFieldSeparator());
  const QChar Dec = QChar(static_cast<char16_t>(Profile->GetDecimalSeparator()));
  // Blank columns at the end, which the import's preview adds to a profile, give no fields.
  int Last = Profile->GetColumnCount() - 1;
  while (Last >= 0 && KindKeyOf(Profile, Last) == QLatin1String(KIND_UNDEFINED)) --Last;
  for (int I = 0; I <= Last; ++I) {
    ITxtFormatColumn* Column = Profile->GetColumn(I);
    const QString Key = KindKeyOf(Profile, I);
    QString Field;
    if (Key == QLatin1String(KIND_NAME))
      Field = Name;
    else if (Key == QLatin1String(KIND_SUBNAME))
      Field = SubName;
    else if (Key == QLatin1String(KIND_TYPE))
      Field = TypeName;
    else if (Key == QLatin1String(KIND_GROUP))
      Field = GroupName;
    else if (Key == QLatin1String(KIND_LATITUDE))
      Field = AngleField(Position.Latitude, Column->GetAngleType(), KindUsesSeconds(Profile, Key), true, Dec);
    else if (Key == QLatin1String(KIND_LONGITUDE))
      Field = AngleField(Position.Longitude, Column->GetAngleType(), KindUsesSeconds(Profile, Key), false, Dec);
    else if (Key == QLatin1String(KIND_HEIGHT))
      Field = DistanceField(Position.Height, Column->GetDistanceType(), Dec);
    else if (Key == QLatin1String(KIND_PROXIMITY))
      Field = DistanceField(Proximity, Column->GetDistanceType(), Dec);
    else if (Key == QLatin1String(KIND_RADIUS))
      Field = DistanceField(Radius, Column->GetDistanceType(), Dec);
    // Every other column keeps its place with an empty field, so that the line reads back.
    if (I > 0) Line += Separator;
    Line += Quoted(Field, Separator);
  }
}

std::vector<QStringList> SplitProfileLines(const QString& Text, char32_t FieldSeparator) {
  const QString Separator = SeparatorText(FieldSeparator);
  std::vector<QStringList> Lines;
  QStringList Fields;
  QString Field;
  bool LineEmpty = true;
  const qsizetype N = Text.size();
  qsizetype I = 0;
  auto EndLine = [&] {
    if (!LineEmpty) {
      Fields.append(Field);
      Lines.push_back(Fields);
    }
    Fields.clear();
    Field.clear();
    LineEmpty = true;
  };
  while (I < N) {
    // The start of a field. A quote closed right before a separator or the line end quotes; any
    // other is a plain character, so that a stray quote never takes the fields or lines after it.
    if (Text[I] == u'"') {
      if (const qsizetype Close = ClosingQuote(Text, I, Separator); Close >= 0) {
        LineEmpty = false;
        for (++I; I < Close; ++I) {
          Field += Text[I];
          if (Text[I] == u'"') ++I;  // "" is one quote
        }
        I = Close + 1;
      }
    }
    // The rest of the field, up to a separator or the end of the line.
    bool FieldDone = false;
    while (I < N && !FieldDone) {
      if (!Separator.isEmpty() && QStringView(Text).mid(I).startsWith(Separator)) {
        Fields.append(Field);
        Field.clear();
        LineEmpty = false;
        I += Separator.size();
        FieldDone = true;
      } else if (Text[I] == u'\r' || Text[I] == u'\n') {
        I += Text[I] == u'\r' && I + 1 < N && Text[I + 1] == u'\n' ? 2 : 1;
        EndLine();
        FieldDone = true;
      } else {
        Field += Text[I++];
        LineEmpty = false;
      }
    }
  }
  EndLine();
  return Lines;
}

TTxtFormatRow MakeTxtFormatRow(const QStringList& Fields, int ColumnCount) {
  TTxtFormatRow Row;
  Row.Cells = Fields.mid(0, ColumnCount);
  while (Row.Cells.size() < ColumnCount) Row.Cells.append(QString());
  Row.CellValid.assign(size_t(ColumnCount), false);
  return Row;
}

TFormatSettings ProfileNumberFormat(const ITxtFormatProfile* Profile, const TFormatSettings& Base) {
  TFormatSettings Format = Base;
  Format.DecimalSeparator = QChar(static_cast<char16_t>(Profile->GetDecimalSeparator()));
  return Format;
}

bool ValidateCell(ITxtFormatProfile* Profile, int Column, const QString& Text, const TFormatSettings& Format) {
  const QString Key = KindKeyOf(Profile, Column);
  if (IsTextKind(Key)) return true;
  ITxtFormatColumn* C = Profile->GetColumn(Column);
  double V = 0;
  if (Key == QLatin1String(KIND_HEIGHT)) return ReadNumber(Text, Format, V);
  if (Key == QLatin1String(KIND_LATITUDE) || Key == QLatin1String(KIND_LONGITUDE))
    return ValidAngleCell(Text, C->GetAngleType(), Key == QLatin1String(KIND_LATITUDE), Format);
  if (Key == QLatin1String(KIND_PROXIMITY) || Key == QLatin1String(KIND_RADIUS)) {
    if (!ParseFormatValue(Text, V, C->GetDistanceType(), Format) || !std::isfinite(V)) return false;
    return V >= (Key == QLatin1String(KIND_RADIUS) ? 1 : 0) && V <= MaxDistance;
  }
  return false;
}

void ValidateColumn(ITxtFormatProfile* Profile, int Column, std::vector<TTxtFormatRow>& Rows,
                    const TFormatSettings& Format) {
  const TKindKeyScope Keys(Profile);
  for (TTxtFormatRow& Row : Rows)
    if (Column >= 0 && Column < Row.Cells.size())
      Row.CellValid[size_t(Column)] = ValidateCell(Profile, Column, Row.Cells[Column], Format);
}

bool ReadAngle(ITxtFormatProfile* Profile, const TTxtFormatRow& Row, const QString& KindKey, double& Angle,
               const TFormatSettings& Format) {
  const bool Latitude = KindKey == QLatin1String(KIND_LATITUDE);
  // The cell of each code, and whether a code came twice or a cell is not valid.
  std::array<int, 8> CellOf;
  CellOf.fill(-1);
  int Count = 0;
  for (int I = 0; I < Row.Cells.size(); ++I) {
    if (KindKeyOf(Profile, I) != KindKey) continue;
    const int Code = Profile->GetColumn(I)->GetAngleType();
    if (Code < AngleRadians || Code > AngleText || CellOf[size_t(Code)] >= 0 || !Row.CellValid[size_t(I)])
      return false;
    CellOf[size_t(Code)] = I;
    ++Count;
  }
  auto Has = [&](std::initializer_list<int> Codes) {
    if (Count != static_cast<int>(Codes.size())) return false;
    return std::all_of(Codes.begin(), Codes.end(), [&](int C) { return CellOf[size_t(C)] >= 0; });
  };
  auto Value = [&](int Code) {
    double V = 0;
    ReadNumber(Row.Cells[CellOf[size_t(Code)]], Format, V);
    return V;
  };
  if (Has({AngleRadians})) {
    const double Limit = Latitude ? HalfPi : Pi;
    Angle = std::clamp(Value(AngleRadians), -Limit, Limit);
  } else if (Has({AngleDecimalDegrees})) {
    Angle = Value(AngleDecimalDegrees) * RadiansPerDegree;
  } else if (Has({AngleDegrees, AngleDecimalMinutes}) || Has({AngleDegrees, AngleMinutes, AngleDecimalSeconds})) {
    // The sign is the text's, so that "-0" with minutes lies south or west.
    const bool Negative = Row.Cells[CellOf[AngleDegrees]].trimmed().startsWith(u'-');
    double Degrees = std::abs(Value(AngleDegrees));
    if (CellOf[AngleDecimalMinutes] >= 0)
      Degrees += Value(AngleDecimalMinutes) / 60;
    else
      Degrees += Value(AngleMinutes) / 60 + Value(AngleDecimalSeconds) / 3600;
    Angle = (Negative ? -Degrees : Degrees) * RadiansPerDegree;
  } else if (Has({AngleText})) {
    double V = 0;
    if (!ReadAngleText(Row.Cells[CellOf[AngleText]], Latitude, V)) V = 0;
    Angle = V;
  } else {
    return false;
  }
  return true;
}

void BuildRow(ITxtFormatProfile* Profile, TTxtFormatRow& Row, const TFormatSettings& Format) {
  Row.Valid = false;
  TPointData& P = Row.Point;
  P.GroupName = JoinedText(Profile, Row, KIND_GROUP);
  P.Name = JoinedText(Profile, Row, KIND_NAME);
  P.SubName = JoinedText(Profile, Row, KIND_SUBNAME);
  P.TypeName = JoinedText(Profile, Row, KIND_TYPE);
  const TDistance Height = ReadDistance(Profile, Row, KIND_HEIGHT, Format);
  P.Height = Height.HasValue ? Height.Value : 0;
  const TDistance Proximity = ReadDistance(Profile, Row, KIND_PROXIMITY, Format);
  P.Proximity = Proximity.HasValue ? Proximity.Value : -1;
  const TDistance Radius = ReadDistance(Profile, Row, KIND_RADIUS, Format);
  P.Radius = Radius.HasValue ? Radius.Value : -1;
  double Lat = 0, Lon = 0;
  const bool HasLat = ReadAngle(Profile, Row, QLatin1String(KIND_LATITUDE), Lat, Format);
  const bool HasLon = ReadAngle(Profile, Row, QLatin1String(KIND_LONGITUDE), Lon, Format);
  if (HasLat) P.Latitude = Lat;
  if (HasLon) P.Longitude = Lon;
  const TDistance& Own = Profile->GetKind() == TxtProfileKindRoute ? Radius : Proximity;
  Row.Valid = HasLat && HasLon && (Own.HasValue || Own.Columns == 0);
}

void BuildRows(ITxtFormatProfile* Profile, std::vector<TTxtFormatRow>& Rows, const TFormatSettings& Format) {
  const TKindKeyScope Keys(Profile);
  for (TTxtFormatRow& Row : Rows) BuildRow(Profile, Row, Format);
}
