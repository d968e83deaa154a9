/*
 * Shows the file system in a QFileSystemModel rooted at "/" with only the name column visible,
 * painted through a delegate that swaps in night icons and sends in-place renames to RenameItem.
 * CreateModel builds the model at construction and on Refresh, and hands the old one to
 * ReapFileSystemModel. A change of selection expands the entry in smSimple and calls
 * OnFolderSelect. The context menu's commands act on currentIndex and share one remembered path
 * (FClipboardPath, FClipboardCut) between Copy/Cut and Paste. Changes to the disk are gated by
 * FReadOnly and folder write permission, and failures are reported in a message box.
 */
#include "KvShellView.h"

#include "FileSystemModelReaper.h"
#include "KvFileIO.h"
#include "KvMsgBox.h"
#include "KvNightscreen.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvError.h>

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFile>
#include <QFileSystemModel>
#include <QHash>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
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

constexpr TLanguageStrings TextRename = {"Rename",         "Naam wijzigen", "Umbenennen", "Renommer",
                                         "Cambiar nombre", "Rinomina",      "Omdøb",      "Byt namn"};
constexpr TLanguageStrings TextDelete = {"Delete",   "Verwijderen", "Löschen", "Supprimer",
                                         "Eliminar", "Elimina",     "Slet",    "Ta bort"};
constexpr TLanguageStrings TextCopy = {"Copy",   "Kopiëren", "Kopieren", "Copier",
                                       "Copiar", "Copia",    "Kopiér",   "Kopiera"};
constexpr TLanguageStrings TextCut = {"Cut",    "Knippen", "Ausschneiden", "Couper",
                                      "Cortar", "Taglia",  "Klip",         "Klipp ut"};
constexpr TLanguageStrings TextPaste = {"Paste", "Plakken", "Einfügen", "Coller",
                                        "Pegar", "Incolla", "Sæt ind",  "Klistra in"};
constexpr TLanguageStrings TextConfirmTrash = {
    "Are you sure you want to move \"%1\" to the trash?",
    "Weet u zeker dat u \"%1\" naar de prullenbak wilt verplaatsen?",
    "Möchten Sie \"%1\" wirklich in den Papierkorb verschieben?",
    "Voulez-vous vraiment déplacer « %1 » vers la corbeille ?",
    "¿Seguro que desea mover \"%1\" a la papelera?",
    "Spostare davvero \"%1\" nel cestino?",
    "Er du sikker på, at du vil flytte \"%1\" til papirkurven?",
    "Vill du verkligen flytta \"%1\" till papperskorgen?"};
constexpr TLanguageStrings TextTrashFailed = {
    "\"%1\" could not be moved to the trash. Nothing was deleted.",
    "\"%1\" kon niet naar de prullenbak worden verplaatst. Er is niets verwijderd.",
    "\"%1\" konnte nicht in den Papierkorb verschoben werden. Es wurde nichts gelöscht.",
    "Impossible de déplacer « %1 » vers la corbeille. Rien n'a été supprimé.",
    "No se pudo mover \"%1\" a la papelera. No se ha eliminado nada.",
    "Impossibile spostare \"%1\" nel cestino. Non è stato eliminato nulla.",
    "\"%1\" kunne ikke flyttes til papirkurven. Intet er slettet.",
    "\"%1\" kunde inte flyttas till papperskorgen. Inget har tagits bort."};
constexpr TLanguageStrings TextPasteFailed = {
    "\"%1\" could not be pasted into \"%2\".",
    "\"%1\" kon niet in \"%2\" worden geplakt.",
    "\"%1\" konnte nicht in \"%2\" eingefügt werden.",
    "Impossible de coller « %1 » dans « %2 ».",
    "No se pudo pegar \"%1\" en \"%2\".",
    "Impossibile incollare \"%1\" in \"%2\".",
    "\"%1\" kunne ikke indsættes i \"%2\".",
    "\"%1\" kunde inte klistras in i \"%2\"."};

