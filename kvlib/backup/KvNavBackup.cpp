/*
 * Reads and writes backup containers: zip archives holding a JSON manifest (format, version,
 * contents, items) plus the files each item lists, each under its own archive entry. TNavBackup
 * opens the archive with libzip, checks the manifest, and locates every named entry up front, then
 * builds one TNavBackupItem per item, grouped by kind. The items extract their files later through
 * their owner's ExtractEntry, which writes a temporary file in the target folder and renames it
 * into place. For writing, TWriter collects the entries and the manifest and writes them to a
 * temporary zip that is renamed onto the target. Failures travel as EBackup exceptions and become
 * the caller's Error at each public entry.
 */
#include "KvNavBackup.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/profiles/KvTxtFormatProfileList.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The manifest's "format" value must equal this text exactly, or Open refuses the container as an
// unknown format.
const char* const FormatName = "Harvex backup";
const char* const ManifestEntry = "manifest.json";
// Must be the archive's first entry and stored uncompressed; FindDatabase also compares the name
// bytes in the first local header with it.
const char* const DatabaseEntry = "Database.hvdb";
// The plain name a logbook's main file gets inside each logbook item, whatever the source file was
// called.
const char* const LogbookMainFile = "Logbook.hvlb";
// The entry name WriteContainer gives the route plan file; when reading, Open takes whatever name
// the manifest's "routePlanFile" holds.
const char* const RoutePlanEntry = "RoutePlans.db";
// 16 << 20 = 16,777,216 bytes; ReadManifest reads the manifest whole into one buffer, so this
// bounds that buffer.
constexpr int64_t MaxManifestSize = 16 << 20;
// Bounds on the manifest's item list and on each item's file list, checked in Open before any item
// is built.
constexpr int MaxItems = 100000;
constexpr int MaxItemFiles = 100000;
// Kept free on the target disk beyond an item's files, so that a restore never fills it.
constexpr int64_t FreeSpaceMargin = 16 << 20;

// Pairs an item kind constant with the key the manifest stores in an item's "kind".
struct TKindName {
  int32_t Kind;
  const char* Key;
};
// The order of this table fixes the slots of FItems: Slot() finds a kind's position here, and both
// reading and writing translate kinds and keys through it.
constexpr std::array<TKindName, 6> KindNames{{{NavBackupCollections, "NAVBACKUP_COLLECTION"},
                                              {NavBackupLogbooks, "NAVBACKUP_LOGBOOK"},
                                              {NavBackupRouteProfiles, "NAVBACKUP_PROFILE_RTE"},
                                              {NavBackupWaypointProfiles, "NAVBACKUP_PROFILE_WPT"},
                                              {NavBackupTracks, "NAVBACKUP_TRACK"},
                                              {NavBackupPolars, "NAVBACKUP_POLAR"}}};

// A failure with its message (and code) on its way to the call's Error.
struct EBackup : std::runtime_error {
  // The message travels as UTF-8 in what(), and every catcher decodes it with fromUtf8; a Code of
  // 0 means no specific code.
  EBackup(int32_t Code, const QString& Message) : std::runtime_error(Message.toStdString()), Code(Code) {}
  explicit EBackup(const QString& Message) : EBackup(0, Message) {}
  int32_t Code;
};

// File names shown in messages use the platform's native separators.
QString FileText(const QString& FileName) { return QDir::toNativeSeparators(FileName); }

// KvLangText picks one of the eight texts; %1 is the file, %2 the reason.
QString InvalidText(const QString& FileName, const QString& Reason) {
  return KvLangText({"The file '%1' is not a valid backup or data file (%2).",
                     "Het bestand '%1' is geen geldig back-up- of gegevensbestand (%2).",
                     "Die Datei '%1' ist keine gültige Sicherungs- oder Datendatei (%2).",
                     "Le fichier '%1' n'est pas un fichier de sauvegarde ou de données valide (%2).",
                     "El archivo '%1' no es un archivo de copia de seguridad o de datos válido (%2).",
                     "Il file '%1' non è un file di backup o di dati valido (%2).",
                     "Filen '%1' er ikke en gyldig sikkerhedskopi- eller datafil (%2).",
                     "Filen '%1' är inte en giltig säkerhetskopia eller datafil (%2)."})
      .arg(FileText(FileName), Reason);
}

// The version is an int, so it takes a second, separate arg() after the file name.
QString NewerText(const QString& FileName, int Version) {
  return KvLangText({"The file '%1' was written by a newer version of Harvex 4 (backup format %2).",
                     "Het bestand '%1' is geschreven door een nieuwere versie van Harvex 4 (back-upformaat %2).",
                     "Die Datei '%1' wurde von einer neueren Version von Harvex 4 geschrieben (Sicherungsformat %2).",
                     "Le fichier '%1' a été écrit par une version plus récente de Harvex 4 (format %2).",
                     "El archivo '%1' fue escrito por una versión más reciente de Harvex 4 (formato de copia de "
                     "seguridad %2).",
                     "Il file '%1' è stato scritto da una versione più recente di Harvex 4 (formato di backup %2).",
                     "Filen '%1' er skrevet af en nyere version af Harvex 4 (sikkerhedskopiformat %2).",
                     "Filen '%1' skrevs av en nyare version av Harvex 4 (säkerhetskopieformat %2)."})
      .arg(FileText(FileName))
      .arg(Version);
}

QString WriteFailText(const QString& FileName, const QString& Reason) {
  return KvLangText({"Cannot write the backup file '%1' (%2).", "Kan het back-upbestand '%1' niet schrijven (%2).",
                     "Die Sicherungsdatei '%1' kann nicht geschrieben werden (%2).",
                     "Impossible d'écrire le fichier de sauvegarde '%1' (%2).",
                     "No se puede escribir el archivo de copia de seguridad '%1' (%2).",
                     "Impossibile scrivere il file di backup '%1' (%2).",
                     "Sikkerhedskopifilen '%1' kan ikke skrives (%2).",
                     "Det går inte att skriva säkerhetskopian '%1' (%2)."})
      .arg(FileText(FileName), Reason);
}

// Name is shown as given, without separator conversion.
QString ExtractFailText(const QString& Name, const QString& Reason) {
  return KvLangText({"Cannot restore '%1' from the backup (%2).", "Kan '%1' niet uit de back-up terugzetten (%2).",
                     "'%1' kann nicht aus der Sicherung wiederhergestellt werden (%2).",
                     "Impossible de restaurer '%1' depuis la sauvegarde (%2).",
                     "No se puede restaurar '%1' desde la copia de seguridad (%2).",
                     "Impossibile ripristinare '%1' dal backup (%2).",
                     "'%1' kan ikke gendannes fra sikkerhedskopien (%2).",
                     "Det går inte att återställa '%1' från säkerhetskopian (%2)."})
      .arg(Name, Reason);
}

// libzip's error structure is built from an open error code; the text is copied into a QString
// before zip_error_fini releases it.
QString ZipErrorText(int Code) {
  zip_error_t E;
  zip_error_init_with_code(&E, Code);
  const QString Text = QString::fromUtf8(zip_error_strerror(&E));
  zip_error_fini(&E);
  return Text;
}

