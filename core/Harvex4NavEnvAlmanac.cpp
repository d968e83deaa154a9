// The almanac database of the navigation environment: one waypoint group per installed water
// almanac, one waypoint per harbour, each linked to the entry file the marina facilities panel
// shows. Refreshed at every start; a complete group is left as it is, so a normal start only
// checks that files exist.

#include "Harvex4NavEnv.h"

#include "AppReg.h"
#include "KvFileIO.h"
#include "KvGraphics.h"
#include "KvLibBinding.h"
#include "KvLibWaypoints.h"
#include "KvWaterAlmanacs.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvProgInfo.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr TGUID AlmanacDatabaseGuid = {0x04AE4389, 0x9084, 0x452A, {0xAA, 0x33, 0x7A, 0x1E, 0x0E, 0xEB, 0x38, 0x3F}};
constexpr char AlmanacDatabaseName[] = "Almanac database";
// Names of the stored format: the type, and the groups as this name + a blank + the almanac's title.
constexpr char AlmanacTypeName[] = "Jachthavenvoorzieningen";
constexpr char AlmanacLinkKind[] = "WaterAlmanac";
constexpr double Degree = std::numbers::pi / 180;

const TLanguageStrings TextNoAlmanacIcon = {"Could not load the alamanac icon",
                                            "Kon het almanakpictogram niet laden",
                                            "Das Almanach-Symbol konnte nicht geladen werden",
                                            "Impossible de charger l'icône de l'almanach",
                                            "No se pudo cargar el icono del almanaque",
                                            "Impossibile caricare l'icona dell'almanacco",
                                            "Almanakikonet kunne ikke indlæses",
                                            "Det gick inte att läsa in almanacksikonen"};
const TLanguageStrings TextNoTypeName = {
    "Failed to set water almanac tye name to \"Jachthavenvoorzieningen\"",
    "Kon de naam van het wateralmanaktype niet op \"Jachthavenvoorzieningen\" zetten",
    "Der Name des Wasseralmanach-Typs konnte nicht auf \"Jachthavenvoorzieningen\" gesetzt werden",
    "Impossible de nommer le type de l'almanach nautique \"Jachthavenvoorzieningen\"",
    "No se pudo poner el nombre \"Jachthavenvoorzieningen\" al tipo del almanaque náutico",
    "Impossibile dare il nome \"Jachthavenvoorzieningen\" al tipo dell'almanacco nautico",
    "Vandalmanakkens type kunne ikke få navnet \"Jachthavenvoorzieningen\"",
    "Det gick inte att ge sjöalmanackans typ namnet \"Jachthavenvoorzieningen\""};
const TLanguageStrings TextNoAlmanacFolder = {"Could not create the folder for the almanac",
                                              "Kon de map voor de almanak niet aanmaken",
                                              "Der Ordner für den Almanach konnte nicht angelegt werden",
                                              "Impossible de créer le dossier de l'almanach",
                                              "No se pudo crear la carpeta del almanaque",
                                              "Impossibile creare la cartella dell'almanacco",
                                              "Mappen til almanakken kunne ikke oprettes",
                                              "Det gick inte att skapa mappen för almanackan"};
const TLanguageStrings TextNoClearName = {"Failed to clear name of water almanac item",
                                          "Kon de naam van een wateralmanak-item niet wissen",
                                          "Der Name eines Wasseralmanach-Eintrags konnte nicht gelöscht werden",
                                          "Impossible d'effacer le nom d'un élément de l'almanach nautique",
                                          "No se pudo borrar el nombre de un elemento del almanaque náutico",
                                          "Impossibile cancellare il nome di un elemento dell'almanacco nautico",
                                          "Navnet på et element i vandalmanakken kunne ikke slettes",
                                          "Det gick inte att radera namnet på en post i sjöalmanackan"};
const TLanguageStrings TextNoRemoveItem = {"Failed to remove water almanac item",
                                           "Kon een wateralmanak-item niet verwijderen",
                                           "Ein Wasseralmanach-Eintrag konnte nicht entfernt werden",
                                           "Impossible de supprimer un élément de l'almanach nautique",
                                           "No se pudo quitar un elemento del almanaque náutico",
                                           "Impossibile rimuovere un elemento dell'almanacco nautico",
                                           "Et element i vandalmanakken kunne ikke fjernes",
                                           "Det gick inte att ta bort en post i sjöalmanackan"};