void ShowError(const QString& Text) { MessageDlg(Text, mtError, {mbOK}, 0); }

// Copies Source to Target, which must not exist: a file, a folder with everything in it, a
// symbolic link as a link to the same target (never what it points to). A copy that fails
// half-way is taken away again, so the target is whole or absent.
bool CopyEntry(const QString& Source, const QString& Target) {
  const QFileInfo Info(Source);
  // Checked before isDir, because QFileInfo::isDir follows a link and would copy a linked folder's
  // contents instead of the link itself.
  if (Info.isSymLink()) return QFile::link(Info.symLinkTarget(), Target);
  if (!Info.isDir()) return QFile::copy(Source, Target);
  // mkdir fails for an existing Target, as QFile::copy does for an existing file, so nothing
  // already there is merged into or overwritten.
  if (!QDir().mkdir(Target)) return false;
  const QFileInfoList Children =
      QDir(Source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& Child : Children)
    if (!CopyEntry(Child.absoluteFilePath(), Target + u'/' + Child.fileName())) {
      // Only what this copy made: removeRecursively removes links, not their targets.
      QDir(Target).removeRecursively();
      return false;
    }
  return true;
}

// Tests the same nine characters that ForbiddenLine shows, so the message matches the rule.
bool HasForbiddenCharacter(const QString& Name) {
  for (QChar C : QStringLiteral("\\/:*?\"<>|"))
    if (Name.contains(C)) return true;
  return false;
}

// Makes prefix tests match whole path parts: "/data/" is not a prefix of "/database/", though
// "/data" is. "/" stays "/".
QString WithSlash(const QString& Path) { return Path.endsWith(u'/') ? Path : Path + u'/'; }

}  // namespace

// The icons shown in night colours while night view is on, made once per icon.
struct TShellTreeViewEx::TIconCache {
  // Keyed by the day icon's QIcon::cacheKey, so entries whose icons share a key also share one
  // converted icon.
  QHash<qint64, QIcon> Night;
};

// Paints the entries with night icons; commits renames through the tree so failures are reported.
class TShellItemDelegate : public QStyledItemDelegate {
 public:
  explicit TShellItemDelegate(TShellTreeViewEx* Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}