// zip_discard closes without writing; Write calls zip_close itself and then releases, so this
// deleter only abandons an archive on a failure path or after reading.
struct TZipCloser {
  void operator()(zip_t* Zip) const { zip_discard(Zip); }
};
using TZipPtr = std::unique_ptr<zip_t, TZipCloser>;

struct TZipFileCloser {
  void operator()(zip_file_t* File) const { zip_fclose(File); }
};
using TZipFilePtr = std::unique_ptr<zip_file_t, TZipFileCloser>;

// The plain file name a stored name stands for: its last component with either separator, no
// control characters; "" when nothing usable is left ("", ".", "..").
QString PlainFileName(const QString& Stored) {
  // Works on a copy; Stored is never changed.
  QString Name = Stored;
  // Backslashes become slashes so that names carrying either separator lose their folders alike.
  Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Keeps the text after the last slash: "a\\b/../c.trk" gives "c.trk", and "dir/" gives "".
  Name = Name.section(QLatin1Char('/'), -1);
  QString Clean;
  // Control characters are dropped, not replaced, so "a\tb" becomes "ab".
  for (const QChar C : Name)
    if (C.unicode() >= 0x20 && C.unicode() != 0x7F) Clean += C;
  // "." and ".." would name the folder or its parent, so they count as nothing usable.
  if (Clean == QLatin1String(".") || Clean == QLatin1String("..")) return {};
  return Clean;
}

// A name made into something every file system takes, for files named after an item.
QString SafeFileName(const QString& Name, const QString& Fallback) {
  // Control characters and the characters in the list each become '_', so "My:Route" gives
  // "My_Route".
  QString S;
  for (const QChar C : Name) {
    if (C.unicode() < 0x20 || C.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(C))
      S += QLatin1Char('_');
    else
      S += C;
  }
  // Trimming comes after replacement, then leading dots go: "  ..My:Route " gives "My_Route", and
  // "..." gives "" and so the fallback.
  S = S.trimmed();
  while (S.startsWith(QLatin1Char('.'))) S.remove(0, 1);
  // The cap is in UTF-16 code units of the QString, 100 at most.
  S.truncate(100);
  return S.isEmpty() ? Fallback : S;
}

// ---- Reading ----

class TNavBackup;

// One file of an item: the plain name it gets on extraction and the archive entry it comes from.
struct TStoredFile {
  QString Name;            // plain file name
  QString Entry;           // archive entry
  // Set by Locate during Open; -1 only before that.
  zip_int64_t Index = -1;  // of Entry, located when the container was opened
  // Uncompressed size from zip_stat, already checked against NavBackupMaxFileSize; ExtractEntry
  // compares the stream's length with it.
  zip_uint64_t Size = 0;
};

// An item holds a raw pointer to its owner and extracts through it, so it must not outlive the
// TNavBackup; the owner's FItems holds every item.
class TNavBackupItem final : public INavBackupItem {
public:
  TNavBackupItem(const TNavBackup* Owner, int32_t Kind, const QString& Name, std::vector<TStoredFile> Files)
      : FOwner(Owner), FKind(Kind), FName(Name.toStdString()), FFiles(std::move(Files)) {
    // The names are converted once here so GetFileName can hand out pointers into the item.
    for (const auto& F : FFiles) FFileNames.emplace_back(F.Name.toStdString());
  }
  const KvString* GetName() const override { return &FName; }
  int32_t GetKind() const override { return FKind; }
  bool IsSelected() const override { return FSelected; }
  void SetSelected(bool Selected) override { FSelected = Selected; }
  int32_t GetFileCount() const override { return static_cast<int32_t>(FFiles.size()); }
  // An index out of range gives nullptr, and GetFileSize gives -1 for the same case.
  const KvString* GetFileName(int32_t Index) const override {
    return Index >= 0 && Index < GetFileCount() ? &FFileNames[static_cast<size_t>(Index)] : nullptr;
  }
  int64_t GetFileSize(int32_t Index) const override {
    return Index >= 0 && Index < GetFileCount() ? int64_t(FFiles[static_cast<size_t>(Index)].Size) : -1;
  }
  bool ExtractTo(KvStrView Folder, KvString* FileName, IKvError*& Error) const override;

private:
  const TNavBackup* FOwner;
  int32_t FKind;
  KvString FName;
  std::vector<TStoredFile> FFiles;
  std::deque<KvString> FFileNames;
  // Starts selected; nothing in this file reads it other than IsSelected.
  bool FSelected = true;
};

// Created unopened; Open must succeed before any getter reports content, and NavBackupCreate
// discards the object when it throws.
class TNavBackup final : public INavBackup {
public:
  TNavBackup(const QString& FileName, TNavLogbookPictureCallback Callback)
      : FFileName(FileName), FFileNameKv(FileName.toStdString()), FCallback(Callback) {}

  void Open();

  const KvString* GetFileName() const override { return &FFileNameKv; }
  int32_t GetContents() const override { return FContents; }
  // 0 unless the manifest's contents include the database, since only FindDatabase sets it.
  int64_t GetDatabasePosition() const override { return FDatabasePosition; }
  uint8_t GetFlag() const override { return FFlag; }
  const KvString* GetText() const override { return &FText; }
  int32_t GetCollectionCount() const override { return Count(NavBackupCollections); }
  INavBackupItem* GetCollection(int32_t Index) const override { return Item(NavBackupCollections, Index); }
  int32_t GetLogbookCount() const override { return Count(NavBackupLogbooks); }
  INavBackupItem* GetLogbook(int32_t Index) const override { return Item(NavBackupLogbooks, Index); }
  int32_t GetRouteProfileCount() const override { return Count(NavBackupRouteProfiles); }
  INavBackupItem* GetRouteProfile(int32_t Index) const override { return Item(NavBackupRouteProfiles, Index); }
  int32_t GetWaypointProfileCount() const override { return Count(NavBackupWaypointProfiles); }
  INavBackupItem* GetWaypointProfile(int32_t Index) const override { return Item(NavBackupWaypointProfiles, Index); }
  int32_t GetTrackCount() const override { return Count(NavBackupTracks); }
  INavBackupItem* GetTrack(int32_t Index) const override { return Item(NavBackupTracks, Index); }
  int32_t GetPolarCount() const override { return Count(NavBackupPolars); }
  INavBackupItem* GetPolar(int32_t Index) const override { return Item(NavBackupPolars, Index); }
  int32_t GetRoutePlanCount() const override { return static_cast<int32_t>(FRoutePlans.size()); }
  const KvString* GetRoutePlanName(int32_t Index) const override {
    // Same bounds rule as the item getters: out of range gives nullptr.
    return Index >= 0 && Index < GetRoutePlanCount() ? &FRoutePlans[static_cast<size_t>(Index)] : nullptr;
  }
  // True only when the database flag is set and the manifest named a route plan entry that Locate
  // found.
  bool HasRoutePlanFile() const override { return FPlanIndex >= 0; }
  bool ExtractRoutePlanFile(KvStrView TargetFile, IKvError*& Error) const override;

