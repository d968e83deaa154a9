/*
 * Reads and writes the text format profile file as JSON. TxtProfilesDecode checks the root's
 * format tag and version, then DecodeProfile checks each profile's flags, separators, kind list
 * and column list, stopping at the first fault with a message in Problem. TxtProfilesEncode writes
 * the same keys back, so each key name must match in both. A column's type is an index into one of
 * the type lists, picked by the value class of the kind the column names, so a profile's kinds are
 * read before its columns.
 */
#include "KvTxtFormatData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <array>
#include <cmath>
#include <set>

namespace {

// The order is part of the profile files: a column stores the index into these lists.
constexpr std::array<const char*, 11> DistanceTypes = {
    TYPE_DIST_MM,   TYPE_DIST_CM,   TYPE_DIST_DM,     TYPE_DIST_M,     TYPE_DIST_KM,   TYPE_DIST_INCH,
    TYPE_DIST_FOOT, TYPE_DIST_YARD, TYPE_DIST_FATHOM, TYPE_DIST_SMILE, TYPE_DIST_NMILE};
constexpr std::array<const char*, 7> AngleTypes = {TYPE_GEO_RAD,      TYPE_GEO_DEGINT,   TYPE_GEO_DEGFLOAT,
                                                   TYPE_GEO_MININT,   TYPE_GEO_MINFLOAT, TYPE_GEO_SECFLOAT,
                                                   TYPE_TEXT};
constexpr std::array<const char*, 1> TextTypes = {TYPE_TEXT};

// JSON numbers arrive as doubles: only a whole number inside Min..Max passes, so 3.0 gives 3 while
// 2.5 or NaN fail (NaN fails both comparisons). Out is left untouched on failure.
bool IntOf(const QJsonValue& V, int64_t Min, int64_t Max, int32_t& Out) {
  if (!V.isDouble()) return false;
  const double D = V.toDouble();
  if (!(D >= static_cast<double>(Min) && D <= static_cast<double>(Max)) || std::trunc(D) != D) return false;
  Out = static_cast<int32_t>(D);
  return true;
}

// A string of at most one character; "" gives 0.
bool CharOf(const QJsonValue& V, char32_t& Out) {
  // toUcs4 counts code points, so a character stored as a surrogate pair still counts as one.
  if (!V.isString()) return false;
  const QList<uint> Codes = V.toString().toUcs4();
  if (Codes.size() > 1) return false;
  Out = Codes.isEmpty() ? 0 : static_cast<char32_t>(Codes[0]);
  return true;
}

// The reverse of CharOf: 0 writes "", which CharOf reads back as 0, so an empty separator survives
// a save and load.
QString CharText(char32_t C) {
  if (C == 0) return QString();
  const char32_t One[1] = {C};
  return QString::fromUcs4(One, 1);
}

bool DecodeProfile(const QJsonObject& O, TTxtProfileRecord& R, QString& Problem) {
  TTxtProfileData& D = R.Data;
  const QJsonValue Default = O.value(QStringLiteral("default"));
  const QJsonValue Name = O.value(QStringLiteral("name"));
  if (!Default.isBool() || !Name.isString()) {
    Problem = QStringLiteral("a profile lacks its name or default flag");
    return false;
  }
  R.IsDefault = Default.toBool();
  D.Name = Name.toString().toStdString();
  // The default profile is told apart by its flag alone and must carry an empty name.
  if (R.IsDefault && !D.Name.empty()) {
    Problem = QStringLiteral("the default profile has a name");
    return false;
  }
  // An empty field separator (0) passes TxtValidFieldSeparator, but the decimal separator must be
  // exactly '.' or ','.
  if (!IntOf(O.value(QStringLiteral("kind")), TxtProfileKindNone, TxtProfileKindRoute, D.Kind) ||
      !IntOf(O.value(QStringLiteral("headerLines")), 0, TxtFormatMaxHeaderLines, D.HeaderLines) ||
      !CharOf(O.value(QStringLiteral("fieldSeparator")), D.FieldSeparator) ||
      !TxtValidFieldSeparator(D.FieldSeparator) ||
      !CharOf(O.value(QStringLiteral("decimalSeparator")), D.DecimalSeparator) ||
      (D.DecimalSeparator != U'.' && D.DecimalSeparator != U',')) {
    Problem = QStringLiteral("profile \"%1\" has a wrong kind, header line count or separator").arg(Name.toString());
    return false;
  }
  const QJsonValue Kinds = O.value(QStringLiteral("kinds"));
  const QJsonValue Columns = O.value(QStringLiteral("columns"));
  if (!Kinds.isArray() || !Columns.isArray() || Kinds.toArray().size() > TxtFormatMaxKinds ||
      Columns.toArray().size() > TxtFormatMaxColumns) {
    Problem = QStringLiteral("profile \"%1\" has a wrong list of kinds or columns").arg(Name.toString());
    return false;
  }
  std::set<std::string> Keys;
  for (const QJsonValue& K : Kinds.toArray()) {
    TTxtKindDef Def;
    const QJsonValue Key = K.toObject().value(QStringLiteral("key"));
    // K.toObject() of a non-object is an empty object, so Key is undefined there and the isObject
    // test still rejects the entry.
    if (!K.isObject() || !Key.isString() || Key.toString().isEmpty() ||
        !IntOf(K.toObject().value(QStringLiteral("class")), TxtValueClassDistance, TxtValueClassText, Def.ValueClass)) {
      Problem = QStringLiteral("profile \"%1\" has a wrong field kind").arg(Name.toString());
      return false;
    }
    Def.Key = Key.toString().toStdString();
    // std::set::insert reports false for a key already seen, which rejects a kind defined twice.
    if (!Keys.insert(Def.Key).second) {
      Problem = QStringLiteral("profile \"%1\" defines the kind %2 twice").arg(Name.toString(), Key.toString());
      return false;
    }
    D.Kinds.push_back(std::move(Def));
  }
  const int32_t KindCount = static_cast<int32_t>(D.Kinds.size());
  for (const QJsonValue& C : Columns.toArray()) {
    TTxtColumnDef Col;
    const QJsonObject CO = C.toObject();
    // The column's kind is an index into the kinds read above. With no kinds the range collapses
    // to 0..0, and KindClass answers 0 for that missing kind.
    bool Ok = C.isObject() && IntOf(CO.value(QStringLiteral("kind")), 0, std::max(KindCount - 1, 0), Col.Kind);
    // The type index is bounded by the kind's class: an angle kind allows 0..6, a distance kind
    // 0..10, a text kind only 0.
    if (Ok) Ok = IntOf(CO.value(QStringLiteral("type")), 0, std::max(TxtTypeCount(D.KindClass(Col.Kind)) - 1, 0), Col.Type);
    if (!Ok) {
      Problem = QStringLiteral("profile \"%1\" has a column of a wrong kind or type").arg(Name.toString());
      return false;
    }
    D.Columns.push_back(Col);
  }
  return true;
}

}  // namespace

