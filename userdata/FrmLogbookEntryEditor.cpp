/*
 * Builds the logbook entry dialog with three tabs: name and information text, navigation values,
 * and a scrolling list of attachment rows, each a TFrameLogbookLink. The constructor copies the
 * entry into the edits, turning stored metres, metres per second and radians into the
 * environment's units and degrees, and the stored time into the entry's local time. While the user
 * edits, each row keeps its own target, description and state (Unchanged, Complete, Incomplete,
 * Deleted), and the dialog keeps the rows in FRows in creation order. On OK, accept refuses
 * incomplete rows and unreadable positions, then WriteAttachments applies the row states and the
 * remaining fields are converted back and written.
 */
#include "FrmLogbookEntryEditor.h"

#include "WaypointTypeTools.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>

#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <cmath>
#include <numbers>

namespace {

// Help context handed to CreateDialogButtons for the dialog's help button.
constexpr int HelpEntryEditor = 9004;
// Multiplying turns degrees into radians for COG and wind directions; dividing turns stored
// radians back into degrees for display.
constexpr double DegToRad = 0.017453292519943295;
// Registry key under which ChooseFile remembers the last folder. The "Add File..." button and
// every row's Browse button share it, so both open in the same place.
const QString EditorKey = QStringLiteral("Desktop\\LogbookEntryEditor");

constexpr TLanguageStrings TextCaption = {"Logbook entry properties", "Eigenschappen logboekitem",
                                          "Eigenschaften des Logbucheintrags", "Propriétés de l'entrée du journal",
                                          "Propiedades de la entrada", "Proprietà della voce del giornale",
                                          "Egenskaber for logbogspost", "Egenskaper för loggbokspost"};
constexpr TLanguageStrings TextGeneral = {"General", "Algemeen", "Allgemein", "Général",
                                          "General", "Generale", "Generelt", "Allmänt"};
constexpr TLanguageStrings TextNavigation = {"Navigation", "Navigatie", "Navigation", "Navigation",
                                             "Navegación", "Navigazione", "Navigation", "Navigering"};
// In Qt widget texts a single "&" marks a shortcut letter, so "&&" is needed to show one literal
// ampersand in the tab title.
constexpr TLanguageStrings TextLinks = {"Links && Files", "Links && bestanden", "Links && Dateien",
                                        "Liens && fichiers", "Enlaces && archivos", "Link && file",
                                        "Links && filer", "Länkar && filer"};
constexpr TLanguageStrings TextName = {"Name:", "Naam:", "Name:", "Nom :", "Nombre:", "Nome:", "Navn:", "Namn:"};
constexpr TLanguageStrings TextInfo = {"Information:", "Informatie:", "Information:", "Informations :",
                                       "Información:", "Informazioni:", "Information:", "Information:"};
constexpr TLanguageStrings TextTime = {"Date and time:", "Datum en tijd:", "Datum und Zeit:", "Date et heure :",
                                       "Fecha y hora:", "Data e ora:", "Dato og tid:", "Datum och tid:"};
constexpr TLanguageStrings TextLatitude = {"Latitude:", "Breedte:", "Breite:", "Latitude :",
                                           "Latitud:", "Latitudine:", "Bredde:", "Latitud:"};
constexpr TLanguageStrings TextLongitude = {"Longitude:", "Lengte:", "Länge:", "Longitude :",
                                            "Longitud:", "Longitudine:", "Længde:", "Longitud:"};
constexpr TLanguageStrings TextDOG = {"DOG:", "DOG:", "DOG:", "DOG :", "DOG:", "DOG:", "DOG:", "DOG:"};
constexpr TLanguageStrings TextWindAbs = {"True wind:", "Ware wind:", "Wahrer Wind:", "Vent réel :",
                                          "Viento real:", "Vento reale:", "Sand vind:", "Sann vind:"};
constexpr TLanguageStrings TextWindRel = {"Apparent wind:", "Schijnbare wind:", "Scheinbarer Wind:", "Vent apparent :",
                                          "Viento aparente:", "Vento apparente:", "Tilsyneladende vind:",
                                          "Skenbar vind:"};
constexpr TLanguageStrings TextVisible = {
    "Navigation information visible in logbook", "Navigatiegegevens zichtbaar in logboek",
    "Navigationsdaten im Logbuch sichtbar", "Données de navigation visibles dans le journal",
    "Datos de navegación visibles en el cuaderno", "Dati di navigazione visibili nel giornale",
    "Navigationsdata synlige i logbogen", "Navigeringsdata synliga i loggboken"};
constexpr TLanguageStrings TextAddFile = {"Add File...", "Bestand toevoegen...", "Datei hinzufügen...",
                                          "Ajouter un fichier...", "Añadir archivo...", "Aggiungi file...",
                                          "Tilføj fil...", "Lägg till fil..."};
constexpr TLanguageStrings TextAddLink = {"Add link...", "Link toevoegen...", "Link hinzufügen...",
                                          "Ajouter un lien...", "Añadir enlace...", "Aggiungi link...",
                                          "Tilføj link...", "Lägg till länk..."};
constexpr TLanguageStrings TextDescription = {"Description:", "Omschrijving:", "Beschreibung:", "Description :",
                                              "Descripción:", "Descrizione:", "Beskrivelse:", "Beskrivning:"};
constexpr TLanguageStrings TextBrowse = {"Browse...", "Bladeren...", "Durchsuchen...", "Parcourir...",
                                         "Examinar...", "Sfoglia...", "Gennemse...", "Bläddra..."};
constexpr TLanguageStrings TextDelete = {"Delete...", "Verwijderen...", "Löschen...", "Supprimer...",
                                         "Eliminar...", "Elimina...", "Slet...", "Ta bort..."};
constexpr TLanguageStrings TextSelectFile = {"Select file", "Bestand kiezen", "Datei auswählen",
                                             "Choisir un fichier", "Seleccionar archivo", "Seleziona file",
                                             "Vælg fil", "Välj fil"};
constexpr TLanguageStrings TextFile = {"File", "Bestand", "Datei", "Fichier", "Archivo", "File", "Fil", "Fil"};
constexpr TLanguageStrings TextDeleteFile = {
    "Are you sure you want to delete this file from the logbook?",
    "Weet u zeker dat u dit bestand uit het logboek wilt verwijderen?",
    "Möchten Sie diese Datei wirklich aus dem Logbuch löschen?",
    "Voulez-vous vraiment supprimer ce fichier du journal ?",
    "¿Seguro que desea eliminar este archivo del cuaderno?", "Eliminare davvero questo file dal giornale?",
    "Er du sikker på, at du vil slette denne fil fra logbogen?",
    "Vill du verkligen ta bort denna fil från loggboken?"};
constexpr TLanguageStrings TextDeleteLink = {
    "Are you sure you want to delete this link from the logbook?",
    "Weet u zeker dat u deze link uit het logboek wilt verwijderen?",
    "Möchten Sie diesen Link wirklich aus dem Logbuch löschen?",
    "Voulez-vous vraiment supprimer ce lien du journal ?",
    "¿Seguro que desea eliminar este enlace del cuaderno?", "Eliminare davvero questo link dal giornale?",
    "Er du sikker på, at du vil slette dette link fra logbogen?",
    "Vill du verkligen ta bort denna länk från loggboken?"};
constexpr TLanguageStrings TextIncomplete = {
    "Not all link and file properties have been entered", "Niet alle link- en bestandsgegevens zijn ingevuld",
    "Nicht alle Link- und Dateiangaben wurden eingegeben", "Toutes les propriétés des liens et fichiers n'ont pas été saisies",
    "No se han introducido todas las propiedades de enlaces y archivos",
    "Non tutte le proprietà di link e file sono state inserite",
    "Ikke alle link- og filegenskaber er angivet", "Alla länk- och filegenskaper har inte angetts"};
constexpr TLanguageStrings TextIncomplete2 = {
    "Please enter all link and file properties before continuing.",
    "Vul alle link- en bestandsgegevens in voordat u verdergaat.",
    "Bitte geben Sie alle Link- und Dateiangaben ein, bevor Sie fortfahren.",
    "Veuillez saisir toutes les propriétés des liens et fichiers avant de continuer.",
    "Introduzca todas las propiedades de enlaces y archivos antes de continuar.",
    "Inserite tutte le proprietà di link e file prima di continuare.",
    "Angiv alle link- og filegenskaber, før du fortsætter.",
    "Ange alla länk- och filegenskaper innan du fortsätter."};

// Day 0 of the TDateTime values used here. ToQDateTime counts whole and fractional days from it,
// so 1.5 becomes 1899-12-31 12:00 UTC.
const QDateTime DayZero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

// Rounds to the nearest millisecond: 0.25 days gives 21600000 ms, which is 06:00 on DayZero.
// FromQDateTime is the inverse up to that rounding.
QDateTime ToQDateTime(TDateTime T) { return DayZero.addMSecs(std::llround(T * 86400000.0)); }
TDateTime FromQDateTime(const QDateTime& T) { return DayZero.msecsTo(T) / 86400000.0; }

// Opens a file dialog in the folder remembered under Key, or in the home folder the first time.
// When a file is chosen, its folder is stored with a trailing '/' for next time. Returns the full
// path, or an empty string on cancel; in that case the remembered folder is left as it was.
QString ChooseFile(QWidget* Parent, const QString& Key) {
  const QString Dir =
      FileDialogFolder(AppRegReadStringDef(GetAppReg(), 1, Key, QStringLiteral("LastUsedDir"), QDir::homePath()));
  const QString File = QFileDialog::getOpenFileName(Parent, LangStr(TextSelectFile), Dir,
                                                    LangStr(TextFile) + QStringLiteral(" (*)"));
  if (!File.isEmpty()) {
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), 1, Key, QStringLiteral("LastUsedDir"), QFileInfo(File).path() + u'/', Error);
  }
  return File;
}