const TLanguageStrings TextNoRemoveGroup = {"Failed to remove water almanac group",
                                            "Kon een wateralmanakgroep niet verwijderen",
                                            "Eine Wasseralmanach-Gruppe konnte nicht entfernt werden",
                                            "Impossible de supprimer un groupe de l'almanach nautique",
                                            "No se pudo quitar un grupo del almanaque náutico",
                                            "Impossibile rimuovere un gruppo dell'almanacco nautico",
                                            "En gruppe i vandalmanakken kunne ikke fjernes",
                                            "Det gick inte att ta bort en grupp i sjöalmanackan"};
const TLanguageStrings TextNoDatabaseFolder = {"Could not create the almanac database folder",
                                               "Kon de map voor de almanakdatabase niet aanmaken",
                                               "Der Ordner der Almanach-Datenbank konnte nicht angelegt werden",
                                               "Impossible de créer le dossier de la base de données des almanachs",
                                               "No se pudo crear la carpeta de la base de datos de almanaques",
                                               "Impossibile creare la cartella del database degli almanacchi",
                                               "Mappen til almanakdatabasen kunne ikke oprettes",
                                               "Det gick inte att skapa mappen för almanacksdatabasen"};
const TLanguageStrings TextNoSaveDatabase = {"Could not save the almanac database file",
                                             "Kon het almanakdatabasebestand niet opslaan",
                                             "Die Almanach-Datenbankdatei konnte nicht gespeichert werden",
                                             "Impossible d'enregistrer le fichier de la base de données des almanachs",
                                             "No se pudo guardar el archivo de la base de datos de almanaques",
                                             "Impossibile salvare il file del database degli almanacchi",
                                             "Almanakdatabasefilen kunne ikke gemmes",
                                             "Det gick inte att spara almanacksdatabasfilen"};

// Ends the database's update bracket on every way out.
class TUpdating {
 public:
  explicit TUpdating(IWaypointDatabase* Database) : FDatabase(Database) { FDatabase->SetUpdating(WaypointUpdateBegin); }
  ~TUpdating() { End(); }
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;
  void End() {
    if (FDatabase) FDatabase->SetUpdating(WaypointUpdateEnd);
    FDatabase = nullptr;
  }

 private:
  IWaypointDatabase* FDatabase;
};

QString LinkTarget(const IWaypoint* Waypoint) {
  return Waypoint->GetLinkCount() > 0 ? GetWaypointLinkTarget(Waypoint->GetLink(0)) : QString();
}

// The pictures an entry file lists; none when it is missing or does not read. Safe on any thread.
std::optional<QStringList> ReadEntryFile(const QString& EntryFile) {
  try {
    // A missing entry file throws as well.
    return TWAEntryFile::LoadFromFile(EntryFile)->Lines;
  } catch (const Exception&) {
    return std::nullopt;
  }
}

// Whether every picture of an entry file exists. Known: pictures the almanac scan has just found
// (they need no second look-up).
bool ArePicturesThere(const QStringList& Lines, const QSet<QString>& Known) {
  for (const QString& Line : Lines)
    if (!Known.contains(Line) && !QFileInfo::exists(Line)) return false;
  return true;
}

// Whether the entry file exists, reads, and every picture it lists exists. Safe on any thread.
bool IsEntryFileComplete(const QString& EntryFile, const QSet<QString>& Known) {
  const std::optional<QStringList> Lines = ReadEntryFile(EntryFile);
  return Lines && ArePicturesThere(*Lines, Known);
}

// The entry file of every waypoint of a group, or none when a waypoint has no positive further
// number (the drawing scale here) or no link to an entry file.
std::optional<std::vector<QString>> EntryFilesOf(const IWaypointGroup* Group) {
  std::vector<QString> Files;
  for (int32_t I = Group->GetWaypointCount() - 1; I >= 0; --I) {
    const IWaypoint* Waypoint = Group->GetWaypoint(I);
    QString EntryFile;
    if (!(Waypoint->GetScale() > 0) || !ParseAlmanacLink(LinkTarget(Waypoint), EntryFile)) return std::nullopt;
    Files.push_back(EntryFile);
  }
  return Files;
}

size_t ReadingThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4); }

