#include "UserDataBackup.h"

#include "FrmBackup.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvFileIO.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/profiles/KvTxtFormatProfileList.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/routes/KvPolarDiagram.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const TLanguageStrings TextBackupFailed = {
    "The backup could not be made.\r\n\r\n%1",
    "De back-up kon niet worden gemaakt.\r\n\r\n%1",
    "Die Sicherung konnte nicht erstellt werden.\r\n\r\n%1",
    "La sauvegarde n'a pas pu être créée.\r\n\r\n%1",
    "No se pudo crear la copia de seguridad.\r\n\r\n%1",
    "Non è stato possibile creare il backup.\r\n\r\n%1",
    "Sikkerhedskopien kunne ikke oprettes.\r\n\r\n%1",
    "Säkerhetskopian kunde inte skapas.\r\n\r\n%1"};
const TLanguageStrings TextBackupMade = {"The backup has been saved as:\r\n%1",
                                         "De back-up is opgeslagen als:\r\n%1",
                                         "Die Sicherung wurde gespeichert als:\r\n%1",
                                         "La sauvegarde a été enregistrée sous :\r\n%1",
                                         "La copia de seguridad se ha guardado como:\r\n%1",
                                         "Il backup è stato salvato come:\r\n%1",
                                         "Sikkerhedskopien er gemt som:\r\n%1",
                                         "Säkerhetskopian har sparats som:\r\n%1"};
const TLanguageStrings TextRestoreNothingChanged = {
    "The backup could not be restored. Your data has not been changed.\r\n\r\n%1",
    "De back-up kon niet worden teruggezet. Uw gegevens zijn niet gewijzigd.\r\n\r\n%1",
    "Die Sicherung konnte nicht wiederhergestellt werden. Ihre Daten wurden nicht verändert.\r\n\r\n%1",
    "La sauvegarde n'a pas pu être restaurée. Vos données n'ont pas été modifiées.\r\n\r\n%1",
    "No se pudo restaurar la copia de seguridad. Sus datos no se han modificado.\r\n\r\n%1",
    "Non è stato possibile ripristinare il backup. I dati non sono stati modificati.\r\n\r\n%1",
    "Sikkerhedskopien kunne ikke gendannes. Dine data er ikke ændret.\r\n\r\n%1",
    "Säkerhetskopian kunde inte återställas. Dina data har inte ändrats.\r\n\r\n%1"};
const TLanguageStrings TextRestorePutBack = {
    "The backup could not be restored. Your previous data has been put back.\r\n\r\n%1",
    "De back-up kon niet worden teruggezet. Uw vorige gegevens zijn teruggeplaatst.\r\n\r\n%1",
    "Die Sicherung konnte nicht wiederhergestellt werden. Ihre bisherigen Daten wurden zurückgelegt.\r\n\r\n%1",
    "La sauvegarde n'a pas pu être restaurée. Vos données précédentes ont été remises en place.\r\n\r\n%1",
    "No se pudo restaurar la copia de seguridad. Se han vuelto a colocar sus datos anteriores.\r\n\r\n%1",
    "Non è stato possibile ripristinare il backup. I dati precedenti sono stati rimessi al loro posto.\r\n\r\n%1",
    "Sikkerhedskopien kunne ikke gendannes. Dine tidligere data er lagt tilbage.\r\n\r\n%1",
    "Säkerhetskopian kunde inte återställas. Dina tidigare data har lagts tillbaka.\r\n\r\n%1"};
const TLanguageStrings TextRestoreNotBack = {
    "The backup could not be restored, and your previous data could not all be put back. What could not be "
    "put back is in the folder:\r\n%2\r\n\r\n%1",
    "De back-up kon niet worden teruggezet en uw vorige gegevens konden niet allemaal worden teruggeplaatst. "
    "Wat niet kon worden teruggeplaatst, staat in de map:\r\n%2\r\n\r\n%1",
    "Die Sicherung konnte nicht wiederhergestellt werden, und Ihre bisherigen Daten konnten nicht alle "
    "zurückgelegt werden. Was nicht zurückgelegt werden konnte, liegt im Ordner:\r\n%2\r\n\r\n%1",
    "La sauvegarde n'a pas pu être restaurée et vos données précédentes n'ont pas toutes pu être remises en "
    "place. Ce qui n'a pas pu l'être se trouve dans le dossier :\r\n%2\r\n\r\n%1",
    "No se pudo restaurar la copia de seguridad y no se pudieron volver a colocar todos sus datos anteriores. "
    "Lo que no se pudo colocar está en la carpeta:\r\n%2\r\n\r\n%1",
    "Non è stato possibile ripristinare il backup e non tutti i dati precedenti sono stati rimessi al loro "
    "posto. Ciò che non è stato possibile rimettere si trova nella cartella:\r\n%2\r\n\r\n%1",
    "Sikkerhedskopien kunne ikke gendannes, og dine tidligere data kunne ikke alle lægges tilbage. Det, der "
    "ikke kunne lægges tilbage, ligger i mappen:\r\n%2\r\n\r\n%1",
    "Säkerhetskopian kunde inte återställas och alla dina tidigare data kunde inte läggas tillbaka. Det som "
    "inte kunde läggas tillbaka finns i mappen:\r\n%2\r\n\r\n%1"};
const TLanguageStrings TextNothingToRestore = {
    "The backup holds none of the chosen items.", "De back-up bevat geen van de gekozen onderdelen.",
    "Die Sicherung enthält keines der gewählten Elemente.", "La sauvegarde ne contient aucun des éléments choisis.",
    "La copia de seguridad no contiene ninguno de los elementos elegidos.",
    "Il backup non contiene nessuno degli elementi scelti.",
    "Sikkerhedskopien indeholder ingen af de valgte elementer.",
    "Säkerhetskopian innehåller inget av de valda objekten."};
