/*
 * Reads a sailing polar table from a text file, saves it back, and answers boat-speed and best-VMG
 * questions from it, and keeps a folder's worth of such diagrams. ReadTable parses the file into a
 * TPolarTable in knots and degrees, fills missing cells, and FindBestVMG then precomputes each
 * column's best windward and leeward angles. TPolarDiagram holds one table and converts at its
 * interface, taking and returning radians and m/s. Its lookups place the wind speed between two
 * columns with PlaceWind and blend the two columns linearly. TPolarDiagramList reloads every
 * readable file of a folder when the folder's file names, sizes or times change, and keeps the
 * files that fail with their reasons.
 */
#include "KvPolarDiagram.h"

#include <kvlib/base/KvInternal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// Multiplying degrees by Deg gives radians; dividing radians by it gives degrees.
constexpr double Deg = std::numbers::pi / 180;
// Metres per second in one knot: 1852 m per 3600 s, about 0.514.
constexpr double Knot = 1852.0 / 3600.0;  // m/s
// Steps in which the best VMG angles are searched at each wind speed of the table.
constexpr double VMGStep = 0.1;  // degrees

// The namespace of the name-made GUIDs of polar diagrams.
const QUuid& PolarNamespace() {
  // A fixed namespace, so the same diagram name gives the same GUID in every run; built once on
  // first call.
  static const QUuid N(QStringLiteral("{6f1d3c2a-8e47-4b59-9a1e-2c7d5b40e913}"));
  return N;
}

// The table in the file's own units (degrees, knots), and what is derived from it at load.
struct TPolarTable {
  // Strictly increasing, each in (0, 200]; ReadTable rejects anything else.
  std::vector<double> Winds;   // knots, increasing
  // Strictly increasing, each in [0, 180].
  std::vector<double> Angles;  // degrees, increasing, 0..180
  // Speeds with no value in the file are filled by ReadTable, or stay 0 where the column has no
  // value on one side.
  std::vector<double> Speeds;  // knots, row by row (Angles.size() x Winds.size())
  // Best windward and leeward VMG (knots) and their angles (degrees), one per wind speed; angle -1
  // where the column gives none.
  std::vector<double> UpAngle, UpVMG, DownAngle, DownVMG;

  // Row-major: with 4 wind speeds, row 2 column 1 is element 2 * 4 + 1 = 9.
  double At(size_t Row, size_t Column) const { return Speeds[Row * Winds.size() + Column]; }
};

// Boat speed (knots) at an angle (degrees, 0..180) in one column; 0 outside the angles.
double ColumnSpeed(const TPolarTable& T, size_t Column, double Angle) {
  // Linear between the two nearest rows. With Angles {40, 90, 180} and Angle 65, upper_bound gives
  // 1, so Lo 0 and F = 25 / 50 = 0.5.
  const auto& A = T.Angles;
  if (A.empty() || Angle < A.front() || Angle > A.back()) return 0;
  // The clamp handles Angle equal to the last angle: for 180, upper_bound gives 3, Hi becomes 2
  // and F is 1. With a single angle, Hi becomes 0.
  const size_t Hi = std::min<size_t>(std::upper_bound(A.begin(), A.end(), Angle) - A.begin(), A.size() - 1);
  if (Hi == 0) return T.At(0, Column);
  const size_t Lo = Hi - 1;
  const double F = (Angle - A[Lo]) / (A[Hi] - A[Lo]);
  return T.At(Lo, Column) + F * (T.At(Hi, Column) - T.At(Lo, Column));
}