// Every waypoint has its positive further number (the drawing scale here), a link to an entry
// file, and that entry file is complete. The entry files are read on a few threads side by side:
// a start reads thousands of them, and the time goes into waiting for the file system.
bool IsAlmanacGroupComplete(const IWaypointGroup* Group, const QSet<QString>& Known) {
  const std::optional<std::vector<QString>> Linked = EntryFilesOf(Group);
  if (!Linked) return false;
  const std::vector<QString>& Files = *Linked;
  const size_t Threads = ReadingThreads();
  const size_t Chunk = (Files.size() + Threads - 1) / Threads;
  std::atomic<bool> Complete = true;
  std::vector<std::future<void>> Parts;
  for (size_t First = 0; First < Files.size(); First += Chunk)
    Parts.push_back(std::async(std::launch::async, [&, First] {
      const size_t End = std::min(Files.size(), First + Chunk);
      for (size_t I = First; I < End && Complete; ++I)
        if (!IsEntryFileComplete(Files[I], Known)) Complete = false;
    }));
  for (auto& Part : Parts) Part.get();
  return Complete;
}

QString WithSlash(const QString& Folder) {
  return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

}  // namespace

// The entry files of every group of the database, read on a few threads from the moment it is
// made: a start reads thousands of them, and while they are read the almanacs are scanned, which
// a group's check needs first. The groups are looked at on the making thread only.
class TAlmanacEntryReads {
 public:
  const IWaypointDatabase* Database() const { return FDatabase; }
  explicit TAlmanacEntryReads(const IWaypointDatabase* Database) : FDatabase(Database) {
    for (int32_t G = 0; G < Database->GetGroupCount(); ++G) {
      const IWaypointGroup* Group = Database->GetGroup(G);
      std::optional<std::vector<QString>> Linked = EntryFilesOf(Group);
      TRange& Range = FGroups[Group];
      Range.Linked = Linked.has_value();
      Range.First = FFiles.size();
      if (Linked) FFiles.insert(FFiles.end(), Linked->begin(), Linked->end());
      Range.End = FFiles.size();
    }
    FLines.resize(FFiles.size());
    for (size_t T = 0; T < std::min(ReadingThreads(), FFiles.size()); ++T)
      FReaders.push_back(std::async(std::launch::async, [this] {
        for (size_t I = FNext++; I < FFiles.size() && !FStop; I = FNext++) FLines[I] = ReadEntryFile(FFiles[I]);
      }));
  }
  ~TAlmanacEntryReads() {
    FStop = true;
    for (auto& Reader : FReaders)
      if (Reader.valid()) Reader.wait();
  }
  TAlmanacEntryReads(const TAlmanacEntryReads&) = delete;
  TAlmanacEntryReads& operator=(const TAlmanacEntryReads&) = delete;

  // What IsAlmanacGroupComplete tells of the group as its files were when this was made.
  bool IsComplete(const IWaypointGroup* Group, const QSet<QString>& Known) {
    for (auto& Reader : FReaders)
      if (Reader.valid()) Reader.get();
    const auto It = FGroups.find(Group);
    if (It == FGroups.end()) return IsAlmanacGroupComplete(Group, Known);
    if (!It->second.Linked) return false;
    for (size_t I = It->second.First; I < It->second.End; ++I)
      if (!FLines[I] || !ArePicturesThere(*FLines[I], Known)) return false;
    return true;
  }

 private:
  struct TRange {
    bool Linked = false;
    size_t First = 0, End = 0;
  };
  const IWaypointDatabase* FDatabase;
  std::map<const IWaypointGroup*, TRange> FGroups;
  std::vector<QString> FFiles;
  std::vector<std::optional<QStringList>> FLines;
  std::atomic<size_t> FNext = 0;
  std::atomic<bool> FStop = false;
  std::vector<std::future<void>> FReaders;
};

void TAlmanacEntryReadsDeleter::operator()(TAlmanacEntryReads* Reads) const { delete Reads; }

void THarvex4NavEnv::StartAlmanacEntryReads() {
  FAlmanacReads.reset(AlmanacDatabase ? new TAlmanacEntryReads(AlmanacDatabase) : nullptr);
}