const TLanguageStrings TextNoUserDatabase = {
    "The user database is not open.", "De gebruikersdatabase is niet geopend.", "Die Benutzerdatenbank ist nicht geöffnet.",
    "La base de données utilisateur n'est pas ouverte.", "La base de datos del usuario no está abierta.",
    "Il database utente non è aperto.", "Brugerdatabasen er ikke åben.", "Användardatabasen är inte öppen."};
const TLanguageStrings TextCannotMove = {
    "Cannot move \"%1\" to \"%2\" (%3).", "Kan \"%1\" niet verplaatsen naar \"%2\" (%3).",
    "\"%1\" kann nicht nach \"%2\" verschoben werden (%3).", "Impossible de déplacer « %1 » vers « %2 » (%3).",
    "No se puede mover \"%1\" a \"%2\" (%3).", "Impossibile spostare \"%1\" in \"%2\" (%3).",
    "Kan ikke flytte \"%1\" til \"%2\" (%3).", "Det går inte att flytta \"%1\" till \"%2\" (%3)."};
const TLanguageStrings TextCannotCreateFolder = {
    "Cannot create the folder \"%1\".", "Kan de map \"%1\" niet maken.", "Der Ordner \"%1\" kann nicht erstellt werden.",
    "Impossible de créer le dossier « %1 ».", "No se puede crear la carpeta \"%1\".",
    "Impossibile creare la cartella \"%1\".", "Mappen \"%1\" kan ikke oprettes.", "Det går inte att skapa mappen \"%1\"."};
// The dated folder the current data is moved into; %1 the date and time.
const TLanguageStrings TextAsideFolder = {"Before restore %1",
                                          "Voor terugzetten %1",
                                          "Vor Wiederherstellung %1",
                                          "Avant restauration %1",
                                          "Antes de restaurar %1",
                                          "Prima del ripristino %1",
                                          "Før gendannelse %1",
                                          "Före återställning %1"};

const TLanguageStrings TextRestored = {
    "The backup has been restored.\r\n\r\nYour previous data has been kept in the folder:\r\n%1",
    "De back-up is teruggezet.\r\n\r\nUw vorige gegevens zijn bewaard in de map:\r\n%1",
    "Die Sicherung wurde wiederhergestellt.\r\n\r\nIhre bisherigen Daten wurden im Ordner aufbewahrt:\r\n%1",
    "La sauvegarde a été restaurée.\r\n\r\nVos données précédentes sont conservées dans le dossier :\r\n%1",
    "Se ha restaurado la copia de seguridad.\r\n\r\nSus datos anteriores se conservan en la carpeta:\r\n%1",
    "Il backup è stato ripristinato.\r\n\r\nI dati precedenti sono conservati nella cartella:\r\n%1",
    "Sikkerhedskopien er gendannet.\r\n\r\nDine tidligere data er gemt i mappen:\r\n%1",
    "Säkerhetskopian har återställts.\r\n\r\nDina tidigare data finns kvar i mappen:\r\n%1"};

// Files of the backup the restore did not put in place, one "name: reason" a line.
const TLanguageStrings TextLeftOut = {
    "These files of the backup were not restored:\r\n%1",
    "Deze bestanden uit de back-up zijn niet teruggezet:\r\n%1",
    "Diese Dateien der Sicherung wurden nicht wiederhergestellt:\r\n%1",
    "Ces fichiers de la sauvegarde n'ont pas été restaurés :\r\n%1",
    "Estos archivos de la copia de seguridad no se restauraron:\r\n%1",
    "Questi file del backup non sono stati ripristinati:\r\n%1",
    "Disse filer fra sikkerhedskopien blev ikke gendannet:\r\n%1",
    "Dessa filer i säkerhetskopian återställdes inte:\r\n%1"};
// %1 the count that was left out.
const TLanguageStrings TextLeftOutMore = {"... and %1 more", "... en nog %1", "... und %1 weitere",
                                          "... et %1 de plus", "... y %1 más", "... e altri %1",
                                          "... og %1 mere", "... och %1 till"};
// %1 the size limit in MiB.
const TLanguageStrings TextPolarTooLarge = {
    "larger than %1 MiB, not a polar table", "groter dan %1 MiB, geen polaire tabel",
    "größer als %1 MiB, keine Polartabelle", "plus de %1 Mio, pas une table polaire",
    "mayor de %1 MiB, no es una tabla polar", "più grande di %1 MiB, non è una tabella polare",
    "større end %1 MiB, ikke en polartabel", "större än %1 MiB, inte en polartabell"};
// %1 how many polar files the route planner reads.
const TLanguageStrings TextPolarTooMany = {
    "more than %1 polar diagrams", "meer dan %1 polaire diagrammen", "mehr als %1 Polardiagramme",
    "plus de %1 diagrammes polaires", "más de %1 diagramas polares", "più di %1 diagrammi polari",
    "mere end %1 polardiagrammer", "fler än %1 polardiagram"};
// Lines of left-out files a message shows at most.
constexpr int LeftOutLines = 20;