// Scans 0..180 degrees in VMGStep steps per column and keeps the angle of greatest speed times
// cos(angle), upwind below 90 degrees and downwind above it; 90 itself counts for neither.
void FindBestVMG(TPolarTable& T) {
  const size_t N = T.Winds.size();
  // Angle -1 and VMG 0 stay where no step gives a positive VMG, for example a column of zeros;
  // BestVMG treats -1 as no answer.
  T.UpAngle.assign(N, -1);
  T.UpVMG.assign(N, 0);
  T.DownAngle.assign(N, -1);
  T.DownVMG.assign(N, 0);
  if (T.Angles.empty()) return;
  const int Steps = static_cast<int>(std::lround(180 / VMGStep));
  for (size_t C = 0; C < N; ++C) {
    for (int I = 0; I <= Steps; ++I) {
      const double A = I * VMGStep;
      const double V = ColumnSpeed(T, C, A) * std::cos(A * Deg);
      if (A < 90 && V > T.UpVMG[C]) {
        T.UpVMG[C] = V;
        T.UpAngle[C] = A;
      } else if (A > 90 && -V > T.DownVMG[C]) {
        // Downwind cos is negative, so -V is the positive speed made good away from the wind.
        T.DownVMG[C] = -V;
        T.DownAngle[C] = A;
      }
    }
  }
}

// Where a wind speed (knots) lies among the table's columns: the column below and the weight of
// the one above; nothing outside the table's wind speeds.
struct TWindPlace {
  size_t Lo = 0;
  double F = 0;
};
// With Winds {6, 10, 14}, 8 knots gives Lo 0 and F = (8 - 6) / (10 - 6) = 0.5; 14 knots gives Lo 2
// and F 0. The negated comparisons also reject NaN.
std::optional<TWindPlace> PlaceWind(const TPolarTable& T, double Knots) {
  const auto& W = T.Winds;
  if (W.empty() || !(Knots >= W.front()) || !(Knots <= W.back())) return std::nullopt;
  const size_t Hi = std::upper_bound(W.begin(), W.end(), Knots) - W.begin();
  // Knots equal to the last wind speed: upper_bound returns the end, so the last column with
  // weight 0 is used and no column beyond it is read.
  if (Hi >= W.size()) return TWindPlace{W.size() - 1, 0};
  if (Hi == 0) return TWindPlace{0, 0};
  return TWindPlace{Hi - 1, (Knots - W[Hi - 1]) / (W[Hi] - W[Hi - 1])};
}

// A true wind angle of any value as 0..180 degrees: port and starboard sail alike.
double SideAngle(double TWA) {
  // -1 marks an unusable angle; the callers return 0 on it.
  if (!std::isfinite(TWA)) return -1;
  // The angle is in radians. For -3π/2: abs gives 4.712, above π, so 2π - 4.712 = 1.571 rad,
  // returned as 90 degrees.
  double A = std::fmod(std::abs(TWA), 2 * std::numbers::pi);
  if (A > std::numbers::pi) A = 2 * std::numbers::pi - A;
  return A / Deg;
}

// ---- reading --------------------------------------------------------------------------------

struct TReadFailure {
  // One of the PolarError codes; PolarErrorRead carries its reason in Value.
  int32_t Code = 0;
  // 1-based line of the file; 0 where the failure has no single line.
  int32_t Line = 0;
  QString Value;
};

