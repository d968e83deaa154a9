/*
 * Lists the track files of the environment's tracks folder, except the one being recorded, with
 * their start, duration, distance and average speed, and lets the user choose which are shown on
 * the charts, and rename, recolour, delete, mail or find them. FillList reads each file's summary
 * through ReadSummaries, on several threads for large folders, and keeps every value a row sorts
 * or acts on in roles of column 0, which TTrackItem compares and the click handlers read. Renames
 * and recolours rewrite the file at once. Execute runs the dialog modally and, however it closes,
 * rebuilds the environment's visible tracks from the checked rows and returns the track chosen
 * with Find.
 */
#include "FrmTrackManager.h"

#include <core/FrmMsg.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvColors.h>
#include <core/KvFileIO.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMapiMail.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvUnits.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <core/AppReg.h>

#include <QBoxLayout>
#include <QColorDialog>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace {

// First argument of each registry read and write in this file; the sort column and direction are
// kept under the Tracks key.
constexpr int RootProgram = 1;
const QString SettingsKey = QStringLiteral("Tracks");
// Help context shown both by the Help button and by F1 in keyPressEvent.
constexpr int HelpTrackManager = 15001;

constexpr TLanguageStrings TextCaption = {"Track manager",      "Sporenbeheer",        "Trackverwaltung",
                                          "Gestionnaire de traces", "Administrador de tracks",
                                          "Gestione tracce",    "Sporhåndtering",      "Spårhantering"};
constexpr TLanguageStrings TextInfo = {
    "Check the tracks that you want show on the charts", "Vink de sporen aan die u op de kaarten wilt zien",
    "Markieren Sie die Tracks, die auf den Karten erscheinen sollen",
    "Cochez les traces à afficher sur les cartes", "Marque los tracks que desea ver en las cartas",
    "Selezionate le tracce da mostrare sulle carte", "Markér de spor, der skal vises på kortene",
    "Markera de spår som ska visas på sjökorten"};
constexpr TLanguageStrings TextVisible = {"Visible", "Zichtbaar", "Sichtbar", "Visible",
                                          "Visible", "Visibile",  "Synlig",   "Synlig"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextStart = {"Start time",  "Begintijd",     "Startzeit", "Heure de début",
                                        "Hora de inicio", "Ora di inizio", "Starttid", "Starttid"};
constexpr TLanguageStrings TextDuration = {"Duration", "Duur",    "Dauer",    "Durée",
                                           "Duración", "Durata",  "Varighed", "Varaktighet"};
constexpr TLanguageStrings TextDistance = {"Distance",  "Afstand", "Distanz",  "Distance",
                                           "Distancia", "Distanza", "Distance", "Distans"};
constexpr TLanguageStrings TextSpeed = {"Avg. speed", "Gem. snelheid", "Mittl. Geschw.", "Vitesse moy.",
                                        "Vel. media", "Vel. media",    "Gns. fart",      "Medelfart"};
constexpr TLanguageStrings TextEmpty = {"Empty track", "Leeg spoor",   "Leerer Track", "Trace vide",
                                        "Track vacío", "Traccia vuota", "Tomt spor",   "Tomt spår"};
constexpr TLanguageStrings TextFind = {"Find", "Zoeken", "Suchen", "Trouver", "Buscar", "Trova", "Find", "Sök"};
constexpr TLanguageStrings TextDelete = {"Delete",  "Verwijderen", "Löschen", "Supprimer",
                                         "Eliminar", "Elimina",    "Slet",    "Ta bort"};
constexpr TLanguageStrings TextEMail = {"E-Mail", "E-mail", "E-Mail", "E-mail", "Correo", "E-mail", "E-mail", "E-post"};
constexpr TLanguageStrings TextHelp = {"&Help",  "&Help",  "&Hilfe", "&Aide",
                                       "A&yuda", "&Guida", "&Hjælp", "&Hjälp"};
constexpr TLanguageStrings TextClose = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};
constexpr TLanguageStrings TextTracks = {"Tracks", "Sporen", "Tracks", "Traces", "Tracks", "Tracce", "Spor", "Spår"};
constexpr TLanguageStrings TextDeleteMessage = {
    "You have selected the following tracks which are about to be deleted.",
    "U hebt de volgende sporen geselecteerd, die zullen worden verwijderd.",
    "Sie haben die folgenden Tracks ausgewählt, die gelöscht werden.",
    "Vous avez sélectionné les traces suivantes, qui vont être supprimées.",
    "Ha seleccionado los siguientes tracks, que se van a eliminar.",
    "Avete selezionato le seguenti tracce, che stanno per essere eliminate.",
    "Du har valgt følgende spor, som er ved at blive slettet.",
    "Du har valt följande spår, som kommer att tas bort."};