const TLanguageStrings TextInterruptedFinished = {
    "A restore of a backup was interrupted. It has now been completed.\r\n\r\nYour previous data has been kept in "
    "the folder:\r\n%1",
    "Het terugzetten van een back-up is onderbroken. Het is nu voltooid.\r\n\r\nUw vorige gegevens zijn bewaard in "
    "de map:\r\n%1",
    "Eine Wiederherstellung wurde unterbrochen. Sie ist jetzt abgeschlossen.\r\n\r\nIhre bisherigen Daten wurden im "
    "Ordner aufbewahrt:\r\n%1",
    "La restauration d'une sauvegarde a été interrompue. Elle est maintenant terminée.\r\n\r\nVos données "
    "précédentes sont conservées dans le dossier :\r\n%1",
    "Se interrumpió la restauración de una copia de seguridad. Ya se ha completado.\r\n\r\nSus datos anteriores se "
    "conservan en la carpeta:\r\n%1",
    "Il ripristino di un backup è stato interrotto. Ora è stato completato.\r\n\r\nI dati precedenti sono "
    "conservati nella cartella:\r\n%1",
    "En gendannelse af en sikkerhedskopi blev afbrudt. Den er nu fuldført.\r\n\r\nDine tidligere data er gemt i "
    "mappen:\r\n%1",
    "En återställning av en säkerhetskopia avbröts. Den har nu slutförts.\r\n\r\nDina tidigare data finns kvar i "
    "mappen:\r\n%1"};
const TLanguageStrings TextInterruptedUndone = {
    "A restore of a backup was interrupted. It has been undone: your data is as it was before the restore.",
    "Het terugzetten van een back-up is onderbroken. Het is ongedaan gemaakt: uw gegevens zijn zoals voor het "
    "terugzetten.",
    "Eine Wiederherstellung wurde unterbrochen. Sie wurde rückgängig gemacht: Ihre Daten sind wie vor der "
    "Wiederherstellung.",
    "La restauration d'une sauvegarde a été interrompue. Elle a été annulée : vos données sont telles qu'avant la "
    "restauration.",
    "Se interrumpió la restauración de una copia de seguridad. Se ha deshecho: sus datos están como antes de la "
    "restauración.",
    "Il ripristino di un backup è stato interrotto. È stato annullato: i dati sono come prima del ripristino.",
    "En gendannelse af en sikkerhedskopi blev afbrudt. Den er fortrudt: dine data er som før gendannelsen.",
    "En återställning av en säkerhetskopia avbröts. Den har ångrats: dina data är som före återställningen."};

// A wait cursor for the length of a scope.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

QString Native(const QString& Path) { return QDir::toNativeSeparators(Path); }

[[noreturn]] void Fail(IKvError* Error) { throw Exception(KvErrorToStr(Error)); }
void Check(IKvError* Error) {
  if (Error) Fail(Error);
}

QString WithoutSlash(const QString& Path) { return Path.endsWith(u'/') ? Path.chopped(1) : Path; }

QStringList TrackFiles(const QString& Folder) {
  QStringList Files;
  const QDir Dir(Folder);
  for (const QString& Name : Dir.entryList({QStringLiteral("*.trk")}, QDir::Files, QDir::Name))
    Files << Dir.absoluteFilePath(Name);
  return Files;
}

// Every file the user put in the polar folder, read or not: the backup keeps them as they are.
QStringList PolarFiles(const QString& Folder) {
  QStringList Files;
  const QDir Dir(Folder);
  if (!Folder.isEmpty())
    for (const QString& Name : Dir.entryList(QDir::Files, QDir::Name)) Files << Dir.absoluteFilePath(Name);
  return Files;
}

QStringList LogbookFiles(const QString& Folder) {
  QStringList Files;
  if (QFileInfo(Folder).isDir()) FindFiles(Folder, QStringLiteral("Logbook.hvlb"), true, &Files, false);
  Files.sort();
  return Files;
}

TKvPtr<IKvStrList> StrList(const QStringList& Texts) {
  TKvPtr<IKvStrList> List(StrListCreate());
  for (const QString& T : Texts) List->Add(T.toStdString());
  return List;
}

TKvPtr<ITxtFormatProfileList> ProfileList(const ITxtFormatProfileManager* Manager) {
  TKvPtr<ITxtFormatProfileList> List(TxtFormatProfileListCreate());
  for (int32_t I = 0; Manager && I < Manager->GetCount(); ++I) List->Add(Manager->GetProfile(I));
  return List;
}

// A name for a folder of its own: what file systems refuse becomes "_".
QString FolderName(const QString& Name, const QString& Fallback) {
  QString S;
  for (const QChar C : Name)
    S += (C.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(C)) ? QChar(u'_') : C;
  S = S.trimmed();
  while (S.startsWith(u'.')) S.remove(0, 1);
  S.truncate(100);
  return S.isEmpty() ? Fallback : S;
}

// Folder + Name, or with " (2)", " (3)", … when that is taken.
QString UniquePath(const QString& Folder, const QString& Name) {
  QString Path = Folder + Name;
  for (int N = 2; QFileInfo::exists(Path) || QFileInfo(Path).isSymLink(); ++N)
    Path = Folder + QStringLiteral("%1 (%2)").arg(Name).arg(N);
  return Path;
}

void MakeFolder(const QString& Folder) {
  if (!QDir().mkpath(Folder)) throw Exception(LangStr(TextCannotCreateFolder).arg(Native(Folder)));
}

// One place of the user data: what is there now goes aside, the staged copy ("" none) takes it.
struct TPlace {
  QString Current;
  QString Staged;
  bool Database = false;  // the SQLite journal files beside it go along
};

void Rename(const QString& From, const QString& To) {
  if (std::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) != 0)
    throw Exception(LangStr(TextCannotMove).arg(Native(From), Native(To), QString::fromLocal8Bit(std::strerror(errno))));
}

bool Exists(const QString& Path) { return QFileInfo::exists(Path) || QFileInfo(Path).isSymLink(); }

// Removes a file, or a folder with what it holds (links are removed, never followed).
void RemovePath(const QString& Path) {
  const QFileInfo Info(Path);
  if (Info.isDir() && !Info.isSymLink()) QDir(Path).removeRecursively();
  else QFile::remove(Path);
}