  const QString& FileName() const { return FFileName; }
  // May be empty; ExtractTo makes thumbnails only when it is set.
  TNavLogbookPictureCallback Callback() const { return FCallback; }
  // Copies the entry to Target through a temporary file in Target's folder.
  void ExtractEntry(zip_int64_t Index, zip_uint64_t Size, const QString& Target) const;

private:
  // A kind not in KindNames falls to slot 0, the collections' slot; the getters pass only the six
  // known kinds.
  static size_t Slot(int32_t Kind) {
    for (size_t I = 0; I < KindNames.size(); ++I)
      if (KindNames[I].Kind == Kind) return I;
    return 0;
  }
  int32_t Count(int32_t Kind) const { return static_cast<int32_t>(FItems[Slot(Kind)].size()); }
  INavBackupItem* Item(int32_t Kind, int32_t Index) const {
    const auto& List = FItems[Slot(Kind)];
    // An index out of range gives nullptr rather than touching the vector.
    return Index >= 0 && Index < static_cast<int32_t>(List.size()) ? List[static_cast<size_t>(Index)].get() : nullptr;
  }
  // Marked noreturn so callers can use it where a throw would stand; the error code is always
  // NavBackupErrorInvalid.
  [[noreturn]] void Invalid(const QString& Reason) const {
    throw EBackup(NavBackupErrorInvalid, InvalidText(FFileName, Reason));
  }
  // The entry's index and size; throws when it is missing, encrypted or too large.
  zip_int64_t Locate(const QString& Entry, zip_uint64_t& Size) const;
  QJsonObject ReadManifest();
  void FindDatabase();

  QString FFileName;
  KvString FFileNameKv;
  TNavLogbookPictureCallback FCallback;
  // Stays open for the object's whole life, because items read their entries from it only when
  // extracted.
  TZipPtr FZip;
  int32_t FContents = 0;
  int64_t FDatabasePosition = 0;
  uint8_t FFlag = 0;
  KvString FText;
  std::deque<KvString> FRoutePlans;
  // -1 means no route plan file; FPlanSize is meaningful only when this is set.
  zip_int64_t FPlanIndex = -1;
  zip_uint64_t FPlanSize = 0;
  // One vector per KindNames slot, each owning its items.
  std::array<std::vector<std::unique_ptr<TNavBackupItem>>, KindNames.size()> FItems;
};

zip_int64_t TNavBackup::Locate(const QString& Entry, zip_uint64_t& Size) const {
  // ZIP_FL_ENC_GUESS lets libzip guess the stored names' encoding while matching the UTF-8 name.
  const zip_int64_t Index = zip_name_locate(FZip.get(), Entry.toUtf8().constData(), ZIP_FL_ENC_GUESS);
  if (Index < 0) Invalid(QStringLiteral("entry \"%1\" missing").arg(Entry));
  zip_stat_t St;
  zip_stat_init(&St);
  // An entry without a known size is refused, since extraction checks the stream's length against
  // it.
  if (zip_stat_index(FZip.get(), static_cast<zip_uint64_t>(Index), 0, &St) != 0 || !(St.valid & ZIP_STAT_SIZE))
    Invalid(QStringLiteral("entry \"%1\" unreadable").arg(Entry));
  // Encryption is judged only when libzip reports the method; any method other than none is
  // refused.
  if ((St.valid & ZIP_STAT_ENCRYPTION_METHOD) && St.encryption_method != ZIP_EM_NONE)
    Invalid(QStringLiteral("entry \"%1\" encrypted").arg(Entry));
  // The same per-file cap the writer enforces in Add.
  if (St.size > zip_uint64_t(NavBackupMaxFileSize)) Invalid(QStringLiteral("entry \"%1\" too large").arg(Entry));
  Size = St.size;
  return Index;
}

QJsonObject TNavBackup::ReadManifest() {
  zip_uint64_t Size = 0;
  const zip_int64_t Index = Locate(QString::fromLatin1(ManifestEntry), Size);
  // A manifest is refused above 16 MiB even when the entry is below the general file cap.
  if (Size > zip_uint64_t(MaxManifestSize)) Invalid(QStringLiteral("manifest too large"));
  TZipFilePtr F(zip_fopen_index(FZip.get(), static_cast<zip_uint64_t>(Index), 0));
  if (!F) Invalid(QStringLiteral("manifest unreadable"));
  // The buffer is exactly the stored size, and a shorter read counts as damage, not as a smaller
  // manifest.
  QByteArray Bytes(static_cast<qsizetype>(Size), Qt::Uninitialized);
  if (zip_fread(F.get(), Bytes.data(), Size) != static_cast<zip_int64_t>(Size))
    Invalid(QStringLiteral("manifest damaged"));
  QJsonParseError Err{};
  const QJsonDocument Doc = QJsonDocument::fromJson(Bytes, &Err);
  // Valid JSON is not enough: the top level must be an object, since every lookup in Open reads
  // keys from it.
  if (Err.error != QJsonParseError::NoError || !Doc.isObject()) Invalid(QStringLiteral("manifest damaged"));
  return Doc.object();
}

// The database is the archive's first entry, stored: its bytes start right after the local header,
// whose name and extra field lengths give the offset.
void TNavBackup::FindDatabase() {
  // The entry must sit at index 0; a database entry anywhere else is refused.
  zip_uint64_t Size = 0;
  if (Locate(QString::fromLatin1(DatabaseEntry), Size) != 0) Invalid(QStringLiteral("database not first"));
  zip_stat_t St;
  zip_stat_init(&St);
  // Stats index 0, which the check above proved is the database entry.
  zip_stat_index(FZip.get(), 0, 0, &St);
  if (!(St.valid & ZIP_STAT_COMP_METHOD) || St.comp_method != ZIP_CM_STORE)
    Invalid(QStringLiteral("database compressed"));
  // The container file is read raw here, beside libzip, to find where the entry's bytes lie.
  QFile F(FFileName);
  if (!F.open(QIODevice::ReadOnly)) Invalid(F.errorString());
  // 30 bytes are the fixed part of a ZIP local file header; the name and the extra field follow
  // it.
  const QByteArray H = F.read(30);
  const auto* P = reinterpret_cast<const unsigned char*>(H.constData());
  // ZIP fields are little-endian; U32 joins two U16 halves.
  auto U16 = [P](int At) { return uint32_t(P[At]) | uint32_t(P[At + 1]) << 8; };
  auto U32 = [&U16](int At) { return U16(At) | U16(At + 2) << 16; };
  // The header must carry the local header signature, the stored method, and general purpose bit 0
  // (encryption) clear.
  if (H.size() != 30 || U32(0) != 0x04034b50 || U16(8) != ZIP_CM_STORE || (U16(6) & 1) != 0)
    Invalid(QStringLiteral("database header"));
  const uint32_t NameLength = U16(26);
  // The name bytes must match exactly, which ties this first header to the entry libzip located.
  if (F.read(NameLength) != QByteArray(DatabaseEntry)) Invalid(QStringLiteral("database header"));
  // Without a data descriptor the local header repeats the sizes.
  if ((U16(6) & 8) == 0 && (U32(18) != Size || U32(22) != Size)) Invalid(QStringLiteral("database size"));
  // With the 13-byte name "Database.hvdb" and no extra field the data starts at 30 + 13 + 0 = 43.
  FDatabasePosition = 30 + int64_t(NameLength) + int64_t(U16(28));
  // The stored bytes must lie wholly inside the file, so a reader opening the database at this
  // offset never runs past its end.
  if (FDatabasePosition + int64_t(Size) > F.size()) Invalid(QStringLiteral("database truncated"));
}