constexpr TLanguageStrings TextDeleteCaption = {"Delete tracks",    "Sporen verwijderen", "Tracks löschen",
                                                "Supprimer des traces", "Eliminar tracks", "Elimina tracce",
                                                "Slet spor",        "Ta bort spår"};
constexpr TLanguageStrings TextDeleteQuestion = {
    "Are you sure you wish to delete the selected tracks ?",
    "Weet u zeker dat u de geselecteerde sporen wilt verwijderen?",
    "Möchten Sie die ausgewählten Tracks wirklich löschen?",
    "Voulez-vous vraiment supprimer les traces sélectionnées ?",
    "¿Seguro que desea eliminar los tracks seleccionados?",
    "Eliminare davvero le tracce selezionate?",
    "Er du sikker på, at du vil slette de valgte spor?",
    "Vill du verkligen ta bort de valda spåren?"};
// DeleteClick replaces %s with the file name by text replacement, not through printf.
constexpr TLanguageStrings TextCannotDelete = {
    "Cannot delete track '%s'.",           "Kan spoor '%s' niet verwijderen.",
    "Track '%s' kann nicht gelöscht werden.", "Impossible de supprimer la trace '%s'.",
    "No se puede eliminar el track '%s'.", "Impossibile eliminare la traccia '%s'.",
    "Kan ikke slette sporet '%s'.",        "Det går inte att ta bort spåret '%s'."};
constexpr TLanguageStrings TextMailSubject = {
    "Travelled track(s) - Harvex 4", "Gevaren spoor/sporen - Harvex 4", "Gefahrene Tracks - Harvex 4",
    "Trace(s) parcourue(s) - Harvex 4", "Track(s) recorrido(s) - Harvex 4", "Tracce percorse - Harvex 4",
    "Sejlede spor - Harvex 4", "Seglade spår - Harvex 4"};
constexpr TLanguageStrings TextMailBody = {
    "To use the attached tracks you should save them to your harddisk and import them using the import "
    "function of Harvex 4.",
    "Sla de bijgevoegde sporen op uw harde schijf op en importeer ze met de importfunctie van Harvex 4.",
    "Speichern Sie die angehängten Tracks auf der Festplatte und importieren Sie sie mit der Importfunktion "
    "von Harvex 4.",
    "Enregistrez les traces jointes sur votre disque et importez-les avec la fonction d'importation de Harvex 4.",
    "Guarde los tracks adjuntos en su disco e impórtelos con la función de importación de Harvex 4.",
    "Salvate le tracce allegate sul disco e importatele con la funzione di importazione di Harvex 4.",
    "Gem de vedhæftede spor på harddisken, og importér dem med importfunktionen i Harvex 4.",
    "Spara de bifogade spåren på hårddisken och importera dem med importfunktionen i Harvex 4."};
constexpr TLanguageStrings TextMailError = {
    "An error occurred while sending your e-mail:", "Er is een fout opgetreden bij het verzenden van uw e-mail:",
    "Beim Senden Ihrer E-Mail ist ein Fehler aufgetreten:", "Une erreur s'est produite lors de l'envoi de votre e-mail :",
    "Se produjo un error al enviar su correo:", "Si è verificato un errore durante l'invio dell'e-mail:",
    "Der opstod en fejl under afsendelse af din e-mail:", "Ett fel uppstod när din e-post skickades:"};

// Row data kept in the items' roles of column 0.
enum : int {
  // Full path of the track file; every file action (rename, recolour, delete, mail, find) reads it
  // through FileOf.
  RoleFile = Qt::UserRole + 1,
  RoleName,
  RoleColor,  // $00RRGGBB
  // False for files whose summary could not be read; such rows carry only the file and name roles,
  // no check box and no edit flag.
  RoleReadable,
  // Start as a TDateTime, in days.
  RoleStart,
  // Duration in whole seconds.
  RoleDuration,
  RoleDistance,
  // Average speed in metres per second, as FillList converts it from UnitMetresPerSecond.
  RoleSpeed,
};

constexpr TDateTime DayZero = 0;  // 1899-12-30