// Builds the message for a read failure: %1 becomes the line and %2 the offending cell or the read
// reason, followed by the file name text.
QString FailureText(const TReadFailure& F, const QString& FileName) {
  // One text per language, in the same language order in every case.
  std::array<const char*, 8> Texts{};
  switch (F.Code) {
    case PolarErrorHeader:
      Texts = {"Line %1 of the polar diagram file does not begin with \"TWA\\TWS\" followed by the wind speeds.",
               "Regel %1 van het polair-diagrambestand begint niet met \"TWA\\TWS\" gevolgd door de windsnelheden.",
               "Zeile %1 der Polardiagrammdatei beginnt nicht mit \"TWA\\TWS\" und den Windgeschwindigkeiten.",
               "La ligne %1 du fichier de diagramme polaire ne commence pas par \"TWA\\TWS\" suivi des vitesses "
               "du vent.",
               "La línea %1 del archivo de diagrama polar no empieza con \"TWA\\TWS\" seguido de las velocidades "
               "del viento.",
               "La riga %1 del file di diagramma polare non inizia con \"TWA\\TWS\" seguito dalle velocità del "
               "vento.",
               "Linje %1 i polardiagramfilen begynder ikke med \"TWA\\TWS\" efterfulgt af vindhastighederne.",
               "Rad %1 i polardiagramfilen börjar inte med \"TWA\\TWS\" följt av vindhastigheterna."};
      break;
    case PolarErrorValue:
      Texts = {"Line %1 of the polar diagram file: \"%2\" is not a valid number here.",
               "Regel %1 van het polair-diagrambestand: \"%2\" is hier geen geldig getal.",
               "Zeile %1 der Polardiagrammdatei: \"%2\" ist hier keine gültige Zahl.",
               "Ligne %1 du fichier de diagramme polaire : « %2 » n'est pas un nombre valide ici.",
               "Línea %1 del archivo de diagrama polar: \"%2\" no es un número válido aquí.",
               "Riga %1 del file di diagramma polare: \"%2\" non è un numero valido qui.",
               "Linje %1 i polardiagramfilen: \"%2\" er ikke et gyldigt tal her.",
               "Rad %1 i polardiagramfilen: \"%2\" är inte ett giltigt tal här."};
      break;
    case PolarErrorTooMany:
      Texts = {"Line %1 of the polar diagram file holds more boat speeds than there are wind speeds.",
               "Regel %1 van het polair-diagrambestand bevat meer bootsnelheden dan er windsnelheden zijn.",
               "Zeile %1 der Polardiagrammdatei enthält mehr Bootsgeschwindigkeiten als Windgeschwindigkeiten.",
               "La ligne %1 du fichier de diagramme polaire contient plus de vitesses du bateau que de vitesses "
               "du vent.",
               "La línea %1 del archivo de diagrama polar contiene más velocidades del barco que velocidades "
               "del viento.",
               "La riga %1 del file di diagramma polare contiene più velocità della barca che velocità del vento.",
               "Linje %1 i polardiagramfilen har flere bådhastigheder end der er vindhastigheder.",
               "Rad %1 i polardiagramfilen har fler båthastigheter än det finns vindhastigheter."};
      break;
    case PolarErrorOrder:
      Texts = {"Line %1 of the polar diagram file: the wind angle %2 is not greater than the one above it.",
               "Regel %1 van het polair-diagrambestand: de windhoek %2 is niet groter dan die erboven.",
               "Zeile %1 der Polardiagrammdatei: der Windwinkel %2 ist nicht größer als der darüber.",
               "Ligne %1 du fichier de diagramme polaire : l'angle du vent %2 n'est pas supérieur à celui "
               "au-dessus.",
               "Línea %1 del archivo de diagrama polar: el ángulo del viento %2 no es mayor que el de arriba.",
               "Riga %1 del file di diagramma polare: l'angolo del vento %2 non è maggiore di quello sopra.",
               "Linje %1 i polardiagramfilen: vindvinklen %2 er ikke større end den ovenover.",
               "Rad %1 i polardiagramfilen: vindvinkeln %2 är inte större än den ovanför."};
      break;
    case PolarErrorNoAngles:
      Texts = {"The polar diagram file holds no lines of boat speeds.",
               "Het polair-diagrambestand bevat geen regels met bootsnelheden.",
               "Die Polardiagrammdatei enthält keine Zeilen mit Bootsgeschwindigkeiten.",
               "Le fichier de diagramme polaire ne contient aucune ligne de vitesses du bateau.",
               "El archivo de diagrama polar no contiene líneas de velocidades del barco.",
               "Il file di diagramma polare non contiene righe di velocità della barca.",
               "Polardiagramfilen indeholder ingen linjer med bådhastigheder.",
               "Polardiagramfilen innehåller inga rader med båthastigheter."};
      break;
    default:
      // Used for PolarErrorRead and any other code; here %2 carries the reason, such as the open
      // error or the file size.
      Texts = {"The polar diagram file cannot be read: %2", "Het polair-diagrambestand kan niet worden gelezen: %2",
               "Die Polardiagrammdatei kann nicht gelesen werden: %2",
               "Le fichier de diagramme polaire ne peut pas être lu : %2",
               "No se puede leer el archivo de diagrama polar: %2", "Il file di diagramma polare non può essere letto: %2",
               "Polardiagramfilen kan ikke læses: %2", "Polardiagramfilen kan inte läsas: %2"};
      break;
  }
  QString Text = KvLangText(Texts);
  if (Text.contains(QLatin1String("%1"))) Text.replace(QLatin1String("%1"), QString::number(F.Line));
  if (Text.contains(QLatin1String("%2"))) Text.replace(QLatin1String("%2"), F.Value);
  return Text + QStringLiteral("\n\n") + KvFileNameText(FileName);
}

