/*
 * Keeps a logbook: one JSON file in a folder of its own, holding entries with a time, navigation
 * data, wind and links to web addresses or to files copied into that folder. TLogbookReader parses
 * the file and checks the type of every field, throwing TBadField at the first wrong one so that
 * Load refuses the whole file. TJsonWriter writes the file back in the byte layout of Qt's
 * indented writer. Save first uses a digest to check that the file still holds what this object
 * last read or wrote, and only after a successful write removes the attachment files queued by
 * ForgetFile. Tick adds and saves an automatic entry once per interval slot, and GetHTML renders
 * the logbook for viewing, printing or export.
 */
#include "KvNavLogbook.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvUnitConvert.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The value the "format" field must hold. ReadRoot refuses any file whose format differs, and
// WriteJson writes this value back.
const char* const FormatName = "Harvex logbook";
// The name a logbook file has inside its own folder. It is also the one name that CopyIn never
// hands out and that the attachment deletion never removes.
const char* const LogbookFileName = "Logbook.hvlb";
// Far above any real logbook (the pictures lie beside it, not in it).
constexpr int64_t MaxFileSize = int64_t(256) << 20;
// TDateTime counts days as a double, so a time becomes milliseconds by multiplying it by this
// value and by 1000.
constexpr double SecondsPerDay = 86400.0;
constexpr double UnixEpochDays = 25569.0;  // 1970-01-01 as TDateTime

// The UTF-8 bytes of a QString, which is the form KvString::Assign takes in this unit.
std::string ToStd(const QString& S) { return S.toUtf8().toStdString(); }

// Converts days since the epoch day to whole milliseconds, rounded. Example: 25569.5 is half a day
// past the epoch, so 43 200 000 ms, which is 12:00 UTC. Callers that add a UTC offset in days
// first get the local clock time, labelled as UTC.
QDateTime ToDateTime(TDateTime T) {
  return QDateTime::fromMSecsSinceEpoch(std::llround((T - UnixEpochDays) * SecondsPerDay * 1000.0), Qt::UTC);
}

// Used when the bytes are not valid JSON, when the JSON is not an object, or when its "format"
// string differs.
QString NotLogbookText(const QString& FileName) {
  return KvFileMessage(
      {"The file is not a Harvex logbook.", "Het bestand is geen logboek van Harvex.",
       "Die Datei ist kein Logbuch von Harvex.", "Le fichier n'est pas un journal de bord de Harvex.",
       "El archivo no es un cuaderno de bitácora de Harvex.", "Il file non è un giornale di bordo di Harvex.",
       "Filen er ikke en logbog fra Harvex.", "Filen är inte en loggbok från Harvex."},
      FileName);
}

// Used when "version" exceeds NavLogbookFileVersion. Save passes this text on through Probe.Load,
// so a file of a newer version is never rewritten.
QString NewerText(const QString& FileName) {
  return KvFileMessage(
      {"The logbook was written by a newer version of Harvex; it is left as it is.",
       "Het logboek is geschreven door een nieuwere versie van Harvex; het blijft ongewijzigd.",
       "Das Logbuch wurde von einer neueren Version von Harvex geschrieben; es bleibt unverändert.",
       "Le journal de bord a été écrit par une version plus récente de Harvex ; il reste inchangé.",
       "El cuaderno de bitácora fue escrito por una versión más reciente de Harvex; no se modifica.",
       "Il giornale di bordo è stato scritto da una versione più recente di Harvex; non viene modificato.",
       "Logbogen er skrevet af en nyere version af Harvex; den forbliver uændret.",
       "Loggboken skrevs av en nyare version av Harvex; den lämnas oförändrad."},
      FileName);
}

// Reason names the offending part: a byte count, "version", or the key carried by a TBadField.
QString DamagedText(const QString& Reason, const QString& FileName) {
  return KvFileMessage(
      {"The logbook is damaged (%1); it is left as it is.", "Het logboek is beschadigd (%1); het blijft ongewijzigd.",
       "Das Logbuch ist beschädigt (%1); es bleibt unverändert.",
       "Le journal de bord est endommagé (%1) ; il reste inchangé.",
       "El cuaderno de bitácora está dañado (%1); no se modifica.",
       "Il giornale di bordo è danneggiato (%1); non viene modificato.",
       "Logbogen er beskadiget (%1); den forbliver uændret.", "Loggboken är skadad (%1); den lämnas oförändrad."},
      FileName, Reason);
}

// Used for a missing file and for a file QFile cannot open; F.errorString() supplies the reason in
// the second case.
QString ReadFailText(const QString& Reason, const QString& FileName) {
  return KvFileMessage({"Could not read the logbook: %1", "Kon het logboek niet lezen: %1",
                        "Das Logbuch konnte nicht gelesen werden: %1", "Impossible de lire le journal de bord : %1",
                        "No se pudo leer el cuaderno de bitácora: %1", "Impossibile leggere il giornale di bordo: %1",
                        "Logbogen kunne ikke læses: %1", "Det gick inte att läsa loggboken: %1"},
                       FileName, Reason);
}

// Used when KvSaveFileWhole reports a reason, and for the folder and deletion failures of
// NavLogbookCreate and NavLogbookDelete.
QString WriteFailText(const QString& Reason, const QString& FileName) {
  return KvFileMessage(
      {"Could not write the logbook: %1", "Kon het logboek niet schrijven: %1",
       "Das Logbuch konnte nicht geschrieben werden: %1", "Impossible d'écrire le journal de bord : %1",
       "No se pudo escribir el cuaderno de bitácora: %1", "Impossibile scrivere il giornale di bordo: %1",
       "Logbogen kunne ikke skrives: %1", "Det gick inte att skriva loggboken: %1"},
      FileName, Reason);
}

// Used by CopyIn for a missing source, a failed copy or an exception from the thumbnail callback.
// The file named is the source, not the copy.
QString AttachFailText(const QString& Reason, const QString& FileName) {
  return KvFileMessage({"Could not attach the file: %1", "Kon het bestand niet toevoegen: %1",
                        "Die Datei konnte nicht angehängt werden: %1", "Impossible de joindre le fichier : %1",
                        "No se pudo adjuntar el archivo: %1", "Impossibile allegare il file: %1",
                        "Filen kunne ikke vedhæftes: %1", "Det gick inte att bifoga filen: %1"},
                       FileName, Reason);
}

// What Save compares to learn whether the file still holds the bytes this program last read or
// wrote. A fast 64-bit hash: it guards against other programs' changes, not against forgery.
size_t Digest(QByteArrayView Bytes) { return qHash(Bytes, size_t(0)); }

// The error of SetFile and SetLink for an Index outside 0 to GetLinkCount() - 1.
QString IndexText(int32_t Index) {
  return KvLangText({"Attachment %1 does not exist", "Bijlage %1 bestaat niet", "Anhang %1 existiert nicht",
                     "La pièce jointe %1 n'existe pas", "El adjunto %1 no existe", "L'allegato %1 non esiste",
                     "Vedhæftningen %1 findes ikke", "Bilagan %1 finns inte"})
      .arg(Index);
}

// "Photo 1.jpg" -> "Photo 1 Thumb.jpg".
QString ThumbName(const QString& Name) { return QFileInfo(Name).completeBaseName() + " Thumb.jpg"; }

// Decides by extension only, ignoring case: "IMG.JPG" gives "jpg" and counts as a picture, while a
// name without a suffix never does. CopyIn asks for a thumbnail only for these names.
bool IsPictureName(const QString& Name) {
  static const QSet<QString> Ext{"jpg", "jpeg", "png", "bmp", "tga"};
  return Ext.contains(QFileInfo(Name).suffix().toLower());
}

// A file link read from a logbook may name the logbook file itself: removing that link must not
// remove the logbook.
bool MayDeleteAttachment(const QString& Name) { return Name.compare(LogbookFileName, Qt::CaseInsensitive) != 0; }

// A name from outside reduced to a plain file name that cannot leave the folder; "" when nothing
// usable is left.
QString PlainFileName(const QString& Name) {
  // Reduces the name in steps: the last path part, then without control characters, then without
  // surrounding spaces, then without leading dots.
  QString N = Name;
  // Backslashes become slashes first so that section takes the last part of both path styles;
  // "..\\dir\\a.jpg" gives "a.jpg".
  N.replace('\\', '/');
  N = N.section('/', -1);
  QString Clean;
  // Drops U+0000 to U+001F and DEL; every other character, including non-ASCII, is kept.
  for (const QChar C : N)
    if (C.unicode() >= 0x20 && C != QChar(0x7F)) Clean.append(C);
  // Leading dots are stripped after trimming, so "." and ".." become "" and ".profile" becomes
  // "profile". No result can then name the folder itself or its parent.
  Clean = Clean.trimmed();
  while (Clean.startsWith('.')) Clean.remove(0, 1);
  return Clean;
}