  // The model argument is ignored, so the model's own rename never runs; RenameItem checks the
  // name and reports failure. Editors other than a QLineEdit commit nothing.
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

// FIconProvider and FIcons are built in the initializer list, so both exist before CreateModel
// gives the provider to the model and before the delegate paints.
TShellTreeViewEx::TShellTreeViewEx(QWidget* Parent)
    : THandlerBoundary(Parent), FIconProvider(std::make_unique<QFileIconProvider>()), FIcons(std::make_unique<TIconCache>()) {
  setItemDelegate(new TShellItemDelegate(this));
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
  CreateModel();
  SetMode(smSimple);
  FNight = NightScreen();
  // When NightScreen gives null, ShownIcon returns day icons and no listener is registered.
  if (FNight) FNight->AddListener(&TShellTreeViewEx::NightListener, this);
}

TShellTreeViewEx::~TShellTreeViewEx() {
  // Removed with the same function and pointer that were added, so the night screen stops calling
  // into this tree.
  if (FNight) FNight->RemoveListener(&TShellTreeViewEx::NightListener, this);
  // Its listing thread may wait in a share that stopped answering.
  ReapFileSystemModel(FModel);
}

void TShellTreeViewEx::NightListener(void* Data, INightScreen*, int32_t) {
  auto* Tree = static_cast<TShellTreeViewEx*>(Data);
  // Every icon is made again on demand, in the new colours.
  Tree->FIcons->Night.clear();
  Tree->viewport()->update();
}

QIcon TShellTreeViewEx::ShownIcon(const QModelIndex& Index) const {
  const QIcon Day = qvariant_cast<QIcon>(Index.data(Qt::DecorationRole));
  // No conversion without a night screen, while night view is off, or for an entry without an
  // icon.
  if (!FNight || !FNight->IsActive() || Day.isNull()) return Day;
  auto It = FIcons->Night.find(Day.cacheKey());
  if (It == FIcons->Night.end()) {
    // Converted once at the style's small icon size and cached by cache key, so later paints of
    // any entry with that icon reuse it.
    const int Size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    QImage Image = Day.pixmap(Size, Size).toImage();
    NightScreenConvertPNG(FNight, Image);
    It = FIcons->Night.insert(Day.cacheKey(), QIcon(QPixmap::fromImage(Image)));
  }
  return *It;
}

// Builds a fresh model on each call. The view is switched to it before the old one goes to
// ReapFileSystemModel, so the view never shows a model that is going away.
void TShellTreeViewEx::CreateModel() {
  QFileSystemModel* Old = FModel;
  FModel = new QFileSystemModel(this);
  // Renames are made by RenameItem, never by the model; editable only so that the view can edit.
  FModel->setReadOnly(false);
  FModel->setResolveSymlinks(false);
  FModel->setIconProvider(FIconProvider.get());
  // Re-applies the remembered filter to the new model; this needs FModel to be set already.
  SetObjectTypes(FObjectTypes);
  FModel->setRootPath(QStringLiteral("/"));
  setModel(FModel);
  for (int C = 1; C < FModel->columnCount(); ++C) hideColumn(C);
  setRootIndex(QModelIndex());  // "/" itself is the top row, as the desktop is
  // Folders are listed in the background: the selected one stays in view while its parents fill.
  connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& Folder) {
    const QString Current = FModel->filePath(currentIndex());
    // Scrolls when the loaded folder is the current entry or one of its parents. Example: Folder
    // "/home" and current "/home/u/docs" give "/home/u/docs/", which starts with "/home/".
    if (!Current.isEmpty() && (Current + u'/').startsWith(WithSlash(Folder)))
      scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
  });
  if (Old) ReapFileSystemModel(Old);
}

void TShellTreeViewEx::SetMode(TShellTreeSelectMode Mode) {
  FMode = Mode;
  setMouseTracking(Mode == smSimple);  // hot tracking
}

void TShellTreeViewEx::SetObjectTypes(int Types) {
  FObjectTypes = Types;
  // Folders and drives are always listed and dot entries never are; the otFolders bit is not read
  // here.
  QDir::Filters F = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
  if (Types & otNonFolders) F |= QDir::Files;
  if (Types & otHidden) F |= QDir::Hidden;
  FModel->setFilter(F);
}