void TNavBackup::Open() {
  int Code = 0;
  // ZIP_CHECKCONS asks libzip to check the archive's consistency when opening it.
  FZip.reset(zip_open(QFile::encodeName(FFileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &Code));
  if (!FZip) {
    // A missing file gets its own message; every other open failure reports libzip's reason.
    if (!QFileInfo::exists(FFileName))
      Invalid(
          KvLangText({"file not found", "bestand niet gevonden", "Datei nicht gefunden", "fichier introuvable",
                      "archivo no encontrado", "file non trovato", "filen blev ikke fundet", "filen hittades inte"}));
    Invalid(ZipErrorText(Code));
  }
  const QJsonObject M = ReadManifest();
  if (M.value("format").toString() != QLatin1String(FormatName)) Invalid(QStringLiteral("unknown format"));
  const int Version = M.value("version").toInt(0);
  // A newer version carries NavBackupErrorNewer so callers can tell it apart from damage; 0 or a
  // missing version is invalid.
  if (Version > NavBackupFormatVersion) throw EBackup(NavBackupErrorNewer, NewerText(FFileName, Version));
  if (Version < 1) Invalid(QStringLiteral("version"));
  // Unknown bits are dropped, so only the contents this code knows are acted upon.
  FContents = M.value("contents").toInt(0) & NavBackupAll;
  // The flag is truncated to its low 8 bits.
  FFlag = static_cast<uint8_t>(M.value("flag").toInt(0));
  FText.Assign(M.value("text").toString().toStdString());
  // A value that is not a string becomes an empty route plan name.
  for (const QJsonValue V : M.value("routePlans").toArray()) FRoutePlans.emplace_back(V.toString().toStdString());
  // The database and route plan file are looked for only when contents say so; otherwise any such
  // entries are ignored.
  if (FContents & NavBackupDatabase) {
    FindDatabase();
    // The manifest names an entry to look up, never a path.
    const QString Plans = M.value("routePlanFile").toString();
    // A named route plan entry that is missing fails the whole open, not only the later
    // extraction.
    if (!Plans.isEmpty()) FPlanIndex = Locate(Plans, FPlanSize);
  }

  const QJsonArray Items = M.value("items").toArray();
  if (Items.size() > MaxItems) Invalid(QStringLiteral("too many items"));
  for (const QJsonValue V : Items) {
    const QJsonObject O = V.toObject();
    const QString Key = O.value("kind").toString();
    const auto Kind = std::find_if(KindNames.begin(), KindNames.end(),
                                   [&Key](const TKindName& K) { return Key == QLatin1String(K.Key); });
    if (Kind == KindNames.end()) continue;  // a kind this version does not know
    const QJsonArray Files = O.value("files").toArray();
    // An item with no files is refused, which guarantees ExtractTo always has a first written file
    // to report.
    if (Files.isEmpty() || Files.size() > MaxItemFiles) Invalid(QStringLiteral("item files"));
    std::vector<TStoredFile> Stored;
    QSet<QString> Seen;
    for (const QJsonValue FV : Files) {
      const QJsonObject FO = FV.toObject();
      // The name is reduced to a plain file name; the entry text is used only for lookup inside
      // the archive.
      TStoredFile S{PlainFileName(FO.value("name").toString()), FO.value("entry").toString()};
      if (S.Name.isEmpty() || S.Entry.isEmpty()) Invalid(QStringLiteral("item file name"));
      // Two files of one item must not land on the same name in the target folder.
      if (Seen.contains(S.Name)) Invalid(QStringLiteral("item file names repeated"));
      Seen.insert(S.Name);
      // Every file is located now, so a missing, encrypted or oversized entry fails the open
      // rather than a later extraction.
      S.Index = Locate(S.Entry, S.Size);
      Stored.push_back(std::move(S));
    }
    // The item's display name comes from the manifest and is empty when absent.
    FItems[Slot(Kind->Kind)].push_back(
        std::make_unique<TNavBackupItem>(this, Kind->Kind, O.value("name").toString(), std::move(Stored)));
  }
}

void TNavBackup::ExtractEntry(zip_int64_t Index, zip_uint64_t Size, const QString& Target) const {
  const QFileInfo Info(Target);
  // A link or a non-file already at Target is refused before anything is read.
  if (Info.isSymLink() || (Info.exists() && !Info.isFile()))
    throw EBackup(ExtractFailText(Info.fileName(), QStringLiteral("not a plain file in the target folder")));
  TZipFilePtr In(zip_fopen_index(FZip.get(), static_cast<zip_uint64_t>(Index), 0));
  if (!In) Invalid(QStringLiteral("entry unreadable"));
  // The temporary file sits in the target's own folder so the final rename stays on one file
  // system; any throw before the rename removes it.
  QTemporaryFile Out(Info.absolutePath() + QStringLiteral("/.restore-XXXXXX"));
  if (!Out.open()) throw EBackup(ExtractFailText(Info.fileName(), Out.errorString()));
  // Copies in 64 KiB chunks, so memory use does not grow with the entry's size.
  std::vector<char> Buffer(1 << 16);
  zip_uint64_t Total = 0;
  for (;;) {
    const zip_int64_t N = zip_fread(In.get(), Buffer.data(), Buffer.size());
    if (N < 0) Invalid(QStringLiteral("entry damaged"));
    if (N == 0) break;
    Total += zip_uint64_t(N);
    // The stored size was checked against the cap; a stream longer than it is damaged.
    if (Total > Size) Invalid(QStringLiteral("entry longer than stored"));
    if (Out.write(Buffer.data(), N) != N) throw EBackup(ExtractFailText(Info.fileName(), Out.errorString()));
  }
  // A stream that ends early is damaged too, so the renamed file is always exactly Size bytes.
  if (Total != Size) Invalid(QStringLiteral("entry shorter than stored"));
  // Flushed before the rename, so Target never names a file with bytes still buffered.
  if (!Out.flush()) throw EBackup(ExtractFailText(Info.fileName(), Out.errorString()));
  // The restored file gets owner read/write and read for group and others.
  Out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::ReadOther);
  // rename() replaces a file of that name, never what a link points to.
  if (std::rename(QFile::encodeName(Out.fileName()).constData(), QFile::encodeName(Target).constData()) != 0)
    throw EBackup(ExtractFailText(Info.fileName(), QStringLiteral("rename failed")));
  // Once renamed the file belongs to Target, so the QTemporaryFile must not remove it at
  // destruction.
  Out.setAutoRemove(false);
}

bool TNavBackup::ExtractRoutePlanFile(KvStrView TargetFile, IKvError*& Error) const {
  try {
    if (FPlanIndex < 0) Invalid(QStringLiteral("no route plan file"));
    // A relative target is made absolute first, so the temporary file lands in the same folder as
    // the target.
    ExtractEntry(FPlanIndex, FPlanSize, QFileInfo(KvToQString(TargetFile)).absoluteFilePath());
    return true;
  } catch (const EBackup& E) {
    KvSetError(Error, E.Code, QString::fromUtf8(E.what()));
    return false;
  }
}

