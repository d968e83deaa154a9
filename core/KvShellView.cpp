#include "KvShellView.h"

#include "KvFileIO.h"
#include "KvMsgBox.h"
#include "KvNightscreen.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvError.h>

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

constexpr TLanguageStrings TextNewFolder = {"New folder",    "Nieuwe map",    "Neuer Ordner", "Nouveau dossier",
                                            "Nueva carpeta", "Nuova cartella", "Ny mappe",     "Ny mapp"};
constexpr TLanguageStrings TextCannotRename = {"Cannot rename folder.",
                                               "Kan de map niet hernoemen.",
                                               "Der Ordner kann nicht umbenannt werden.",
                                               "Impossible de renommer le dossier.",
                                               "No se puede cambiar el nombre de la carpeta.",
                                               "Impossibile rinominare la cartella.",
                                               "Mappen kan ikke omdøbes.",
                                               "Det går inte att byta namn på mappen."};
constexpr TLanguageStrings TextInvalidChars = {
    "The Folder name contains invalid characters.\n\nThe following characters are not allowed:\n\n",
    "De mapnaam bevat ongeldige tekens.\n\nDe volgende tekens zijn niet toegestaan:\n\n",
    "Der Ordnername enthält ungültige Zeichen.\n\nDie folgenden Zeichen sind nicht zulässig:\n\n",
    "Le nom du dossier contient des caractères non valides.\n\nLes caractères suivants ne sont pas autorisés :\n\n",
    "El nombre de la carpeta contiene caracteres no válidos.\n\nNo se permiten los siguientes caracteres:\n\n",
    "Il nome della cartella contiene caratteri non validi.\n\nI seguenti caratteri non sono consentiti:\n\n",
    "Mappenavnet indeholder ugyldige tegn.\n\nFølgende tegn er ikke tilladt:\n\n",
    "Mappnamnet innehåller ogiltiga tecken.\n\nFöljande tecken är inte tillåtna:\n\n"};
// The nine characters as the message lists them.
const char* const ForbiddenLine = "\\    /   :   *   ?   \"   <   >   |";
constexpr TLanguageStrings TextAlreadyExists = {
    "Cannot create folder because the given folder name already exists.\n\nTry again with a different folder name.",
    "Kan de map niet maken omdat de opgegeven mapnaam al bestaat.\n\nProbeer het opnieuw met een andere mapnaam.",
    "Der Ordner kann nicht erstellt werden, weil der angegebene Ordnername bereits existiert.\n\nVersuchen Sie es mit "
    "einem anderen Ordnernamen.",
    "Impossible de créer le dossier car ce nom de dossier existe déjà.\n\nRéessayez avec un autre nom de dossier.",
    "No se puede crear la carpeta porque el nombre de carpeta indicado ya existe.\n\nInténtelo de nuevo con otro "
    "nombre de carpeta.",
    "Impossibile creare la cartella perché il nome indicato esiste già.\n\nRiprovare con un nome di cartella diverso.",
    "Mappen kan ikke oprettes, fordi det angivne mappenavn allerede findes.\n\nPrøv igen med et andet mappenavn.",
    "Det går inte att skapa mappen eftersom mappnamnet redan finns.\n\nFörsök igen med ett annat mappnamn."};
constexpr TLanguageStrings TextCannotCreate = {
    "You cannot create a new folder here.\n\nChoose a different location.",
    "U kunt hier geen nieuwe map maken.\n\nKies een andere locatie.",
    "Sie können hier keinen neuen Ordner erstellen.\n\nWählen Sie einen anderen Ort.",
    "Vous ne pouvez pas créer de nouveau dossier ici.\n\nChoisissez un autre emplacement.",
    "No puede crear una carpeta nueva aquí.\n\nElija otra ubicación.",
    "Non è possibile creare una nuova cartella qui.\n\nScegliere un percorso diverso.",
    "Du kan ikke oprette en ny mappe her.\n\nVælg en anden placering.",
    "Du kan inte skapa en ny mapp här.\n\nVälj en annan plats."};
constexpr TLanguageStrings TextNotFound = {
    "This folder cannot be found.\n\nMake sure that the correct path and folder name are given.",
    "Deze map kan niet worden gevonden.\n\nControleer of het juiste pad en de juiste mapnaam zijn opgegeven.",
    "Dieser Ordner wurde nicht gefunden.\n\nStellen Sie sicher, dass Pfad und Ordnername richtig angegeben sind.",
    "Ce dossier est introuvable.\n\nVérifiez que le chemin et le nom du dossier sont corrects.",
    "No se encuentra esta carpeta.\n\nCompruebe que la ruta y el nombre de la carpeta son correctos.",
    "Impossibile trovare la cartella.\n\nVerificare che il percorso e il nome della cartella siano corretti.",
    "Mappen kan ikke findes.\n\nKontrollér, at stien og mappenavnet er angivet korrekt.",
    "Mappen kan inte hittas.\n\nKontrollera att rätt sökväg och mappnamn har angetts."};