// JSON written straight into one buffer, byte for byte as QJsonDocument::toJson(Indented) writes
// the same document (four spaces a level, the caller gives keys in sorted order), so that files
// stay as earlier versions wrote them. Building a QJsonObject of a season's logbook and Qt's
// writer, whose buffer grows by copying, cost most of a save.
class TJsonWriter {
 public:
  // Reserve is the caller's size estimate; WriteJson passes 1024 plus 700 bytes per entry so that
  // the buffer starts near the final size.
  explicit TJsonWriter(size_t Reserve) { FOut.reserve(Reserve); }
  // Each End must match the innermost open Begin: Close reads and pops the top of FEmpty.
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // Key is plain ASCII needing no escapes.
  void Key(const char* Key) {
    // Next writes the separator and the indent before the key. Setting FAfterKey then makes the
    // value's own Next call write nothing, keeping the value on the key's line.
    Next();
    FOut += '"';
    FOut += Key;
    FOut += "\": ";
    FAfterKey = true;
  }
  void Value(bool V) {
    Next();
    FOut += V ? "true" : "false";
  }
  void Value(int32_t V) {
    Next();
    FOut += std::to_string(V);
  }
  // Qt's shortest round-trip form; JSON has no infinities or NaN, they become null as with Qt.
  void Value(double V) {
    Next();
    if (!std::isfinite(V)) {
      FOut += "null";
      return;
    }
    // FloatingPointShortest gives the fewest digits that read back to the same double, for example
    // 0.1 gives "0.1" and 3.0 gives "3".
    const QByteArray Text = QByteArray::number(V, 'g', QLocale::FloatingPointShortest);
    FOut.append(Text.constData(), static_cast<size_t>(Text.size()));
  }
  void Value(const QString& V);
  // The document with its closing line break.
  std::string Finish() {
    // Moving the buffer out leaves the writer empty, so Finish is called once, after the outermost
    // EndObject.
    FOut += '\n';
    return std::move(FOut);
  }

 private:
  // Before a value: the separator from the previous member or element and the indent, unless
  // the value follows its key on the same line.
  void Next() {
    // A value that follows its key has its separator and indent already, written by Key's own call
    // to Next.
    if (FAfterKey) {
      FAfterKey = false;
      return;
    }
    // Outside any container, as for the root's opening brace, nothing precedes the value.
    if (FEmpty.empty()) return;
    // Only the second and later members get ",\n", because the first one already begins on the new
    // line that Open wrote.
    if (!FEmpty.back()) FOut += ",\n";
    FEmpty.back() = false;
    // Four spaces per open container: an entry object inside the root's "entries" array is
    // indented by 8 spaces.
    FOut.append(4 * FEmpty.size(), ' ');
  }
  // The bracket goes on the current line, after the key if there is one; the container's members
  // start on the next line.
  void Open(char Bracket) {
    Next();
    FOut += Bracket;
    FOut += '\n';
    FEmpty.push_back(true);
  }
  void Close(char Bracket) {
    // A container with members ends its last member's line first. An empty one already stands on a
    // new line, so an empty "links" array of an entry gives "[" followed by a line of 12 spaces
    // and "]".
    if (!FEmpty.back()) FOut += '\n';
    FEmpty.pop_back();
    FOut.append(4 * FEmpty.size(), ' ');
    FOut += Bracket;
  }

  std::string FOut;
  std::vector<bool> FEmpty;  // per open container: nothing written in it yet
  // Set by Key and cleared by the next call to Next, so that exactly one value shares the key's
  // line.
  bool FAfterKey = false;
};

// As Qt escapes: the two-letter escapes JSON has, other controls as \u00XX, UTF-8 for the rest; a
// lone surrogate (no character of its own) as \uXXXX.
void TJsonWriter::Value(const QString& V) {
  Next();
  static constexpr char Hex[] = "0123456789abcdef";
  const auto Escape = [this](char16_t U) {
    FOut += "\\u";
    for (int Shift = 12; Shift >= 0; Shift -= 4) FOut += Hex[(U >> Shift) & 0xF];
  };
  FOut += '"';
  // QString holds UTF-16 code units; the loop reads them one at a time and pairs surrogates
  // itself.
  const char16_t* P = reinterpret_cast<const char16_t*>(V.constData());
  const char16_t* const End = P + V.size();
  while (P != End) {
    const char16_t U = *P++;
    if (U < 0x80) {
      switch (U) {
        case u'"': FOut += "\\\""; break;
        case u'\\': FOut += "\\\\"; break;
        case 0x08: FOut += "\\b"; break;
        case 0x0C: FOut += "\\f"; break;
        case 0x0A: FOut += "\\n"; break;
        case 0x0D: FOut += "\\r"; break;
        case 0x09: FOut += "\\t"; break;
        default:
          if (U < 0x20)
            Escape(U);
          else
            FOut += static_cast<char>(U);
      }
    } else if (U < 0x800) {
      // Two bytes of UTF-8 for U+0080 to U+07FF: é (0xE9) gives C3 A9.
      FOut += static_cast<char>(0xC0 | (U >> 6));
      FOut += static_cast<char>(0x80 | (U & 0x3F));
    } else if (!QChar::isSurrogate(U)) {
      // Three bytes for the rest of the basic plane outside the surrogate range: € (U+20AC) gives
      // E2 82 AC.
      FOut += static_cast<char>(0xE0 | (U >> 12));
      FOut += static_cast<char>(0x80 | ((U >> 6) & 0x3F));
      FOut += static_cast<char>(0x80 | (U & 0x3F));
    } else if (QChar::isHighSurrogate(U) && P != End && QChar::isLowSurrogate(*P)) {
      // A high surrogate followed by a low one is a single character above U+FFFF, written as four
      // bytes, and P moves past the low half. Example: U+1F600 gives F0 9F 98 80.
      const char32_t C = QChar::surrogateToUcs4(U, *P++);
      FOut += static_cast<char>(0xF0 | (C >> 18));
      FOut += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
      FOut += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      FOut += static_cast<char>(0x80 | (C & 0x3F));
    } else {
      Escape(U);
    }
  }
  FOut += '"';
}

// Kind is NavLogbookLinkFile, where Target is a plain file name in the logbook's folder, or
// NavLogbookLinkWeb, where Target is an address.
struct TLink {
  int32_t Kind = NavLogbookLinkFile;
  QString Target;
  QString Description;
};

class TNavLogbook;

// One logbook entry, owned through FEntries by its logbook. The public setters drop non-finite
// values, and the reader refuses them, so every stored number is finite.
class TNavLogbookEntry final : public INavLogbookEntry {
 public:
  // Owner is borrowed; the logbook owns the entry, so the pointer stays valid for the entry's
  // whole life.
  TNavLogbookEntry(TNavLogbook* Owner, uint8_t Kind) : FOwner(Owner), FKind(Kind) {}

  INavLogbook* GetLogbook() const override;
  uint8_t GetKind() const override { return FKind; }
  const KvString* GetName() const override { return &FName; }
  void SetName(KvStrView Name) override { FName.Assign(Name.View()); }
  const KvString* GetInfo() const override { return &FInfo; }
  void SetInfo(KvStrView Text) override { FInfo.Assign(Text.View()); }
  TDateTime GetTime() const override { return FTime; }
  void SetTime(TDateTime Time) override {
    // A time outside InCalendar's range is ignored and the old time stays.
    if (InCalendar(Time)) FTime = Time;
  }
  int32_t GetUTCOffset() const override { return FUTCOffset; }
  bool HasPosition() const override { return FPosition.has_value(); }
  // Without a position this returns a default TGeoPoint; HasPosition tells the two cases apart.
  TGeoPoint GetPosition() const override { return FPosition.value_or(TGeoPoint{}); }
  void SetPosition(const TGeoPoint& Position) override {
    // Both parts must be finite and the latitude must lie within ±π/2 radians; the longitude has
    // no range. Any other value leaves the entry unchanged.
    if (std::isfinite(Position.Latitude) && std::isfinite(Position.Longitude) &&
        std::abs(Position.Latitude) <= std::numbers::pi / 2)
      FPosition = Position;
  }
  void ClearPosition() override { FPosition.reset(); }
  bool HasSOG() const override { return FSOG.has_value(); }
  double GetSOG() const override { return FSOG.value_or(0); }
  void SetSOG(double SOG) override { SetFinite(FSOG, SOG); }
  void ClearSOG() override { FSOG.reset(); }
  bool HasCOG() const override { return FCOG.has_value(); }
  double GetCOG() const override { return FCOG.value_or(0); }
  void SetCOG(double COG) override { SetFinite(FCOG, COG); }
  void ClearCOG() override { FCOG.reset(); }
  // DOG is not optional: it reads as 0 when never set and is always written to the file.
  double GetDOG() const override { return FDOG; }
  void SetDOG(double DOG) override { SetFinite(FDOG, DOG); }
  bool HasWindAbs() const override { return FWindAbs.has_value(); }
  void ClearWindAbs() override { FWindAbs.reset(); }
  bool HasWindRel() const override { return FWindRel.has_value(); }
  void ClearWindRel() override { FWindRel.reset(); }
  // Each wind part reads as 0 while that wind is absent.
  double GetWindAbsDir() const override { return FWindAbs ? FWindAbs->Dir : 0; }
  // Setting either part of an absent wind creates the wind, with the other part 0.
  void SetWindAbsDir(double Dir) override { SetWindPart(FWindAbs, &TWind::Dir, Dir); }
  double GetWindAbsSpeed() const override { return FWindAbs ? FWindAbs->Speed : 0; }
  void SetWindAbsSpeed(double Speed) override { SetWindPart(FWindAbs, &TWind::Speed, Speed); }
  double GetWindRelDir() const override { return FWindRel ? FWindRel->Dir : 0; }
  void SetWindRelDir(double Dir) override { SetWindPart(FWindRel, &TWind::Dir, Dir); }
  double GetWindRelSpeed() const override { return FWindRel ? FWindRel->Speed : 0; }
  void SetWindRelSpeed(double Speed) override { SetWindPart(FWindRel, &TWind::Speed, Speed); }
  bool GetVisible() const override { return FVisible; }
  void SetVisible(bool Visible) override { FVisible = Visible; }
  bool IsReadOnly() const override { return FReadOnly; }