// The test is on the text after the last dot, case-insensitively: "Photo.JPG" counts,
// "Photo.jpg.txt" does not.
bool IsPictureName(const QString& Name) {
  static const QSet<QString> Ext{"jpg", "jpeg", "png", "bmp", "tga"};
  return Ext.contains(QFileInfo(Name).suffix().toLower());
}

bool TNavBackupItem::ExtractTo(KvStrView FolderView, KvString* FileName, IKvError*& Error) const {
  try {
    // A relative folder is made absolute, so every later path check compares absolute paths.
    const QString Folder = QDir(KvToQString(FolderView)).absolutePath();
    const QFileInfo FolderInfo(Folder);
    if (!FolderInfo.isDir())
      throw EBackup(ExtractFailText(KvToQString(FName), QStringLiteral("folder %1 missing").arg(FileText(Folder))));
    // Sizes first: nothing is written for an item that would not fit.
    int64_t Total = 0;
    // Each size was capped when located, so the sum is at most the file count times
    // NavBackupMaxFileSize.
    for (const auto& F : FFiles) Total += int64_t(F.Size);
    const QStorageInfo Storage(Folder);
    // Checked only when the volume reports a usable figure; for example 5 MiB of files plus the 16
    // MiB margin exceed 20 MiB available, so the item is refused.
    if (Storage.isValid() && Storage.bytesAvailable() >= 0 && Total + FreeSpaceMargin > Storage.bytesAvailable())
      throw EBackup(ExtractFailText(KvToQString(FName), QStringLiteral("not enough free disk space")));
    // The canonical path resolves links in the folder itself, so the comparison below is with the
    // folder the files really land in.
    const QString Canonical = FolderInfo.canonicalFilePath();
    std::vector<QString> Written;
    for (const auto& F : FFiles) {
      const QString Target = Canonical + QLatin1Char('/') + F.Name;
      // PlainFileName leaves no separator, so the target's folder is the canonical folder itself.
      if (QFileInfo(Target).absolutePath() != Canonical)
        throw EBackup(ExtractFailText(F.Name, QStringLiteral("outside the target folder")));
      FOwner->ExtractEntry(F.Index, F.Size, Target);
      Written.push_back(Target);
    }
    // Reports the first file the manifest lists; WriteLogbook lists the logbook's main file first.
    if (FileName) FileName->Assign(Written.front().toStdString());
    // Thumbnails are made only for logbook items and only when a callback was given.
    if (FKind == NavBackupLogbooks && FOwner->Callback()) {
      for (const QString& Target : Written) {
        const QFileInfo Info(Target);
        // Non-pictures and files that are thumbnails already are passed over.
        if (!IsPictureName(Info.fileName()) || Info.fileName().endsWith(" Thumb.jpg", Qt::CaseInsensitive)) continue;
        // The logbook finds an attachment's thumbnail under this name.
        const QString Thumb = Canonical + QLatin1Char('/') + Info.completeBaseName() + QStringLiteral(" Thumb.jpg");
        // No thumbnail is written through a link at the thumbnail's name.
        if (QFileInfo(Thumb).isSymLink()) continue;
        try {
          // The callback gets both paths in the file system's encoding and the logbook's thumbnail
          // size for width and height.
          FOwner->Callback()(QFile::encodeName(Target).constData(), QFile::encodeName(Thumb).constData(),
                             NavLogbookThumbSize, NavLogbookThumbSize);
        } catch (const std::exception& E) {
          // The picture is restored; only its thumbnail is missing.
          KvSetError(Error, ExtractFailText(Info.fileName(), QString::fromUtf8(E.what())));
        }
      }
    }
    // Also returned after a thumbnail failure; that failure is then only reported through Error.
    return true;
  } catch (const EBackup& E) {
    KvSetError(Error, E.Code, QString::fromUtf8(E.what()));
    return false;
  }
}

// ---- Writing ----

struct TEntry {
  // Exactly one of SourceFile and Bytes supplies the entry's content: Add reads Bytes when
  // SourceFile is empty.
  QString Name;
  QString SourceFile;  // or Bytes
  QByteArray Bytes;
  // True stores the entry uncompressed; only the database entry sets it.
  bool Store = false;
};

// Nothing reaches the target until Write: items and entries are collected first, and generated
// files go to a staging folder removed with the writer.
class TWriter {
public:
  explicit TWriter(const QString& FileName) : FFileName(FileName) {
    // FStaging is created during member initialisation; a folder that could not be made stops the
    // writer at once.
    if (!FStaging.isValid()) throw EBackup(WriteFailText(FileName, FStaging.errorString()));
  }

  void AddItem(int32_t Kind, const QString& Name, const std::vector<std::pair<QString, QString>>& Files) {
    QJsonArray Stored;
    // Items are numbered from 1 in the order added, so the third item's "Route.trk" is stored as
    // "items/3/Route.trk".
    const int N = static_cast<int>(FItems.size()) + 1;
    for (const auto& [Plain, Source] : Files) {
      const QString Entry = QStringLiteral("items/%1/%2").arg(N).arg(Plain);
      FEntries.push_back({Entry, Source, {}, false});
      // The manifest keeps both the plain name and its entry, which Open later reads back as name
      // and entry.
      Stored.append(QJsonObject{{"name", Plain}, {"entry", Entry}});
    }
    const auto K = std::find_if(KindNames.begin(), KindNames.end(), [Kind](const TKindName& T) { return T.Kind == Kind; });
    // The item's kind is stored as its KindNames key, its name as given.
    FItems.append(QJsonObject{{"kind", QLatin1String(K->Key)}, {"name", Name}, {"files", Stored}});
  }

  QString StagingFile(const QString& Name) {
    // The counter prefix keeps equal names apart: two profiles named alike stage as
    // "1-Profile.ProfilesRTE" and "2-Profile.ProfilesRTE".
    return FStaging.filePath(QString::number(++FStagingCount) + QLatin1Char('-') + Name);
  }
  void SetDatabase(const QString& File) { FDatabase = File; }
  void AddFile(const QString& Entry, const QString& Source) { FEntries.push_back({Entry, Source, {}, false}); }