// Time counts days, its fraction being the time of day, and is turned into rounded milliseconds
// from the base: 1.75 gives 1899-12-31 18:00:00. The base is UTC so no local zone shift is added;
// FillList adds the environment's offset beforehand.
QString DateTimeText(TDateTime Time) {
  const QDateTime Base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  return Base.addMSecs(std::llround((Time - DayZero) * 86400000.0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Turns a $00RRGGBB value into the TColor form, whose low byte is red as the QColor construction
// below reads it, lets the night screen convert it when NightScreen() returns one, and splits it
// into red, green and blue.
QColor RowColor(uint32_t Rgb) {
  TColor C = ColorToRGBSwap(Rgb & 0xFFFFFF);
  if (INightScreen* Night = NightScreen()) C = Night->ConvertColor(C);
  return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

// A file's summary as the list shows it; when not Readable, Error tells why.
struct TTrackSummary {
  QString Name;
  bool HasTimes = false;
  uint32_t Color = 0;
  int32_t Points = 0;
  // Distance stays -1 unless the reader sets it; FillList shows "---" for any negative distance.
  double Distance = -1, MaxSpeed = 0;
  // Days as TDateTime; End minus Start is used as the duration only when HasTimes.
  TDateTime Start = 0, End = 0;
  bool Readable = true;
  QString Error;
};

// The summaries of Files in their order. Each file is read whole and a geodesic taken per leg, so
// a folder of a season's tracks costs a fraction of a second: the files are read side by side.
std::vector<TTrackSummary> ReadSummaries(const QStringList& Files) {
  // Sized up front so each worker writes only its own slot and the result keeps the order of Files
  // without any locking.
  std::vector<TTrackSummary> Summaries(static_cast<size_t>(Files.size()));
  // Hands out file indices: each index is taken by exactly one thread, and a thread stops at the
  // first index past the end.
  std::atomic<qsizetype> Next = 0;
  const auto Work = [&] {
    for (qsizetype I = Next++; I < Files.size(); I = Next++) {
      TTrackSummary& S = Summaries[static_cast<size_t>(I)];
      IKvError* Error = nullptr;
      GetNavTrackInfoFromFile(Files[I], S.Name, S.HasTimes, S.Color, S.Points, S.Distance, S.Start, S.End, S.MaxSpeed,
                              Error);
      // An error lives in its thread's ring of recent errors: its text is taken here.
      if (Error) {
        S.Readable = false;
        S.Error = KvErrorToStr(Error);
      }
    }
  };
  // A few files are not worth a thread.
  const qsizetype Threads =
      std::min<qsizetype>(std::max(1u, std::thread::hardware_concurrency()), (Files.size() + 15) / 16);
  // One thread per 16 files, rounded up, capped by the core count (at least 1): 40 files on 8
  // cores give (40+15)/16 = 3, so two helpers run beside the calling thread; 0 files give 0 and no
  // helper starts.
  std::vector<std::future<void>> Helpers;
  for (qsizetype T = 1; T < Threads; ++T) Helpers.push_back(std::async(std::launch::async, Work));
  // The calling thread reads files too, so with a single thread no helper exists and every file is
  // read here.
  Work();
  // Waits for every helper before Summaries is returned; get() also rethrows an exception raised
  // in a helper.
  for (auto& Helper : Helpers) Helper.get();
  return Summaries;
}

// An 11 by 11 icon filled with the row colour, night-adjusted, inside a dark grey one-pixel frame
// drawn on the outermost pixels.
QIcon Swatch(uint32_t Rgb) {
  QPixmap P(11, 11);
  P.fill(RowColor(Rgb));
  QPainter Painter(&P);
  Painter.setPen(QColor(0x40, 0x40, 0x40));
  Painter.drawRect(0, 0, 10, 10);
  return QIcon(P);
}

// Unreadable rows sort last in both directions; the rest by the column's value.
class TTrackItem : public QTreeWidgetItem {
 public:
  // Qt sorts descending by reversing this comparison, so the readable test flips with the order:
  // ascending returns A, making a readable row the lesser; descending returns !A, making the
  // unreadable row the lesser, and in both cases it lands last.
  bool operator<(const QTreeWidgetItem& Other) const override {
    const bool A = data(0, RoleReadable).toBool(), B = Other.data(0, RoleReadable).toBool();
    const bool Descending = treeWidget() && treeWidget()->header()->sortIndicatorOrder() == Qt::DescendingOrder;
    if (A != B) return Descending ? !A : A;
    // Without a tree widget column 1 is used.
    const int Column = treeWidget() ? treeWidget()->sortColumn() : 1;
    switch (Column) {
      case TFormTrackManager::ColumnName:
        // Compares the stored name, not the shown text, so a row showing its file name sorts as an
        // empty name.
        return CompareTextByTrailingNumber(data(0, RoleName).toString(), Other.data(0, RoleName).toString()) < 0;
      case TFormTrackManager::ColumnStart: return data(0, RoleStart).toDouble() < Other.data(0, RoleStart).toDouble();
      case TFormTrackManager::ColumnDuration:
        return data(0, RoleDuration).toLongLong() < Other.data(0, RoleDuration).toLongLong();
      case TFormTrackManager::ColumnDistance:
        return data(0, RoleDistance).toDouble() < Other.data(0, RoleDistance).toDouble();
      case TFormTrackManager::ColumnSpeed: return data(0, RoleSpeed).toDouble() < Other.data(0, RoleSpeed).toDouble();
      // The Visible column has no order, and HeaderClicked never makes it the sort column.
      default: return false;
    }
  }
};

}  // namespace

// End and Start are days: 0.25 days gives 21600 seconds, rounded to the nearest second.
int64_t TFormTrackManager::DurationSeconds(double Start, double End) {
  return std::llround((End - Start) * 86400.0);
}

TFormTrackManager::TFormTrackManager(THarvex4NavEnv* Env, QWidget* Parent) : TFormScaled(Parent), FEnv(Env) {
  setWindowTitle(LangStr(TextCaption));
  setMinimumSize(700, 500);
  setSizeGripEnabled(true);
  // The file of the track being recorded, if any; FillList leaves it out of the list.
  if (INavTrack* Recording = FEnv->GetTrack()) FRecordingFile = GetNavTrackFileName(Recording);

  auto* Info = new QLabel(LangStr(TextInfo), this);
  auto* InfoIcon = new QLabel(this);
  InfoIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
  RegisterNightScreenLabel(NightScreen(), InfoIcon);
  Info->setWordWrap(true);
  auto* InfoRow = new QHBoxLayout;
  InfoRow->addWidget(InfoIcon);
  InfoRow->addWidget(Info, 1);

  FList = new QTreeWidget(this);
  FList->setRootIsDecorated(false);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setAlternatingRowColors(true);
  // A name is edited with the edit key or a click on an already selected row, only on rows
  // FillList marks editable; ItemChanged writes the result to the file.
  FList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FList->setHeaderLabels({LangStr(TextVisible), LangStr(TextName), LangStr(TextStart), LangStr(TextDuration),
                          LangStr(TextDistance), LangStr(TextSpeed)});
  const int Widths[] = {75, 180, 125, 80, 80, 80};
  for (int C = 0; C < 6; ++C) FList->setColumnWidth(C, Widths[C]);
  FList->header()->setSectionsClickable(true);
  FList->header()->setSortIndicatorShown(true);
  // The viewport's mouse releases reach eventFilter, which opens the colour dialog for clicks on a
  // name's swatch.
  FList->viewport()->installEventFilter(this);
  FPopup = new TListViewPopup(FList, false);

  FButtonFind = new QPushButton(LangStr(TextFind), this);
  FButtonDelete = new QPushButton(LangStr(TextDelete), this);
  FButtonEMail = new QPushButton(LangStr(TextEMail), this);
  FButtonHelp = new QPushButton(LangStr(TextHelp) + QStringLiteral(" (F1)"), this);
  FButtonClose = new QPushButton(LangStr(TextClose), this);
  FButtonClose->setDefault(true);
  auto* ListButtons = new QHBoxLayout;
  ListButtons->addWidget(FButtonFind);
  ListButtons->addStretch(1);
  ListButtons->addWidget(FButtonDelete);
  ListButtons->addWidget(FButtonEMail);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FButtonHelp);
  Bottom->addStretch(1);
  Bottom->addWidget(FButtonClose);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(InfoRow);
  Layout->addWidget(FList, 1);
  Layout->addLayout(ListButtons);
  Layout->addLayout(Bottom);

  // A stored column outside 1..5, such as Visible or an unknown value, falls back to the start
  // column; the defaults sort by start, descending (direction 1), so the newest track comes first.
  const int Column = AppRegReadIntegerDef(GetAppReg(), RootProgram, SettingsKey, QStringLiteral("SortColumn"), 2);
  FSortColumn = Column >= 1 && Column <= 5 ? Column : ColumnStart;
  FSortDescending =
      AppRegReadIntegerDef(GetAppReg(), RootProgram, SettingsKey, QStringLiteral("SortDirection"), 1) != 0;

  connect(FList->header(), &QHeaderView::sectionClicked, this, &TFormTrackManager::HeaderClicked);
  connect(FList, &QTreeWidget::itemChanged, this, &TFormTrackManager::ItemChanged);
  connect(FList, &QTreeWidget::itemSelectionChanged, this, &TFormTrackManager::UpdateButtons);
  connect(FButtonDelete, &QPushButton::clicked, this, &TFormTrackManager::DeleteClick);
  connect(FButtonEMail, &QPushButton::clicked, this, &TFormTrackManager::EMailClick);
  connect(FButtonFind, &QPushButton::clicked, this, &TFormTrackManager::FindClick);
  // Close rejects; done still saves the sort settings, and Execute still applies the check boxes.
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpTrackManager); });

  // Must follow the registry reads above, since FillList ends with Sort().
  FillList();
  UpdateButtons();
  resize(760, 520);
}