void ShowError(const QString& Text) { MessageDlg(Text, mtError, {mbOK}, 0); }

bool HasForbiddenCharacter(const QString& Name) {
  for (QChar C : QStringLiteral("\\/:*?\"<>|"))
    if (Name.contains(C)) return true;
  return false;
}

QString WithSlash(const QString& Path) { return Path.endsWith(u'/') ? Path : Path + u'/'; }

}  // namespace

// The icons shown in night colours while night view is on, made once per icon.
struct TShellTreeViewEx::TIconCache {
  QHash<qint64, QIcon> Night;
};

// Paints the entries with night icons; commits renames through the tree so failures are reported.
class TShellItemDelegate : public QStyledItemDelegate {
 public:
  explicit TShellItemDelegate(TShellTreeViewEx* Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}

  void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const override {
    const auto* Line = qobject_cast<QLineEdit*>(Editor);
    if (Line) FTree->RenameItem(Index, Line->text());
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    Option->icon = FTree->ShownIcon(Index);
  }

 private:
  TShellTreeViewEx* FTree;
};

TShellTreeViewEx::TShellTreeViewEx(QWidget* Parent)
    : QTreeView(Parent), FIconProvider(std::make_unique<QFileIconProvider>()), FIcons(std::make_unique<TIconCache>()) {
  setItemDelegate(new TShellItemDelegate(this));
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
  CreateModel();
  SetMode(smSimple);
  FNight = NightScreen();
  if (FNight) FNight->AddListener(&TShellTreeViewEx::NightListener, this);
}

TShellTreeViewEx::~TShellTreeViewEx() {
  if (FNight) FNight->RemoveListener(&TShellTreeViewEx::NightListener, this);
}

void TShellTreeViewEx::NightListener(void* Data, INightScreen*, int32_t) {
  auto* Tree = static_cast<TShellTreeViewEx*>(Data);
  // Every icon is made again on demand, in the new colours.
  Tree->FIcons->Night.clear();
  Tree->viewport()->update();
}

QIcon TShellTreeViewEx::ShownIcon(const QModelIndex& Index) const {
  const QIcon Day = qvariant_cast<QIcon>(Index.data(Qt::DecorationRole));
  if (!FNight || !FNight->IsActive() || Day.isNull()) return Day;
  auto It = FIcons->Night.find(Day.cacheKey());
  if (It == FIcons->Night.end()) {
    const int Size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    QImage Image = Day.pixmap(Size, Size).toImage();
    NightScreenConvertPNG(FNight, Image);
    It = FIcons->Night.insert(Day.cacheKey(), QIcon(QPixmap::fromImage(Image)));
  }
  return *It;
}

void TShellTreeViewEx::CreateModel() {
  QFileSystemModel* Old = FModel;
  FModel = new QFileSystemModel(this);
  // Renames are made by RenameItem, never by the model; editable only so that the view can edit.
  FModel->setReadOnly(false);
  FModel->setResolveSymlinks(false);
  FModel->setIconProvider(FIconProvider.get());
  SetObjectTypes(FObjectTypes);
  FModel->setRootPath(QStringLiteral("/"));
  setModel(FModel);
  for (int C = 1; C < FModel->columnCount(); ++C) hideColumn(C);
  setRootIndex(QModelIndex());  // "/" itself is the top row, as the desktop is
  // Folders are listed in the background: the selected one stays in view while its parents fill.
  connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& Folder) {
    const QString Current = FModel->filePath(currentIndex());
    if (!Current.isEmpty() && (Current + u'/').startsWith(WithSlash(Folder)))
      scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
  });
  delete Old;
}

void TShellTreeViewEx::SetMode(TShellTreeSelectMode Mode) {
  FMode = Mode;
  setMouseTracking(Mode == smSimple);  // hot tracking
}

void TShellTreeViewEx::SetObjectTypes(int Types) {
  FObjectTypes = Types;
  QDir::Filters F = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
  if (Types & otNonFolders) F |= QDir::Files;
  if (Types & otHidden) F |= QDir::Hidden;
  FModel->setFilter(F);
}