// The cells of one line: semicolons, else tabs, else runs of blanks separate them; trailing
// empty cells are dropped (a separator at the end of a line).
QStringList SplitCells(const QString& Line) {
  // A line holding both semicolons and tabs is split on semicolons only. Blank-separated lines
  // cannot yield empty cells; with the other separators, empty inner cells are kept and mean a
  // missing value.
  QStringList Cells;
  if (Line.contains(u';'))
    Cells = Line.split(u';');
  else if (Line.contains(u'\t'))
    Cells = Line.split(u'\t');
  else
    Cells = Line.simplified().split(u' ', Qt::SkipEmptyParts);
  // Trimming also removes a carriage return left by splitting CRLF text on '\n'.
  for (QString& C : Cells) C = C.trimmed();
  while (!Cells.isEmpty() && Cells.back().isEmpty()) Cells.removeLast();
  return Cells;
}

// A number of the table: a decimal point or comma; nothing for anything else (a thousands
// separator, a unit, "nan").
std::optional<double> Number(QString Cell) {
  // A comma becomes a decimal point, so "6,5" reads as 6.5.
  Cell.replace(u',', u'.');
  bool Ok = false;
  const double V = Cell.toDouble(&Ok);
  if (!Ok || !std::isfinite(V)) return std::nullopt;
  return V;
}

bool IsHeaderWord(const QString& Cell) {
  // Accepts "TWA\TWS" or "TWA/TWS" in any case, with blanks allowed around the separator.
  static const QRegularExpression Header(QStringLiteral("^TWA\\s*[\\\\/]\\s*TWS$"),
                                         QRegularExpression::CaseInsensitiveOption);
  return Header.match(Cell).hasMatch();
}