TFormTrackManager::~TFormTrackManager() = default;

void TFormTrackManager::FillList() {
  // Set while rows are built so ItemChanged ignores the itemChanged signals raised meanwhile.
  FFilling = true;
  FList->setUpdatesEnabled(false);
  // Sorting stays off while rows are added and is applied once by Sort() at the end.
  FList->setSortingEnabled(false);
  FList->clear();
  QStringList Files;
  FindFiles(FEnv->TracksFolder, QStringLiteral("*.trk"), false, &Files, false);
  QStringList Shown;
  // Visible tracks are matched to files by name, without case, to set the check boxes.
  if (INavTrackDrawList* Visible = FEnv->VisibleTracks.get())
    for (int32_t I = 0; I < Visible->GetCount(); ++I)
      if (INavTrackDrawItem* Item = Visible->GetItem(I)) Shown << GetNavTrackFileName(Item->GetTrack());
  // The recording track's file is removed from the list, compared without case.
  if (!FRecordingFile.isEmpty())
    Files.removeIf([&](const QString& File) { return File.compare(FRecordingFile, Qt::CaseInsensitive) == 0; });
  const std::vector<TTrackSummary> Summaries = ReadSummaries(Files);
  const QLocale Locale;
  QList<QTreeWidgetItem*> Rows;
  for (qsizetype I = 0; I < Files.size(); ++I) {
    const QString& File = Files[I];
    const TTrackSummary& Summary = Summaries[static_cast<size_t>(I)];
    const QString& Name = Summary.Name;
    const bool HasTimes = Summary.HasTimes;
    const uint32_t Color = Summary.Color;
    const int32_t Points = Summary.Points;
    const double Distance = Summary.Distance;
    const TDateTime Start = Summary.Start, End = Summary.End;
    auto* Row = new TTrackItem;
    Row->setData(0, RoleFile, File);
    Row->setData(0, RoleName, Name);
    // A track without a stored name shows its file name.
    Row->setText(ColumnName, Name.isEmpty() ? QFileInfo(File).fileName() : Name);
    Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    const QBrush Grey = palette().brush(QPalette::Disabled, QPalette::Text);
    // Unreadable row: the error text in red in the start column, a grey name, no check box or edit
    // flag, and RoleReadable false so it sorts last and only Delete acts on it.
    if (!Summary.Readable) {
      Row->setData(0, RoleReadable, false);
      Row->setText(ColumnStart, Summary.Error);
      Row->setForeground(ColumnStart, QColor(Qt::red));
      Row->setForeground(ColumnName, Grey);
      Rows << Row;
      continue;
    }
    // Without times the duration is 0 and so is the speed; otherwise speed is metres per second,
    // for example 18520 m over 3600 s gives 5.14.
    const int64_t Duration = HasTimes ? DurationSeconds(Start, End) : 0;
    const double Speed = Duration > 0 && Distance > 0 ? Distance / Duration : 0;
    Row->setData(0, RoleReadable, true);
    Row->setData(0, RoleColor, Color);
    Row->setData(0, RoleStart, Start);
    Row->setData(0, RoleDuration, qlonglong(Duration));
    Row->setData(0, RoleDistance, Distance);
    Row->setData(0, RoleSpeed, Speed);
    // Only readable rows get a check box and can be renamed.
    Row->setFlags(Row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    Row->setIcon(ColumnName, Swatch(Color));
    bool Checked = false;
    // The row is checked when its file matches any visible track's file, compared without case.
    for (const QString& S : Shown) Checked = Checked || S.compare(File, Qt::CaseInsensitive) == 0;
    Row->setCheckState(ColumnVisible, Checked ? Qt::Checked : Qt::Unchecked);
    if (HasTimes) {
      // Start is shown in the environment's time: GetUTCOffset() is in minutes, 1440 per day, so
      // an offset of 120 adds 0.0833 days. A track with no points shows the empty-track text
      // instead.
      Row->setText(ColumnStart,
                   Points < 1 ? LangStr(TextEmpty) : DateTimeText(Start + FEnv->GetUTCOffset() / 1440.0));
      Row->setText(ColumnDuration, FormatDuration(15, QStringLiteral("d"), QStringLiteral("h"), Duration,
                                                  QStringLiteral("m"), QStringLiteral("s"), false));
    } else {
      Row->setText(ColumnStart, QStringLiteral("---"));
      Row->setText(ColumnDuration, QStringLiteral("---"));
      Row->setForeground(ColumnStart, Grey);
      Row->setForeground(ColumnDuration, Grey);
    }
    if (Distance >= 0) {
      QString Value, Unit;
      FormatDistanceStr(FEnv->DistanceLargeUnit, FEnv->DistanceSmallUnit, Value, Distance, Unit);
      Row->setText(ColumnDistance, Value + QLatin1Char(' ') + Unit);
    } else {
      Row->setText(ColumnDistance, QStringLiteral("---"));
      Row->setForeground(ColumnDistance, Grey);
    }
    // A speed needs the time the distance took: a track without times (or of no duration) has none.
    if (Distance >= 0 && Duration > 0) {
      // Converted from metres per second to the environment's speed unit with one decimal: 5.144
      // m/s in knots shows 10.0 followed by the unit text.
      Row->setText(ColumnSpeed, Locale.toString(UnitConvert(Speed, UnitMetresPerSecond, FEnv->SpeedUnit), 'f', 1) +
                                    QLatin1Char(' ') + UnitToStr(FEnv->SpeedUnit));
    } else {
      Row->setText(ColumnSpeed, QStringLiteral("---"));
      Row->setForeground(ColumnSpeed, Grey);
    }
    Row->setTextAlignment(ColumnVisible, Qt::AlignCenter);
    for (int C : {ColumnDuration, ColumnDistance, ColumnSpeed})
      Row->setTextAlignment(C, Qt::AlignRight | Qt::AlignVCenter);
    Rows << Row;
  }
  // All rows are added at once, with updates still off, before the width and the sort are set.
  FList->addTopLevelItems(Rows);
  // Times and error texts are wider than the column's design width in most fonts.
  FList->resizeColumnToContents(ColumnStart);
  // Never narrower than 125 pixels, with 8 pixels of room beyond the widest text.
  FList->setColumnWidth(ColumnStart, std::max(125, FList->columnWidth(ColumnStart) + 8));
  Sort();
  FList->setUpdatesEnabled(true);
  // Cleared only after Sort(), so the reordering raises nothing ItemChanged acts on.
  FFilling = false;
}

void TFormTrackManager::Sort() {
  const Qt::SortOrder Order = FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
  // Set explicitly so the indicator always shows FSortColumn, even after a click on a header
  // section that is not sorted on.
  FList->header()->setSortIndicator(FSortColumn, Order);
  FList->sortItems(FSortColumn, Order);
}

void TFormTrackManager::HeaderClicked(int Column) {
  // A click on Visible changes nothing, but Sort() still runs to restore the indicator the header
  // may have moved to that section.
  if (Column == ColumnVisible) {
  } else if (Column == FSortColumn) {
    // The same column flips the direction; a new column keeps the current direction.
    FSortDescending = !FSortDescending;
  } else {
    FSortColumn = Column;
  }
  Sort();
}

QString TFormTrackManager::FileOf(const QTreeWidgetItem* Item) { return Item->data(0, RoleFile).toString(); }

uint32_t TFormTrackManager::ColorOf(const QTreeWidgetItem* Item) { return Item->data(0, RoleColor).toUInt(); }

// Unreadable rows have no check state and are skipped; Execute reads the result after the dialog
// has closed.
QStringList TFormTrackManager::CheckedFiles() const {
  QStringList Files;
  for (int I = 0; I < FList->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Row = FList->topLevelItem(I);
    if (Row->data(0, RoleReadable).toBool() && Row->checkState(ColumnVisible) == Qt::Checked) Files << FileOf(Row);
  }
  return Files;
}

void TFormTrackManager::UpdateButtons() {
  const QList<QTreeWidgetItem*> Selected = FList->selectedItems();
  bool AllReadable = !Selected.isEmpty();
  for (const QTreeWidgetItem* Row : Selected) AllReadable = AllReadable && Row->data(0, RoleReadable).toBool();
  // Delete accepts unreadable files too; mail and Find need every selected row readable, Find
  // exactly one row.
  FButtonDelete->setEnabled(!Selected.isEmpty());
  FButtonEMail->setEnabled(AllReadable);
  FButtonFind->setEnabled(Selected.size() == 1 && AllReadable);
}

void TFormTrackManager::ItemChanged(QTreeWidgetItem* Item, int Column) {
  // Only edits of the name cell count; check-box toggles arrive here with the Visible column and
  // are left for CheckedFiles.
  if (FFilling || Column != ColumnName) return;
  // Names are cut to 255 characters, and an unchanged name writes nothing.
  const QString NewName = Item->text(ColumnName).left(255);
  if (NewName == Item->data(0, RoleName).toString()) return;
  IKvError* Error = nullptr;
  // The whole track is loaded and saved again with the new name; when loading or saving fails the
  // error is shown and the stored name stays.
  TKvPtr<INavTrack> Track = CreateNavTrackFromFile(FileOf(Item), Error);
  if (!Track) {
    MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
  } else {
    SetNavTrackName(Track.get(), NewName);
    SaveNavTrackToFile(Track.get(), FileOf(Item), Error);
    if (Error) {
      MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
    } else {
      Item->setData(0, RoleName, NewName);
    }
  }
  // The row shows what the file holds.
  FFilling = true;
  const QString Name = Item->data(0, RoleName).toString();
  Item->setText(ColumnName, Name.isEmpty() ? QFileInfo(FileOf(Item)).fileName() : Name);
  FFilling = false;
  // The new name may move the row when the list is sorted by name.
  Sort();
}

// Writes Color into the file as an opaque ARGB value, then updates the row's role and swatch; when
// loading or saving fails it shows the error, returns false and the row keeps its old colour.
bool TFormTrackManager::Recolour(QTreeWidgetItem* Item, const QColor& Color) {
  IKvError* Error = nullptr;
  TKvPtr<INavTrack> Track = CreateNavTrackFromFile(FileOf(Item), Error);
  if (Track) {
    // TColor keeps red in the low byte, the reverse of Qt's $RRGGBB.
    const TColor Chosen = TColor(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
    Track->SetColor(ColorToARGB(Chosen, 255));
    SaveNavTrackToFile(Track.get(), FileOf(Item), Error);
  }
  if (Error) {
    MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
    return false;
  }
  // The role keeps the $00RRGGBB form that ColorOf and eventFilter read.
  const uint32_t Rgb = uint32_t(Color.rgb()) & 0xFFFFFF;
  FFilling = true;
  Item->setData(0, RoleColor, Rgb);
  Item->setIcon(ColumnName, Swatch(Rgb));
  FFilling = false;
  return true;
}

bool TFormTrackManager::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FList->viewport() && Event->type() == QEvent::MouseButtonRelease) {
    const QPoint Pos = static_cast<QMouseEvent*>(Event)->position().toPoint();
    const QModelIndex Index = FList->indexAt(Pos);
    QTreeWidgetItem* Row = FList->itemFromIndex(Index);
    if (Row && Index.column() == ColumnName && Row->data(0, RoleReadable).toBool()) {
      const QRect Cell = FList->visualRect(Index);
      // A release within 17 pixels of the name cell's left edge, on a readable row, counts as a
      // click on the swatch icon.
      if (Pos.x() - Cell.left() < 4 + 13) {
        // The dialog edits the track's own colour: the swatch's night colour would be saved as the
        // track's colour by an OK with nothing changed.
        const QColor Old(QRgb(ColorOf(Row) & 0xFFFFFF));  // $00RRGGBB, opaque
        const QColor Chosen = QColorDialog::getColor(Old, this, LangStr(TextCaption));
        // Cancel gives an invalid colour and an unchanged colour writes nothing.
        if (Chosen.isValid() && Chosen.rgb() != Old.rgb()) Recolour(Row, Chosen);
        // The release is consumed, so the view never receives it.
        return true;
      }
    }
  }
  return TFormScaled::eventFilter(Watched, Event);
}