  int32_t GetLinkCount() const override { return static_cast<int32_t>(FLinks.size()); }
  // Target and Description may be null to skip them. For an invalid Index the result is false and
  // Kind and both strings are left untouched.
  bool GetLink(int32_t Index, int32_t& Kind, KvString* Target, KvString* Description) const override {
    if (Index < 0 || Index >= GetLinkCount()) return false;
    const TLink& L = FLinks[static_cast<size_t>(Index)];
    Kind = L.Kind;
    if (Target) Target->Assign(ToStd(L.Target));
    if (Description) Description->Assign(ToStd(L.Description));
    return true;
  }
  void AddFile(KvStrView FileName, KvStrView Description, IKvError*& Error) override;
  void AddLink(KvStrView Address, KvStrView Description) override {
    // A web address is stored as given; GetHTML decides later, through WebHref, whether it becomes
    // a link.
    FLinks.push_back({NavLogbookLinkWeb, KvToQString(Address), KvToQString(Description)});
  }
  void SetFile(int32_t Index, KvStrView Target, KvStrView Description, IKvError*& Error) override;
  void SetLink(int32_t Index, KvStrView Address, KvStrView Description, IKvError*& Error) override;
  void DeleteLink(int32_t Index) override;

  // Values that are not finite are ignored.
  template <class T>
  static void SetFinite(T& Field, double V) {
    if (std::isfinite(V)) Field = V;
  }
  struct TWind {
    double Dir = 0;
    double Speed = 0;
  };
  // Part points to the member to set, Dir or Speed. A non-finite V neither creates a wind nor
  // changes an existing one.
  static void SetWindPart(std::optional<TWind>& Wind, double TWind::*Part, double V) {
    if (!std::isfinite(V)) return;
    if (!Wind) Wind = TWind{0, 0};
    (*Wind).*Part = V;
  }

  // Fields are open to this unit: the logbook reads and writes them in its file.
  TNavLogbook* FOwner;
  // The entry's kind byte. Tick's entries use NavLogbookKindAutomatic; the reader accepts 0 to 255
  // and uses 1 when the key is absent.
  uint8_t FKind;
  KvString FName;
  KvString FInfo;
  // UTC days. FUTCOffset, in minutes, is added only when GetHTML shows the time.
  TDateTime FTime = 0;
  // Copied from the logbook's offset when AddEntry makes the entry.
  int32_t FUTCOffset = 0;
  std::optional<TGeoPoint> FPosition;
  std::optional<double> FSOG;
  std::optional<double> FCOG;
  double FDOG = 0;
  std::optional<TWind> FWindAbs;
  std::optional<TWind> FWindRel;
  // AddEntry sets it to !Flag1. When it is false, GetHTML leaves out the entry's navigation data
  // but still shows its name, text and links.
  bool FVisible = true;
  // Set from AddEntry's Flag2 and for each automatic entry; in this unit it is only stored, saved
  // and reported.
  bool FReadOnly = false;
  // Its order gives the Index used by GetLink, SetFile, SetLink and DeleteLink.
  std::vector<TLink> FLinks;
};

// Reads the JSON of a logbook file; every field's type is checked, nothing from the file is
// trusted to name a path.
class TLogbookReader {
 public:
  // FileName is used as given: the logbook's constructor and the free functions pass an absolute
  // path.
  explicit TLogbookReader(QString FileName) : FFileName(std::move(FileName)) {}

  // The document, or nullopt with Error set.
  std::optional<QJsonObject> ReadRoot(IKvError*& Error) {
    QFile F(FFileName);
    // A missing file is reported apart from one that exists but cannot be opened.
    if (!F.exists()) {
      KvSetError(Error, ReadFailText(KvFileMissingText(), FFileName));
      return std::nullopt;
    }
    if (!F.open(QIODevice::ReadOnly)) {
      KvSetError(Error, ReadFailText(F.errorString(), FFileName));
      return std::nullopt;
    }
    // Checked after opening and before reading, so an oversized file is never read into memory.
    if (F.size() > MaxFileSize) {
      KvSetError(Error, DamagedText(QStringLiteral("%1 bytes").arg(F.size()), FFileName));
      return std::nullopt;
    }
    const QByteArray Bytes = F.readAll();
    // The digest covers the raw bytes as read; Load keeps it only when ReadRoot returns a
    // document.
    FDigest = Digest(Bytes);
    QJsonParseError Parse;
    const QJsonDocument Doc = QJsonDocument::fromJson(Bytes, &Parse);
    // The format check comes before the version check, so a JSON file of some other format is
    // reported as not a logbook rather than as damaged.
    if (Parse.error != QJsonParseError::NoError || !Doc.isObject() ||
        Doc.object().value("format").toString() != FormatName) {
      KvSetError(Error, NotLogbookText(FFileName));
      return std::nullopt;
    }
    const QJsonObject Root = Doc.object();
    const QJsonValue Version = Root.value("version");
    // The version must be a whole number of at least 1: 0, 1.5 or the string "2" all count as
    // damaged.
    if (!Version.isDouble() || Version.toDouble() < 1 || Version.toDouble() != std::floor(Version.toDouble())) {
      KvSetError(Error, DamagedText(QStringLiteral("version"), FFileName));
      return std::nullopt;
    }
    // A newer version is refused so that this program never rewrites that file in its older
    // layout.
    if (Version.toDouble() > NavLogbookFileVersion) {
      KvSetError(Error, NewerText(FFileName));
      return std::nullopt;
    }
    return Root;
  }

  // An absent key gives ""; any other type than string throws through Fail.
  QString Str(const QJsonObject& O, const char* Key) {
    const QJsonValue V = O.value(Key);
    if (V.isUndefined()) return {};
    if (!V.isString()) Fail(Key);
    return V.toString();
  }
  // An absent key gives Default; null, strings, booleans and non-finite values throw.
  double Num(const QJsonObject& O, const char* Key, double Default = 0) {
    const QJsonValue V = O.value(Key);
    if (V.isUndefined()) return Default;
    if (!V.isDouble() || !std::isfinite(V.toDouble())) Fail(Key);
    return V.toDouble();
  }
  // An absent time reads as 0 and must then pass InCalendar like any other value.
  TDateTime Time(const QJsonObject& O, const char* Key) {
    const double T = Num(O, Key);
    if (!InCalendar(T)) Fail(Key);
    return T;
  }
  std::optional<double> OptNum(const QJsonObject& O, const char* Key) {
    // Absent and null both give nullopt, so "sog": null means no SOG rather than a damaged file.
    if (!O.contains(Key) || O.value(Key).isNull()) return std::nullopt;
    return Num(O, Key);
  }
  // The range is checked on the double before the cast, so 1e12 throws instead of overflowing, and
  // 2.5 throws as not whole. An absent key gives Default.
  int32_t Int(const QJsonObject& O, const char* Key, int32_t Min, int32_t Max, int32_t Default) {
    const double V = Num(O, Key, Default);
    if (V != std::floor(V) || V < Min || V > Max) Fail(Key);
    return static_cast<int32_t>(V);
  }
  bool Bool(const QJsonObject& O, const char* Key, bool Default) {
    const QJsonValue V = O.value(Key);
    if (V.isUndefined()) return Default;
    if (!V.isBool()) Fail(Key);
    return V.toBool();
  }
  // An absent key gives an empty array, so a file without "entries" or "links" loads with none.
  QJsonArray Array(const QJsonObject& O, const char* Key) {
    const QJsonValue V = O.value(Key);
    if (V.isUndefined()) return {};
    if (!V.isArray()) Fail(Key);
    return V.toArray();
  }
  // What names the array the value came from, for the error text.
  QJsonObject Object(const QJsonValue& V, const char* What) {
    if (!V.isObject()) Fail(What);
    return V.toObject();
  }