// Reads the table; on failure, what failed and where.
std::optional<TPolarTable> ReadTable(const QString& FileName, TReadFailure& Failure) {
  Failure = {};
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly)) {
    Failure = {PolarErrorRead, 0, F.errorString()};
    return std::nullopt;
  }
  // Checked before readAll, so an oversized file is never read into memory.
  if (F.size() > PolarMaxFileSize) {
    Failure = {PolarErrorRead, 0, QStringLiteral("%1 bytes").arg(F.size())};
    return std::nullopt;
  }
  const QByteArray Bytes = F.readAll();
  // A NUL byte marks a non-text file, such as UTF-16 text, before any decoding.
  if (Bytes.contains('\0')) {
    Failure = {PolarErrorRead, 0, QStringLiteral("binary data")};
    return std::nullopt;
  }
  QString Text = QString::fromUtf8(Bytes);
  // Drops a UTF-8 byte order mark so it does not spoil the header word.
  if (Text.startsWith(QChar(0xFEFF))) Text.remove(0, 1);
  const QStringList Lines = Text.split(u'\n');

  TPolarTable T;
  std::vector<std::vector<std::optional<double>>> Rows;
  bool HaveHeader = false;
  for (int L = 0; L < Lines.size(); ++L) {
    // Line numbers are 1-based and count blank lines, matching the file as an editor shows it.
    const int32_t LineNo = L + 1;
    const QStringList Cells = SplitCells(Lines[L]);
    if (Cells.isEmpty()) continue;  // blank lines between the table's lines
    // The first non-blank line must be the header: the header word and at least one wind speed,
    // each positive, at most 200 and greater than the one before.
    if (!HaveHeader) {
      if (!IsHeaderWord(Cells[0]) || Cells.size() < 2) {
        Failure = {PolarErrorHeader, LineNo, {}};
        return std::nullopt;
      }
      for (int C = 1; C < Cells.size(); ++C) {
        const auto V = Number(Cells[C]);
        if (!V || *V <= 0 || *V > 200 || (!T.Winds.empty() && *V <= T.Winds.back())) {
          Failure = {PolarErrorValue, LineNo, Cells[C]};
          return std::nullopt;
        }
        T.Winds.push_back(*V);
      }
      HaveHeader = true;
      continue;
    }
    // Every later line is an angle in [0, 180], greater than the angle of the line above, then up
    // to one boat speed per wind speed.
    const auto Angle = Number(Cells[0]);
    if (!Angle || *Angle < 0 || *Angle > 180) {
      Failure = {PolarErrorValue, LineNo, Cells[0]};
      return std::nullopt;
    }
    if (!T.Angles.empty() && *Angle <= T.Angles.back()) {
      Failure = {PolarErrorOrder, LineNo, Cells[0]};
      return std::nullopt;
    }
    // Fewer cells than wind speeds is allowed; the missing trailing columns stay empty and are
    // filled below.
    if (Cells.size() - 1 > static_cast<qsizetype>(T.Winds.size())) {
      Failure = {PolarErrorTooMany, LineNo, {}};
      return std::nullopt;
    }
    std::vector<std::optional<double>> Row(T.Winds.size());
    for (int C = 1; C < Cells.size(); ++C) {
      if (Cells[C].isEmpty()) continue;
      const auto V = Number(Cells[C]);
      if (!V || *V < 0 || *V > 200) {
        Failure = {PolarErrorValue, LineNo, Cells[C]};
        return std::nullopt;
      }
      Row[C - 1] = *V;
    }
    T.Angles.push_back(*Angle);
    Rows.push_back(std::move(Row));
  }
  if (!HaveHeader) {
    Failure = {PolarErrorHeader, 1, {}};
    return std::nullopt;
  }
  if (Rows.empty()) {
    Failure = {PolarErrorNoAngles, 0, {}};
    return std::nullopt;
  }

  // Missing values: linear over the angle between the nearest given values of their column.
  const size_t NW = T.Winds.size(), NA = Rows.size();
  // Cells with a given value on only one side of their column, or none, stay 0.
  T.Speeds.assign(NA * NW, 0);
  for (size_t C = 0; C < NW; ++C) {
    for (size_t R = 0; R < NA; ++R) {
      if (Rows[R][C]) {
        T.Speeds[R * NW + C] = *Rows[R][C];
        continue;
      }
      std::optional<size_t> Above, Below;
      // Counts U down from R - 1 to 0 without wrapping the unsigned index below zero.
      for (size_t U = R; U-- > 0;)
        if (Rows[U][C]) {
          Above = U;
          break;
        }
      for (size_t D = R + 1; D < NA; ++D)
        if (Rows[D][C]) {
          Below = D;
          break;
        }
      if (Above && Below) {
        // With angles 40, 60, 90, 60 missing and values 5 and 8 around it: W = (60 - 40) / (90 -
        // 40) = 0.4, giving 5 + 0.4 * 3 = 6.2.
        const double W = (T.Angles[R] - T.Angles[*Above]) / (T.Angles[*Below] - T.Angles[*Above]);
        T.Speeds[R * NW + C] = *Rows[*Above][C] + W * (*Rows[*Below][C] - *Rows[*Above][C]);
      }
    }
  }
  // Done after filling, so the best angles use the filled speeds.
  FindBestVMG(T);
  return T;
}

// A number of the written table: up to two decimals, no trailing zeros.
QString NumberText(double V) {
  // 6.20 becomes "6.2" and 7.00 becomes "7." and then "7"; values are rounded to two decimals on
  // save.
  QString S = QString::number(V, 'f', 2);
  while (S.endsWith(u'0')) S.chop(1);
  if (S.endsWith(u'.')) S.chop(1);
  return S;
}

// ---- the diagram ------------------------------------------------------------------------------

class TPolarDiagram final : public IPolarDiagram {
 public:
  const KvString* GetName() const override { return &FName; }
  // The GUID follows the name, so renaming changes the GUID.
  void SetName(KvStrView Name) override {
    FName.Assign(Name.View());
    FGUID = PolarDiagramGUID(KvToQString(Name));
  }
  const TGUID& GetGUID() const override { return FGUID; }
  const KvString* GetFileName() const override { return &FFileName; }