void TFormTrackManager::keyPressEvent(QKeyEvent* Event) {
  // F1 shows this dialog's help page instead of reaching the base handler.
  if (Event->key() == Qt::Key_F1) {
    HTMLHelper().ShowContext(HelpTrackManager);
    return;
  }
  TFormScaled::keyPressEvent(Event);
}

void TFormTrackManager::DeleteClick() {
  const QList<QTreeWidgetItem*> Selected = FList->selectedItems();
  if (Selected.isEmpty()) return;
  TFormMsg Confirm(3, true);
  Confirm.SetColumnTitle(LangStr(TextTracks));
  Confirm.SetMessage(LangStr(TextDeleteMessage));
  Confirm.SetCaption(LangStr(TextDeleteCaption));
  Confirm.SetQuestion(LangStr(TextDeleteQuestion));
  // The confirmation lists each selected row by its shown name.
  for (const QTreeWidgetItem* Row : Selected) Confirm.AddItem(Row->text(ColumnName), QString(), nullptr, false, false);
  if (!Confirm.Execute()) return;
  // Selected is a copy taken before any row is deleted. Rows whose file was removed are deleted
  // from the tree, the others deselected, so no selection remains afterwards.
  for (QTreeWidgetItem* Row : Selected) {
    if (QFile::remove(FileOf(Row))) {
      delete Row;
    } else {
      MessageDlg(LangStr(TextCannotDelete).replace(QStringLiteral("%s"), QFileInfo(FileOf(Row)).fileName()), mtError,
                 {mbOK}, 0);
      Row->setSelected(false);
    }
  }
  UpdateButtons();
}