  // A field of the wrong kind: the whole file is refused.
  struct TBadField {
    QString Key;
  };
  // Throwing rather than returning stops a whole chain of reads at the first bad field; Load
  // catches the exception and reports its key.
  [[noreturn]] void Fail(const char* Key) { throw TBadField{QString::fromLatin1(Key)}; }

  const QString& FileName() const { return FFileName; }
  // Of the bytes ReadRoot read.
  std::optional<size_t> BytesDigest() const { return FDigest; }

 private:
  QString FFileName;
  // nullopt until ReadRoot has read the bytes.
  std::optional<size_t> FDigest;
};

class TNavLogbook final : public INavLogbook {
 public:
  // Callback may be null, in which case attached pictures get no thumbnail. The folder is stored
  // ending in '/' so that FolderQ() + Name forms a path.
  TNavLogbook(const QString& FileName, TNavLogbookPictureCallback Callback) : FCallback(Callback) {
    FFileName.Assign(ToStd(FileName));
    QString Folder = QFileInfo(FileName).absolutePath();
    if (!Folder.endsWith('/')) Folder += '/';
    FFolder.Assign(ToStd(Folder));
  }

  QString FolderQ() const { return KvToQString(FFolder); }
  TNavLogbookPictureCallback Callback() const { return FCallback; }

  bool Load(IKvError*& Error) {
    TLogbookReader R(KvToQString(FFileName));
    const std::optional<QJsonObject> Root = R.ReadRoot(Error);
    if (!Root) return false;
    // Taken before the fields are parsed, from the bytes ReadRoot actually read.
    FDigest = R.BytesDigest();
    // A single bad field anywhere, in the root or in any entry or link, fails the whole load.
    try {
      FName.Assign(ToStd(R.Str(*Root, "name")));
      FInfo.Assign(ToStd(R.Str(*Root, "info")));
      FCreated = R.Time(*Root, "created");
      // Minutes, at most one day either way.
      FUTCOffset = R.Int(*Root, "utcOffset", -1440, 1440, 0);
      // Seconds, up to 366 days; 0 means no automatic entries.
      FAutoInterval = R.Int(*Root, "autoInterval", 0, 366 * 86400, 0);
      for (const QJsonValue& V : R.Array(*Root, "entries")) FEntries.push_back(ReadEntry(R, R.Object(V, "entries")));
    } catch (const TLogbookReader::TBadField& Bad) {
      // The entries read before the bad field are dropped, so a failed Load holds no entries.
      FEntries.clear();
      KvSetError(Error, DamagedText(QStringLiteral("field \"%1\"").arg(Bad.Key), R.FileName()));
      return false;
    }
    return true;
  }

  // For a logbook not yet on disk. FDigest stays nullopt, and the first Save writes without a
  // probe only while no file exists there.
  void InitNew(TDateTime Created, int32_t UTCOffset, const QString& Name) {
    FCreated = Created;
    FUTCOffset = UTCOffset;
    FName.Assign(ToStd(Name));
  }

  const KvString* GetFileName() const override { return &FFileName; }
  const KvString* GetFolder() const override { return &FFolder; }
  const KvString* GetName() const override { return &FName; }
  void SetName(KvStrView Name) override { FName.Assign(Name.View()); }
  const KvString* GetInfo() const override { return &FInfo; }
  void SetInfo(KvStrView Text) override { FInfo.Assign(Text.View()); }
  TDateTime GetCreated() const override { return FCreated; }
  int32_t GetUTCOffset() const override { return FUTCOffset; }
  // Applies to entries made from now on and is written by the next Save; existing entries keep
  // their own offsets.
  void SetUTCOffset(int32_t Minutes) override { FUTCOffset = Minutes; }

  int32_t GetEntryCount() const override { return static_cast<int32_t>(FEntries.size()); }
  INavLogbookEntry* GetEntry(int32_t Index) const override {
    // nullptr for an Index out of range. The pointer stays valid until that entry is deleted.
    return Index >= 0 && Index < GetEntryCount() ? FEntries[static_cast<size_t>(Index)].get() : nullptr;
  }

  INavLogbookEntry* AddEntry(KvStrView Name, KvStrView Text, uint8_t Kind, const TNavLogData* Data, bool Flag1,
                             bool Flag2) override {
    // Data's fields go through the entry's setters, so non-finite values and out-of-range
    // latitudes are dropped rather than stored.
    auto E = std::make_unique<TNavLogbookEntry>(this, Kind);
    E->FName.Assign(Name.View());
    E->FInfo.Assign(Text.View());
    E->FUTCOffset = FUTCOffset;
    // A Data->Time of 0 counts as no time, as do times outside the calendar range; both fall back
    // to the current UTC time.
    E->FTime = Data && InCalendar(Data->Time) && Data->Time != 0 ? Data->Time : KvNowUTC();
    if (Data) {
      if (Data->HasPosition) E->SetPosition(Data->Position);
      if (Data->HasSOG) E->SetSOG(Data->SOG);
      if (Data->HasCOG) E->SetCOG(Data->COG);
      // DOG is copied whatever the Has flags say.
      E->SetDOG(Data->DOG);
      if (Data->HasWindAbs) {
        E->SetWindAbsDir(Data->WindAbsDir);
        E->SetWindAbsSpeed(Data->WindAbsSpeed);
      }
      if (Data->HasWindRel) {
        E->SetWindRelDir(Data->WindRelDir);
        E->SetWindRelSpeed(Data->WindRelSpeed);
      }
    }
    // Flag1 hides the navigation data and Flag2 marks the entry read-only.
    E->FVisible = !Flag1;
    E->FReadOnly = Flag2;
    FEntries.push_back(std::move(E));
    return FEntries.back().get();
  }

  // With DeleteFiles, the entry's attachment files are only queued; the next successful Save
  // removes them. Without it the files stay in the folder, unnamed by any entry.
  void DeleteEntryAt(int32_t Index, bool DeleteFiles) override {
    if (Index < 0 || Index >= GetEntryCount()) return;
    if (DeleteFiles)
      for (const TLink& L : FEntries[static_cast<size_t>(Index)]->FLinks)
        if (L.Kind == NavLogbookLinkFile) ForgetFile(L.Target);
    FEntries.erase(FEntries.begin() + Index);
  }

  void DeleteEntry(INavLogbookEntry* Entry, bool DeleteFiles) override {
    // Found by pointer identity; a pointer that no entry has does nothing.
    for (int32_t I = 0; I < GetEntryCount(); ++I)
      if (FEntries[static_cast<size_t>(I)].get() == Entry) return DeleteEntryAt(I, DeleteFiles);
  }