// Trailing blank columns do not count: columns [A, blank, blank] give 1, while a blank between
// used columns is kept.
size_t TTxtProfileData::UsedColumnCount() const {
  size_t N = Columns.size();
  while (N > 0 && Columns[N - 1].IsBlank()) --N;
  return N;
}

// Only used columns are compared; N equals Other's used count before std::equal runs, so it never
// reads past Other's columns.
bool TTxtProfileData::SameAs(const TTxtProfileData& Other) const {
  const size_t N = UsedColumnCount();
  return Name == Other.Name && Kind == Other.Kind && FieldSeparator == Other.FieldSeparator &&
         DecimalSeparator == Other.DecimalSeparator && HeaderLines == Other.HeaderLines && Kinds == Other.Kinds &&
         N == Other.UsedColumnCount() && std::equal(Columns.begin(), Columns.begin() + static_cast<ptrdiff_t>(N), Other.Columns.begin());
}

// An index outside the kinds gives class 0 rather than failing.
int32_t TTxtProfileData::KindClass(int32_t Index) const {
  return Index >= 0 && Index < static_cast<int32_t>(Kinds.size()) ? Kinds[static_cast<size_t>(Index)].ValueClass : 0;
}

// An unknown class has no types, so its columns can have no valid type.
int32_t TxtTypeCount(int32_t ValueClass) {
  switch (ValueClass) {
    case TxtValueClassDistance: return static_cast<int32_t>(DistanceTypes.size());
    case TxtValueClassAngle: return static_cast<int32_t>(AngleTypes.size());
    case TxtValueClassText: return static_cast<int32_t>(TextTypes.size());
    default: return 0;
  }
}