void TFormTrackManager::EMailClick() {
  TMAPIMail Mail;
  Mail.Subject = LangStr(TextMailSubject);
  Mail.Body = {LangStr(TextMailBody)};
  // Every selected file is attached; the button is enabled only when all of them are readable.
  for (const QTreeWidgetItem* Row : FList->selectedItems()) Mail.Attachments << FileOf(Row);
  // Send returns 0 on success; any other code is turned into text by ErrorText.
  const int Code = Mail.Send();
  if (Code != 0)
    MessageDlg(LangStr(TextMailError) + QStringLiteral("\r\n") + TMAPIMail::ErrorText(Code), mtError, {mbOK}, 0);
  UpdateButtons();
}

void TFormTrackManager::FindClick() {
  const QList<QTreeWidgetItem*> Selected = FList->selectedItems();
  if (Selected.size() != 1 || !Selected.front()->data(0, RoleReadable).toBool()) return;
  // Execute reads the chosen file after exec returns; accept closes the dialog with OK.
  FChosenFile = FileOf(Selected.front());
  accept();
}

void TFormTrackManager::done(int Result) {
  // A setting that cannot be written only costs the sort order next time.
  IKvError* Error = nullptr;
  // Runs however the dialog closes (Close, Find or Escape), so the sort order is stored each time.
  AppRegWriteInteger(GetAppReg(), RootProgram, SettingsKey, QStringLiteral("SortColumn"), FSortColumn, Error);
  AppRegWriteInteger(GetAppReg(), RootProgram, SettingsKey, QStringLiteral("SortDirection"), FSortDescending ? 1 : 0,
                     Error);
  TFormScaled::done(Result);
}

