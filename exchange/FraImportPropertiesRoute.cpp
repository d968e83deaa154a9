/*
 * Builds the route-properties page: a sortable list with one editable route name per imported
 * file, backed by TImportRouteNamesModel over the wizard's records, and a choice between one typed
 * radius and the radius read from the files. SetRecords hands the record vector to the model, and
 * ApplyToRecords later copies into every record its file's name and, when the typed radius is
 * chosen, that radius. The radius edit starts from the value stored under this page's settings
 * section, and EditRadiusExit rewrites that value whenever editing ends. The radio clicks and
 * SetRadiusDataEnabled keep the edit enabled only while the typed radius is chosen.
 */
#include "FraImportPropertiesRoute.h"

#include "DataSelectPages.h"
#include "ImportPageKit.h"
#include "ImportRouteNamesModel.h"

#include <core/AppReg.h>
#include <core/KvEdits.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The constructor's read and EditRadiusExit's write both use this section and the key "Radius", so
// the radius typed in one import becomes the start value of the next.
const QString Section = QStringLiteral("Desktop\\Import");

constexpr TLanguageStrings TextInformation = {
    "Specify the route names and the radius for the routepoints you want to import",
    "Geef de routenamen en de straal op voor de routepunten die u wilt importeren",
    "Geben Sie die Routennamen und den Radius der Routenpunkte an, die Sie importieren möchten",
    "Indiquez les noms des routes et le rayon des points de route que vous voulez importer",
    "Indique los nombres de las rutas y el radio de los puntos de ruta que desea importar",
    "Specificare i nomi delle rotte e il raggio dei punti di rotta da importare",
    "Angiv rutenavnene og radius for de rutepunkter, du vil importere",
    "Ange ruttnamnen och radien för de ruttpunkter du vill importera"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextNameInfo = {
    "Select a route name in the list and press 'F2' to edit the name",
    "Selecteer een routenaam in de lijst en druk op 'F2' om de naam te wijzigen",
    "Wählen Sie einen Routennamen in der Liste und drücken Sie 'F2', um ihn zu ändern",
    "Sélectionnez un nom de route dans la liste et appuyez sur 'F2' pour le modifier",
    "Seleccione un nombre de ruta en la lista y pulse 'F2' para editarlo",
    "Selezionare un nome di rotta nell'elenco e premere 'F2' per modificarlo",
    "Vælg et rutenavn på listen, og tryk på 'F2' for at redigere navnet",
    "Välj ett ruttnamn i listan och tryck på 'F2' för att ändra namnet"};
constexpr TLanguageStrings TextRadius = {"Radius", "Straal", "Radius", "Rayon", "Radio", "Raggio", "Radius", "Radie"};
constexpr TLanguageStrings TextRadiusNew = {
    "Use the following radius", "De volgende straal gebruiken", "Folgenden Radius verwenden",
    "Utiliser le rayon suivant", "Usar el siguiente radio", "Usa il seguente raggio",
    "Brug følgende radius", "Använd följande radie"};
constexpr TLanguageStrings TextRadiusData = {
    "Use the radius from the import data", "De straal uit de importgegevens gebruiken",
    "Den Radius aus den Importdaten verwenden", "Utiliser le rayon des données importées",
    "Usar el radio de los datos importados", "Usa il raggio dei dati importati",
    "Brug radius fra importdataene", "Använd radien från importdata"};
constexpr TLanguageStrings TextEmptyName = {
    "A route name cannot be empty.\r\n\r\nPlease specify a route name for '%1'.",
    "Een routenaam mag niet leeg zijn.\r\n\r\nGeef een routenaam op voor '%1'.",
    "Ein Routenname darf nicht leer sein.\r\n\r\nBitte geben Sie einen Routennamen für '%1' an.",
    "Un nom de route ne peut pas être vide.\r\n\r\nVeuillez indiquer un nom de route pour '%1'.",
    "Un nombre de ruta no puede estar vacío.\r\n\r\nIndique un nombre de ruta para '%1'.",
    "Il nome di una rotta non può essere vuoto.\r\n\r\nSpecificare un nome di rotta per '%1'.",
    "Et rutenavn kan ikke være tomt.\r\n\r\nAngiv et rutenavn for '%1'.",
    "Ett ruttnamn kan inte vara tomt.\r\n\r\nAnge ett ruttnamn för '%1'."};

}  // namespace