// Every file and folder below Folder on the disk, so that a crash after the switch cannot find
// names that point at data never written.
void SyncTree(const QString& Folder) {
  QStringList Paths{Folder};
  QDirIterator It(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (It.hasNext()) Paths << It.next();
  for (const QString& Path : Paths) {
    if (QFileInfo(Path).isSymLink()) continue;
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    const bool Synced = Fd >= 0 && ::fsync(Fd) == 0;
    const int Code = errno;
    if (Fd >= 0) ::close(Fd);
    if (!Synced)
      throw Exception(QStringLiteral("%1: %2").arg(Native(Path), KvWriteErrorText(Code)));
  }
}

const QString SwitchMarkerName = QStringLiteral(".restore-switch");
const QString StagingPrefix = QStringLiteral(".restore-");

// The switch from the current data to the staged data as one step that a kill cannot split: a
// marker in the user folder names the staging folder, the aside folder and every place before the
// first rename, and stays until the last. A start that finds the marker finishes the switch (or,
// when it was being undone, the undo) from what is on the disk; each place's step is idempotent,
// so a second kill during that does no harm either.
class TSwitch {
 public:
  enum TDirection { DirectionForward, DirectionBack };

  TSwitch(const QString& UserFolder, const QString& Staging, std::vector<TPlace> Places)
      : FUserFolder(UserFolder), FStaging(Staging), FPlaces(std::move(Places)),
        FAside(UniquePath(UserFolder, LangStr(TextAsideFolder)
                                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"))))) {}

  // The switch a marker left behind; false when there is none or it cannot be read.
  static bool Load(const QString& UserFolder, TSwitch& Switch, TDirection& Direction) {
    QFile File(UserFolder + SwitchMarkerName);
    if (!File.open(QIODevice::ReadOnly)) return false;
    const QJsonObject Root = QJsonDocument::fromJson(File.readAll()).object();
    const QString Staging = Root.value(QStringLiteral("staging")).toString();
    const QString Aside = Root.value(QStringLiteral("aside")).toString();
    // Only names inside the user folder are taken from the marker.
    const auto Inside = [&UserFolder](const QString& Path) {
      return Path.isEmpty() || (Path.startsWith(UserFolder) && !Path.contains(QStringLiteral("/../")));
    };
    if (Staging.isEmpty() || Aside.isEmpty() || !Inside(Staging) || !Inside(Aside)) return false;
    std::vector<TPlace> Places;
    for (const QJsonValue& V : Root.value(QStringLiteral("places")).toArray()) {
      const QJsonObject O = V.toObject();
      TPlace P{O.value(QStringLiteral("current")).toString(), O.value(QStringLiteral("staged")).toString(),
               O.value(QStringLiteral("database")).toBool()};
      if (P.Current.isEmpty() || !Inside(P.Current) || !Inside(P.Staged)) return false;
      Places.push_back(P);
    }
    Switch = TSwitch(UserFolder, Staging, std::move(Places));
    Switch.FAside = Aside;
    Direction = Root.value(QStringLiteral("direction")).toString() == QLatin1String("back") ? DirectionBack : DirectionForward;
    return true;
  }

  void WriteMarker(TDirection Direction) const {
    QJsonArray Places;
    for (const TPlace& P : FPlaces)
      Places.append(QJsonObject{{QStringLiteral("current"), P.Current},
                                {QStringLiteral("staged"), P.Staged},
                                {QStringLiteral("database"), P.Database}});
    const QJsonObject Root{{QStringLiteral("staging"), FStaging},
                           {QStringLiteral("aside"), FAside},
                           {QStringLiteral("direction"), Direction == DirectionBack ? QStringLiteral("back") : QStringLiteral("forward")},
                           {QStringLiteral("places"), Places}};
    const QString Why = KvSaveFileWhole(FUserFolder + SwitchMarkerName, QJsonDocument(Root).toJson());
    if (!Why.isEmpty()) throw Exception(QStringLiteral("%1: %2").arg(Native(FUserFolder + SwitchMarkerName), Why));
  }

  // Moves the current data aside and the staged data in; AfterRename is called after each rename
  // (false: stop there, as a kill would).
  bool Forward(const std::function<bool()>& AfterRename) {
    for (const TPlace& P : FPlaces)
      if (!ForwardPlace(P, AfterRename)) return false;
    return true;
  }

  // Removes what was put in place and moves the previous data back; false when something stayed
  // in the aside folder.
  bool Back() {
    bool AllBack = true;
    for (auto I = FPlaces.rbegin(); I != FPlaces.rend(); ++I) {
      try {
        BackPlace(*I);
      } catch (const Exception& E) {
        qWarning("%s", qUtf8Printable(E.Message()));
        AllBack = false;
      }
    }
    return AllBack;
  }

  // Back() and End() with the marker turned first. Without the marker's new direction (a full
  // disk), a kill during the undo is finished forward at the next start: all new data, whole too.
  bool Undo() {
    try {
      WriteMarker(DirectionBack);
    } catch (const Exception& E) {
      qWarning("%s", qUtf8Printable(E.Message()));
    }
    const bool AllBack = Back();
    End();
    return AllBack;
  }

  // The switch is over (either way): the marker goes, then the staging folder, and the aside
  // folder when nothing is in it.
  void End() {
    QFile::remove(FUserFolder + SwitchMarkerName);
    RemovePath(FStaging);
    QDir().rmdir(FAside);
  }

  QString Aside() const { return QFileInfo(FAside).isDir() ? FAside : QString(); }

 private:
  QStringList Names(const TPlace& P) const {
    QStringList Names{P.Current};
    if (P.Database) Names << P.Current + QStringLiteral("-wal") << P.Current + QStringLiteral("-shm");
    return Names;
  }
  QString AsideOf(const QString& Name) const { return FAside + u'/' + QFileInfo(Name).fileName(); }

  bool ForwardPlace(const TPlace& P, const std::function<bool()>& AfterRename) {
    // The staged copy is gone only once it was put in place: this place is done.
    if (!P.Staged.isEmpty() && !Exists(P.Staged)) return true;
    for (const QString& Name : Names(P)) {
      // A name already aside was moved before; what stands in its place now is newer.
      if (!Exists(Name) || Exists(AsideOf(Name))) continue;
      if (!QFileInfo(FAside).isDir()) MakeFolder(FAside);
      Rename(Name, AsideOf(Name));
      if (AfterRename && !AfterRename()) return false;
    }
    if (P.Staged.isEmpty()) return true;
    Rename(P.Staged, P.Current);
    return !AfterRename || AfterRename();
  }

  void BackPlace(const TPlace& P) {
    // What stands in the place is new when the staged copy went in, or (for a place without one)
    // when the previous data is aside; it goes, journals included, before the previous data
    // comes back.
    const bool NewInPlace = P.Staged.isEmpty() ? Exists(AsideOf(P.Current)) : !Exists(P.Staged);
    if (NewInPlace)
      for (const QString& Name : Names(P)) RemovePath(Name);
    for (const QString& Name : Names(P))
      if (Exists(AsideOf(Name))) Rename(AsideOf(Name), Name);
  }

  QString FUserFolder;
  QString FStaging;
  std::vector<TPlace> FPlaces;
  QString FAside;
};

// Everything the restore puts in place, made below Staging from the backup before the user's
// data is touched.
class TStager {
 public:
  TStager(const INavBackup& Backup, const QString& BackupFile, const QString& Staging, const TUserDataPlaces& Places)
      : B(Backup), FBackupFile(BackupFile), FStaging(Staging + u'/'), P(Places) {}

  std::vector<TPlace> Stage(int32_t Kinds) {
    if (Kinds & NavBackupDatabase) StageDatabase();
    if (Kinds & NavBackupTracks) StageTracks();
    if (Kinds & NavBackupLogbooks) StageLogbooks();
    if ((Kinds & NavBackupPolars) && !P.PolarFolder.isEmpty()) StagePolars();
    if (Kinds & NavBackupCollections) StageCollections();
    if (Kinds & NavBackupRouteProfiles)
      StageProfiles(&INavBackup::GetRouteProfileCount, &INavBackup::GetRouteProfile, P.RTEProfilesFile);
    if (Kinds & NavBackupWaypointProfiles)
      StageProfiles(&INavBackup::GetWaypointProfileCount, &INavBackup::GetWaypointProfile, P.WPTProfilesFile);
    return std::move(FPlaces);
  }
  // The backup's files that Stage left out, "name: reason".
  const QStringList& LeftOut() const { return FLeftOut; }

 private:
  QString Staged(const QString& Name) const { return FStaging + Name; }

  void StageDatabase() {
    IKvError* Error = nullptr;
    // The embedded database is read into memory by the engine (read-only file access, defensive
    // mode, schema and integrity checked) and written anew as the user database file.
    TKvPtr<IWaypointManager> Manager(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    IWaypointDatabase* Db = Manager->OpenDatabase(FBackupFile.toStdString(), B.GetDatabasePosition(), 0, Error);
    if (!Db) Fail(Error);
    // A data file of the export wizard names its database otherwise; the program finds the user
    // database by its name.
    if (Db->GetName()->View() != WaypointUserDatabaseName) {
      Db->SetName(WaypointUserDatabaseName, 0, Error);
      Check(Error);
    }
    const QString DbFile = Staged(QFileInfo(P.WaypointDatabaseFile).fileName());
    Db->SaveToFile(DbFile.toStdString(), Error);
    Check(Error);
    FPlaces.push_back({P.WaypointDatabaseFile, DbFile, true});
    // Plans belong to the routes of their database: without plans in the backup the current ones
    // go aside too, and the program starts an empty plan file.
    QString PlanFile;
    if (B.HasRoutePlanFile()) {
      const QString Raw = Staged(QStringLiteral("RoutePlans.stored"));
      if (!B.ExtractRoutePlanFile(Raw.toStdString(), Error)) Fail(Error);
      PlanFile = Staged(QFileInfo(P.RoutePlansFile).fileName());
      if (!NavBackupSnapshotDatabase(Raw.toStdString(), PlanFile.toStdString(), true, Error)) Fail(Error);
      QFile::remove(Raw);
    }
    FPlaces.push_back({P.RoutePlansFile, PlanFile, true});
  }

  void StageTracks() {
    const QString Folder = Staged(QStringLiteral("Tracks"));
    MakeFolder(Folder);
    IKvError* Error = nullptr;
    for (int32_t I = 0; I < B.GetTrackCount(); ++I)
      if (!B.GetTrack(I)->ExtractTo(Folder.toStdString(), nullptr, Error)) Fail(Error);
    FPlaces.push_back({WithoutSlash(P.TracksFolder), Folder, false});
  }

  // The polar folder as the backup had it, as far as the route planner takes it: a table the
  // polar reader reads, of at most PolarMaxFileSize, and no more of them than its folder list
  // reads (the first by name, as the list takes them). Anything else is left out and told; a
  // backup is a file from anywhere, and a huge or endless folder would only fill the disk.
  void StagePolars() {
    const QString Folder = Staged(QStringLiteral("Polars"));
    const QString Check = Staged(QStringLiteral("PolarCheck"));
    MakeFolder(Folder);
    MakeFolder(Check);
    std::vector<const INavBackupItem*> Items;
    for (int32_t I = 0; I < B.GetPolarCount(); ++I)
      if (const INavBackupItem* Item = B.GetPolar(I); Item && Item->GetFileCount() > 0) Items.push_back(Item);
    const auto NameOf = [](const INavBackupItem* Item) { return KvStrToString(Item->GetFileName(0)); };
    std::stable_sort(Items.begin(), Items.end(),
                     [&NameOf](const INavBackupItem* A, const INavBackupItem* B) { return NameOf(A) < NameOf(B); });
    int Kept = 0;
    IKvError* Error = nullptr;
    for (const INavBackupItem* Item : Items) {
      const QString Name = NameOf(Item);
      const QString Target = Folder + u'/' + Name;
      // A name met before replaces the file of that name, as the extract would; it adds none.
      const bool Again = QFileInfo::exists(Target);
      int64_t Size = 0;
      for (int32_t F = 0; F < Item->GetFileCount(); ++F) Size += std::max<int64_t>(Item->GetFileSize(F), 0);
      if (Size > PolarMaxFileSize) {
        FLeftOut << Name + QStringLiteral(": ") + LangStr(TextPolarTooLarge).arg(PolarMaxFileSize >> 20);
        continue;
      }
      KvString Main;
      if (!Item->ExtractTo(Check.toStdString(), &Main, Error)) Fail(Error);
      TKvPtr<IPolarDiagram> Diagram(NavPolarDiagramCreate());
      Diagram->LoadFromFile(Main.View(), Error);
      if (Error) {
        FLeftOut << Name + QStringLiteral(": ") + KvErrorToStr(Error);
        Error = nullptr;
      } else if (!Again && Kept >= PolarMaxFolderFiles) {
        FLeftOut << Name + QStringLiteral(": ") + LangStr(TextPolarTooMany).arg(PolarMaxFolderFiles);
      } else {
        if (Again) QFile::remove(Target);
        Rename(KvStrToString(&Main), Target);
        if (!Again) ++Kept;
      }
      // Further files of the item (none in a backup of ours) go with the check folder.
      for (const QString& Left : QDir(Check).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(Check + u'/' + Left);
    }
    RemovePath(Check);
    FPlaces.push_back({WithoutSlash(P.PolarFolder), Folder, false});
  }

  void StageLogbooks() {
    const QString Folder = Staged(QStringLiteral("Logbooks")) + u'/';
    MakeFolder(Folder);
    IKvError* Error = nullptr;
    for (int32_t I = 0; I < B.GetLogbookCount(); ++I) {
      const INavBackupItem* Item = B.GetLogbook(I);
      const QString Own = UniquePath(Folder, FolderName(KvStrToString(Item->GetName()), QStringLiteral("Logbook")));
      MakeFolder(Own);
      if (!Item->ExtractTo(Own.toStdString(), nullptr, Error)) {
        // A missing thumbnail leaves the logbook whole: it is made again when shown.
        if (!Error || !QFileInfo::exists(Own + QStringLiteral("/Logbook.hvlb"))) Fail(Error);
        qWarning("%s", qUtf8Printable(KvErrorToStr(Error)));
        Error = nullptr;
      }
    }
    FPlaces.push_back({WithoutSlash(P.LogbookFolder), WithoutSlash(Folder), false});
  }

  // Extracts item Index into a folder of its own and returns its main file.
  QString ExtractItem(const INavBackupItem* Item) {
    const QString Folder = Staged(QStringLiteral("item%1").arg(++FItemCount));
    MakeFolder(Folder);
    KvString Main;
    IKvError* Error = nullptr;
    if (!Item->ExtractTo(Folder.toStdString(), &Main, Error)) Fail(Error);
    return KvStrToString(&Main);
  }

  void StageCollections() {
    TKvPtr<IZRC2ChartCollectionManager> All(ZRC2ChartCollectionManagerCreateEmpty());
    IKvError* Error = nullptr;
    for (int32_t I = 0; I < B.GetCollectionCount(); ++I) {
      const KvString File(ExtractItem(B.GetCollection(I)).toStdString());
      TKvPtr<IZRC2ChartCollectionManager> One(ZRC2ChartCollectionManagerCreate(&File, Error));
      if (!One) Fail(Error);
      for (int32_t C = 0; C < One->GetCount(); ++C) {
        const IZRC2ChartCollection* Collection = One->GetCollection(C);
        KvString Name;
        Collection->GetName(&Name);
        All->CreateCollection(Name.View())->Assign(Collection);
      }
    }
    const QString File = Staged(QFileInfo(P.CollectionsFile).fileName());
    All->SetFileName(File.toStdString());
    All->Save(Error);
    Check(Error);
    FPlaces.push_back({P.CollectionsFile, File, false});
  }

  void StageProfiles(int32_t (INavBackup::*Count)() const, INavBackupItem* (INavBackup::*Get)(int32_t) const,
                     const QString& Target) {
    TKvPtr<ITxtFormatProfileManager> All(TxtFormatProfileManagerCreateEmpty());
    IKvError* Error = nullptr;
    for (int32_t I = 0; I < (B.*Count)(); ++I) {
      const QString File = ExtractItem((B.*Get)(I));
      TKvPtr<ITxtFormatProfileManager> One(TxtFormatProfileManagerCreate(File.toStdString(), Error));
      if (!One) Fail(Error);
      for (int32_t N = 0; N < One->GetCount(); ++N) {
        const ITxtFormatProfile* Profile = One->GetProfile(N);
        if (Profile == One->GetDefaultProfile()) continue;
        KvString Name;
        Profile->GetName(&Name);
        All->AddProfile(Name.View())->Assign(Profile);
      }
    }
    const QString File = Staged(QFileInfo(Target).fileName());
    All->SetFileName(File.toStdString());
    All->Save(Error);
    Check(Error);
    FPlaces.push_back({Target, File, false});
  }

  const INavBackup& B;
  QString FBackupFile;
  QString FStaging;
  const TUserDataPlaces& P;
  std::vector<TPlace> FPlaces;
  QStringList FLeftOut;
  int FItemCount = 0;
};

// Opens the data again after a failed restore and refreshes the views: Reason, with why the data
// could not be opened either when it could not.
QString ReopenAfterFailure(const TRestoreSteps& Steps, QString Reason) {
  try {
    if (Steps.Reopen) Steps.Reopen();
  } catch (const Exception& Again) {
    Reason += QStringLiteral("\r\n\r\n") + Again.Message();
  }
  if (Steps.Refresh) Steps.Refresh();
  return Reason;
}

}  // namespace

TUserDataPlaces UserDataPlaces(const THarvex4NavEnv& Env) {
  return {Env.UserFolder,     Env.WaypointDatabaseFile, Env.RoutePlansFile,  Env.TracksFolder,
          Env.LogbookFolder,  Env.CollectionsFile,      Env.RTEProfilesFile, Env.WPTProfilesFile,
          Env.PolarFolder};
}

bool WriteUserBackup(const THarvex4NavEnv& Env, const QString& FileName, int32_t Contents, QString& Error) {
  Contents &= NavBackupAll;
  try {
    QTemporaryDir Staging(QDir::tempPath() + QStringLiteral("/harvex-backup-XXXXXX"));
    if (!Staging.isValid()) throw Exception(Staging.errorString());
    TNavBackupFiles Files;
    IKvError* E = nullptr;
    if (Contents & NavBackupDatabase) {
      if (!Env.UserDatabase) throw Exception(LangStr(TextNoUserDatabase));
      // Both databases are copied through SQLite's backup API, each as of one commit; between
      // two ticks of this thread nothing changes either, so routes and their plans agree.
      const QString Db = Staging.filePath(QStringLiteral("Waypoints.db"));
      Env.UserDatabase->SaveToFile(Db.toStdString(), E);
      Check(E);
      Files.DatabaseFile = Db.toStdString();
      if (QFileInfo::exists(Env.RoutePlansFile)) {
        const QString Plans = Staging.filePath(QStringLiteral("RoutePlans.db"));
        if (!NavBackupSnapshotDatabase(Env.RoutePlansFile.toStdString(), Plans.toStdString(), false, E)) Fail(E);
        Files.RoutePlanFile = Plans.toStdString();
      }
    }
    const TKvPtr<IKvStrList> Tracks = StrList(TrackFiles(Env.TracksFolder));
    const TKvPtr<IKvStrList> Logbooks = StrList(LogbookFiles(Env.LogbookFolder));
    const TKvPtr<IKvStrList> Polars = StrList(PolarFiles(Env.PolarFolder));
    TKvPtr<IZRC2ChartCollectionList> Collections(ZRC2ChartCollectionListCreate());
    if (Env.InstalledCharts && Env.InstalledCharts->CollectionManager()) {
      const IZRC2ChartCollectionManager* M = Env.InstalledCharts->CollectionManager();
      for (int32_t I = 0; I < M->GetCount(); ++I) Collections->Add(M->GetCollection(I));
    }
    const TKvPtr<ITxtFormatProfileList> RouteProfiles = ProfileList(Env.RTEProfiles.get());
    const TKvPtr<ITxtFormatProfileList> WaypointProfiles = ProfileList(Env.WPTProfiles.get());
    Files.TrackFiles = Tracks.get();
    Files.LogbookFiles = Logbooks.get();
    Files.PolarFiles = Polars.get();
    Files.Collections = Collections.get();
    Files.RouteProfiles = RouteProfiles.get();
    Files.WaypointProfiles = WaypointProfiles.get();
    if (!NavBackupWriteFiles(FileName.toStdString(), Contents, Files, E)) Fail(E);
    return true;
  } catch (const Exception& E) {
    Error = LangStr(TextBackupFailed).arg(E.Message());
    return false;
  }
}

void StopForRestore(THarvex4NavEnv& Env) {
  Env.CloseCommunication(QString(), true);
  if (Env.EditedRoute) Env.EndEditRoute(false);
  if (Env.GetActiveRoute()) Env.StopRoute();
  if (Env.GetTrack()) Env.EndTrack();
  if (Env.GetLogbook()) Env.CloseLogbook();
}

TRestoreResult RestoreUserBackup(const QString& FileName, int32_t Contents, const TUserDataPlaces& Places,
                                 const TRestoreSteps& Steps) {
  TRestoreResult R;
  int Step = 0;
  // A test's stop after a step leaves the disk as a kill there would.
  const auto Stop = [&Steps, &Step] { return Steps.StopAfterStep && Steps.StopAfterStep(Step++); };
  std::vector<TPlace> Staged;
  QTemporaryDir Staging(Places.UserFolder + StagingPrefix + QStringLiteral("XXXXXX"));
  try {
    if (!Staging.isValid()) throw Exception(Staging.errorString());
    IKvError* Error = nullptr;
    const TKvPtr<INavBackup> Backup = BackupOpen(FileName, NavBackupModeImport, Error);
    if (!Backup) Fail(Error);
    const int32_t Kinds = Contents & Backup->GetContents();
    if (Kinds == 0) throw Exception(LangStr(TextNothingToRestore));
    TStager Stager(*Backup, FileName, Staging.path(), Places);
    Staged = Stager.Stage(Kinds);
    R.LeftOut = Stager.LeftOut();
    SyncTree(Staging.path());
    if (Stop()) {
      Staging.setAutoRemove(false);
      return R;
    }
    if (Steps.Close) Steps.Close();
  } catch (const Exception& E) {
    R.Error = LangStr(TextRestoreNothingChanged).arg(E.Message());
    return R;
  }

  TSwitch Switch(Places.UserFolder, Staging.path(), std::move(Staged));
  try {
    Switch.WriteMarker(TSwitch::DirectionForward);
  } catch (const Exception& E) {
    QFile::remove(Places.UserFolder + SwitchMarkerName);
    R.Error = LangStr(TextRestoreNothingChanged).arg(ReopenAfterFailure(Steps, E.Message()));
    return R;
  }
  // From here the marker owns the staging folder: a kill leaves it for the next start.
  Staging.setAutoRemove(false);
  try {
    if (Stop() || !Switch.Forward([&Stop] { return !Stop(); })) return R;
    if (Steps.Reopen) Steps.Reopen();
  } catch (const Exception& E) {
    const bool AllBack = Switch.Undo();
    const QString Reason = ReopenAfterFailure(Steps, E.Message());
    R.AsideFolder = Switch.Aside();
    R.Error = AllBack ? LangStr(TextRestorePutBack).arg(Reason)
                      : LangStr(TextRestoreNotBack).arg(Reason, Native(R.AsideFolder));
    return R;
  }
  Switch.End();
  if (Steps.Refresh) Steps.Refresh();
  R.Restored = true;
  R.AsideFolder = Switch.Aside();
  return R;
}

QString FinishInterruptedRestore(const QString& UserFolder) {
  const QString Folder = UserFolder.endsWith(u'/') ? UserFolder : UserFolder + u'/';
  QString Message;
  TSwitch Switch(Folder, QString(), {});
  TSwitch::TDirection Direction = TSwitch::DirectionForward;
  if (TSwitch::Load(Folder, Switch, Direction)) {
    bool Done = false;
    QString Reason;
    try {
      if (Direction == TSwitch::DirectionForward) Done = Switch.Forward({});
    } catch (const Exception& E) {
      Reason = E.Message();
    }
    if (Done) {
      Switch.End();
      // Without previous data there is no folder to name.
      Message = Switch.Aside().isEmpty() ? LangStr(TextInterruptedFinished).section(QStringLiteral("\r\n\r\n"), 0, 0)
                                         : LangStr(TextInterruptedFinished).arg(Native(Switch.Aside()));
    } else {
      const bool AllBack = Switch.Undo();
      Message = AllBack ? LangStr(TextInterruptedUndone)
                        : LangStr(TextRestoreNotBack).arg(Reason, Native(Switch.Aside()));
    }
  } else if (QFileInfo::exists(Folder + SwitchMarkerName)) {
    // A marker that cannot be read is kept, and with it every staging folder, for whoever looks.
    qWarning("The restore marker %s cannot be read", qUtf8Printable(Folder + SwitchMarkerName));
    return {};
  }
  // Staging folders of restores that ended before their switch (a kill, a power cut) hold
  // nothing the user needs.
  const QDir Dir(Folder);
  for (const QString& Name : Dir.entryList({StagingPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
    RemovePath(Dir.filePath(Name));
  return Message;
}

bool RunBackupAction(const THarvex4NavEnv& Env) {
  QString FileName;
  uint32_t Contents = 0;
  if (!TFormBackup::Execute(false, FileName, Contents)) return false;
  QString Error;
  bool Made = false;
  {
    TWaitCursor Wait;
    Made = WriteUserBackup(Env, FileName, static_cast<int32_t>(Contents), Error);
  }
  if (!Made) {
    MessageDlg(Error, mtError, {mbOK}, 0);
    return false;
  }
  RememberLastBackup(FileName);
  MessageDlg(LangStr(TextBackupMade).arg(QDir::toNativeSeparators(FileName)), mtInformation, {mbOK}, 0);
  return true;
}

bool RunRestoreAction(THarvex4NavEnv& Env, const TRestoreSteps& Steps) {
  QString FileName;
  uint32_t Contents = 0;
  if (!TFormBackup::Execute(true, FileName, Contents)) return false;
  const TUserDataPlaces Places = UserDataPlaces(Env);
  TRestoreSteps Own = Steps;
  THarvex4NavEnv* Current = &Env;
  Own.Close = [Current, &Steps] {
    StopForRestore(*Current);
    if (Steps.Close) Steps.Close();
  };
  TRestoreResult R;
  {
    TWaitCursor Wait;
    R = RestoreUserBackup(FileName, static_cast<int32_t>(Contents), Places, Own);
  }
  ShowRestoreResult(R);
  return R.Restored;
}

QString RestoredText(const TRestoreResult& R) {
  QString Text = R.AsideFolder.isEmpty() ? LangStr(TextRestored).section(QStringLiteral("\r\n\r\n"), 0, 0)
                                         : LangStr(TextRestored).arg(Native(R.AsideFolder));
  if (R.LeftOut.isEmpty()) return Text;
  QStringList Lines = R.LeftOut.mid(0, LeftOutLines);
  if (R.LeftOut.size() > LeftOutLines) Lines << LangStr(TextLeftOutMore).arg(R.LeftOut.size() - LeftOutLines);
  return Text + QStringLiteral("\r\n\r\n") + LangStr(TextLeftOut).arg(Lines.join(QStringLiteral("\r\n")));
}

void ShowRestoreResult(const TRestoreResult& R) {
  if (!R.Restored) {
    MessageDlg(R.Error, mtError, {mbOK}, 0);
    return;
  }
  MessageDlg(RestoredText(R), R.LeftOut.isEmpty() ? mtInformation : mtWarning, {mbOK}, 0);
}