// Makes a fixed-point edit with Digits decimals and a range of 0 to Max. Undefined says whether
// the field may be left empty, which the dialog reads as "no value".
TNumberEdit* NumberEdit(QWidget* Parent, int Digits, double Max, bool Undefined) {
  auto* E = new TNumberEdit(Parent);
  E->SetEditType(etFloatFixed);
  E->SetDigits(Digits);
  E->SetMin(0);
  E->SetMax(Max);
  E->SetUndefinedEnable(Undefined);
  return E;
}

}  // namespace

// ---- One attachment ----

TFrameLogbookLink::TFrameLogbookLink(QWidget* Parent, int Kind, int Index, const QString& Target,
                                     const QString& Description, const QString& LastUsedDirKey)
    : THandlerBoundary(Parent),
      FKind(Kind),
      FIndex(Index),
      FTarget(Target),
      FDescription(Description),
      FLastUsedDirKey(LastUsedDirKey) {
  // A row for an attachment the entry already has starts Unchanged and is written back only after
  // it is edited. A new row is judged at once: it is Complete only when it has both a target and a
  // description.
  FState = Index >= 0 ? Unchanged : (Target.isEmpty() || Description.isEmpty() ? Incomplete : Complete);
  // Needed so that the Window colour set by the dialog's Recolour actually fills the row's
  // background.
  setAutoFillBackground(true);
  // A file row shows only the file name, while FTarget keeps the full path. A link row shows the
  // whole address.
  FEditAddress = new QLineEdit(Kind == 0 ? QFileInfo(Target).fileName() : Target, this);
  FEditDescription = new QLineEdit(Description, this);
  FButtonDelete = new QPushButton(LangStr(TextDelete), this);
  auto* Grid = new QGridLayout(this);
  auto* Icon = new QLabel(this);
  Icon->setPixmap(style()->standardIcon(Kind == 0 ? QStyle::SP_FileIcon : QStyle::SP_DriveNetIcon).pixmap(16, 16));
  Grid->addWidget(Icon, 0, 0);
  Grid->addWidget(FEditAddress, 0, 1);
  // The address of a file row cannot be typed; it can only be replaced through Browse.
  if (Kind == 0) {
    FEditAddress->setEnabled(false);
    FButtonBrowse = new QPushButton(LangStr(TextBrowse), this);
    Grid->addWidget(FButtonBrowse, 0, 2);
    connect(FButtonBrowse, &QPushButton::clicked, this, &TFrameLogbookLink::BrowseClick);
  }
  Grid->addWidget(new QLabel(LangStr(TextDescription), this), 1, 0, 1, 1);
  Grid->addWidget(FEditDescription, 1, 1);
  Grid->addWidget(FButtonDelete, 1, 2);
  auto* Line = new QFrame(this);
  Line->setFrameShape(QFrame::HLine);
  Grid->addWidget(Line, 2, 0, 1, 3);
  // textEdited fires only on typing, not on setText, so AddressLeft and BrowseClick call
  // UpdateState themselves. Values are stored trimmed, so a field holding only spaces leaves the
  // row Incomplete.
  connect(FEditAddress, &QLineEdit::textEdited, this, [this](const QString& Text) {
    FTarget = Text.trimmed();
    UpdateState();
  });
  connect(FEditDescription, &QLineEdit::textEdited, this, [this](const QString& Text) {
    FDescription = Text.trimmed();
    UpdateState();
  });
  connect(FButtonDelete, &QPushButton::clicked, this, &TFrameLogbookLink::DeleteClick);
  // Lets eventFilter see the address edit's focus loss.
  FEditAddress->installEventFilter(this);
}