TFrameImportPropertiesRoute::TFrameImportPropertiesRoute(QWidget* Parent) : TFrameScaled(Parent) {
  FModel = new TImportRouteNamesModel(this);
  // Shows the empty-name error for FileName by its file name only, since QFileInfo::fileName drops
  // the folders. FileName is captured by value because the deferred lambda runs after this call
  // has returned.
  FModel->OnEmptyName = [this](const QString& FileName) {
    // After the editor has closed: the message must not fight the edit for the focus.
    QTimer::singleShot(0, this, [FileName] {
      MessageDlg(LangStr(TextEmptyName).arg(QFileInfo(FileName).fileName()), mtError, {mbOK}, 0);
    });
  };
  QWidget* Information = CreateInformationStrip(this, FImageInformation, FLabelInformation);
  FLabelName = CreateBoldLabel(this);
  FLabelNameInfo = new QLabel(this);
  FLabelNameInfo->setWordWrap(true);
  FListView = new QTreeView(this);
  FListView->setModel(FModel);
  FListView->setRootIsDecorated(false);
  FListView->setAlternatingRowColors(true);
  FListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Editing starts only on the platform's edit key, the F2 of the information text, and not on a
  // click, so a click only selects the row.
  FListView->setEditTriggers(QAbstractItemView::EditKeyPressed);
  FListView->setSortingEnabled(true);
  // Sorting starts by route name, ascending; SetRecords asks for the same sort again once new rows
  // are in.
  FListView->sortByColumn(TImportRouteNamesModel::ColumnName, Qt::AscendingOrder);
  FListView->setColumnWidth(TImportRouteNamesModel::ColumnName, 250);
  FLabelRadius = CreateBoldLabel(this);
  auto* Group = new QButtonGroup(this);
  FRadioButtonRadiusNew = new QRadioButton(this);
  FRadioButtonRadiusData = new QRadioButton(this);
  Group->addButton(FRadioButtonRadiusNew);
  Group->addButton(FRadioButtonRadiusData);
  FRadioButtonRadiusNew->setChecked(true);
  FEditRadius = new TNumberEdit(this);
  FEditRadius->SetEditType(etFloatFixed);
  FEditRadius->SetDigits(1);
  FEditRadius->SetMin(1);
  FEditRadius->SetMax(10000);
  FEditRadius->SetStep(1);
  // The stored radius is kept only inside the edit's range of 1 to 10000. The default of 0 makes a
  // missing value fail this test, and !(Radius >= 1) also rejects NaN. Otherwise the routes'
  // default radius is used, or 50 when that is unset; for example, a stored 20000 gives way to it.
  double Radius = AppRegReadFloatDef(GetAppReg(), 1, Section, QStringLiteral("Radius"), 0);
  if (Radius > 10000 || !(Radius >= 1))
    Radius = AppRegReadFloatDef(GetAppReg(), 1, QStringLiteral("Routes"), QStringLiteral("DefaultRadius"), 50);
  FEditRadius->SetValue(Radius);
  FLabelRadiusUnit = new QLabel(QStringLiteral("m"), this);

  auto* Grid = new QGridLayout;
  Grid->addWidget(FLabelRadius, 0, 0, 1, 3);
  Grid->addWidget(FRadioButtonRadiusNew, 1, 0);
  Grid->addWidget(FEditRadius, 1, 1);
  Grid->addWidget(FLabelRadiusUnit, 1, 2);
  Grid->addWidget(FRadioButtonRadiusData, 2, 0, 1, 3);
  Grid->setColumnStretch(3, 1);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Information);
  Layout->addWidget(FLabelName);
  Layout->addWidget(FLabelNameInfo);
  Layout->addWidget(FListView, 1);
  Layout->addLayout(Grid);

  // clicked is emitted for the user's clicks but not for setChecked, so code that checks a button
  // itself must call RadioButtonClick afterwards, as SetRadiusDataEnabled does.
  for (QRadioButton* B : {FRadioButtonRadiusNew, FRadioButtonRadiusData})
    connect(B, &QRadioButton::clicked, this, &TFrameImportPropertiesRoute::RadioButtonClick);
  // The radius is stored when the edit loses focus or the user presses Enter, not on every
  // keystroke.
  connect(FEditRadius, &QLineEdit::editingFinished, this, &TFrameImportPropertiesRoute::EditRadiusExit);
  ApplyCaptions();
}