  void Save(IKvError*& Error) override {
    const QString FileName = KvToQString(FFileName);
    // Never replace what another or a newer program wrote under our name, nor a logbook that
    // became damaged: the user may still rescue it. A file holding the very bytes this object
    // last read or wrote needs no second look. Size and modification time would not do: a change
    // that keeps the size (a version number, say) within the file system's time resolution
    // leaves both as they were.
    const auto Unchanged = [&] {
      // A nullopt digest never compares equal, so an unreadable or oversized file always gets the
      // full check. So does an existing file when this object never read one.
      const std::optional<size_t> Now = FileDigest(FileName);
      return Now && Now == FDigest;
    };
    // A file that does not exist, because it is new or was removed, is written without any check.
    if (QFileInfo::exists(FileName) && !Unchanged()) {
      // A throwaway logbook on the same file: only whether it loads matters. A file changed
      // elsewhere that still loads, being of this or an older version, is overwritten.
      TNavLogbook Probe(FileName, nullptr);
      IKvError* Why = nullptr;
      if (!Probe.Load(Why)) {
        // The probe's error is handed on as it is, and nothing is written.
        Error = Why;
        return;
      }
    }
    const std::string Bytes = WriteJson();
    // KvSaveFileWhole returns "" on success and the reason otherwise. fromRawData wraps Bytes
    // without copying, which holds because Bytes outlives the call.
    if (const QString Why = KvSaveFileWhole(FileName, QByteArray::fromRawData(Bytes.data(), qsizetype(Bytes.size())));
        !Why.isEmpty()) {
      KvSetError(Error, WriteFailText(Why, FileName));
      return;
    }
    // The digest of exactly the bytes written, so the next Save finds the file unchanged and skips
    // the probe.
    FDigest = Digest(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
    // Files of removed attachments go only now that the file no longer names them; a thumbnail
    // only when no remaining attachment maps to it (logbooks of older versions may hold two
    // attachments that share one, such as "Photo.txt" and "Photo.jpg").
    const QSet<QString> Used = UsedFiles();
    const QSet<QString> UsedThumbs = ThumbNames(Used);
    // A queued name that an attachment uses again since it was queued is kept, and so is the
    // logbook's own file name.
    for (const QString& Name : std::as_const(FPendingDeletes)) {
      if (Used.contains(Name) || !MayDeleteAttachment(Name)) continue;
      // A failed removal is not reported; the name leaves the queue anyway.
      QFile::remove(FolderQ() + Name);
      if (!UsedThumbs.contains(ThumbName(Name))) QFile::remove(FolderQ() + ThumbName(Name));
    }
    // Reached only after a successful write: a failed Save keeps the queue for the next one.
    FPendingDeletes.clear();
  }

  int32_t GetAutoInterval() const override { return FAutoInterval; }
  void SetAutoInterval(int32_t Seconds) override {
    // A negative interval becomes 0, which is off. FResync makes the next usable tick only record
    // its slot, so a changed interval never writes an entry at once.
    FAutoInterval = std::max(0, Seconds);
    FResync = true;
  }
  bool IsStarted() const override { return FStarted; }
  void Start(TDateTime Now) override {
    FStarted = true;
    // The slot of Now counts as done, so the first entry comes at the next boundary rather than at
    // start.
    FLastSlot = Slot(Now);
    // Without a usable clock the first tick sets the interval instead of writing an entry at once.
    FResync = !InCalendar(Now);
  }
  void Stop() override { FStarted = false; }

  INavLogbookEntry* Tick(const TNavLogData& Data, IKvError*& Error) override {
    // A tick without a usable time neither writes an entry nor moves the slot.
    if (!FStarted || FAutoInterval <= 0 || !InCalendar(Data.Time)) return nullptr;
    const int64_t S = Slot(Data.Time);
    if (FResync) {
      FLastSlot = S;
      FResync = false;
      return nullptr;
    }
    // Example with an interval of 3600 s and offset 0, started at 10:20: ticks up to 10:59:59
    // share the slot and return nullptr, and the tick at 11:00:00 writes one entry. Times that go
    // backwards never write.
    if (S <= FLastSlot) return nullptr;
    FLastSlot = S;
    const QString Name =
        KvLangText({"Automatic entry", "Automatische notitie", "Automatischer Eintrag", "Entrée automatique",
                    "Entrada automática", "Voce automatica", "Automatisk indførsel", "Automatisk anteckning"});
    const QByteArray NameBytes = Name.toUtf8();
    // Not hidden, and read-only.
    INavLogbookEntry* Entry = AddEntry(std::string_view(NameBytes.constData(), static_cast<size_t>(NameBytes.size())),
                                       "", NavLogbookKindAutomatic, &Data, false, true);
    // Each automatic entry is saved at once. The entry is returned even when Save fails, with
    // Error set.
    Save(Error);
    return Entry;
  }

  void GetHTML(KvString* Html, int32_t Mode, int32_t SpeedUnit, int32_t DistanceUnit, int32_t PositionFormat,
               uint8_t WindDisplay) const override;

  // For entries: a file copied into the folder under a free name; "" with Error set on failure.
  QString CopyIn(const QString& Source, IKvError*& Error) const {
    const QFileInfo Info(Source);
    // Folders and missing paths are refused.
    if (!Info.isFile()) {
      KvSetError(Error, AttachFailText(KvFileMissingText(), Source));
      return {};
    }
    QString Plain = PlainFileName(Info.fileName());
    // A source name with nothing usable left is stored as "File".
    if (Plain.isEmpty()) Plain = QStringLiteral("File");
    const QString Base = QFileInfo(Plain).completeBaseName();
    const QString Suffix = QFileInfo(Plain).suffix();
    const QString Dot = Suffix.isEmpty() ? QString() : "." + Suffix;
    QString Name = Plain;
    // Example: with "Photo.jpg" taken, the loop tries "Photo (2).jpg", then "Photo (3).jpg", and
    // so on; "notes" without a suffix gives "notes (2)".
    for (int N = 2; Taken(Name); ++N) Name = QStringLiteral("%1 (%2)%3").arg(Base).arg(N).arg(Dot);
    // QFile::copy does not overwrite, and Taken has just checked that the name is free.
    if (!QFile::copy(Source, FolderQ() + Name)) {
      KvSetError(Error, AttachFailText(QStringLiteral("copy failed"), Source));
      return {};
    }
    // The thumbnail is named "<base> Thumb.jpg", lies beside the copy and is made from the source
    // file, not from the copy.
    if (IsPictureName(Name) && FCallback) {
      const QByteArray Src = QFile::encodeName(Source);
      const QByteArray Dst = QFile::encodeName(FolderQ() + ThumbName(Name));
      try {
        // An exception from the callback becomes Error, but Name is still returned: the caller
        // attaches the file and also reports the error.
        FCallback(Src.constData(), Dst.constData(), NavLogbookThumbSize, NavLogbookThumbSize);
      } catch (const std::exception& E) {
        // The file stays attached; the caller learns that its picture is missing.
        KvSetError(Error, AttachFailText(QString::fromUtf8(E.what()), Source));
      }
    }
    return Name;
  }

  // Only queues the name; Save removes the file once the written logbook no longer names it.
  void ForgetFile(const QString& Name) { FPendingDeletes.insert(Name); }

  // The names of the files attached to the entries.
  QSet<QString> UsedFiles() const {
    QSet<QString> Used;
    for (const auto& E : FEntries)
      for (const TLink& L : E->FLinks)
        if (L.Kind == NavLogbookLinkFile) Used.insert(L.Target);
    return Used;
  }

 private:
  // A name is free when neither it nor its thumbnail exists and no attachment uses it or maps to
  // the same thumbnail: "Photo.jpg" beside "Photo.txt" would share "Photo Thumb.jpg" with it.
  bool Taken(const QString& Name) const {
    // Names ending in " Thumb.jpg" are refused so that an attachment can never take the place of
    // another one's thumbnail. The logbook's own name is refused too.
    if (Name.compare(LogbookFileName, Qt::CaseInsensitive) == 0 || QFileInfo::exists(FolderQ() + Name) ||
        QFileInfo::exists(FolderQ() + ThumbName(Name)) || Name.endsWith(" Thumb.jpg", Qt::CaseInsensitive))
      return true;
    // Collected anew on each call, so attachments added since the last call count as well.
    const QSet<QString> Used = UsedFiles();
    return Used.contains(Name) || ThumbNames(Used).contains(ThumbName(Name));
  }

  static QSet<QString> ThumbNames(const QSet<QString>& Files) {
    QSet<QString> Thumbs;
    for (const QString& F : Files) Thumbs.insert(ThumbName(F));
    return Thumbs;
  }

  // The number of the interval in which Time lies, counted in local time; a day's interval
  // begins at noon.
  int64_t Slot(TDateTime Time) const {
    // 0 when automatic entries are off or the time is outside the calendar range.
    if (FAutoInterval <= 0 || !InCalendar(Time)) return 0;
    // Whole milliseconds, so that a time on a boundary is not put before it by rounding of days.
    const double Local = std::round((Time + FUTCOffset / 1440.0) * SecondsPerDay * 1000.0) / 1000.0;
    // When the interval is NavLogbookNoon, every boundary shifts by half a day, so the slots run
    // from noon to noon.
    const double Phase = FAutoInterval == NavLogbookNoon ? SecondsPerDay / 2 : 0;
    // floor rather than truncation keeps slot numbers rising steadily across zero.
    return static_cast<int64_t>(std::floor((Local - Phase) / FAutoInterval));
  }

  std::unique_ptr<TNavLogbookEntry> ReadEntry(TLogbookReader& R, const QJsonObject& O) {
    // An absent kind reads as 1.
    auto E = std::make_unique<TNavLogbookEntry>(this, static_cast<uint8_t>(R.Int(O, "kind", 0, 255, 1)));
    E->FName.Assign(ToStd(R.Str(O, "name")));
    E->FInfo.Assign(ToStd(R.Str(O, "text")));
    E->FTime = R.Time(O, "time");
    E->FUTCOffset = R.Int(O, "utcOffset", -1440, 1440, 0);
    // Checked by hand because "position" is an array of two numbers, latitude then longitude, in
    // radians, with the latitude within ±π/2.
    if (O.contains("position")) {
      const QJsonArray P = R.Array(O, "position");
      if (P.size() != 2 || !P[0].isDouble() || !P[1].isDouble() || std::abs(P[0].toDouble()) > std::numbers::pi / 2 ||
          !std::isfinite(P[1].toDouble()))
        R.Fail("position");
      E->FPosition = TGeoPoint{P[0].toDouble(), P[1].toDouble()};
    }
    E->FSOG = R.OptNum(O, "sog");
    E->FCOG = R.OptNum(O, "cog");
    // An absent "dog" reads as 0.
    E->FDOG = R.Num(O, "dog");
    // A wind is both parts or none; a file with one part only keeps it with the other 0.
    const std::optional<double> AbsDir = R.OptNum(O, "windAbsDir"), AbsSpeed = R.OptNum(O, "windAbsSpeed");
    if (AbsDir || AbsSpeed) E->FWindAbs = TNavLogbookEntry::TWind{AbsDir.value_or(0), AbsSpeed.value_or(0)};
    const std::optional<double> RelDir = R.OptNum(O, "windRelDir"), RelSpeed = R.OptNum(O, "windRelSpeed");
    if (RelDir || RelSpeed) E->FWindRel = TNavLogbookEntry::TWind{RelDir.value_or(0), RelSpeed.value_or(0)};
    E->FVisible = R.Bool(O, "visible", true);
    E->FReadOnly = R.Bool(O, "readOnly", false);
    for (const QJsonValue& V : R.Array(O, "links")) {
      const QJsonObject L = R.Object(V, "links");
      TLink Link;
      // A link kind outside 0 to 1 makes the whole file damaged.
      Link.Kind = R.Int(L, "kind", 0, 1, 0);
      Link.Target = R.Str(L, "target");
      Link.Description = R.Str(L, "description");
      if (Link.Kind == NavLogbookLinkFile) {
        // A file attachment names a file in this folder and nothing else.
        Link.Target = PlainFileName(Link.Target);
        // A file link with nothing left after cleaning damages the whole file rather than pointing
        // somewhere else.
        if (Link.Target.isEmpty()) R.Fail("target");
      }
      E->FLinks.push_back(Link);
    }
    return E;
  }

  // The file's text; keys in sorted order, as a QJsonObject keeps them.
  std::string WriteJson() const {
    // 1024 bytes for the root plus about 700 per entry, the reserve estimate.
    TJsonWriter W(1024 + FEntries.size() * 700);
    W.BeginObject();
    W.Key("autoInterval");
    W.Value(FAutoInterval);
    W.Key("created");
    W.Value(FCreated);
    W.Key("entries");
    W.BeginArray();
    for (const auto& E : FEntries) {
      W.BeginObject();
      // Optional fields are left out when absent, never written as null, and the keys stay in
      // sorted order either way.
      if (E->FCOG) {
        W.Key("cog");
        W.Value(*E->FCOG);
      }
      W.Key("dog");
      W.Value(E->FDOG);
      W.Key("kind");
      W.Value(int32_t(E->FKind));
      W.Key("links");
      W.BeginArray();
      for (const TLink& L : E->FLinks) {
        W.BeginObject();
        W.Key("description");
        W.Value(L.Description);
        W.Key("kind");
        W.Value(L.Kind);
        W.Key("target");
        W.Value(L.Target);
        W.EndObject();
      }
      W.EndArray();
      W.Key("name");
      W.Value(KvToQString(E->FName));
      if (E->FPosition) {
        W.Key("position");
        W.BeginArray();
        // Latitude first, the order ReadEntry expects.
        W.Value(E->FPosition->Latitude);
        W.Value(E->FPosition->Longitude);
        W.EndArray();
      }
      W.Key("readOnly");
      W.Value(E->FReadOnly);
      if (E->FSOG) {
        W.Key("sog");
        W.Value(*E->FSOG);
      }
      W.Key("text");
      W.Value(KvToQString(E->FInfo));
      W.Key("time");
      W.Value(E->FTime);
      W.Key("utcOffset");
      W.Value(E->FUTCOffset);
      W.Key("visible");
      W.Value(E->FVisible);
      if (E->FWindAbs) {
        W.Key("windAbsDir");
        W.Value(E->FWindAbs->Dir);
        W.Key("windAbsSpeed");
        W.Value(E->FWindAbs->Speed);
      }
      if (E->FWindRel) {
        W.Key("windRelDir");
        W.Value(E->FWindRel->Dir);
        W.Key("windRelSpeed");
        W.Value(E->FWindRel->Speed);
      }
      W.EndObject();
    }
    W.EndArray();
    W.Key("format");
    W.Value(QString::fromLatin1(FormatName));
    W.Key("info");
    W.Value(KvToQString(FInfo));
    W.Key("name");
    W.Value(KvToQString(FName));
    W.Key("utcOffset");
    W.Value(FUTCOffset);
    W.Key("version");
    // Always this program's version, so a file read at an older version is written in the current
    // layout.
    W.Value(NavLogbookFileVersion);
    W.EndObject();
    return W.Finish();
  }

  // Of the file's bytes; nullopt when it cannot be read (or is larger than any logbook), which
  // leads to the full check.
  static std::optional<size_t> FileDigest(const QString& FileName) {
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly) || F.size() > MaxFileSize) return std::nullopt;
    const QByteArray Bytes = F.readAll();
    // A short read counts as unreadable and so leads to the full check.
    if (Bytes.size() != F.size()) return std::nullopt;
    return Digest(Bytes);
  }

  TNavLogbookPictureCallback FCallback;
  std::optional<size_t> FDigest;  // of the file as this object last read or wrote it
  KvString FFileName;
  KvString FFolder;
  KvString FName;
  KvString FInfo;
  TDateTime FCreated = 0;
  int32_t FUTCOffset = 0;
  int32_t FAutoInterval = 0;
  // FStarted, FResync and FLastSlot exist only at run time and are never saved.
  bool FStarted = false;
  bool FResync = false;
  // The slot of the last automatic entry, or of the last resync or Start.
  int64_t FLastSlot = 0;
  std::vector<std::unique_ptr<TNavLogbookEntry>> FEntries;
  // Names of attachment files to remove after the next successful Save.
  QSet<QString> FPendingDeletes;
};