  void Write(QJsonObject Manifest) {
    // The items array is added last, after every AddItem call has filled it.
    Manifest.insert("items", FItems);
    const QByteArray ManifestBytes = QJsonDocument(Manifest).toJson(QJsonDocument::Indented);
    const QFileInfo Target(FFileName);
    // The temporary archive sits beside the target, named after it plus a random suffix, so the
    // final rename stays on one file system.
    QTemporaryFile Temp(Target.absolutePath() + QLatin1Char('/') + Target.fileName() + QStringLiteral(".XXXXXX"));
    if (!Temp.open()) throw EBackup(WriteFailText(FFileName, Temp.errorString()));
    // Closed so that libzip can open it by name; ZIP_TRUNCATE then starts from an empty archive.
    Temp.close();
    int Code = 0;
    TZipPtr Zip(zip_open(QFile::encodeName(Temp.fileName()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Code));
    if (!Zip) throw EBackup(WriteFailText(FFileName, ZipErrorText(Code)));
    // The database first and stored, so that it can be read in place (see FindDatabase).
    if (!FDatabase.isEmpty()) Add(Zip.get(), {QString::fromLatin1(DatabaseEntry), FDatabase, {}, true});
    // The manifest comes second, after the database when there is one.
    Add(Zip.get(), {QString::fromLatin1(ManifestEntry), {}, ManifestBytes, false});
    for (const TEntry& E : FEntries) Add(Zip.get(), E);
    // zip_close writes the whole archive, reading every source now; on failure Zip still owns the
    // handle and its deleter discards it.
    if (zip_close(Zip.get()) != 0) throw EBackup(WriteFailText(FFileName, QString::fromUtf8(zip_strerror(Zip.get()))));
    // A successful zip_close has freed the archive, so the pointer is released rather than
    // discarded.
    Zip.release();
    // The target is replaced only by a complete archive; a failure leaves any earlier file at that
    // name as it was.
    if (std::rename(QFile::encodeName(Temp.fileName()).constData(), QFile::encodeName(FFileName).constData()) != 0)
      throw EBackup(WriteFailText(FFileName, QStringLiteral("rename failed")));
    // After the rename the file is the target, which the temporary file must not remove.
    Temp.setAutoRemove(false);
  }

private:
  void Add(zip_t* Zip, const TEntry& E) {
    zip_source_t* Source = nullptr;
    if (E.SourceFile.isEmpty()) {
      // libzip reads the buffer at zip_close: keep the bytes alive until then.
      FKeep.push_back(E.Bytes);
      // FKeep is a deque, so earlier buffers keep their addresses when more bytes are pushed; the
      // 0 tells libzip not to free the buffer.
      Source = zip_source_buffer(Zip, FKeep.back().constData(), zip_uint64_t(FKeep.back().size()), 0);
    } else {
      const QFileInfo Info(E.SourceFile);
      // Sources are checked now, though libzip reads the file only at zip_close.
      if (!Info.isFile()) throw EBackup(WriteFailText(FFileName, QStringLiteral("%1 missing").arg(FileText(E.SourceFile))));
      if (Info.size() > NavBackupMaxFileSize)
        throw EBackup(WriteFailText(FFileName, QStringLiteral("%1 too large").arg(FileText(E.SourceFile))));
      // Offset 0 and length 0 give libzip the whole file.
      Source = zip_source_file(Zip, QFile::encodeName(E.SourceFile).constData(), 0, 0);
    }
    if (!Source) throw EBackup(WriteFailText(FFileName, QString::fromUtf8(zip_strerror(Zip))));
    const zip_int64_t Index = zip_file_add(Zip, E.Name.toUtf8().constData(), Source, ZIP_FL_ENC_UTF_8);
    // A source that was not added still belongs to the caller and is freed here.
    if (Index < 0) {
      zip_source_free(Source);
      throw EBackup(WriteFailText(FFileName, QString::fromUtf8(zip_strerror(Zip))));
    }
    // libzip deflates at its highest level by default, many times slower than level 6 on track
    // files for a few per cent of size.
    if (zip_set_file_compression(Zip, zip_uint64_t(Index), E.Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 E.Store ? 0 : 6) != 0)
      throw EBackup(WriteFailText(FFileName, QString::fromUtf8(zip_strerror(Zip))));
  }

  QString FFileName;
  QTemporaryDir FStaging;
  int FStagingCount = 0;
  QString FDatabase;
  std::vector<TEntry> FEntries;
  // Holds every byte buffer handed to libzip until Write has closed the archive.
  std::deque<QByteArray> FKeep;
  // Filled by AddItem and written into the manifest by Write.
  QJsonArray FItems;
};

void Check(IKvError* Error, const QString& FileName) {
  // Any set error becomes an EBackup naming the backup file, ending the whole write.
  if (Error) throw EBackup(WriteFailText(FileName, KvToQString(ErrorToStr(Error))));
}

QStringList ListTexts(const IKvStrList* List) {
  QStringList Texts;
  // A null list gives an empty list of texts.
  for (int32_t I = 0; List && I < List->Count(); ++I) Texts << KvToQString(List->Get(I));
  return Texts;
}

// A manager holding one item (a profile, a collection) saved as the item's file Plain.
template <typename TManager>
void AddSaved(TWriter& W, const QString& FileName, int32_t Kind, const QString& Name, const QString& Plain,
              TManager& Manager) {
  // The manager is pointed at a staged file and saved, and that file becomes the item's only file,
  // stored under Plain.
  const QString File = W.StagingFile(Plain);
  Manager.SetFileName(File.toStdString());
  IKvError* Error = nullptr;
  Manager.Save(Error);
  Check(Error, FileName);
  W.AddItem(Kind, Name, {{Plain, File}});
}

void WriteDatabase(TWriter& W, const QString& FileName, const IWaypointGroupList* Groups,
                   const IWaypointRouteList* Routes, const IWaypointTypeList* Types, const IWaypointList* Waypoints) {
  IKvError* Error = nullptr;
  // A private manager holds a fresh database named "Backup" with a new GUID, separate from any
  // database the caller has open.
  TKvPtr<IWaypointManager> Manager(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  IWaypointDatabase* Db = Manager->CreateDatabase("Backup", 0, KvCreateGUID());
  TWaypointCopyItems Copy;
  Copy.Types = Types;
  Copy.Waypoints = Waypoints;
  Copy.Groups = Groups;
  Copy.Routes = Routes;
  // The caller's lists are copied into the new database before it is saved to the staging folder.
  Db->CopyItems(Copy, Error);
  Check(Error, FileName);
  const QString File = W.StagingFile(QString::fromLatin1(DatabaseEntry));
  Db->SaveToFile(File.toStdString(), Error);
  Check(Error, FileName);
  // The staged database becomes the archive's first, stored entry in Write.
  W.SetDatabase(File);
}

void WriteLogbook(TWriter& W, const QString& FileName, const QString& LogbookFile) {
  IKvError* Error = nullptr;
  TKvPtr<INavLogbook> Book(NavLogbookLoadFromFile(LogbookFile.toStdString(), 0, nullptr, Error));
  // A failed load throws the loader's error when it gave one, else a message naming the logbook
  // file.
  if (!Book) {
    Check(Error, FileName);
    throw EBackup(WriteFailText(FileName, FileText(LogbookFile)));
  }
  // Attachments are looked for in the logbook's own folder under their plain names, wherever the
  // link pointed.
  const QString Folder = QFileInfo(LogbookFile).absolutePath() + QLatin1Char('/');
  std::vector<std::pair<QString, QString>> Files{{QString::fromLatin1(LogbookMainFile), LogbookFile}};
  // The main file's name is seen from the start, so an attachment called "Logbook.hvlb" cannot
  // replace it.
  QSet<QString> Seen{QString::fromLatin1(LogbookMainFile)};
  KvString Target, Description;
  for (int32_t E = 0; E < Book->GetEntryCount(); ++E) {
    const INavLogbookEntry* Entry = Book->GetEntry(E);
    for (int32_t L = 0; L < Entry->GetLinkCount(); ++L) {
      int32_t Kind = 0;
      // Only links to files become item files; other link kinds are skipped.
      if (!Entry->GetLink(L, Kind, &Target, &Description) || Kind != NavLogbookLinkFile) continue;
      const QString Plain = PlainFileName(KvToQString(Target));
      // An attachment linked from several entries is stored once.
      if (Plain.isEmpty() || Seen.contains(Plain)) continue;
      Seen.insert(Plain);
      Files.emplace_back(Plain, Folder + Plain);
    }
  }
  W.AddItem(NavBackupLogbooks, KvToQString(Book->GetName()), Files);
}

void WriteProfiles(TWriter& W, const QString& FileName, int32_t Kind, const ITxtFormatProfileList* Profiles) {
  const QString Suffix = Kind == NavBackupRouteProfiles ? QStringLiteral(".ProfilesRTE") : QStringLiteral(".ProfilesWPT");
  for (int32_t I = 0; Profiles && I < Profiles->GetCount(); ++I) {
    const ITxtFormatProfile* P = Profiles->Get(I);
    // Each remaining profile becomes its own item, saved through a manager holding only that
    // profile.
    if (!P || P->IsDefault()) continue;  // the built-in profile every program has
    KvString Name;
    P->GetName(&Name);
    TKvPtr<ITxtFormatProfileManager> M(TxtFormatProfileManagerCreateEmpty());
    M->AddProfile(Name.View())->Assign(P);
    // A profile named "My route/1" is saved as "My route_1.ProfilesRTE".
    AddSaved(W, FileName, Kind, KvToQString(Name), SafeFileName(KvToQString(Name), QStringLiteral("Profile")) + Suffix,
             *M);
  }
}

void WriteCollections(TWriter& W, const QString& FileName, const IZRC2ChartCollectionList* Collections) {
  for (int32_t I = 0; Collections && I < Collections->GetCount(); ++I) {
    const IZRC2ChartCollection* C = Collections->Get(I);
    // Null collections are skipped; each other collection becomes its own item through a
    // one-collection manager.
    if (!C) continue;
    KvString Name;
    C->GetName(&Name);
    TKvPtr<IZRC2ChartCollectionManager> M(ZRC2ChartCollectionManagerCreateEmpty());
    M->CreateCollection(Name.View())->Assign(C);
    AddSaved(W, FileName, NavBackupCollections, KvToQString(Name),
             SafeFileName(KvToQString(Name), QStringLiteral("Collection")) + QStringLiteral(".Collections"), *M);
  }
}

}  // namespace

INavBackup* NavBackupCreate(KvStrView FileName, int32_t Mode, TNavLogbookPictureCallback Callback, IKvError*& Error) {
  (void)Mode;  // both modes read the same: the manifest now, item files at ExtractTo
  // The file name is made absolute before opening, so messages and the raw read in FindDatabase
  // use one path.
  auto Backup = std::make_unique<TNavBackup>(QFileInfo(KvToQString(FileName)).absoluteFilePath(), Callback);
  try {
    Backup->Open();
  } catch (const EBackup& E) {
    // An EBackup without a code is reported as an invalid container; on any failure the object is
    // destroyed and nullptr returned.
    KvSetError(Error, E.Code ? E.Code : NavBackupErrorInvalid, QString::fromUtf8(E.what()));
    return nullptr;
  }
  // On success the caller owns the returned object.
  return Backup.release();
}

namespace {

// What both writers share: everything but the database, which Database adds to W.
struct TWriteParts {
  // Parts not given stay empty, and ListTexts and the writers treat their null lists as empty.
  int32_t Contents = 0;
  uint8_t Flag = 0;
  QString Text;
  QString RoutePlanFile;
  const IKvStrList* TrackFiles = nullptr;
  const IKvStrList* PolarFiles = nullptr;
  const IKvStrList* LogbookFiles = nullptr;
  const IKvStrList* RoutePlanNames = nullptr;
  const IZRC2ChartCollectionList* Collections = nullptr;
  const ITxtFormatProfileList* RouteProfiles = nullptr;
  const ITxtFormatProfileList* WaypointProfiles = nullptr;
};

template <typename TDatabase>
bool WriteContainer(KvStrView FileNameView, TWriteParts P, const TDatabase& Database, IKvError*& Error) {
  const QString FileName = QFileInfo(KvToQString(FileNameView)).absoluteFilePath();
  // Unknown bits are dropped before anything is decided, so the manifest's contents equal what is
  // actually written.
  const int32_t Contents = P.Contents & NavBackupAll;
  try {
    TWriter W(FileName);
    QJsonObject Manifest{{"format", QLatin1String(FormatName)},
                         {"version", NavBackupFormatVersion},
                         {"contents", Contents},
                         {"flag", int(P.Flag)},
                         {"text", P.Text}};
    if (Contents & NavBackupDatabase) {
      // Database is the caller's lambda: it either builds and stages a database or names an
      // existing file.
      Database(W, FileName);
      // A route plan file is written only beside a database, matching Open, which looks for it
      // only then.
      if (!P.RoutePlanFile.isEmpty()) {
        W.AddFile(QString::fromLatin1(RoutePlanEntry), P.RoutePlanFile);
        Manifest.insert("routePlanFile", QLatin1String(RoutePlanEntry));
      }
    }
    if (Contents & NavBackupCollections) WriteCollections(W, FileName, P.Collections);
    if (Contents & NavBackupLogbooks)
      for (const QString& F : ListTexts(P.LogbookFiles)) WriteLogbook(W, FileName, F);
    if (Contents & NavBackupRouteProfiles) WriteProfiles(W, FileName, NavBackupRouteProfiles, P.RouteProfiles);
    if (Contents & NavBackupWaypointProfiles)
      WriteProfiles(W, FileName, NavBackupWaypointProfiles, P.WaypointProfiles);
    if (Contents & NavBackupTracks) {
      for (const QString& F : ListTexts(P.TrackFiles)) {
        KvString Name;
        IKvError* TrackError = nullptr;
        // A failed name lookup ends the write only when it set an error; otherwise the track is
        // stored with an empty name.
        if (!NavTrackGetNameFromFile(F.toStdString(), Name, TrackError)) Check(TrackError, FileName);
        const QString Plain = PlainFileName(F);
        // Tracks sharing a plain name do not clash, since each item gets its own entry folder.
        W.AddItem(NavBackupTracks, KvToQString(Name), {{Plain, F}});
      }
    }
    if (Contents & NavBackupPolars) {
      for (const QString& F : ListTexts(P.PolarFiles)) {
        const QFileInfo Info(F);
        if (!Info.isFile()) throw EBackup(WriteFailText(FileName, QStringLiteral("%1 missing").arg(FileText(F))));
        // A polar item is named after its file's base name, and a missing file ends the write.
        W.AddItem(NavBackupPolars, Info.completeBaseName(), {{PlainFileName(F), F}});
      }
    }
    QJsonArray Plans;
    for (const QString& Name : ListTexts(P.RoutePlanNames)) Plans.append(Name);
    // The routePlans array is always written, empty when no names were given.
    Manifest.insert("routePlans", Plans);
    W.Write(Manifest);
    return true;
  } catch (const EBackup& E) {
    KvSetError(Error, E.Code, QString::fromUtf8(E.what()));
    return false;
  }
}

struct TSqliteCloser {
  // sqlite3_close_v2 also accepts a null handle, so a failed open can go through this deleter.
  void operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }
};
using TSqlitePtr = std::unique_ptr<sqlite3, TSqliteCloser>;

// A null handle after sqlite3_open_v2 means the connection could not even be allocated.
QString SqliteText(sqlite3* Db) { return QString::fromUtf8(Db ? sqlite3_errmsg(Db) : "out of memory"); }

// The first column of the first row of Sql, "" without one.
QString FirstText(sqlite3* Db, const char* Sql) {
  sqlite3_stmt* S = nullptr;
  QString Text;
  // A failed prepare or a statement with no row leaves Text empty; a NULL column gives "" as well.
  if (sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr) == SQLITE_OK && sqlite3_step(S) == SQLITE_ROW) {
    const auto* T = reinterpret_cast<const char*>(sqlite3_column_text(S, 0));
    Text = QString::fromUtf8(T ? T : "");
  }
  // Finalising a statement that was never prepared does nothing, so this runs on every path.
  sqlite3_finalize(S);
  return Text;
}

}  // namespace

