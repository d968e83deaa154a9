#include "KvBrowseFolderFrm.h"

#include "FileDialogPlaces.h"
#include "KvNightPalette.h"
#include "KvShellView.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvVolumes.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <vector>

namespace {

constexpr TLanguageStrings TextSelectSource = {
    "Select Source Folder",         "Bronmap selecteren",           "Quellordner auswählen",
    "Sélectionner le dossier source", "Seleccionar carpeta de origen", "Seleziona cartella di origine",
    "Vælg kildemappe",              "Välj källmapp"};
constexpr TLanguageStrings TextSelectDestination = {
    "Select Destination Folder",         "Doelmap selecteren",            "Zielordner auswählen",
    "Sélectionner le dossier de destination", "Seleccionar carpeta de destino", "Seleziona cartella di destinazione",
    "Vælg destinationsmappe",            "Välj målmapp"};
constexpr TLanguageStrings TextNewFolderButton = {"New folder",    "Nieuwe map",     "Neuer Ordner", "Nouveau dossier",
                                                  "Nueva carpeta", "Nuova cartella", "Ny mappe",     "Ny mapp"};
constexpr TLanguageStrings TextPlaces = {"Go to a place",   "Ga naar een locatie", "Zu einem Ort wechseln",
                                         "Aller à un emplacement", "Ir a un lugar", "Vai a un percorso",
                                         "Gå til et sted",  "Gå till en plats"};
constexpr TLanguageStrings TextHome = {"Home",          "Persoonlijke map", "Persönlicher Ordner", "Dossier personnel",
                                       "Carpeta personal", "Cartella home", "Hjemmemappe",       "Hemkatalog"};
constexpr TLanguageStrings TextUserData = {"Harvex data",       "Harvex-gegevens", "Harvex-Daten", "Données Harvex",
                                           "Datos de Harvex",   "Dati Harvex",     "Harvex-data",  "Harvex-data"};

// How long the dialog waits for the media to answer before it opens without those that did not.
constexpr std::chrono::seconds MediaLookLimit{2};

// The owner lacks the write permission: the nearest thing to a read-only folder here.
bool IsReadOnlyFolder(const QString& Path) {
  return !(QFileInfo(Path).permissions() & QFileDevice::WriteOwner);
}

}  // namespace

QString BrowseStartFolder(const QString& Folder) {
  // A kept folder may lie on a share that stopped answering since: it is looked at only off the UI
  // thread, as the file dialogs' start folders are.
  const QString Path = QDir::cleanPath(QFileInfo(Folder.isEmpty() ? QDir::homePath() : Folder).absoluteFilePath());
  return NearestFolder(Path).value_or(QDir::homePath());
}

TFormBrowseFolder::TFormBrowseFolder(QWidget* Parent, bool ReadOnly, TBrowseFolderKind Kind, int Options,
                                     const QString& Folder, const QString& Title)
    : TFormScaled(Parent), FOptions(Options) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumSize(300, 300);
  resize(380, 460);
  setWindowTitle(!Title.isEmpty() ? Title : LangStr(Kind == bkSave ? TextSelectDestination : TextSelectSource));

  FPlaces = new QComboBox(this);
  FTree = new TShellTreeViewEx(this);
  FTree->SetReadOnly(ReadOnly);
  FButtonNew = new QPushButton(LangStr(TextNewFolderButton), this);
  FButtonNew->setVisible(Options & bfNewFolder);
  FButtonNew->setAutoDefault(false);
  FButtonOk = new QPushButton(LangStr(HarvexTexts::OK), this);
  FButtonOk->setDefault(true);
  FButtonCancel = new QPushButton(LangStr(HarvexTexts::Cancel), this);
  FButtonCancel->setAutoDefault(false);

  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FButtonNew);
  Buttons->addStretch();
  Buttons->addWidget(FButtonOk);
  Buttons->addWidget(FButtonCancel);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FPlaces);
  Main->addWidget(FTree, 1);
  Main->addLayout(Buttons);

  connect(FButtonNew, &QPushButton::clicked, FTree, &TShellTreeViewEx::CreateNewFolder);
  connect(FButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  FTree->OnFolderSelect = [this](const TShellData& Data) { ShellTreeViewFolderSelect(Data); };
  FillPlaces();
  connect(FPlaces, &QComboBox::activated, this, [this](int Index) {
    FTree->SelectPath(FPlaces->itemData(Index).toString());
    FTree->setFocus();
  });
  FButtonOk->setEnabled(false);
  FButtonNew->setEnabled(false);
  new TNightPaletteFollower(this);
  FTree->SelectPath(BrowseStartFolder(Folder));
  FTree->setFocus();
}

void TFormBrowseFolder::FillPlaces() {
  FPlaces->addItem(LangStr(TextHome), QDir::homePath());
  const QString Data = KvUserDataFolder();
  if (QFileInfo(Data).isDir()) FPlaces->addItem(LangStr(TextUserData), Data);
  // Mounted media: removable drives and the like, as the system mounts them for the user. Network
  // shares are left out, and the media are asked only off the UI thread and within a limit: a
  // share or a drive that stopped answering must not hold the dialog.
  const std::vector<TMediaMount> Media = MediaMounts();
  std::vector<QString> Roots;
  for (const TMediaMount& M : Media) Roots.push_back(M.Root);
  const std::vector<TVolumeLook> Looks = LookAtVolumes(Roots, {}, MediaLookLimit);
  for (size_t I = 0; I < Media.size(); ++I) {
    if (!Looks[I].Answered || !Looks[I].Ready) continue;
    const QString Label = MediaLabel(Media[I]);
    FPlaces->addItem(Label.isEmpty() ? Media[I].Root : Label, Media[I].Root);
  }
  FPlaces->addItem(QStringLiteral("/"), QStringLiteral("/"));
  FPlaces->setPlaceholderText(LangStr(TextPlaces));
  FPlaces->setCurrentIndex(-1);
}

void TFormBrowseFolder::showEvent(QShowEvent* Event) {
  TFormScaled::showEvent(Event);
  // Once the tree has its size: centring before that centres in no viewport at all.
  QTimer::singleShot(0, FTree, [Tree = FTree] { Tree->scrollTo(Tree->currentIndex(), QAbstractItemView::PositionAtCenter); });
}

void TFormBrowseFolder::ShellTreeViewFolderSelect(const TShellData& Data) {
  const bool Folder = Data.PathExists && Data.IsFolder;
  FButtonOk->setEnabled(Folder && !((FOptions & bfNoReadOnlyReturn) && IsReadOnlyFolder(Data.Path)));
  FButtonNew->setEnabled(Folder);
}

bool TBrowseFolderDialog::Execute(QWidget* Parent) {
  TFormBrowseFolder Form(Parent, ReadOnly, Kind, Options, Folder, Title);
  if (Form.exec() != QDialog::Accepted) return false;
  Folder = Form.ShellTreeView()->GetSelectedPath();
  return true;
}