QString TFrameLogbookLink::CompleteAddress(const QString& Address) {
  // A scheme is letters, digits, "+", "-" or "." after a letter, then ":"; "www.x.org:8080" has none.
  static const QRegularExpression Scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(//|[^0-9])"));
  if (Address.isEmpty() || Scheme.match(Address).hasMatch()) return Address;
  return QStringLiteral("http://") + Address;
}

void TFrameLogbookLink::AddressLeft() {
  // Only links are completed, because a file target is a path.
  if (FKind == 1) FTarget = CompleteAddress(FTarget);
  if (!FTarget.isEmpty() && FDescription.isEmpty()) FDescription = FTarget;
  if (FKind == 1) FEditAddress->setText(FTarget);
  FEditDescription->setText(FDescription);
  UpdateState();
}

bool TFrameLogbookLink::eventFilter(QObject* Watched, QEvent* Event) {
  // Returns QWidget's result, so the focus-out event still reaches the edit itself.
  if (Watched == FEditAddress && Event->type() == QEvent::FocusOut) AddressLeft();
  return QWidget::eventFilter(Watched, Event);
}

void TFrameLogbookLink::UpdateState() {
  // A deleted row stays deleted whatever the edits do. Otherwise any edit turns an Unchanged row
  // into Complete or Incomplete, which marks it for writing at OK.
  if (FState == Deleted) return;
  FState = FTarget.isEmpty() || FDescription.isEmpty() ? Incomplete : Complete;
}

void TFrameLogbookLink::BrowseClick() {
  // A cancelled file dialog leaves the row as it was.
  const QString File = ChooseFile(this, FLastUsedDirKey);
  if (File.isEmpty()) return;
  FTarget = File;
  FEditAddress->setText(QFileInfo(File).fileName());
  UpdateState();
}

// Asks first. On Yes the row is only marked and hidden, and it stays in the dialog's FRows so that
// WriteAttachments removes the entry's attachment at OK. The entry itself is not touched here.
void TFrameLogbookLink::DeleteClick() {
  if (MessageDlg(LangStr(FKind == 0 ? TextDeleteFile : TextDeleteLink), mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
    return;
  FState = Deleted;
  hide();
}

// ---- The dialog ----

TFormLogbookEntryEditor::TFormLogbookEntryEditor(INavLogbookEntry* Entry, THarvex4NavEnv* Env, QWidget* Parent)
    : TFormScaled(Parent), FEntry(Entry), FEnv(Env) {
  // The units are copied once, so the values shown and the values converted back on OK always use
  // the same units.
  setWindowTitle(LangStr(TextCaption));
  FSpeedUnit = FEnv->SpeedUnit;
  FDistanceUnit = FEnv->DistanceLargeUnit;
  FTabs = new QTabWidget(this);

  auto* General = new QWidget;
  auto* GeneralForm = new QFormLayout(General);
  FEditName = new QLineEdit(GetLogbookEntryName(FEntry), General);
  FEditInfo = new QPlainTextEdit(GetLogbookEntryInfo(FEntry), General);
  FEditInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  GeneralForm->addRow(LangStr(TextName), FEditName);
  GeneralForm->addRow(LangStr(TextInfo), FEditInfo);
  FTabs->addTab(General, LangStr(TextGeneral));

  auto* Navigation = new QWidget;
  auto* NavForm = new QFormLayout(Navigation);
  FEditTime = new QDateTimeEdit(Navigation);
  // The UTC spec keeps Qt from shifting the value by the computer's time zone. The only shift
  // applied is the entry's own offset.
  FEditTime->setTimeSpec(Qt::UTC);
  FEditTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  // The offset is in minutes, 1440 to a day. An offset of 120 adds 120/1440 = 0.0833 days, so a
  // stored 10:00 shows as 12:00.
  FEditTime->setDateTime(ToQDateTime(FEntry->GetTime() + FEntry->GetUTCOffset() / 1440.0));
  FEditLat = new TGeoEdit(Navigation);
  FEditLat->SetGeoEditType(getLat);
  FEditLon = new TGeoEdit(Navigation);
  FEditLon->SetGeoEditType(getLong);
  for (TGeoEdit* E : {FEditLat, FEditLon}) {
    E->SetAngleFormat(FEnv->PositionFormat);
    E->SetUndefinedEnabled(true);
    E->SetKeepRefusedText(true);
  }
  // Latitude and longitude are filled or emptied together, because the entry has either one
  // position or none.
  if (FEntry->HasPosition()) {
    FEditLat->SetValue(FEntry->GetPosition().Latitude);
    FEditLon->SetValue(FEntry->GetPosition().Longitude);
  } else {
    FEditLat->SetUndefined(true);
    FEditLon->SetUndefined(true);
  }
  // SOG and COG may be emptied; COG runs from 0 to 359 degrees. DOG cannot be emptied, so OK
  // always writes it.
  FEditSOG = NumberEdit(Navigation, 1, 1000, true);
  FEditCOG = NumberEdit(Navigation, 0, 359, true);
  FEditDOG = NumberEdit(Navigation, 2, 10000000, false);
  // An entry without a wind shows none, and OK leaves it without one.
  FEditWindAbsDir = NumberEdit(Navigation, 0, 360, true);
  FEditWindAbsSpeed = NumberEdit(Navigation, 1, 10000000, true);
  FEditWindRelDir = NumberEdit(Navigation, 0, 360, true);
  FEditWindRelSpeed = NumberEdit(Navigation, 1, 10000000, true);
  // The entry holds speeds in metres per second and angles in radians; the edits show FSpeedUnit
  // and degrees.
  if (FEntry->HasSOG())
    FEditSOG->SetValue(UnitConvert(FEntry->GetSOG(), UnitMetresPerSecond, FSpeedUnit));
  else
    FEditSOG->SetUndefined(true);
  if (FEntry->HasCOG())
    FEditCOG->SetValue(FEntry->GetCOG() / DegToRad);
  else
    FEditCOG->SetUndefined(true);
  FEditDOG->SetValue(UnitConvert(FEntry->GetDOG(), UnitMetre, FDistanceUnit));
  // The direction and speed edits of a wind are filled together or emptied together.
  if (FEntry->HasWindAbs()) {
    FEditWindAbsDir->SetValue(ReduceAngle0F(float(FEntry->GetWindAbsDir())) / DegToRad);
    FEditWindAbsSpeed->SetValue(UnitConvert(FEntry->GetWindAbsSpeed(), UnitMetresPerSecond, FSpeedUnit));
  } else {
    FEditWindAbsDir->SetUndefined(true);
    FEditWindAbsSpeed->SetUndefined(true);
  }
  if (FEntry->HasWindRel()) {
    FEditWindRelDir->SetValue(ReduceAngle0F(float(FEntry->GetWindRelDir())) / DegToRad);
    FEditWindRelSpeed->SetValue(UnitConvert(FEntry->GetWindRelSpeed(), UnitMetresPerSecond, FSpeedUnit));
  } else {
    FEditWindRelDir->SetUndefined(true);
    FEditWindRelSpeed->SetUndefined(true);
  }
  FCheckVisible = new QCheckBox(LangStr(TextVisible), Navigation);
  FCheckVisible->setChecked(FEntry->GetVisible());
  const QString Speed = UnitToStr(FSpeedUnit), Degrees = QStringLiteral("°");
  // Lays out an edit with its unit label, optionally followed by a second edit and its label, as
  // one form row such as "SOG / COG: [speed] unit [course] °".
  auto WithUnit = [Navigation](QWidget* Edit, const QString& Unit, QWidget* Second = nullptr,
                               const QString& SecondUnit = QString()) {
    auto* Row = new QHBoxLayout;
    Row->addWidget(Edit);
    Row->addWidget(new QLabel(Unit, Navigation));
    if (Second) {
      Row->addWidget(Second);
      Row->addWidget(new QLabel(SecondUnit, Navigation));
    }
    return Row;
  };
  NavForm->addRow(LangStr(TextTime), FEditTime);
  NavForm->addRow(LangStr(TextLatitude), FEditLat);
  NavForm->addRow(LangStr(TextLongitude), FEditLon);
  NavForm->addRow(QStringLiteral("SOG / COG:"), WithUnit(FEditSOG, Speed, FEditCOG, Degrees));
  NavForm->addRow(LangStr(TextDOG), WithUnit(FEditDOG, UnitToStr(FDistanceUnit)));
  NavForm->addRow(LangStr(TextWindAbs), WithUnit(FEditWindAbsDir, Degrees, FEditWindAbsSpeed, Speed));
  NavForm->addRow(LangStr(TextWindRel), WithUnit(FEditWindRelDir, Degrees, FEditWindRelSpeed, Speed));
  NavForm->addRow(FCheckVisible);
  // A read-only entry keeps only its information text, its visibility checkbox and its attachments
  // editable. The name and every child of the navigation tab, labels included, are disabled.
  if (FEntry->IsReadOnly()) {
    FEditName->setEnabled(false);
    for (QWidget* W : Navigation->findChildren<QWidget*>())
      if (W != FCheckVisible) W->setEnabled(false);
  }
  FTabs->addTab(Navigation, LangStr(TextNavigation));

  auto* Links = new QWidget;
  auto* LinksLayout = new QVBoxLayout(Links);
  FScroll = new QScrollArea(Links);
  FScroll->setWidgetResizable(true);
  FRowsHost = new QWidget;
  FRowsLayout = new QVBoxLayout(FRowsHost);
  // The stretch stays last so that the rows pack at the top; AddRow inserts each new row in front
  // of it.
  FRowsLayout->addStretch(1);
  FScroll->setWidget(FRowsHost);
  FButtonAddFile = new QPushButton(LangStr(TextAddFile), Links);
  FButtonAddLink = new QPushButton(LangStr(TextAddLink), Links);
  auto* AddRowButtons = new QHBoxLayout;
  AddRowButtons->addWidget(FButtonAddFile);
  AddRowButtons->addWidget(FButtonAddLink);
  AddRowButtons->addStretch(1);
  LinksLayout->addWidget(FScroll, 1);
  LinksLayout->addLayout(AddRowButtons);
  FTabs->addTab(Links, LangStr(TextLinks));
  for (int32_t I = 0; I < FEntry->GetLinkCount(); ++I) {
    int32_t Kind = 0;
    QString Target, Description;
    GetLogbookEntryAttachment(FEntry, I, Kind, Target, Description);
    AddRow(Kind, I, Target, Description);
  }
  connect(FButtonAddFile, &QPushButton::clicked, this, [this] {
    // A cancelled choice adds no row.
    const QString File = ChooseFile(this, EditorKey);
    if (!File.isEmpty()) AddFileRow(File);
  });
  connect(FButtonAddLink, &QPushButton::clicked, this, &TFormLogbookEntryEditor::AddLinkRow);

  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpEntryEditor, Buttons);
  FButtonOK = Buttons.Ok;
  FButtonCancel = Buttons.Cancel;
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FTabs, 1);
  Layout->addLayout(ButtonRow);
  FTabs->setCurrentIndex(0);
  // Only now: filling the edits is no change by the user.
  FEditWindAbsDir->OnChange = [this] { FWindAbsDirChanged = true; };
  FEditWindRelDir->OnChange = [this] { FWindRelDirChanged = true; };
  // The dialog is at least 442 by 466, and larger if its content needs more room.
  resize(std::max(442, sizeHint().width()), std::max(466, sizeHint().height()));
}

TFrameLogbookLink* TFormLogbookEntryEditor::AddRow(int Kind, int Index, const QString& Target,
                                                   const QString& Description) {
  auto* Row = new TFrameLogbookLink(FRowsHost, Kind, Index, Target, Description, EditorKey);
  // count() - 1 is the position of the trailing stretch. With two rows and the stretch, count() is
  // 3, so the new row goes to position 2, just above the stretch.
  FRowsLayout->insertWidget(FRowsLayout->count() - 1, Row);
  FRows.push_back(Row);
  // Queued, and connected after the row's own delete handler, so it runs once that handler has
  // settled the state. A row just marked Deleted is then skipped and the stripes close up; after a
  // No, the colours come out the same.
  connect(Row->ButtonDelete(), &QPushButton::clicked, this, &TFormLogbookEntryEditor::Recolour, Qt::QueuedConnection);
  Recolour();
  return Row;
}

TFrameLogbookLink* TFormLogbookEntryEditor::AddFileRow(const QString& Path) {
  // The description defaults to the file name without its last extension, so "/data/trip.log.txt"
  // gives "trip.log".
  TFrameLogbookLink* Row = AddRow(0, -1, Path, QFileInfo(Path).completeBaseName());
  Row->EditDescription()->setFocus();
  FScroll->ensureWidgetVisible(Row);
  return Row;
}

TFrameLogbookLink* TFormLogbookEntryEditor::AddLinkRow() {
  // An empty link row starts Incomplete, so OK is refused until the row is filled in or deleted.
  TFrameLogbookLink* Row = AddRow(1, -1, QString(), QString());
  Row->EditAddress()->setFocus();
  FScroll->ensureWidgetVisible(Row);
  return Row;
}

// Paints the visible rows Base, AlternateBase, Base and so on, in FRows order. Deleted (hidden)
// rows are skipped, so two neighbours on screen never share a colour.
void TFormLogbookEntryEditor::Recolour() {
  int Visible = 0;
  for (TFrameLogbookLink* Row : FRows) {
    if (Row->State() == TFrameLogbookLink::Deleted) continue;
    QPalette P = Row->palette();
    P.setColor(QPalette::Window, Visible++ % 2 ? palette().color(QPalette::AlternateBase) : palette().color(QPalette::Base));
    Row->setPalette(P);
  }
}

// Applies the row states to the entry in three passes, each over FRows from last to first. First,
// edited existing attachments are rewritten at their Index; then deleted existing ones are
// removed; then new complete rows are added. Rewrites come first because they rely on the original
// positions, and additions come last so they move no position still in use. Unchanged rows, and
// new rows that were deleted, are skipped. The first error is shown and stops the writing with
// false; anything written before it stays in the entry.
bool TFormLogbookEntryEditor::WriteAttachments() {
  IKvError* Error = nullptr;
  // Error stays null while calls succeed. Once a call sets it, Failed shows the message and
  // returns true.
  auto Failed = [&Error] {
    if (!Error) return false;
    MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
    return true;
  };
  // Backwards, so deleting keeps the lower positions valid.
  for (auto It = FRows.rbegin(); It != FRows.rend(); ++It)
    if ((*It)->Index() >= 0 && (*It)->State() == TFrameLogbookLink::Complete) {
      if ((*It)->Kind() == 0)
        SetLogbookEntryFile(FEntry, (*It)->Index(), (*It)->Target(), (*It)->Description(), Error);
      else
        SetLogbookEntryLink(FEntry, (*It)->Index(), (*It)->Target(), (*It)->Description(), Error);
      if (Failed()) return false;
    }
  // Deleting positions 1 and 3 of five removes 3 first, so position 1 still names the same
  // attachment when its turn comes.
  for (auto It = FRows.rbegin(); It != FRows.rend(); ++It)
    if ((*It)->Index() >= 0 && (*It)->State() == TFrameLogbookLink::Deleted) FEntry->DeleteLink((*It)->Index());
  for (auto It = FRows.rbegin(); It != FRows.rend(); ++It)
    if ((*It)->Index() < 0 && (*It)->State() == TFrameLogbookLink::Complete) {
      if ((*It)->Kind() == 0) {
        AddLogbookEntryFile(FEntry, (*It)->Target(), (*It)->Description(), Error);
        if (Failed()) return false;
      } else {
        AddLogbookEntryLink(FEntry, (*It)->Target(), (*It)->Description());
      }
    }
  return true;
}

// Checks run in this order, and the dialog stays open at the first failure: an incomplete
// attachment row (switches to the Links tab), then the latitude and longitude text (switches to
// the Navigation tab with the text selected). Only then are the attachments written. If that
// fails, the dialog also stays open and none of the other fields is written.
void TFormLogbookEntryEditor::accept() {
  for (TFrameLogbookLink* Row : FRows) {
    if (Row->State() != TFrameLogbookLink::Incomplete) continue;
    MessageDlg(LangStr(TextIncomplete) + QStringLiteral("\r\n\r\n") + LangStr(TextIncomplete2), mtInformation, {mbOK},
               0);
    FTabs->setCurrentIndex(2);
    (Row->Target().isEmpty() && Row->Kind() == 1 ? Row->EditAddress() : Row->EditDescription())->setFocus();
    FScroll->ensureWidgetVisible(Row);
    return;
  }
  double Unused = 0;
  // ReadEntry serves only as a check here, given the field's label; the value it returns is not
  // used.
  for (TGeoEdit* E : {FEditLat, FEditLon})
    if (!E->ReadEntry(Unused, LangStr(E == FEditLat ? TextLatitude : TextLongitude))) {
      FTabs->setCurrentIndex(1);
      E->setFocus();
      E->selectAll();
      return;
    }
  if (!WriteAttachments()) return;
  SetLogbookEntryName(FEntry, FEditName->text());
  SetLogbookEntryInfo(FEntry, FEditInfo->toPlainText());
  // An emptied SOG or COG clears the value from the entry instead of writing 0.
  if (FEditSOG->Undefined())
    FEntry->ClearSOG();
  else
    FEntry->SetSOG(UnitConvert(double(FEditSOG->Value()), FSpeedUnit, UnitMetresPerSecond));
  if (FEditCOG->Undefined())
    FEntry->ClearCOG();
  else
    FEntry->SetCOG(double(FEditCOG->Value()) * DegToRad);
  FEntry->SetDOG(UnitConvert(double(FEditDOG->Value()), FDistanceUnit, UnitMetre));
  // A position needs both coordinates, so emptying either one clears the whole position.
  if (!FEditLat->Undefined() && !FEditLon->Undefined())
    FEntry->SetPosition(TGeoPoint{FEditLat->Value(), FEditLon->Value()});
  else
    FEntry->ClearPosition();
  FEntry->SetVisible(FCheckVisible->isChecked());
  // The inverse of the constructor's shift: the shown local time minus the offset. An unchanged
  // time is therefore written back unchanged, up to millisecond rounding.
  FEntry->SetTime(FromQDateTime(FEditTime->dateTime()) - FEntry->GetUTCOffset() / 1440.0);
  // A wind is a direction and a speed: both emptied, the entry has none; one emptied counts as 0.
  // An untouched direction is not written back (its text holds less than the entry).
  const auto WriteWind = [this](TNumberEdit* Dir, TNumberEdit* Speed, bool DirChanged, bool Had,
                                void (INavLogbookEntry::*SetDir)(double), void (INavLogbookEntry::*SetSpeed)(double),
                                void (INavLogbookEntry::*Clear)()) {
    // Example: with the direction emptied and a speed of 10 in FSpeedUnit, the direction is
    // written as 0 and the speed is converted to metres per second. When the entry already had
    // this wind and the direction was never edited, the stored direction stays and only the speed
    // is written.
    if (Dir->Undefined() && Speed->Undefined()) return (FEntry->*Clear)();
    if (Dir->Undefined()) (FEntry->*SetDir)(0);
    else if (DirChanged || !Had) (FEntry->*SetDir)(ReduceAngleF(float(double(Dir->Value()) * DegToRad)));
    (FEntry->*SetSpeed)(
        Speed->Undefined() ? 0.0 : UnitConvert(double(Speed->Value()), FSpeedUnit, UnitMetresPerSecond));
  };
  // HasWindAbs is evaluated before WriteWind runs, so Had tells whether the entry had this wind
  // before OK wrote anything.
  WriteWind(FEditWindAbsDir, FEditWindAbsSpeed, FWindAbsDirChanged, FEntry->HasWindAbs(),
            &INavLogbookEntry::SetWindAbsDir, &INavLogbookEntry::SetWindAbsSpeed, &INavLogbookEntry::ClearWindAbs);
  WriteWind(FEditWindRelDir, FEditWindRelSpeed, FWindRelDirChanged, FEntry->HasWindRel(),
            &INavLogbookEntry::SetWindRelDir, &INavLogbookEntry::SetWindRelSpeed, &INavLogbookEntry::ClearWindRel);
  TFormScaled::accept();
}

// Returns mrCancel without showing anything when either pointer is null. Otherwise it runs the
// dialog modally as a local object and maps Accepted to mrOk.
int TFormLogbookEntryEditor::Execute(INavLogbookEntry* Entry, THarvex4NavEnv* Env) {
  if (!Entry || !Env) return mrCancel;
  TFormLogbookEntryEditor Form(Entry, Env);
  return Form.exec() == QDialog::Accepted ? mrOk : mrCancel;
}