void TShellTreeViewEx::SetReadOnly(bool Value) {
  FReadOnly = Value;
  setEditTriggers(Value ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TShellTreeViewEx::SetShowLines(bool Value) {
  setStyleSheet(Value ? QString() : QStringLiteral("QTreeView::branch { border-image: none; }"));
}

TShellData TShellTreeViewEx::DataOf(const QModelIndex& Index) const {
  TShellData D;
  if (!Index.isValid()) return D;
  const QFileInfo Info = FModel->fileInfo(Index);
  D.IsFolder = Info.isDir();
  D.PathExists = Info.exists();
  D.Path = D.PathExists ? (D.IsFolder ? WithSlash(Info.absoluteFilePath()) : Info.absoluteFilePath()) : QString();
  D.DisplayName = FModel->fileName(Index);
  return D;
}

bool TShellTreeViewEx::GetSelectedItem(TShellData& Data) const {
  const QModelIndexList Rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
  if (Rows.size() != 1) return false;
  Data = DataOf(Rows.front());
  return true;
}

QString TShellTreeViewEx::GetSelectedPath() const {
  TShellData D;
  return GetSelectedItem(D) ? D.Path : QString();
}

void TShellTreeViewEx::SelectPath(const QString& Path) {
  const QFileInfo Info(Path);
  if (!Info.exists()) {
    ShowError(LangStr(TextNotFound));
    return;
  }
  const QModelIndex Index = FModel->index(Info.absoluteFilePath());
  if (!Index.isValid()) return;
  for (QModelIndex P = Index.parent(); P.isValid(); P = P.parent()) expand(P);
  setCurrentIndex(Index);
  scrollTo(Index, QAbstractItemView::PositionAtCenter);
}

void TShellTreeViewEx::Refresh() {
  QString Path = GetSelectedPath();
  while (!Path.isEmpty() && !QFileInfo(Path).isDir()) {
    const QString Up = QFileInfo(QDir::cleanPath(Path)).path();
    Path = Up == QDir::cleanPath(Path) ? QString() : Up;
  }
  CreateModel();
  if (!Path.isEmpty()) SelectPath(Path);
}

void TShellTreeViewEx::CreateNewFolder() {
  TShellData Parent;
  if (FReadOnly || !GetSelectedItem(Parent)) return;
  if (!Parent.PathExists || !Parent.IsFolder) {
    ShowError(LangStr(TextCannotCreate));
    return;
  }
  QString Name = UniqueFolderName(Parent.Path + LangStr(TextNewFolder));
  bool CanCreate = true;
  if (OnFolderCreate) {
    QString Bare = QFileInfo(QDir::cleanPath(Name)).fileName();
    OnFolderCreate(Bare, CanCreate);
    if (HasForbiddenCharacter(Bare)) {
      ShowError(LangStr(TextInvalidChars) + QString::fromLatin1(ForbiddenLine));
      return;
    }
    Name = WithSlash(Parent.Path + Bare);
  }
  if (!CanCreate) return;
  if (QFileInfo(Name).isDir()) {
    ShowError(LangStr(TextAlreadyExists));
    return;
  }
  IKvError* Error = nullptr;
  KvDirCreate(Name, Error);
  if (Error) {
    ShowError(LangStr(TextCannotCreate));
    return;
  }
  SelectPath(Name);
  const QModelIndex Index = currentIndex();
  if (Index.isValid() && FModel->filePath(Index) == QDir::cleanPath(Name)) edit(Index);
}

void TShellTreeViewEx::RenameItem(const QModelIndex& Index, const QString& Name) {
  const QFileInfo Info = FModel->fileInfo(Index);
  if (Name == Info.fileName()) return;
  const QDir Parent = Info.dir();
  // rename() moves the entry itself: a link stays a link and its target is untouched.
  const bool Valid = !Name.isEmpty() && !Name.contains(u'/') && Name != u"." && Name != u"..";
  if (!Valid || QFileInfo::exists(Parent.filePath(Name)) || !QDir(Parent).rename(Info.fileName(), Name)) {
    ShowError(LangStr(TextCannotRename));
    return;
  }
  // After the view has closed its editor, which may still move the current row.
  QTimer::singleShot(0, this, [this, Path = Parent.filePath(Name)] { SelectPath(Path); });
}

bool TShellTreeViewEx::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) {
  if (Trigger == QAbstractItemView::AllEditTriggers || Trigger == QAbstractItemView::EditKeyPressed ||
      Trigger == QAbstractItemView::SelectedClicked) {
    // No rename right after a right-button press, none in a read-only tree, none of the top row.
    if (FReadOnly || FRightPress || !Index.isValid() || !Index.parent().isValid()) return false;
    const QFileInfo Info = FModel->fileInfo(Index);
    if (!QFileInfo(Info.path()).isWritable()) return false;
    bool Allowed = true;
    if (OnFolderEdit) OnFolderEdit(DataOf(Index), Allowed);
    if (!Allowed) return false;
  }
  return QTreeView::edit(Index, Trigger, Event);
}

void TShellTreeViewEx::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_F5 && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    Refresh();
    return;
  }
  QTreeView::keyPressEvent(Event);
}

void TShellTreeViewEx::mousePressEvent(QMouseEvent* Event) {
  FRightPress = Event->button() == Qt::RightButton;
  QTreeView::mousePressEvent(Event);
}

void TShellTreeViewEx::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  QTreeView::currentChanged(Current, Previous);
  if (!Current.isValid()) return;
  if (FMode == smSimple) expand(Current);
  if (OnFolderSelect) OnFolderSelect(DataOf(Current));
}