bool NavBackupWrite(KvStrView FileNameView, int32_t Contents, uint8_t Flag, KvStrView Text,
                    const IWaypointGroupList* Groups, const IWaypointRouteList* Routes,
                    const IWaypointTypeList* Types, const IWaypointList* Waypoints, const IKvStrList* TrackFiles,
                    const IKvStrList* PolarFiles, const IKvStrList* LogbookFiles, const IKvStrList* RoutePlanNames,
                    const IZRC2ChartCollectionList* Collections, const ITxtFormatProfileList* RouteProfiles,
                    const ITxtFormatProfileList* WaypointProfiles, IKvError*& Error) {
  TWriteParts P;
  P.Contents = Contents;
  P.Flag = Flag;
  P.Text = KvToQString(Text);
  P.TrackFiles = TrackFiles;
  P.PolarFiles = PolarFiles;
  P.LogbookFiles = LogbookFiles;
  P.RoutePlanNames = RoutePlanNames;
  P.Collections = Collections;
  P.RouteProfiles = RouteProfiles;
  P.WaypointProfiles = WaypointProfiles;
  return WriteContainer(
      FileNameView, P,
      [&](TWriter& W, const QString& FileName) { WriteDatabase(W, FileName, Groups, Routes, Types, Waypoints); },
      Error);
}