void TFormTrackManager::Execute(THarvex4NavEnv* Env, INavTrack*& Track) {
  // Track stays null unless a file was chosen with Find and can be loaded.
  Track = nullptr;
  if (!Env) return;
  QStringList Checked;
  QString Chosen;
  {
    // The form lives in its own block so it is destroyed before the visible tracks are rebuilt.
    TFormTrackManager Form(Env);
    Form.exec();
    // The checked rows are taken whatever the result, so Cancel or Escape also applies the check
    // boxes.
    Checked = Form.CheckedFiles();
    Chosen = Form.ChosenFile();
  }
  if (!Env->VisibleTracks) Env->VisibleTracks.reset(NavTrackDrawListCreate());
  INavTrackDrawList* Visible = Env->VisibleTracks.get();
  // The list is created on first use, then cleared and refilled from the checked files, each
  // loaded afresh; a file that fails to load is left out without a message.
  Visible->Clear();
  for (const QString& File : Checked) {
    IKvError* Error = nullptr;
    TKvPtr<INavTrack> Loaded = CreateNavTrackFromFile(File, Error);
    // release() hands the loaded track over to the list.
    if (Loaded) Visible->Add(Loaded.release());
  }
  // No chosen file, or one no longer on disk, leaves Track null.
  if (Chosen.isEmpty() || !QFileInfo::exists(Chosen)) return;
  // When the chosen file is already visible, that list entry is returned rather than a second
  // copy.
  for (int32_t I = 0; I < Visible->GetCount(); ++I) {
    INavTrack* Shown = Visible->GetItem(I)->GetTrack();
    if (GetNavTrackFileName(Shown).compare(Chosen, Qt::CaseInsensitive) == 0) {
      Track = Shown;
      return;
    }
  }
  IKvError* Error = nullptr;
  TKvPtr<INavTrack> Loaded = CreateNavTrackFromFile(Chosen, Error);
  if (!Loaded) {
    MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
    return;
  }
  // Otherwise the chosen track is loaded, returned and added to the visible tracks, which hold it
  // from then on.
  Track = Loaded.get();
  Visible->Add(Loaded.release());
}