INavLogbook* TNavLogbookEntry::GetLogbook() const { return FOwner; }

void TNavLogbookEntry::AddFile(KvStrView FileName, KvStrView Description, IKvError*& Error) {
  IKvError* CopyError = nullptr;
  const QString Name = FOwner->CopyIn(KvToQString(FileName), CopyError);
  // The link is added whenever a copy was made, even when CopyError reports a missing thumbnail.
  if (!Name.isEmpty()) FLinks.push_back({NavLogbookLinkFile, Name, KvToQString(Description)});
  // Error is set only when the copy reported something; otherwise its incoming value stays.
  if (CopyError) Error = CopyError;
}

void TNavLogbookEntry::SetFile(int32_t Index, KvStrView Target, KvStrView Description, IKvError*& Error) {
  if (Index < 0 || Index >= GetLinkCount()) {
    KvSetError(Error, IndexText(Index));
    return;
  }
  TLink& L = FLinks[static_cast<size_t>(Index)];
  const QString NewTarget = KvToQString(Target);
  // The same file name counts as no new file: only the description changes and nothing is copied.
  if (L.Kind == NavLogbookLinkFile && NewTarget == L.Target) {
    L.Description = KvToQString(Description);
    return;
  }
  IKvError* CopyError = nullptr;
  // Otherwise Target is a source path to copy in. The old file is queued only after the copy
  // succeeds; on failure the link stays as it was.
  const QString Name = FOwner->CopyIn(NewTarget, CopyError);
  if (!Name.isEmpty()) {
    if (L.Kind == NavLogbookLinkFile) FOwner->ForgetFile(L.Target);
    L = {NavLogbookLinkFile, Name, KvToQString(Description)};
  }
  if (CopyError) Error = CopyError;
}

void TNavLogbookEntry::SetLink(int32_t Index, KvStrView Address, KvStrView Description, IKvError*& Error) {
  if (Index < 0 || Index >= GetLinkCount()) {
    KvSetError(Error, IndexText(Index));
    return;
  }
  TLink& L = FLinks[static_cast<size_t>(Index)];
  // Any link becomes a web link here; a former file attachment has its file queued for removal.
  if (L.Kind == NavLogbookLinkFile) FOwner->ForgetFile(L.Target);
  L = {NavLogbookLinkWeb, KvToQString(Address), KvToQString(Description)};
}

void TNavLogbookEntry::DeleteLink(int32_t Index) {
  // An Index out of range does nothing and reports no error.
  if (Index < 0 || Index >= GetLinkCount()) return;
  if (FLinks[static_cast<size_t>(Index)].Kind == NavLogbookLinkFile)
    FOwner->ForgetFile(FLinks[static_cast<size_t>(Index)].Target);
  FLinks.erase(FLinks.begin() + Index);
}