bool NavBackupWriteFiles(KvStrView FileName, int32_t Contents, const TNavBackupFiles& Files, IKvError*& Error) {
  TWriteParts P;
  P.Contents = Contents;
  P.RoutePlanFile = QString::fromStdString(Files.RoutePlanFile);
  P.TrackFiles = Files.TrackFiles;
  P.PolarFiles = Files.PolarFiles;
  P.LogbookFiles = Files.LogbookFiles;
  P.Collections = Files.Collections;
  P.RouteProfiles = Files.RouteProfiles;
  P.WaypointProfiles = Files.WaypointProfiles;
  const QString Database = QString::fromStdString(Files.DatabaseFile);
  return WriteContainer(
      FileName, P,
      [&](TWriter& W, const QString& Name) {
        if (Database.isEmpty()) throw EBackup(WriteFailText(Name, QStringLiteral("no database")));
        W.SetDatabase(Database);
      },
      Error);
}

bool NavBackupSnapshotDatabase(KvStrView SourceView, KvStrView TargetView, bool Untrusted, IKvError*& Error) {
  const QString Source = QFileInfo(KvToQString(SourceView)).absoluteFilePath();
  const QString Target = QFileInfo(KvToQString(TargetView)).absoluteFilePath();
  const auto Fail = [&](const QString& Reason) {
    KvSetError(Error, WriteFailText(Target, QStringLiteral("%1: %2").arg(FileText(Source), Reason)));
    return false;
  };
  // Every failure below is reported through Fail, which names both files and returns false.
  if (!QFileInfo(Source).isFile()) return Fail(QStringLiteral("missing"));
  // A link at the target is refused before anything is copied.
  if (QFileInfo(Target).isSymLink()) return Fail(QStringLiteral("target is a link"));
  sqlite3* Raw = nullptr;
  // The source is opened read-only, and with Untrusted a link in its path is refused.
  const int Flags = SQLITE_OPEN_READONLY | (Untrusted ? SQLITE_OPEN_NOFOLLOW : 0);
  int Rc = sqlite3_open_v2(QFile::encodeName(Source).constData(), &Raw, Flags, nullptr);
  TSqlitePtr In(Raw);
  if (Rc != SQLITE_OK) return Fail(SqliteText(In.get()));
  // Waits up to 5 seconds when another connection holds a lock, instead of failing at once.
  sqlite3_busy_timeout(In.get(), 5000);
  if (Untrusted) {
    // With Untrusted, the source connection is restricted before anything in it is read: defensive
    // mode on, its schema not relied upon, triggers and views disabled.
    sqlite3_db_config(In.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(In.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(In.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(In.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    const QString Check = FirstText(In.get(), "PRAGMA quick_check");
    // An empty result reports SQLite's own error text instead.
    if (Check != QLatin1String("ok")) return Fail(Check.isEmpty() ? SqliteText(In.get()) : Check);
    // Only tables and indexes may exist, so any view or trigger makes the file not a plain
    // database.
    if (FirstText(In.get(), "SELECT count(*) FROM sqlite_master WHERE type NOT IN ('table','index')") !=
        QLatin1String("0"))
      return Fail(QStringLiteral("not a plain database"));
  }
  // The copy is built beside the target so the rename stays on one file system.
  QTemporaryFile Temp(QFileInfo(Target).absolutePath() + QStringLiteral("/.snapshot-XXXXXX"));
  if (!Temp.open()) return Fail(Temp.errorString());
  // Closed so SQLite can open it by name; the empty file opens as an empty database.
  Temp.close();
  Raw = nullptr;
  Rc = sqlite3_open_v2(QFile::encodeName(Temp.fileName()).constData(), &Raw, SQLITE_OPEN_READWRITE, nullptr);
  TSqlitePtr Out(Raw);
  if (Rc != SQLITE_OK) return Fail(SqliteText(Out.get()));
  // One step over all pages: the source is read inside one read transaction, so the copy is the
  // database as of one commit whatever its writer does meanwhile.
  sqlite3_backup* B = sqlite3_backup_init(Out.get(), "main", In.get(), "main");
  if (!B) return Fail(SqliteText(Out.get()));
  // -1 copies every page in this one step.
  Rc = sqlite3_backup_step(B, -1);
  // The backup object is finished before its step result is judged, so it is released on both
  // paths.
  sqlite3_backup_finish(B);
  if (Rc != SQLITE_DONE) return Fail(SqliteText(Out.get()));
  // The copy is switched to the rollback journal, so it stands as a single file without a
  // write-ahead log.
  if (sqlite3_exec(Out.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return Fail(SqliteText(Out.get()));
  // Both connections close before the rename, so the copy is complete on disk and no handle still
  // refers to the temporary file.
  Out.reset();
  In.reset();
  if (std::rename(QFile::encodeName(Temp.fileName()).constData(), QFile::encodeName(Target).constData()) != 0)
    return Fail(QStringLiteral("rename failed"));
  // Once renamed, the copy is the target and must not be removed with the temporary file.
  Temp.setAutoRemove(false);
  return true;
}