void THarvex4NavEnv::BuildAlmanacDatabase() {
  IKvError* Error = nullptr;
  // The entry files read since the database opened, which tell its groups.
  std::unique_ptr<TAlmanacEntryReads, TAlmanacEntryReadsDeleter> Begun = std::move(FAlmanacReads);
  // A database without its type (made by someone else) is made again from the almanacs.
  if (AlmanacDatabase && AlmanacDatabase->GetTypeCount() == 0) {
    Begun.reset();
    AlmanacDatabase->Delete();
    AlmanacDatabase = nullptr;
  }
  IWaypointType* Type = nullptr;
  if (!AlmanacDatabase) {
    // A file that did not open holds nothing the almanacs do not: it makes way for the new one
    // (the store never writes over a file it cannot read).
    if (QFileInfo::exists(AlmanacDatabaseFile)) {
      qWarning("Almanac database not readable, built again: %s", qUtf8Printable(AlmanacDatabaseFile));
      QFile::remove(AlmanacDatabaseFile);
    }
    AlmanacDatabase =
        CreateWaypointDatabase(WaypointManager.get(), QString::fromLatin1(AlmanacDatabaseName), 0, AlmanacDatabaseGuid);
    TUpdating Creating(AlmanacDatabase);
    const QString IconFile = ProgInfoProgramFolder(GetProgInfo()) + QStringLiteral("Images/Almanac.tga");
    TKvPtr<IBmp32> Icon(Bmp32Create(0, 0, 0));
    KvBitmapLoadFile(*Icon, IconFile, KvLoadKeepAlpha, Error, 0);
    RaiseKvError(Error, LangStr(TextNoAlmanacIcon) + TwoLineBreaks() + FileNameLine(IconFile));
    Type = AddWaypointType(AlmanacDatabase, Icon.get(), Icon.get(), false, 12, 12, 10, 0, 0xFF000000, 8, 0, 0xFF000000,
                           8, 0, 0xFF000000, Error);
    RaiseKvError(Error);
    SetWaypointItemName(Type, QString::fromLatin1(AlmanacTypeName), Error);
    RaiseKvError(Error, LangStr(TextNoTypeName));
  } else {
    Type = AlmanacDatabase->GetType(0);
  }

  TUpdating Updating(AlmanacDatabase);
  // Renaming marks the database changed: only done when needed, so that an unchanged database is
  // not written again at every start.
  if (GetWaypointDatabaseName(AlmanacDatabase) != QLatin1String(AlmanacDatabaseName) ||
      !AlmanacDatabase->IsReadOnly()) {
    SetWaypointDatabaseName(AlmanacDatabase, QString::fromLatin1(AlmanacDatabaseName), WaypointDatabaseReadOnly, Error);
    RaiseKvError(Error);
  }

  if (!Begun || Begun->Database() != AlmanacDatabase) Begun.reset(new TAlmanacEntryReads(AlmanacDatabase));
  TAlmanacEntryReads& Reads = *Begun;
  // A start began reading the almanacs before it opened the database.
  const std::unique_ptr<TWaterAlmanacScan> Scan = std::move(FAlmanacScan);
  const TInstalledWaterAlmanacs Installed =
      Scan ? TInstalledWaterAlmanacs(std::move(*Scan)) : TInstalledWaterAlmanacs();
  // Once entry files were deleted or written, the reads made before may no longer tell the files.
  bool FilesChanged = false;
  TKvPtr<IWaypointGroupList> Stale(WaypointGroupListCreate(0));
  for (int32_t I = 0; I < AlmanacDatabase->GetGroupCount(); ++I) Stale->Add(AlmanacDatabase->GetGroup(I));
  AlmanacPictureFolders.clear();

  // An almanac's group is named after its title and its entry files lie in a folder named after
  // its file: a second almanac with either of the first's would take the first's over.
  QSet<QString> Names, Folders;
  for (int32_t A = 0; A < Installed.GetCount(); ++A) {
    const TWaterAlmanac* Almanac = Installed.GetItem(A);
    const QString Name = QString::fromLatin1(AlmanacTypeName) + QLatin1Char(' ') + Almanac->Title;
    const QString Folder = AlmanacFolder + QFileInfo(Almanac->FileName).completeBaseName() + QLatin1Char('/');
    if (Names.contains(Name) || Folders.contains(Folder)) {
      qWarning("Almanac left out, another has its title or file name: %s", qUtf8Printable(Almanac->FileName));
      continue;
    }
    Names.insert(Name);
    Folders.insert(Folder);
    AlmanacPictureFolders.append(Almanac->Folder());
    IWaypointGroup* Group = nullptr;
    int32_t Index = -1;
    if (FindWaypointGroupByName(AlmanacDatabase, Name, Index)) {
      Group = AlmanacDatabase->GetGroup(Index);
      Stale->Remove(Group);
      QSet<QString> Known;
      for (const auto& Harbour : Almanac->Groups)
        for (const auto& Entry : Harbour->Entries) Known.insert(Entry->EntryFileName);
      if (!(FilesChanged ? IsAlmanacGroupComplete(Group, Known) : Reads.IsComplete(Group, Known))) {
        FilesChanged = true;
        RemoveAlmanacGroup(Group);
        Group = nullptr;
      }
    }
    if (Group) continue;
    FilesChanged = true;

    Group = AlmanacDatabase->AddGroup(Error);
    RaiseKvError(Error);
    SetWaypointItemName(Group, Name, Error);
    RaiseKvError(Error);
    if (!QFileInfo(Folder).isDir()) {
      KvDirCreate(Folder, Error);
      RaiseKvError(Error, LangStr(TextNoAlmanacFolder) + TwoLineBreaks() + LangStr(HarvexTexts::FolderName) + Folder);
    }
    for (int32_t G = 0; G < Almanac->GetGroupCount(); ++G) {
      const TWAEntryList* Harbour = Almanac->GetGroup(G);
      const QString EntryFile = Folder + QStringLiteral("Entries_%1.wal").arg(G, 4, 10, QLatin1Char('0'));
      TWAEntryFile::CreateFromEntryList(*Harbour)->SaveToFile(EntryFile);
      IWaypoint* Waypoint =
          AlmanacDatabase->AddWaypoint({Harbour->Position[0] * Degree, Harbour->Position[1] * Degree, 0}, Type, Error);
      RaiseKvError(Error);
      SetWaypointItemName(Waypoint, QString(), Error);
      RaiseKvError(Error, LangStr(TextNoClearName));
      AddWaypointLink(Waypoint, QString::fromLatin1(AlmanacLinkKind), QStringLiteral("file://") + EntryFile, Error);
      RaiseKvError(Error);
      Group->AddWaypoint(Waypoint, Error);
      RaiseKvError(Error);
    }
  }

  for (int32_t I = Stale->GetCount() - 1; I >= 0; --I) RemoveAlmanacGroup(Stale->GetItem(I));
  Updating.End();

  if (AlmanacDatabase->GetGroupCount() > 0) {
    if (!AlmanacDatabase->IsModified()) return;
    if (!QFileInfo(AlmanacFolder).isDir()) {
      KvDirCreate(AlmanacFolder, Error);
      RaiseKvError(Error,
                   LangStr(TextNoDatabaseFolder) + TwoLineBreaks() + LangStr(HarvexTexts::FolderName) + AlmanacFolder);
    }
    SaveWaypointDatabase(AlmanacDatabase, AlmanacDatabaseFile, Error);
    RaiseKvError(Error, LangStr(TextNoSaveDatabase) + TwoLineBreaks() + FileNameLine(AlmanacDatabaseFile));
    return;
  }
  AlmanacDatabase->Delete();
  AlmanacDatabase = nullptr;
  if (QFileInfo::exists(AlmanacDatabaseFile)) QFile::remove(AlmanacDatabaseFile);
}

void THarvex4NavEnv::RemoveAlmanacGroup(IWaypointGroup* Group) {
  IKvError* Error = nullptr;
  QString Folder;
  for (int32_t I = Group->GetWaypointCount() - 1; I >= 0; --I) {
    IWaypoint* Waypoint = Group->GetWaypoint(I);
    QString EntryFile;
    // Only our own entry files: a link that points elsewhere never deletes anything.
    if (ParseAlmanacLink(LinkTarget(Waypoint), EntryFile) && IsFileInsideFolder(EntryFile, AlmanacFolder)) {
      if (Folder.isEmpty()) Folder = QFileInfo(EntryFile).absolutePath();
      QFile::remove(EntryFile);
    }
    Waypoint->Delete(Error);
    RaiseKvError(Error, LangStr(TextNoRemoveItem));
  }
  Group->Delete(Error);
  RaiseKvError(Error, LangStr(TextNoRemoveGroup));
  if (!Folder.isEmpty() && QFileInfo(Folder).isDir()) DeleteFolderTreeIfEmpty(WithSlash(Folder));
}