// The range check above admits only the three known classes, so the default branch is reached only
// for text.
const char* TxtTypeKey(int32_t ValueClass, int32_t Index) {
  if (Index < 0 || Index >= TxtTypeCount(ValueClass)) return nullptr;
  const auto I = static_cast<size_t>(Index);
  switch (ValueClass) {
    case TxtValueClassDistance: return DistanceTypes[I];
    case TxtValueClassAngle: return AngleTypes[I];
    default: return TextTypes[I];
  }
}

// Accepts any code point up to 0x10FFFF except the UTF-16 surrogate range, including 0 for no
// separator.
bool TxtValidFieldSeparator(char32_t Separator) {
  return Separator <= 0x10FFFF && !(Separator >= 0xD800 && Separator <= 0xDFFF);
}

bool TxtProfilesDecode(const QByteArray& Bytes, std::vector<TTxtProfileRecord>& Records, bool& NewerVersion,
                       QString& Problem) {
  // On failure Records keeps the profiles decoded before the faulty one.
  Records.clear();
  NewerVersion = false;
  QJsonParseError ParseError;
  const QJsonDocument Doc = QJsonDocument::fromJson(Bytes, &ParseError);
  // Doc.object() of a document that is not an object is empty, so the format test below fails for
  // it as well.
  const QJsonObject Root = Doc.object();
  if (ParseError.error != QJsonParseError::NoError || !Doc.isObject() ||
      Root.value(QStringLiteral("format")).toString() != QLatin1String(TxtProfileFileFormat)) {
    Problem = QStringLiteral("not a text format profile file");
    return false;
  }
  int32_t Version = 0;
  if (!IntOf(Root.value(QStringLiteral("version")), 1, INT32_MAX, Version)) {
    Problem = QStringLiteral("no valid version number");
    return false;
  }
  // A file of a later version is not read at all; NewerVersion lets the caller tell this apart
  // from a damaged file.
  if (Version > TxtProfileFileVersion) {
    NewerVersion = true;
    Problem = QStringLiteral("version %1").arg(Version);
    return false;
  }
  const QJsonValue Profiles = Root.value(QStringLiteral("profiles"));
  if (!Profiles.isArray()) {
    Problem = QStringLiteral("no list of profiles");
    return false;
  }
  // At most one default profile; a file with none is accepted.
  int Defaults = 0;
  for (const QJsonValue& P : Profiles.toArray()) {
    TTxtProfileRecord R;
    if (!P.isObject()) {
      Problem = QStringLiteral("a profile is not an object");
      return false;
    }
    if (!DecodeProfile(P.toObject(), R, Problem)) return false;
    Defaults += R.IsDefault ? 1 : 0;
    Records.push_back(std::move(R));
  }
  if (Defaults > 1) {
    Problem = QStringLiteral("more than one default profile");
    return false;
  }
  return true;
}

// Writes the records as given, with no checks of their own; what TxtProfilesDecode would reject is
// still written.
QByteArray TxtProfilesEncode(const std::vector<TTxtProfileRecord>& Records) {
  QJsonArray Profiles;
  for (const TTxtProfileRecord& R : Records) {
    const TTxtProfileData& D = R.Data;
    QJsonArray Kinds;
    for (const TTxtKindDef& K : D.Kinds)
      Kinds.append(QJsonObject{{QStringLiteral("key"), QString::fromStdString(K.Key)}, {QStringLiteral("class"), K.ValueClass}});
    QJsonArray Columns;
    for (const TTxtColumnDef& C : D.Columns)
      Columns.append(QJsonObject{{QStringLiteral("kind"), C.Kind}, {QStringLiteral("type"), C.Type}});
    Profiles.append(QJsonObject{{QStringLiteral("default"), R.IsDefault},
                                {QStringLiteral("name"), QString::fromStdString(D.Name)},
                                {QStringLiteral("kind"), D.Kind},
                                {QStringLiteral("fieldSeparator"), CharText(D.FieldSeparator)},
                                {QStringLiteral("decimalSeparator"), CharText(D.DecimalSeparator)},
                                {QStringLiteral("headerLines"), D.HeaderLines},
                                {QStringLiteral("kinds"), Kinds},
                                {QStringLiteral("columns"), Columns}});
  }
  // The file always carries the current TxtProfileFileVersion, whatever version it was read from.
  const QJsonObject Root{{QStringLiteral("format"), QLatin1String(TxtProfileFileFormat)},
                         {QStringLiteral("version"), TxtProfileFileVersion},
                         {QStringLiteral("profiles"), Profiles}};
  return QJsonDocument(Root).toJson(QJsonDocument::Indented);
}