  // On failure only the error line changes; the previous table, file name and name stay.
  void LoadFromFile(KvStrView FileName, IKvError*& Error) override {
    Error = nullptr;
    const QString Name = KvToQString(FileName);
    TReadFailure Failure;
    auto Table = ReadTable(Name, Failure);
    FErrorLine = Failure.Line;
    if (!Table) return KvSetError(Error, Failure.Code, FailureText(Failure, Name));
    FTable = std::move(*Table);
    FFileName.Assign(FileName.View());
    // The name is the file name without its last extension, and SetName gives the GUID from it.
    SetName(QFileInfo(Name).completeBaseName().toStdString());
  }

  // Writes a tab-separated table with the header word and every cell, so filled values are written
  // as given ones. QSaveFile commits only after a complete write, so a failed save leaves any
  // existing file as it was.
  void SaveToFile(KvStrView FileName, IKvError*& Error) const override {
    Error = nullptr;
    const QString Name = KvToQString(FileName);
    QString Text = QStringLiteral("TWA\\TWS");
    for (double W : FTable.Winds) Text += u'\t' + NumberText(W);
    Text += u'\n';
    for (size_t R = 0; R < FTable.Angles.size(); ++R) {
      Text += NumberText(FTable.Angles[R]);
      for (size_t C = 0; C < FTable.Winds.size(); ++C) Text += u'\t' + NumberText(FTable.At(R, C));
      Text += u'\n';
    }
    QSaveFile F(Name);
    const QByteArray Bytes = Text.toUtf8();
    if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size() || !F.commit())
      return KvSetError(Error, KvFileMessage({"The polar diagram file could not be written: %1",
                                              "Het polair-diagrambestand kon niet worden geschreven: %1",
                                              "Die Polardiagrammdatei konnte nicht geschrieben werden: %1",
                                              "Le fichier de diagramme polaire n'a pas pu être écrit : %1",
                                              "No se pudo escribir el archivo de diagrama polar: %1",
                                              "Impossibile scrivere il file di diagramma polare: %1",
                                              "Polardiagramfilen kunne ikke skrives: %1",
                                              "Det gick inte att skriva polardiagramfilen: %1"},
                                             Name, F.errorString()));
  }

  // The line of the last failed load, 0 after a success or a failure with no single line.
  int32_t GetErrorLine() const override { return FErrorLine; }

  int32_t GetWindSpeedCount() const override { return static_cast<int32_t>(FTable.Winds.size()); }
  // Metres per second; an index out of range gives 0, as in the other table getters.
  double GetWindSpeed(int32_t Index) const override {
    return Index >= 0 && Index < GetWindSpeedCount() ? FTable.Winds[Index] * Knot : 0;
  }
  int32_t GetAngleCount() const override { return static_cast<int32_t>(FTable.Angles.size()); }
  // Radians.
  double GetAngle(int32_t Index) const override {
    return Index >= 0 && Index < GetAngleCount() ? FTable.Angles[Index] * Deg : 0;
  }
  double GetTableSpeed(int32_t AngleIndex, int32_t WindIndex) const override {
    if (AngleIndex < 0 || AngleIndex >= GetAngleCount() || WindIndex < 0 || WindIndex >= GetWindSpeedCount())
      return 0;
    return FTable.At(AngleIndex, WindIndex) * Knot;
  }

  // TWA in radians of any sign or size and TWS in m/s; 0 for a wind speed outside the table's
  // range or an unusable angle, otherwise m/s.
  double GetSpeed(double TWA, double TWS) const override {
    const auto Place = PlaceWind(FTable, TWS / Knot);
    const double A = SideAngle(TWA);
    if (!Place || A < 0) return 0;
    return SpeedAt(*Place, A) * Knot;
  }

  // Angle comes back in radians from the wind and VMG in m/s; on false both outputs are left
  // untouched.
  bool GetBestVMG(double TWS, bool Downwind, double& Angle, double& VMG) const override {
    const auto Place = PlaceWind(FTable, TWS / Knot);
    if (!Place) return false;
    double A = 0, V = 0;
    if (!BestVMG(*Place, Downwind, A, V)) return false;
    Angle = A * Deg;
    VMG = V * Knot;
    return true;
  }

  // The polar speed, raised where tacking or gybing at the best angle makes better progress along
  // a course closer to the wind, or deeper from it, than the best angle.
  double GetCourseSpeed(double TWA, double TWS) const override {
    const auto Place = PlaceWind(FTable, TWS / Knot);
    const double A = SideAngle(TWA);
    if (!Place || A < 0) return 0;
    double Speed = SpeedAt(*Place, A);
    // Tacks at the best angle either side of the wind make good VMG towards it; a course at A
    // from the wind gets VMG / cos(A) along it (the same with gybes, measured from downwind).
    double Best = 0, VMG = 0;
    // With a best upwind angle of 42 degrees and VMG 4 knots, a course at 30 degrees gets at least
    // 4 / cos(30°) = 4.62 knots; straight into the wind it gets the VMG itself.
    if (A < 90 && BestVMG(*Place, false, Best, VMG) && A < Best) Speed = std::max(Speed, VMG / std::cos(A * Deg));
    if (A > 90 && BestVMG(*Place, true, Best, VMG) && A > Best)
      Speed = std::max(Speed, VMG / std::cos((180 - A) * Deg));
    return Speed * Knot;
  }

 private:
  // Knots at a place among the wind speeds and an angle in degrees (0..180).
  double SpeedAt(const TWindPlace& P, double Angle) const {
    // Linear between the two columns at the same angle.
    const double Lo = ColumnSpeed(FTable, P.Lo, Angle);
    // With weight 0, column Lo + 1 is not read; it does not exist when Lo is the last column.
    if (P.F == 0) return Lo;
    return Lo + P.F * (ColumnSpeed(FTable, P.Lo + 1, Angle) - Lo);
  }

  // The best angles of the table's columns, linear between the columns.
  bool BestVMG(const TWindPlace& P, bool Downwind, double& Angle, double& VMG) const {
    const auto& Angles = Downwind ? FTable.DownAngle : FTable.UpAngle;
    const auto& VMGs = Downwind ? FTable.DownVMG : FTable.UpVMG;
    // Hi equals Lo when the weight is 0, for the same reason as in SpeedAt.
    const size_t Hi = P.F == 0 ? P.Lo : P.Lo + 1;
    // Both columns need a best angle; one without (angle -1) gives no answer.
    if (Angles[P.Lo] < 0 || Angles[Hi] < 0) return false;
    Angle = Angles[P.Lo] + P.F * (Angles[Hi] - Angles[P.Lo]);
    VMG = VMGs[P.Lo] + P.F * (VMGs[Hi] - VMGs[P.Lo]);
    // False for a blended VMG that is not positive, so callers never divide by a zero VMG.
    return VMG > 0;
  }

  KvString FName, FFileName;
  TGUID FGUID;
  TPolarTable FTable;
  int32_t FErrorLine = 0;
};