void TShellTreeViewEx::SetReadOnly(bool Value) {
  FReadOnly = Value;
  // Renames start from the edit key or from a click on the selected row; edit() then applies its
  // own checks.
  setEditTriggers(Value ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TShellTreeViewEx::SetShowLines(bool Value) {
  // An empty style sheet restores the style's branch lines; the rule hides them by removing the
  // branch images.
  setStyleSheet(Value ? QString() : QStringLiteral("QTreeView::branch { border-image: none; }"));
}

TShellData TShellTreeViewEx::DataOf(const QModelIndex& Index) const {
  TShellData D;
  if (!Index.isValid()) return D;
  const QFileInfo Info = FModel->fileInfo(Index);
  D.IsFolder = Info.isDir();
  D.PathExists = Info.exists();
  // Folders get a trailing "/", so "/home/u" becomes "/home/u/". An entry that does not exist,
  // such as a link whose target is gone, gets an empty path.
  D.Path = D.PathExists ? (D.IsFolder ? WithSlash(Info.absoluteFilePath()) : Info.absoluteFilePath()) : QString();
  D.DisplayName = FModel->fileName(Index);
  return D;
}

bool TShellTreeViewEx::GetSelectedItem(TShellData& Data) const {
  // Without a selection model there is no selection. With no row or several rows the result is
  // false and Data is left as it was.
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
  // A path the model cannot index ends quietly; the not-found message is shown only for paths that
  // do not exist.
  const QModelIndex Index = FModel->index(Info.absoluteFilePath());
  if (!Index.isValid()) return;
  // Every parent is expanded so the entry is visible. Their contents may still be loading, which
  // the directoryLoaded handler covers by scrolling again.
  for (QModelIndex P = Index.parent(); P.isValid(); P = P.parent()) expand(P);
  setCurrentIndex(Index);
  scrollTo(Index, QAbstractItemView::PositionAtCenter);
}

void TShellTreeViewEx::Refresh() {
  // Taken before CreateModel, because the new model drops the old selection.
  QString Path = GetSelectedPath();
  // Climbs to the nearest existing folder: "/a/b/gone" becomes "/a/b". A path whose parent is
  // itself ends the loop with an empty path.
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
  // The free name is built from the selected folder's path and the localized base name.
  QString Name = UniqueFolderName(Parent.Path + LangStr(TextNewFolder));
  bool CanCreate = true;
  if (OnFolderCreate) {
    // The callback sees only the last part of the path and may change it or refuse. A changed name
    // is checked for the nine forbidden characters, then rebuilt under the parent.
    QString Bare = QFileInfo(QDir::cleanPath(Name)).fileName();
    OnFolderCreate(Bare, CanCreate);
    if (HasForbiddenCharacter(Bare)) {
      ShowError(LangStr(TextInvalidChars) + QString::fromLatin1(ForbiddenLine));
      return;
    }
    Name = WithSlash(Parent.Path + Bare);
  }
  if (!CanCreate) return;
  // Catches names that already exist, since a callback may choose one.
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
  // Starts the in-place rename only when SelectPath really made the new folder current; otherwise
  // the folder keeps its given name.
  if (Index.isValid() && FModel->filePath(Index) == QDir::cleanPath(Name)) edit(Index);
}

void TShellTreeViewEx::RenameItem(const QModelIndex& Index, const QString& Name) {
  const QFileInfo Info = FModel->fileInfo(Index);
  if (Name == Info.fileName()) return;
  const QDir Parent = Info.dir();
  // rename() moves the entry itself: a link stays a link and its target is untouched.
  const bool Valid = !Name.isEmpty() && !Name.contains(u'/') && Name != u"." && Name != u"..";
  // Names with "/", "." or ".." would leave the folder. An existing entry of that name is refused
  // before the rename, so nothing is replaced.
  if (!Valid || QFileInfo::exists(Parent.filePath(Name)) || !QDir(Parent).rename(Info.fileName(), Name)) {
    ShowError(LangStr(TextCannotRename));
    return;
  }
  // After the view has closed its editor, which may still move the current row.
  QTimer::singleShot(0, this, [this, Path = Parent.filePath(Name)] { SelectPath(Path); });
}

bool TShellTreeViewEx::CanChangeEntry(const QModelIndex& Index) const {
  // Needs a writable tree and an entry below the top row; "/" itself can never change.
  if (FReadOnly || !Index.isValid() || !Index.parent().isValid()) return false;
  const QFileInfo Info = FModel->fileInfo(Index);
  // isSymLink lets a link whose target is gone be renamed, moved or deleted too. The entry also
  // needs write permission on the folder holding it.
  return (Info.exists() || Info.isSymLink()) && QFileInfo(Info.path()).isWritable();
}

QMenu* TShellTreeViewEx::ContextMenu() {
  // The previous menu is deleted here, so a pointer returned by an earlier call must not be kept.
  delete FContextMenu;
  FContextMenu = new QMenu(this);
  const QModelIndex Index = currentIndex();
  TShellData Sel;
  // One holds only when exactly one entry is selected and it is also current, because the commands
  // act on currentIndex.
  const bool One = GetSelectedItem(Sel) && Index.isValid();
  const bool Folder = One && Sel.PathExists && Sel.IsFolder;
  const bool Writable = Folder && QFileInfo(Sel.Path).isWritable();
  const bool Changeable = One && CanChangeEntry(Index);
  // Effect is connected with the tree as context, so the connection goes when the tree does. Each
  // action gets a fixed object name.
  const auto Add = [this](const TLanguageStrings& Text, const char* Name, bool Enabled, auto Effect) {
    QAction* Item = FContextMenu->addAction(LangStr(Text));
    Item->setObjectName(QString::fromLatin1(Name));
    Item->setEnabled(Enabled);
    connect(Item, &QAction::triggered, this, Effect);
  };
  Add(TextNewFolder, "MenuItemNewFolder", !FReadOnly && Writable, [this] { CreateNewFolder(); });
  Add(TextRename, "MenuItemRename", Changeable, [this] { RenameSelected(); });
  Add(TextDelete, "MenuItemDelete", Changeable, [this] { DeleteSelected(); });
  FContextMenu->addSeparator();
  // Copy only reads, so it stays available in a read-only tree; the top row cannot be copied.
  Add(TextCopy, "MenuItemCopy", One && Index.parent().isValid() && Sel.PathExists, [this] { CopySelected(false); });
  Add(TextCut, "MenuItemCut", Changeable, [this] { CopySelected(true); });
  // Paste needs a writable target folder and a remembered entry that is still there, as a file or
  // as a link.
  const QFileInfo Remembered(FClipboardPath);
  Add(TextPaste, "MenuItemPaste",
      !FReadOnly && Writable && !FClipboardPath.isEmpty() && (Remembered.exists() || Remembered.isSymLink()),
      [this] { PasteIntoSelected(); });
  return FContextMenu;
}

void TShellTreeViewEx::contextMenuEvent(QContextMenuEvent* Event) {
  if (!FSystemContextMenu) {
    QTreeView::contextMenuEvent(Event);
    return;
  }
  // The entry under the mouse is the one the menu acts on.
  const QModelIndex At = indexAt(Event->pos());
  // Makes the right-clicked entry current before the menu is built, so the enabled states fit that
  // entry.
  if (At.isValid() && At != currentIndex()) setCurrentIndex(At);
  // popup returns at once; the menu stays alive in FContextMenu until the next ContextMenu call or
  // the tree's end.
  ContextMenu()->popup(Event->globalPos());
  Event->accept();
}

void TShellTreeViewEx::RenameSelected() {
  const QModelIndex Index = currentIndex();
  // The same checks as the menu's enabled state, because this method may also be called directly.
  if (!CanChangeEntry(Index)) return;
  // Chosen from the menu, not right after a right-button press of the tree.
  FRightPress = false;
  edit(Index);
}

void TShellTreeViewEx::DeleteSelected() {
  const QModelIndex Index = currentIndex();
  if (!CanChangeEntry(Index)) return;
  const QFileInfo Info = FModel->fileInfo(Index);
  const QString Path = Info.absoluteFilePath();
  if (MessageDlg(LangStr(TextConfirmTrash).arg(Info.fileName()), mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
  if (!QFile::moveToTrash(Path)) {
    ShowError(LangStr(TextTrashFailed).arg(Path));
    return;
  }
  if (QDir::cleanPath(FClipboardPath) == QDir::cleanPath(Path)) FClipboardPath.clear();
  SelectPath(Info.path());
}

void TShellTreeViewEx::CopySelected(bool Cut) {
  const QModelIndex Index = currentIndex();
  // The top row is never remembered. Cut needs the same rights as Delete, because Paste will move
  // the entry away.
  if (!Index.isValid() || !Index.parent().isValid() || (Cut && !CanChangeEntry(Index))) return;
  // Only the path is kept; nothing is read until Paste, which checks again that the entry still
  // exists.
  FClipboardPath = FModel->fileInfo(Index).absoluteFilePath();
  FClipboardCut = Cut;
}

void TShellTreeViewEx::PasteIntoSelected() {
  TShellData Target;
  const QFileInfo Source(FClipboardPath);
  if (FReadOnly || FClipboardPath.isEmpty() || !GetSelectedItem(Target) || !Target.PathExists || !Target.IsFolder)
    return;
  const QString Into = QDir::cleanPath(Target.Path);
  const QString From = QDir::cleanPath(Source.absoluteFilePath());
  const QString Failed = LangStr(TextPasteFailed).arg(From, Into);
  if (!Source.exists() && !Source.isSymLink()) {
    ShowError(Failed);
    return;
  }
  // A folder never goes into itself or below itself; a cut entry pasted where it is stays.
  if (Source.isDir() && !Source.isSymLink() && (Into + u'/').startsWith(From + u'/')) {
    // Example: From "/a" and Into "/a/b" give "/a/b/", which starts with "/a/", so the paste is
    // refused. "/ab/" does not start with "/a/", so that paste is allowed. A link to a folder may
    // go anywhere, because only the link is copied.
    ShowError(Failed);
    return;
  }
  if (FClipboardCut && QDir::cleanPath(Source.path()) == Into) return;
  // A free name in the target keeps an existing entry from being overwritten; a copy into the
  // source's own folder gets a new name beside the source.
  const QString Name = QDir::cleanPath(UniqueFolderName(Into + u'/' + Source.fileName()));
  bool Done = false;
  if (FClipboardCut) {
    // A rename moves the entry itself; between file systems it is copied and the original then
    // goes to the trash, so nothing is lost if either step fails.
    Done = QDir().rename(From, Name);
    // The copy is tried after any failed rename, not only between file systems.
    if (!Done && CopyEntry(From, Name)) {
      Done = true;
      // If the original cannot go to the trash, the entry remains in both places and the paste
      // still counts as done.
      if (!QFile::moveToTrash(From)) ShowError(LangStr(TextTrashFailed).arg(From));
    }
    // After a move the clipboard is cleared, because the source path is gone. After a Copy the
    // path stays remembered for further pastes.
    if (Done) FClipboardPath.clear();
  } else {
    Done = CopyEntry(From, Name);
  }
  if (!Done) {
    ShowError(Failed);
    return;
  }
  SelectPath(Name);
}

bool TShellTreeViewEx::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) {
  // AllEditTriggers is what edit(index) passes, so renames started by CreateNewFolder and
  // RenameSelected are checked here as well. Other triggers go straight to QTreeView.
  if (Trigger == QAbstractItemView::AllEditTriggers || Trigger == QAbstractItemView::EditKeyPressed ||
      Trigger == QAbstractItemView::SelectedClicked) {
    // No rename right after a right-button press, none in a read-only tree, none of the top row.
    if (FReadOnly || FRightPress || !Index.isValid() || !Index.parent().isValid()) return false;
    const QFileInfo Info = FModel->fileInfo(Index);
    // A rename needs write permission on the entry's own folder.
    if (!QFileInfo(Info.path()).isWritable()) return false;
    bool Allowed = true;
    if (OnFolderEdit) OnFolderEdit(DataOf(Index), Allowed);
    if (!Allowed) return false;
  }
  return QTreeView::edit(Index, Trigger, Event);
}

void TShellTreeViewEx::keyPressEvent(QKeyEvent* Event) {
  // The keypad flag is ignored; with any other modifier the key goes to QTreeView.
  if (Event->key() == Qt::Key_F5 && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    Refresh();
    return;
  }
  QTreeView::keyPressEvent(Event);
}

void TShellTreeViewEx::mousePressEvent(QMouseEvent* Event) {
  // Every press sets or clears the flag, so only a press with the right button blocks the next
  // rename.
  FRightPress = Event->button() == Qt::RightButton;
  QTreeView::mousePressEvent(Event);
}

void TShellTreeViewEx::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  QTreeView::currentChanged(Current, Previous);
  if (!Current.isValid()) return;
  // In smSimple the new current entry opens; OnFolderSelect gets its data in either mode.
  if (FMode == smSimple) expand(Current);
  if (OnFolderSelect) OnFolderSelect(DataOf(Current));
}