// ---- HTML ----

QString Esc(const QString& S) { return S.toHtmlEscaped(); }

QString MultiLine(const QString& S) {
  // Escaping comes first so that the inserted <br> tags stay markup. "\r\n" is replaced before
  // lone '\n' and '\r', so it gives one <br>, not two.
  QString E = Esc(S);
  E.replace("\r\n", "<br>");
  E.replace('\n', "<br>");
  E.replace('\r', "<br>");
  return E;
}

QString UnitSymbol(int32_t Unit) {
  KvString S;
  // "" for a unit that KvUnitToStr does not name.
  return KvUnitToStr(Unit, &S) ? KvToQString(S) : QString();
}

QString Degrees(double Angle) {
  // Radians to a whole number of degrees, 0 to 359, in three digits: -0.1 rad is -5.73°, which
  // gives 354.27 and "354°", while 6.28 rad rounds to 360 and wraps to "000°".
  double D = std::fmod(Angle * 180 / std::numbers::pi, 360.0);
  if (D < 0) D += 360;
  const long R = std::lround(D) % 360;
  return QStringLiteral("%1°").arg(R, 3, 10, QChar('0'));
}

QString PositionText(const TGeoPoint& P, int32_t Format) {
  // Formats outside 0 to 2 fall back to AngleFormatDegMin; the number of decimals comes from the
  // default table for that format.
  const int32_t F = Format >= 0 && Format <= 2 ? Format : AngleFormatDegMin;
  const int32_t Decimals = GetDefAngleDecimals()[static_cast<size_t>(F)];
  KvString Lat;
  KvString Lon;
  AngleToStr1(&Lat, P.Latitude, Decimals, U'N', U'S', F, AngleKindLatitude, AngleFlagHemisphere);
  AngleToStr1(&Lon, P.Longitude, Decimals, U'E', U'W', F, AngleKindLongitude, AngleFlagHemisphere);
  return KvToQString(Lat) + "  " + KvToQString(Lon);
}

QString Number(double V, int Decimals) { return QString::number(V, 'f', Decimals); }

QString SpeedText(double MetresPerSecond, int32_t SpeedUnit) {
  // Speeds are stored in m/s, and an invalid unit falls back to knots: 5 m/s gives 9.7 in knots.
  const int32_t Unit = UnitIsValid(SpeedUnit) ? SpeedUnit : UnitKnot;
  return Number(UnitConvert(MetresPerSecond, UnitMetresPerSecond, Unit), 1) + " " + UnitSymbol(Unit);
}

QString CompassPoint(double Angle) {
  double D = std::fmod(Angle * 180 / std::numbers::pi, 360.0);
  if (D < 0) D += 360;
  // Sixteen points of 22.5° each, rounded to the nearest: 355° gives index 16, which wraps to 0,
  // the same as 0°.
  return KvLangText(CompassPointTexts(static_cast<int32_t>(std::lround(D / 22.5) % 16)));
}

// Normal: compass point and wind force ("WSW - 4 Bft"); exact: degrees and speed ("245° - 13.6
// kn"). The force is truncated, as the program shows it.
QString WindText(double Dir, double Speed, int32_t SpeedUnit, uint8_t WindDisplay) {
  // WindDisplay 1 gives the compass-point form; every other value gives degrees and speed.
  if (WindDisplay == 1)
    return Esc(CompassPoint(Dir) + " - " +
               QString::number(static_cast<int>(std::floor(UnitConvert(Speed, UnitMetresPerSecond, UnitWindForce)))) +
               " " + UnitSymbol(UnitWindForce));
  return Degrees(Dir) + " - " + Esc(SpeedText(Speed, SpeedUnit));
}

// Only web and mail addresses become links; an address without a scheme is a web address.
QString WebHref(const QString& Address) {
  const QString A = Address.trimmed();
  const int Colon = A.indexOf(':');
  // A colon at position 0, or no colon at all, means no scheme.
  const QString Scheme = Colon > 0 ? A.left(Colon).toLower() : QString();
  if (Scheme == "http" || Scheme == "https" || Scheme == "mailto") return A;
  static const QRegularExpression HasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  // Any other scheme, such as file: or javascript:, gives "", and GetHTML then shows the address
  // as plain text.
  if (HasScheme.match(A).hasMatch()) return {};
  return "http://" + A;
}

QString FileHref(const QString& Name, int32_t Mode) {
  // File names are percent-encoded, so a space becomes %20. In the export, the links point into an
  // "Images/" folder beside the page.
  const QString Encoded = QString::fromLatin1(QUrl::toPercentEncoding(Name));
  return Mode == NavLogbookHTMLExport ? "Images/" + Encoded : Encoded;
}

void TNavLogbook::GetHTML(KvString* Html, int32_t Mode, int32_t SpeedUnit, int32_t DistanceUnit, int32_t PositionFormat,
                          uint8_t WindDisplay) const {
  if (!Html) return;
  // Shortens the eight-language lists used below.
  const auto L = [](const std::array<const char*, 8>& T) { return KvLangText(T); };
  // The exported page is read by web browsers. The program shows and prints the others with Qt's
  // rich text engine, which compares each new anchor or table format with every earlier one and
  // matches style rules at every element: a page with thousands of entries would take seconds.
  // Those pages therefore carry no style sheet, no anchors and no tables; the viewer finds an entry
  // by its edit link.
  const bool Browser = Mode == NavLogbookHTMLExport;
  QString H;
  H += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + Esc(KvToQString(FName)) + "</title>\n";
  if (Browser)
    H += "<style>\nbody { font-family: sans-serif; font-size: 10pt; }\nh1 { font-size: 16pt; }\n"
       "h2 { font-size: 12pt; margin-bottom: 2px; }\n.info { color: #404040; }\n"
       "table.nav td { padding-right: 12px; }\n.links { margin-top: 4px; }\n</style>\n";
  H += "</head>\n<body>\n";
  // Without the style sheet the headings one level down keep their sizes near the browser's page.
  const QString Title = Browser ? "h1" : "h2", Heading = Browser ? "h2" : "h3";
  H += "<" + Title + ">" + Esc(KvToQString(FName)) + "</" + Title + ">\n";
  if (FInfo.Length() > 0) H += "<p class=\"info\">" + MultiLine(KvToQString(FInfo)) + "</p>\n";
  // The view's command links are ":t" for properties, and ":e" or ":d" followed by the entry's
  // 1-based number.
  if (Mode == NavLogbookHTMLView)
    H += "<p><a href=\":t\">" +
         Esc(L({"Properties", "Eigenschappen", "Eigenschaften", "Propriétés", "Propiedades", "Proprietà", "Egenskaber",
                "Egenskaper"})) +
         "</a></p>\n";
  const int32_t DistUnit = UnitIsValid(DistanceUnit) ? DistanceUnit : UnitNauticalMile;
  for (int32_t I = 0; I < GetEntryCount(); ++I) {
    const TNavLogbookEntry& E = *FEntries[static_cast<size_t>(I)];
    const QString N = QString::number(I + 1);
    // The local time is the UTC time plus the entry's own offset, not the logbook's.
    const QDateTime Local = ToDateTime(E.FTime + E.FUTCOffset / 1440.0);
    if (Browser) H += "<a name=\"" + N + "\"></a>\n<div class=\"entry\">\n";
    H += "<" + Heading + ">" + Esc(Local.toString("yyyy-MM-dd hh:mm")) + " &ndash; " + Esc(KvToQString(E.FName)) +
         "</" + Heading + ">\n";
    // Outside the browser's page the command links, the text and the navigation data share one
    // paragraph, lines apart: every paragraph is a block of the rich text engine.
    QStringList Lines;
    if (Mode == NavLogbookHTMLView)
      Lines << "<a href=\":e" + N + "\">" +
                   Esc(L({"Edit", "Wijzigen", "Bearbeiten", "Modifier", "Editar", "Modifica", "Redigér", "Redigera"})) +
                   "</a> <a href=\":d" + N + "\">" +
                   Esc(L({"Delete", "Verwijderen", "Löschen", "Supprimer", "Eliminar", "Elimina", "Slet", "Ta bort"})) +
                   "</a>";
    if (E.FInfo.Length() > 0) Lines << MultiLine(KvToQString(E.FInfo));
    // Writes the collected lines as a single paragraph and empties the list; with no lines it
    // writes nothing.
    const auto Paragraph = [&H, &Lines]() {
      if (!Lines.isEmpty()) H += "<p>" + Lines.join(QStringLiteral("<br>\n")) + "</p>\n";
      Lines.clear();
    };
    // In the browser's page the text gets its own paragraph ahead of the table; elsewhere the
    // navigation lines are added to the same paragraph.
    if (Browser) Paragraph();
    // Hidden entries keep their heading, text and links but show no navigation data.
    if (E.FVisible) {
      if (Browser) H += "<table class=\"nav\">\n";
      const auto Row = [&H, &Lines, Browser](const QString& Label, const QString& Value) {
        if (Browser)
          H += "<tr><td>" + Esc(Label) + "</td><td>" + Value + "</td></tr>\n";
        else
          Lines << Esc(Label) + ": " + Value;
      };
      if (E.FPosition)
        Row(L({"Position", "Positie", "Position", "Position", "Posición", "Posizione", "Position", "Position"}),
            Esc(PositionText(*E.FPosition, PositionFormat)));
      if (E.FSOG) Row(L({"SOG", "SOG", "SOG", "SOG", "SOG", "SOG", "SOG", "SOG"}), Esc(SpeedText(*E.FSOG, SpeedUnit)));
      if (E.FCOG) Row(L({"COG", "COG", "COG", "COG", "COG", "COG", "COG", "COG"}), Degrees(*E.FCOG));
      // The distance is always shown, converted from metres with 2 decimals; an invalid unit falls
      // back to nautical miles.
      Row(L({"Distance", "Afstand", "Distanz", "Distance", "Distancia", "Distanza", "Afstand", "Distans"}),
          Esc(Number(UnitConvert(E.FDOG, UnitMetre, DistUnit), 2) + " " + UnitSymbol(DistUnit)));
      if (E.FWindAbs)
        Row(L({"True wind", "Ware wind", "Wahrer Wind", "Vent réel", "Viento real", "Vento reale", "Sand vind",
               "Sann vind"}),
            WindText(E.FWindAbs->Dir, E.FWindAbs->Speed, SpeedUnit, WindDisplay));
      if (E.FWindRel)
        Row(L({"Apparent wind", "Schijnbare wind", "Scheinbarer Wind", "Vent apparent", "Viento aparente",
               "Vento apparente", "Tilsyneladende vind", "Skenbar vind"}),
            WindText(E.FWindRel->Dir, E.FWindRel->Speed, SpeedUnit, WindDisplay));
      if (Browser) H += "</table>\n";
    }
    Paragraph();
    if (!E.FLinks.empty()) {
      if (Browser) H += "<div class=\"links\">\n";
      for (const TLink& Link : E.FLinks) {
        // The description if there is one, otherwise the target, escaped once and used both as alt
        // text and as link text.
        const QString Text = Esc(Link.Description.isEmpty() ? Link.Target : Link.Description);
        if (Link.Kind == NavLogbookLinkFile) {
          const QString Thumb = ThumbName(Link.Target);
          H += "<p><a href=\"" + Esc(FileHref(Link.Target, Mode)) + "\">";
          // A thumbnail is shown only if its file exists when the page is built.
          if (QFileInfo::exists(FolderQ() + Thumb))
            H += "<img src=\"" + Esc(FileHref(Thumb, Mode)) + "\" alt=\"" + Text + "\"><br>";
          H += Text + "</a></p>\n";
        } else {
          const QString Href = WebHref(Link.Target);
          // An address that WebHref refuses appears as text without a link.
          H += Href.isEmpty() ? "<p>" + Text + "</p>\n" : "<p><a href=\"" + Esc(Href) + "\">" + Text + "</a></p>\n";
        }
      }
      if (Browser) H += "</div>\n";
    }
    if (Browser) H += "</div>\n";
  }
  H += "</body>\n</html>\n";
  Html->Assign(ToStd(H));
}

}  // namespace