void TFrameImportPropertiesRoute::ApplyCaptions() {
  FLabelInformation->setText(LangStr(TextInformation));
  FLabelName->setText(LangStr(TextName));
  FLabelNameInfo->setText(LangStr(TextNameInfo));
  FLabelRadius->setText(LangStr(TextRadius));
  FRadioButtonRadiusNew->setText(LangStr(TextRadiusNew));
  FRadioButtonRadiusData->setText(LangStr(TextRadiusData));
}

void TFrameImportPropertiesRoute::SetRecords(std::vector<TPointData>& Records) {
  // The model gets a pointer to Records and not a copy, so names edited in the list land in the
  // wizard's own vector, and Records must outlive the page's use of it.
  FModel->SetRecords(&Records);
  FListView->sortByColumn(TImportRouteNamesModel::ColumnName, Qt::AscendingOrder);
}

void TFrameImportPropertiesRoute::SetRadiusDataEnabled(bool Enabled) {
  FRadioButtonRadiusData->setEnabled(Enabled);
  // A disabled choice must not stay checked: the files hold no radius.
  if (!Enabled && FRadioButtonRadiusData->isChecked()) FRadioButtonRadiusNew->setChecked(true);
  // Runs after the programmatic setChecked above, which emits no clicked, so that the edit and the
  // unit label follow the final choice.
  RadioButtonClick();
}

void TFrameImportPropertiesRoute::RadioButtonClick() {
  FEditRadius->setEnabled(FRadioButtonRadiusNew->isChecked());
  FLabelRadiusUnit->setEnabled(FRadioButtonRadiusNew->isChecked());
}

void TFrameImportPropertiesRoute::EditRadiusExit() {
  IKvError* Error = nullptr;
  // The value is written as a double, in the same section and key that the constructor reads.
  AppRegWriteFloat(GetAppReg(), 1, Section, QStringLiteral("Radius"), static_cast<double>(FEditRadius->Value()), Error);
}

void TFrameImportPropertiesRoute::ApplyToRecords(std::vector<TPointData>& Records) const {
  // For each record, the name comes from the first list row whose file name matches without regard
  // to case. A record whose file has no row gets an empty route name. Every record scans all rows,
  // so the cost grows with records times files.
  for (TPointData& R : Records) {
    QString Name;
    for (int Row = 0; Row < FModel->rowCount(); ++Row)
      if (FModel->RowRecord(Row).FileName.compare(R.FileName, Qt::CaseInsensitive) == 0) {
        Name = FModel->RowRecord(Row).RouteName;
        break;
      }
    R.RouteName = Name;
    // With the data choice, the record keeps the radius read from its file.
    if (FRadioButtonRadiusNew->isChecked()) R.Radius = static_cast<double>(FEditRadius->Value());
  }
}

TFrameImportPropertiesRoute::~TFrameImportPropertiesRoute() {
  // The registration is ended in the destructor body, while the image still exists; Qt destroys
  // child widgets only after this body has run.
  UnregisterNightScreenImage(NightScreen(), FImageInformation);
}