// ---- the folder -------------------------------------------------------------------------------

class TPolarDiagramList final : public IPolarDiagramList {
 public:
  int32_t GetCount() const override { return static_cast<int32_t>(FDiagrams.size()); }
  // Null for an index out of range; the list keeps ownership of the diagrams.
  const IPolarDiagram* GetDiagram(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FDiagrams[Index].get() : nullptr;
  }
  const IPolarDiagram* Find(const TGUID& Guid) const override {
    // A null GUID never matches, even if a diagram had one.
    if (Guid.IsNull()) return nullptr;
    for (const auto& D : FDiagrams)
      if (D->GetGUID() == Guid) return D.get();
    return nullptr;
  }
  const KvString* GetFolder() const override { return &FFolder; }

  // Clearing the stamp makes the following Refresh reload the folder even if it is unchanged.
  void Load(KvStrView Folder) override {
    FFolder.Assign(Folder.View());
    FStamp.clear();
    Refresh();
  }

  // Returns false only when nothing was reloaded or the list stayed empty; otherwise every diagram
  // and skipped entry is rebuilt from scratch.
  bool Refresh() override {
    const QString Folder = KvToQString(FFolder);
    QStringList Stamp;
    QFileInfoList Files;
    if (!Folder.isEmpty()) {
      // Sorted by file name, so the cut below and the duplicate check both follow file-name order.
      Files = QDir(Folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
      if (Files.size() > PolarMaxFolderFiles) Files.erase(Files.begin() + PolarMaxFolderFiles, Files.end());
      for (const QFileInfo& F : Files)
        Stamp << F.fileName() + u'/' + QString::number(F.size()) + u'/' +
                     QString::number(F.lastModified().toMSecsSinceEpoch());
    }
    // An empty stamp never counts as unchanged, so an empty or unset folder always clears the
    // lists.
    if (Stamp == FStamp && !FStamp.isEmpty()) return false;
    const bool WasEmpty = FDiagrams.empty() && FSkipped.empty();
    FStamp = Stamp;
    FDiagrams.clear();
    FSkipped.clear();
    for (const QFileInfo& F : Files) {
      auto D = std::make_unique<TPolarDiagram>();
      IKvError* Error = nullptr;
      D->LoadFromFile(F.absoluteFilePath().toStdString(), Error);
      // A name matching an earlier loaded diagram, compared by the GUID made from it, skips the
      // later file in file-name order; for example "a.pol" and "a.txt" give the same name.
      if (!Error && Find(D->GetGUID())) {
        KvSetError(Error, KvLangText({"Another file gives a polar diagram of this name.",
                                      "Een ander bestand geeft een polair diagram met deze naam.",
                                      "Eine andere Datei enthält ein Polardiagramm dieses Namens.",
                                      "Un autre fichier donne un diagramme polaire de ce nom.",
                                      "Otro archivo da un diagrama polar con este nombre.",
                                      "Un altro file fornisce un diagramma polare con questo nome.",
                                      "En anden fil giver et polardiagram med dette navn.",
                                      "En annan fil ger ett polardiagram med detta namn."}));
      }
      if (Error) {
        FSkipped.push_back({KvString(F.absoluteFilePath().toStdString()), KvString(std::string(ErrorToStr(Error)->View()))});
        continue;
      }
      FDiagrams.push_back(std::move(D));
    }
    // Case-insensitive by name; stable, so names equal but for case keep file-name order.
    std::stable_sort(FDiagrams.begin(), FDiagrams.end(), [](const auto& A, const auto& B) {
      return KvToQString(A->GetName()).compare(KvToQString(B->GetName()), Qt::CaseInsensitive) < 0;
    });
    // False when the lists were empty before and are empty still, so an empty folder is not
    // reported as changed.
    return !(WasEmpty && FDiagrams.empty() && FSkipped.empty());
  }

  int32_t GetSkippedCount() const override { return static_cast<int32_t>(FSkipped.size()); }
  const KvString* GetSkippedFile(int32_t Index) const override {
    return Index >= 0 && Index < GetSkippedCount() ? &FSkipped[Index].File : nullptr;
  }
  const KvString* GetSkippedReason(int32_t Index) const override {
    return Index >= 0 && Index < GetSkippedCount() ? &FSkipped[Index].Reason : nullptr;
  }

 private:
  // A file that failed to load and the error text that says why.
  struct TSkipped {
    KvString File, Reason;
  };
  KvString FFolder;
  // Name, size and time of every file, to see whether the folder changed.
  QStringList FStamp;
  // Sorted by name after each Refresh.
  std::vector<std::unique_ptr<TPolarDiagram>> FDiagrams;
  std::vector<TSkipped> FSkipped;
};

}  // namespace

// A version-5 UUID of the name in the fixed namespace, so equal names always give equal GUIDs.
TGUID PolarDiagramGUID(const QString& Name) {
  TGUID G;
  KvStringToGUID(QUuid::createUuidV5(PolarNamespace(), Name).toString(QUuid::WithBraces), G);
  return G;
}

// Returns an empty diagram; LoadFromFile fills it.
IPolarDiagram* NavPolarDiagramCreate() { return new TPolarDiagram; }

// Returns an empty list; Load sets its folder and reads it.
IPolarDiagramList* NavPolarDiagramListCreate() { return new TPolarDiagramList; }