// Makes a folder named "Logbook " plus the local time to the second inside the parent folder, with
// " (2)", " (3)" and so on added on a clash, and saves a new logbook file in it at once.
INavLogbook* NavLogbookCreate(KvStrView FolderView, TDateTime Time, int32_t UTCOffset,
                              TNavLogbookPictureCallback Callback, IKvError*& Error) {
  const QString Parent = KvToQString(FolderView);
  const QDateTime Local = ToDateTime(Time + UTCOffset / 1440.0);
  const QString Stamp = Local.toString("yyyy-MM-dd hh.mm.ss");
  const QString Base = QDir(Parent).filePath("Logbook " + Stamp);
  QString Folder = Base;
  for (int N = 2; QFileInfo::exists(Folder); ++N) Folder = QStringLiteral("%1 (%2)").arg(Base).arg(N);
  // mkpath also creates missing parent folders.
  if (!QDir().mkpath(Folder)) {
    KvSetError(Error,
               WriteFailText(KvLangText({"the folder could not be created", "de map kon niet worden gemaakt",
                                         "der Ordner konnte nicht angelegt werden", "le dossier n'a pas pu être créé",
                                         "no se pudo crear la carpeta", "non è stato possibile creare la cartella",
                                         "mappen kunne ikke oprettes", "mappen kunde inte skapas"}),
                             Folder));
    return nullptr;
  }
  auto Book = std::make_unique<TNavLogbook>(QDir(Folder).filePath(LogbookFileName), Callback);
  Book->InitNew(Time, UTCOffset,
                KvLangText({"Logbook", "Logboek", "Logbuch", "Journal de bord", "Cuaderno de bitácora",
                            "Giornale di bordo", "Logbog", "Loggbok"}) +
                    " " + Local.toString("yyyy-MM-dd"));
  Book->Save(Error);
  // Error must come in as nullptr: any non-null value here counts as a failed save. The folder is
  // then removed again only if it is empty.
  if (Error) {
    QDir().rmdir(Folder);
    return nullptr;
  }
  return Book.release();
}

INavLogbook* NavLogbookLoadFromFile(KvStrView FileName, int32_t UTCOffset, TNavLogbookPictureCallback Callback,
                                    IKvError*& Error) {
  // The absolute path fixes the folder that the attachments live in.
  auto Book = std::make_unique<TNavLogbook>(QFileInfo(KvToQString(FileName)).absoluteFilePath(), Callback);
  if (!Book->Load(Error)) return nullptr;
  // The caller's offset replaces the file's and is written back by the next Save.
  Book->SetUTCOffset(UTCOffset);
  return Book.release();
}

bool NavLogbookLoadInfoFromFile(KvStrView FileName, uint32_t& Unused, TDateTime& Created, int32_t& UTCOffset,
                                KvString* Name, KvString* Info, TDateTime& FirstEntry, TDateTime& LastEntry,
                                int32_t& Entries, IKvError*& Error) {
  // The whole logbook is loaded, with no thumbnail callback.
  TNavLogbook Book(QFileInfo(KvToQString(FileName)).absoluteFilePath(), nullptr);
  if (!Book.Load(Error)) return false;
  Unused = 0;
  Created = Book.GetCreated();
  UTCOffset = Book.GetUTCOffset();
  if (Name) Name->Assign(Book.GetName()->View());
  if (Info) Info->Assign(Book.GetInfo()->View());
  Entries = Book.GetEntryCount();
  // The first and last entries in file order, not the earliest and latest times; both are 0 when
  // there are no entries.
  FirstEntry = Entries > 0 ? Book.GetEntry(0)->GetTime() : 0;
  LastEntry = Entries > 0 ? Book.GetEntry(Entries - 1)->GetTime() : 0;
  return true;
}

bool NavLogbookDelete(KvStrView FileNameView, IKvError*& Error) {
  const QString FileName = QFileInfo(KvToQString(FileNameView)).absoluteFilePath();
  // The attached files go only when the logbook can be read and so names them itself.
  TNavLogbook Book(FileName, nullptr);
  IKvError* LoadError = nullptr;
  // Loaded before removal because only the file can name its attachments. A load error is not
  // reported; the file is still deleted.
  const bool Readable = Book.Load(LoadError);
  // A file that does not exist counts as already deleted.
  if (QFileInfo::exists(FileName) && !QFile::remove(FileName)) {
    KvSetError(Error, WriteFailText(
                          KvLangText({"the file could not be deleted", "het bestand kon niet worden verwijderd",
                                      "die Datei konnte nicht gelöscht werden", "le fichier n'a pas pu être supprimé",
                                      "no se pudo eliminar el archivo", "non è stato possibile eliminare il file",
                                      "filen kunne ikke slettes", "filen kunde inte tas bort"}),
                          FileName));
    return false;
  }
  const QString Folder = Book.FolderQ();
  if (Readable)
    for (const QString& Name : Book.UsedFiles()) {
      if (!MayDeleteAttachment(Name)) continue;
      QFile::remove(Folder + Name);
      // Each attachment's thumbnail is removed along with it.
      QFile::remove(Folder + ThumbName(Name));
    }
  QDir().rmdir(Folder);  // only when empty: files the logbook does not name stay
  return true;
}
