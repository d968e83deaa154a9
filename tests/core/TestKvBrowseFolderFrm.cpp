/*
 * Tests the folder dialog and its shell tree view: the start folder when a path is gone, creating
 * and renaming folders in place, refused names, when OK and New are enabled, the not-found
 * message, F5 reloads, night view icons, the context menu's copy, cut, paste and delete to the
 * trash, and saved pictures. It also tests MediaMountRoots and checks that mounted shares that no
 * longer answer hold up neither the dialog nor the drive search. Modal message boxes are answered
 * from timers (TMessageAnswerer) while the dialog runs its own event loop, and WaitFor keeps
 * events flowing until a condition holds. TPrivateTrash points XDG_DATA_HOME at a temporary
 * directory so deletes land in a throwaway trash. The last test runs itself again under unshare,
 * in a private mount namespace, and an environment variable tells the two runs apart.
 */
#include <core/KvBrowseFolderFrm.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvShellView.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvVolumes.h>
#include <kvlib/devices/KvMglDevices.h>

#include <support/HangingFiles.h>
#include <support/MessageAnswer.h>
#include <support/TestSupport.h>
#include <support/WidgetPictures.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// While it lives, answers every message dialog with OK; Text holds the last one's message.
class TMessageAnswerer {
 public:
  // Polls every 10 ms for a modal TMessageForm; qobject_cast gives null for any other modal
  // widget, so only message dialogs are closed. The timer fires only while an event loop runs,
  // such as the message dialog's own exec or QTest::qWait.
  TMessageAnswerer() {
    QObject::connect(&FPoll, &QTimer::timeout, [this] {
      if (auto* F = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
        Text = F->Message()->text();
        // done(mrOk) ends the dialog's modal loop with mrOk, whatever buttons it shows.
        F->done(mrOk);
      }
    });
    FPoll.start(10);
  }
  // Stays empty until a message has been answered, so tests wait for it to become non-empty; each
  // later dialog overwrites it.
  QString Text;

 private:
  // A member, so polling stops when the answerer is destroyed and later dialogs are left alone.
  QTimer FPoll;
};

// The tree's open in-place editor (closed ones wait for deletion, hidden).
QLineEdit* OpenEditor(const QWidget& Tree) {
  // findChildren searches recursively. An editor that was closed stays a hidden child until it is
  // deleted, so only a visible editor counts as the open one; the result is null when none is
  // open.
  for (QLineEdit* E : Tree.findChildren<QLineEdit*>())
    if (E->isVisible()) return E;
  return nullptr;
}

// Handles events until Done holds, for at most two seconds.
template <class F>
bool WaitFor(F&& Done) {
  // 200 rounds of 10 ms give about two seconds; qWait processes events, so queued work such as an
  // editor's commit can run. Done is checked once more, so the result reflects the final state.
  for (int I = 0; I < 200 && !Done(); ++I) QTest::qWait(10);
  return Done();
}

class TBrowseFolderTest : public ::testing::Test {
 protected:
  // Uses language 1, the language of the English texts the tests expect. mkpath creates both Data
  // and Data/Sub in the fresh temporary directory.
  void SetUp() override {
    SetCurrentLanguage(1);
    ASSERT_TRUE(FTemp.isValid());
    FRoot = FTemp.path();
    ASSERT_TRUE(QDir(FRoot).mkpath(QStringLiteral("Data/Sub")));
  }
  // Only joins the strings; the path need not exist.
  QString Path(const QString& Name) const { return FRoot + u'/' + Name; }

  // QTemporaryDir removes the directory and its contents with the fixture, so each test starts
  // from an empty tree.
  QTemporaryDir FTemp;
  QString FRoot;
};

// The start folder climbs from a missing path to the nearest existing ancestor: Data/Old/Gone,
// then Data/Old, are missing, so Data is used; a path with no existing part ends at "/".
TEST_F(TBrowseFolderTest, StartsOnTheNearestExistingParent) {
  EXPECT_EQ(BrowseStartFolder(Path(QStringLiteral("Data/Old/Gone"))), Path(QStringLiteral("Data")));
  EXPECT_EQ(BrowseStartFolder(QStringLiteral("/no-such-root/a/b")), QStringLiteral("/"));
  TFormBrowseFolder Form(nullptr, false, bkOpen, bfNewFolder, Path(QStringLiteral("Data/Old/Gone")), QString());
  // Selected folder paths are reported with a trailing slash.
  EXPECT_EQ(Form.ShellTreeView()->GetSelectedPath(), Path(QStringLiteral("Data/")));
  EXPECT_EQ(Form.windowTitle(), "Select Source Folder");
  EXPECT_TRUE(Form.ButtonOk()->isEnabled());
  // bkSave changes the title, and without bfNewFolder the New button is hidden; isVisibleTo is
  // used because the form is never shown.
  TFormBrowseFolder Save(nullptr, false, bkSave, 0, FRoot, QString());
  EXPECT_EQ(Save.windowTitle(), "Select Destination Folder");
  EXPECT_FALSE(Save.ButtonNew()->isVisibleTo(&Save));
}

TEST_F(TBrowseFolderTest, NewFoldersAreNumberedAndRenamedInPlace) {
  TFormBrowseFolder Form(nullptr, false, bkOpen, bfNewFolder, Path(QStringLiteral("Data")), QString());
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  TShellTreeViewEx* Tree = Form.ShellTreeView();
  // The folder is created on disk at once under the default name, selected, and opened for
  // in-place renaming.
  QTest::mouseClick(Form.ButtonNew(), Qt::LeftButton);
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Data/New folder"))).isDir());
  EXPECT_EQ(Tree->GetSelectedPath(), Path(QStringLiteral("Data/New folder/")));
  EXPECT_NE(OpenEditor(*Tree), nullptr);  // renaming in place
  // The user types the name and presses Enter.
  auto* Editor = OpenEditor(*Tree);
  ASSERT_NE(Editor, nullptr);
  // Selecting all first makes the typed name replace the default one.
  Editor->selectAll();
  QTest::keyClicks(Editor, QStringLiteral("Charts"));
  QTest::keyClick(Editor, Qt::Key_Return);
  // The view commits an edit after the key; the tree follows the renamed folder.
  EXPECT_TRUE(WaitFor([&] { return Tree->GetSelectedPath() == Path(QStringLiteral("Data/Charts/")); }))
      << Tree->GetSelectedPath().toStdString();
  // The rename moved the folder, so the default name is free again for the loop below.
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Data/Charts"))).isDir());
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Data/New folder"))));

  // Each round starts from Data. The first round gets the plain default name because the earlier
  // folder was renamed; the second finds it taken and gets the " (1)" suffix.
  for (const char* Expected : {"Data/New folder", "Data/New folder (1)"}) {
    Tree->SelectPath(Path(QStringLiteral("Data")));
    QTest::mouseClick(Form.ButtonNew(), Qt::LeftButton);
    EXPECT_TRUE(QFileInfo(Path(QString::fromUtf8(Expected))).isDir()) << Expected;
    // Escape keeps the default name; processEvents lets the closed editor be hidden, so the next
    // OpenEditor does not find it.
    QTest::keyClick(OpenEditor(*Tree), Qt::Key_Escape);
    QApplication::processEvents();
  }
  // A name that is taken cannot be given.
  Tree->SelectPath(Path(QStringLiteral("Data/New folder (1)")));
  // Opens the in-place editor on the current row without going through the menu.
  Tree->edit(Tree->currentIndex());
  Editor = OpenEditor(*Tree);
  ASSERT_NE(Editor, nullptr);
  Editor->setText(QStringLiteral("Charts"));
  // Created before Return, because the failed rename shows a modal message that would otherwise
  // block. Charts already exists in Data.
  TMessageAnswerer Answer;
  QTest::keyClick(Editor, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return !Answer.Text.isEmpty(); }));
  EXPECT_EQ(Answer.Text, "Cannot rename folder.");
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Data/New folder (1)"))).isDir());
}

TEST_F(TBrowseFolderTest, ForbiddenCharactersAreRefused) {
  TFormBrowseFolder Form(nullptr, false, bkOpen, bfNewFolder, Path(QStringLiteral("Data")), QString());
  // The hook replaces the proposed name with one that holds ':', so the creation must be refused;
  // the bool argument is left as it is.
  Form.ShellTreeView()->OnFolderCreate = [](QString& Name, bool&) { Name = QStringLiteral("a:b"); };
  TMessageAnswerer Answer;
  // Called without showing the form; the answerer closes the resulting message from inside its
  // modal loop.
  Form.ShellTreeView()->CreateNewFolder();
  EXPECT_EQ(Answer.Text,
            "The Folder name contains invalid characters.\n\nThe following characters are not allowed:\n\n"
            "\\    /   :   *   ?   \"   <   >   |");
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Data/a:b"))));
  // Only Sub remains, so the refused folder was not created under any other name either.
  EXPECT_EQ(QDir(Path(QStringLiteral("Data"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Sub"});
}

// Runs once without options and once with bfNoReadOnlyReturn to compare how a write-protected
// folder is treated.
TEST_F(TBrowseFolderTest, OkOnlyOnFoldersAndWithTheOptionOnlyOnWritableOnes) {
  ASSERT_TRUE(WriteFileBytes(Path(QStringLiteral("Data/chart.kap")), "x"));
  const QString Locked = Path(QStringLiteral("Data/Locked"));
  ASSERT_TRUE(QDir().mkpath(Locked));
  // The owner can read and enter Locked but not write to it.
  ASSERT_TRUE(QFile::setPermissions(Locked, QFile::ReadOwner | QFile::ExeOwner));
  for (const int Options : {0, int(bfNoReadOnlyReturn)}) {
    TFormBrowseFolder Form(nullptr, false, bkOpen, Options, Path(QStringLiteral("Data")), QString());
    TShellTreeViewEx* Tree = Form.ShellTreeView();
    // Files are listed as well, so a file can be selected to check that OK and New turn off.
    Tree->SetObjectTypes(otFolders | otNonFolders);
    Tree->SelectPath(Path(QStringLiteral("Data/chart.kap")));
    EXPECT_FALSE(Form.ButtonOk()->isEnabled());
    EXPECT_FALSE(Form.ButtonNew()->isEnabled());
    Tree->SelectPath(Locked);
    // Only bfNoReadOnlyReturn disables OK on the write-protected folder; New stays enabled either
    // way.
    EXPECT_EQ(Form.ButtonOk()->isEnabled(), Options == 0);
    EXPECT_TRUE(Form.ButtonNew()->isEnabled());
    Tree->SelectPath(Path(QStringLiteral("Data/Sub")));
    EXPECT_TRUE(Form.ButtonOk()->isEnabled());
  }
  // Write permission is given back so the temporary directory can be removed at teardown.
  QFile::setPermissions(Locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A missing path shows the not-found message and leaves the earlier selection in place.
TEST_F(TBrowseFolderTest, MissingPathShowsTheNotFoundMessage) {
  TShellTreeViewEx Tree;
  Tree.SelectPath(Path(QStringLiteral("Data/Sub")));
  TMessageAnswerer Answer;
  Tree.SelectPath(Path(QStringLiteral("Nowhere")));
  EXPECT_EQ(Answer.Text, "This folder cannot be found.\n\nMake sure that the correct path and folder name are given.");
  EXPECT_EQ(Tree.GetSelectedPath(), Path(QStringLiteral("Data/Sub/")));
}

// F5 builds a new file system model and selects the same path again; if that folder has gone, the
// nearest existing parent is selected.
TEST_F(TBrowseFolderTest, F5KeepsTheSelectionOrGoesUpToWhatIsLeft) {
  TShellTreeViewEx Tree;
  Tree.SelectPath(Path(QStringLiteral("Data/Sub")));
  const QFileSystemModel* Before = Tree.FileSystemModel();
  QTest::keyClick(&Tree, Qt::Key_F5);
  // A different model pointer is how the test sees that a reload happened.
  EXPECT_NE(Tree.FileSystemModel(), Before);  // reloaded
  EXPECT_EQ(Tree.GetSelectedPath(), Path(QStringLiteral("Data/Sub/")));
  ASSERT_TRUE(QDir(Path(QStringLiteral("Data/Sub"))).removeRecursively());
  QTest::keyClick(&Tree, Qt::Key_F5);
  EXPECT_EQ(Tree.GetSelectedPath(), Path(QStringLiteral("Data/")));
  // With a modifier F5 is not a refresh.
  const QFileSystemModel* Now = Tree.FileSystemModel();
  // Shift+F5 must leave the model pointer unchanged.
  QTest::keyClick(&Tree, Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_EQ(Tree.FileSystemModel(), Now);
}

// The engine is attached inactive, so the first capture gives the day icon.
TEST_F(TBrowseFolderTest, FolderIconsFollowNightView) {
  INightScreen* Engine = GetNightScreen();
  Engine->SetActive(false);
  NightScreenAttach(Engine);
  {
    TShellTreeViewEx Tree;
    Tree.SelectPath(Path(QStringLiteral("Data")));
    const QModelIndex I = Tree.currentIndex();
    // The icon is rendered at 16×16 in ARGB32 on each call, so pixel comparisons reflect the
    // engine's current state.
    const auto Pixels = [&] { return Tree.ShownIcon(I).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage Day = Pixels();
    ASSERT_FALSE(Day.isNull());
    Engine->SetActive(true);
    // The expected night icon is the model's own decoration run through the same PNG conversion
    // the engine offers.
    QImage Expected = qvariant_cast<QIcon>(I.data(Qt::DecorationRole)).pixmap(16, 16).toImage();
    NightScreenConvertPNG(Engine, Expected);
    EXPECT_EQ(Pixels(), Expected.convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(Pixels(), Day);
    Engine->SetActive(false);
    EXPECT_EQ(Pixels(), Day);
  }
  // The tree lives in the inner block, so it is destroyed before the night screen is finalized.
  NightScreenFinalize();
}

// The trash of the desktop lies below XDG_DATA_HOME: a private one for the life of the object.
class TPrivateTrash {
 public:
  // Keeps both the old value and whether the variable was set, because an unset variable and an
  // empty one differ. FHome is declared first, so its path is ready in the body.
  TPrivateTrash() : FSaved(qgetenv("XDG_DATA_HOME")), FHad(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", FHome.path().toLocal8Bit());
  }
  // Puts the environment back exactly as it was found.
  ~TPrivateTrash() {
    if (FHad)
      qputenv("XDG_DATA_HOME", FSaved);
    else
      qunsetenv("XDG_DATA_HOME");
  }
  // Follows the desktop trash layout: the item under Trash/files and a .trashinfo record under
  // Trash/info.
  QString Files(const QString& Name) const { return FHome.path() + QStringLiteral("/Trash/files/") + Name; }
  QString Info(const QString& Name) const {
    return FHome.path() + QStringLiteral("/Trash/info/") + Name + QStringLiteral(".trashinfo");
  }

 private:
  QTemporaryDir FHome;
  QByteArray FSaved;
  bool FHad;
};

// Looks up an item by objectName; if none matches, the failure is recorded without stopping the
// test and null is returned.
QAction* MenuItem(QMenu* Menu, const char* Name) {
  for (QAction* A : Menu->actions())
    if (A->objectName() == QLatin1String(Name)) return A;
  ADD_FAILURE() << "no menu item " << Name;
  return nullptr;
}

// Which of the six commands the menu offers for the selected entry, in menu order.
QString Enabled(TShellTreeViewEx& Tree) {
  // One character per command, '1' when enabled: "111110" means all but Paste.
  QString Flags;
  for (const char* Name :
       {"MenuItemNewFolder", "MenuItemRename", "MenuItemDelete", "MenuItemCopy", "MenuItemCut", "MenuItemPaste"})
    Flags += MenuItem(Tree.ContextMenu(), Name)->isEnabled() ? u'1' : u'0';
  return Flags;
}

TEST_F(TBrowseFolderTest, TheFolderMenuDeletesToTheTrashAfterAskingAndCopiesCutsAndPastes) {
  // Declared first so the delete further down goes to the private trash.
  const TPrivateTrash Trash;
  ASSERT_TRUE(WriteFileBytes(Path(QStringLiteral("Data/Sub/chart.kap")), "chart"));
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("Data/Dest"))));
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("Data/Old"))));
  TFormBrowseFolder Form(nullptr, false, bkOpen, bfNewFolder, Path(QStringLiteral("Data/Sub")), QString());
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  TShellTreeViewEx* Tree = Form.ShellTreeView();
  // The menu's items and what each may do here: nothing pasted yet; the top row only copies nothing.
  QMenu* Menu = Tree->ContextMenu();
  QStringList Texts;
  for (QAction* A : Menu->actions())
    if (!A->isSeparator()) Texts << A->text();
  EXPECT_EQ(Texts, (QStringList{"New folder", "Rename", "Delete", "Copy", "Cut", "Paste"}));
  // Paste is off because nothing has been copied or cut yet.
  EXPECT_EQ(Enabled(*Tree), QStringLiteral("111110"));
  Tree->SelectPath(QStringLiteral("/"));
  // At "/", Rename, Delete, Copy and Cut (characters 1 to 4) are all off.
  EXPECT_EQ(Enabled(*Tree).mid(1, 4), QStringLiteral("0000"));

  // A right click on a folder selects it and opens the menu there.
  Tree->SelectPath(Path(QStringLiteral("Data/Sub")));
  // The Sub row is remembered, then another folder is selected, so the right click below lands on
  // a row that is not current.
  const QModelIndex SubRow = Tree->currentIndex();
  Tree->SelectPath(Path(QStringLiteral("Data/Old")));
  const QPoint At = Tree->visualRect(SubRow).center();
  // The event carries the row centre in viewport coordinates and the same point in global
  // coordinates.
  QContextMenuEvent Right(QContextMenuEvent::Mouse, At, Tree->viewport()->mapToGlobal(At));
  QApplication::sendEvent(Tree->viewport(), &Right);
  EXPECT_EQ(Tree->GetSelectedPath(), Path(QStringLiteral("Data/Sub/")));
  // The popup opens asynchronously; it is closed so later triggers do not run with a menu open.
  QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
  QApplication::activePopupWidget()->close();

  // Copy, then paste into another folder: a whole copy, the original kept.
  MenuItem(Tree->ContextMenu(), "MenuItemCopy")->trigger();
  Tree->SelectPath(Path(QStringLiteral("Data/Dest")));
  // After Copy, Paste is enabled as well.
  EXPECT_EQ(Enabled(*Tree), QStringLiteral("111111"));
  MenuItem(Tree->ContextMenu(), "MenuItemPaste")->trigger();
  EXPECT_EQ(ReadFileBytes(Path(QStringLiteral("Data/Dest/Sub/chart.kap"))), "chart");
  EXPECT_EQ(ReadFileBytes(Path(QStringLiteral("Data/Sub/chart.kap"))), "chart");
  // The selection follows the pasted copy.
  EXPECT_EQ(Tree->GetSelectedPath(), Path(QStringLiteral("Data/Dest/Sub/")));
  // Pasted again where the name is taken: a free name.
  Tree->SelectPath(Path(QStringLiteral("Data/Dest")));
  // Pasting the same folder again where Sub already exists uses the first free numbered name, Sub
  // (1).
  MenuItem(Tree->ContextMenu(), "MenuItemPaste")->trigger();
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Data/Dest/Sub (1)/chart.kap"))).isFile());
  // Never into itself.
  Tree->SelectPath(Path(QStringLiteral("Data/Sub")));
  {
    // Pasting Sub into itself is refused with a message; the scope ends the answerer after this
    // one case.
    TMessageAnswerer Answer;
    MenuItem(Tree->ContextMenu(), "MenuItemPaste")->trigger();
    EXPECT_TRUE(WaitFor([&] { return !Answer.Text.isEmpty(); }));
  }
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Data/Sub/Sub"))));

  // Cut, then paste: moved, and the cut is used up.
  Tree->SelectPath(Path(QStringLiteral("Data/Old")));
  // The cut is taken from Old, then pasted into Dest: Old moves and its old place is gone.
  MenuItem(Tree->ContextMenu(), "MenuItemCut")->trigger();
  Tree->SelectPath(Path(QStringLiteral("Data/Dest")));
  MenuItem(Tree->ContextMenu(), "MenuItemPaste")->trigger();
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Data/Dest/Old"))).isDir());
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Data/Old"))));
  Tree->SelectPath(Path(QStringLiteral("Data/Dest")));
  // Paste is off again, so a cut can be pasted only once.
  EXPECT_EQ(Enabled(*Tree), QStringLiteral("111110"));

  // Delete asks; No keeps the folder, Yes moves it to the trash with what it holds.
  Tree->SelectPath(Path(QStringLiteral("Data/Sub")));
  {
    // Answers the delete question with No; the test expects exactly one question with this text.
    TMessageAnswer No(mbNo);
    MenuItem(Tree->ContextMenu(), "MenuItemDelete")->trigger();
    EXPECT_EQ(No.Shown, 1);
    EXPECT_EQ(No.Text, QStringLiteral("Are you sure you want to move \"Sub\" to the trash?"));
  }
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Data/Sub/chart.kap"))).isFile());
  {
    // Answered with Yes this time, so the folder goes to the trash.
    TMessageAnswer Yes(mbYes);
    MenuItem(Tree->ContextMenu(), "MenuItemDelete")->trigger();
    EXPECT_EQ(Yes.Shown, 1);
  }
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Data/Sub"))));
  // The folder reaches the trash with its contents, and its .trashinfo record is written.
  EXPECT_EQ(ReadFileBytes(Trash.Files(QStringLiteral("Sub/chart.kap"))), "chart");
  EXPECT_TRUE(QFileInfo(Trash.Info(QStringLiteral("Sub"))).isFile());
  // After the delete, the parent folder is selected.
  EXPECT_EQ(Tree->GetSelectedPath(), Path(QStringLiteral("Data/")));

  // Rename and New folder from the menu: named in place.
  Tree->SelectPath(Path(QStringLiteral("Data/Dest")));
  MenuItem(Tree->ContextMenu(), "MenuItemNewFolder")->trigger();
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Data/Dest/New folder"))).isDir());
  ASSERT_NE(OpenEditor(*Tree), nullptr);
  // Escape keeps the default name; processEvents clears the closed editor before the rename below.
  QTest::keyClick(OpenEditor(*Tree), Qt::Key_Escape);
  QApplication::processEvents();
  Tree->SelectPath(Path(QStringLiteral("Data/Dest/Old")));
  MenuItem(Tree->ContextMenu(), "MenuItemRename")->trigger();
  QLineEdit* Editor = OpenEditor(*Tree);
  ASSERT_NE(Editor, nullptr);
  Editor->selectAll();
  QTest::keyClicks(Editor, QStringLiteral("Archive"));
  QTest::keyClick(Editor, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return QFileInfo(Path(QStringLiteral("Data/Dest/Archive"))).isDir(); }));

  // A read-only tree only copies.
  Tree->SetReadOnly(true);
  Tree->SelectPath(Path(QStringLiteral("Data/Dest")));
  EXPECT_EQ(Enabled(*Tree), QStringLiteral("000100"));
}

// Pictures of the folder tree with its menu open.
TEST_F(TBrowseFolderTest, FolderMenuPictures) {
  for (const char* Name : {"Charts", "Logbooks", "Routes"})
    ASSERT_TRUE(QDir(Path(QStringLiteral("Data"))).mkpath(QString::fromUtf8(Name)));
  struct TShot {
    const char* Name;
    int Language;
    bool Night;
  };
  // Three pictures: day, night and another language; each gets a fresh form.
  for (const TShot& Shot : {TShot{"day", 1, false}, TShot{"night", 1, true}, TShot{"es", 5, false}}) {
    const TLanguageScope Language(Shot.Language);
    std::optional<TNightView> Night;
    // The night view exists only for the night picture and ends with its loop iteration.
    if (Shot.Night) Night.emplace();
    TFormBrowseFolder Form(nullptr, false, bkSave, bfNewFolder, Path(QStringLiteral("Data/Charts")), QString());
    Form.resize(360, 420);
    Form.show();
    // Gives the tree time to list folders before the picture.
    QTest::qWait(300);
    TShellTreeViewEx* Tree = Form.ShellTreeView();
    // The folders above fill in the background: the chosen one in view once they have.
    EXPECT_TRUE(WaitFor([Tree] {
      Tree->scrollTo(Tree->currentIndex(), QAbstractItemView::PositionAtCenter);
      return Tree->viewport()->rect().contains(Tree->visualRect(Tree->currentIndex()).center());
    }));
    // Copying first makes Paste enabled in the picture.
    MenuItem(Tree->ContextMenu(), "MenuItemCopy")->trigger();
    QMenu* Menu = Tree->ContextMenu();
    const QRect Row = Tree->visualRect(Tree->currentIndex());
    Menu->popup(Tree->viewport()->mapToGlobal(Row.center()));
    QTRY_VERIFY(Menu->isVisible());
    for (QAction* A : Menu->actions()) {
      if (A->isSeparator()) continue;
      // Each menu item must be at least as wide as its text, so no translated text is cut off.
      EXPECT_GE(Menu->actionGeometry(A).width(), Menu->fontMetrics().horizontalAdvance(A->text()))
          << A->text().toStdString();
    }
    EXPECT_FALSE(
        SaveWidgetPictureWithPopups(Form, QStringLiteral("BrowseFolder-menu-%1").arg(QLatin1String(Shot.Name)), {Menu})
            .isEmpty());
    // Hidden before the next iteration's form is built.
    Menu->hide();
  }
}

TEST_F(TBrowseFolderTest, Pictures) {
  for (const char* Name : {"Charts", "Logbooks", "Routes", "Tracks", "Waypoints"})
    ASSERT_TRUE(QDir(Path(QStringLiteral("Data"))).mkpath(QString::fromUtf8(Name)));
  // The factory builds and shows a fresh form for each picture and hands ownership to the saver.
  SaveWindowPictures(QStringLiteral("BrowseFolder"), 4, [this] {
    auto Form = std::make_unique<TFormBrowseFolder>(nullptr, false, bkSave, bfNewFolder, Path(QStringLiteral("Data/Charts")),
                                                    QString());
    // The tree fills folders in the background: give it a moment to list them.
    Form->show();
    // Lets the tree list the folders before the picture is taken.
    QTest::qWait(300);
    return Form;
  });
}

}  // namespace

// Of the table, only mounts below /media/, /run/media/ and /mnt/ come out, in table order. The
// root and the NFS share under /home are left out, and /mediation is too, because the prefix ends
// in a slash. Octal escapes are decoded: \040 becomes a space and \134 a backslash. A missing
// table gives an empty list.
TEST(MediaMountRoots, AreTheMediaOfTheMountTableInItsOrderUnescaped) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QFile Table(Dir.filePath(QStringLiteral("mounts")));
  ASSERT_TRUE(Table.open(QIODevice::WriteOnly));
  Table.write("/dev/sda1 / ext4 rw,relatime 0 0\n"
              "server:/boats /home/skipper/share nfs4 rw,hard 0 0\n"
              "/dev/sdb1 /media/skipper/MY\\040CARD vfat rw,nosuid 0 0\n"
              "/dev/sdc1 /run/media/skipper/GPS vfat rw 0 0\n"
              "/dev/sdd1 /mnt/back\\134slash ext4 rw 0 0\n"
              "tmpfs /mediation tmpfs rw 0 0\n"
              "\n");
  Table.close();
  const std::vector<QString> Expected = {QStringLiteral("/media/skipper/MY CARD"),
                                         QStringLiteral("/run/media/skipper/GPS"),
                                         QStringLiteral("/mnt/back\\slash")};
  EXPECT_EQ(MediaMountRoots(Table.fileName()), Expected);
  EXPECT_TRUE(MediaMountRoots(Dir.filePath(QStringLiteral("none"))).empty());
}

// A network share that stopped answering, mounted beside the folder the dialog starts in: neither
// the dialog nor the search for receivers' drives may ask it anything.
TEST_F(TBrowseFolderTest, ADeadShareMountedElsewhereHoldsNeitherTheDialogNorTheDriveSearch) {
  // Mounts a file system that never answers; without FUSE the test is skipped.
  THangingFileSystem Dead;
  if (!Dead.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  // The drive search runs on its own thread, so a hang there cannot block the test, which waits at
  // most 60 seconds.
  std::packaged_task<int()> Search([] {
    TKvPtr<IMglDeviceList> List(MglDeviceListCreate());
    return List->GetCount();
  });
  auto Found = Search.get_future();
  std::thread Searching(std::move(Search));
  const bool Answered = Found.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // The dialog is built only if the search finished; otherwise the test already fails on Answered.
  if (Answered) {
    TFormBrowseFolder Form(nullptr, false, bkOpen, bfNewFolder, Path(QStringLiteral("Data")), QString());
    EXPECT_EQ(Form.ShellTreeView()->GetSelectedPath(), Path(QStringLiteral("Data/")));
  }
  Searching.detach();  // answered at the latest when the dead share goes
  EXPECT_TRUE(Answered) << "the drive search waited for the dead share";
}

namespace {

// A linear search for an exact match.
bool Holds(const std::vector<QString>& List, const QString& Item) {
  return std::find(List.begin(), List.end(), Item) != List.end();
}

// The mount namespace this process is in, as the system names it.
QByteArray MountNamespace() { return QFile::symLinkTarget(QStringLiteral("/proc/self/ns/mnt")).toUtf8(); }

// The drives the search for receivers' drives finds, by their roots.
QStringList MagellanDriveRoots() {
  // Of each device's details only the drive root and the name are used, joined by a space: root
  // "/media/skipper/GPS/" and name "GPS" give "/media/skipper/GPS/ GPS".
  TKvPtr<IMglDeviceList> List(MglDeviceListCreate());
  QStringList Roots;
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    KvString Drive;
    KvString Name;
    int32_t Unit = 0, Kind = 0;
    uint32_t Version = 0;
    int64_t Other = 0, Total = 0, Free = 0;
    List->GetDeviceInfo(I, &Drive, &Name, Unit, Version, Kind, Other, Total, Free);
    const auto Text = [](const KvString& S) { return QString::fromUtf8(S.View().data(), qsizetype(S.View().size())); };
    Roots << Text(Drive) + QStringLiteral(" ") + Text(Name);
  }
  return Roots;
}

}  // namespace

// Network shares below /mnt/ and /media/ that stopped answering (NFS, SMB, sshfs) and a card that
// stopped answering, beside a card holding a receiver's folders and an NTFS drive that answer: the
// folder dialog opens, twice, with the two that answer among its places, and the search for
// receivers' drives ends with the receiver's card. The mounts are real, in a mount namespace of
// the test's own, where nothing outside sees them; the mount table the program reads there gives
// the shares their types.
TEST_F(TBrowseFolderTest, DeadSharesBelowMntAndMediaHoldNeitherTheDialogNorTheDriveSearch) {
  // Empty in the first run. The second run, under unshare, receives the first run's namespace name
  // here.
  const QByteArray Parent = qgetenv("HARVEX_TEST_PARENT_MOUNTS");
  if (Parent.isEmpty()) {
    // Runs this same binary under unshare with a new, private mount namespace, filtered to this
    // one test, so mounts made there are not seen outside it.
    QProcess Child;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("HARVEX_TEST_PARENT_MOUNTS"), QString::fromUtf8(MountNamespace()));
    Child.setProcessEnvironment(Environment);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=TBrowseFolderTest.") +
                     QLatin1String(::testing::UnitTest::GetInstance()->current_test_info()->name())});
    if (!Child.waitForStarted()) GTEST_SKIP() << "no unshare here";
    // Waits 110 seconds, longer than the child's 60-second guard below, so a hang in the child
    // still ends with a report.
    const bool Ended = Child.waitForFinished(110000);
    const std::string Output = QString::fromUtf8(Child.readAll()).toStdString();
    if (!Ended) {
      Child.kill();
      Child.waitForFinished();
      FAIL() << "the run in its own mount namespace did not end:\n" << Output;
    }
    // No RUN line means the test program never started inside the child, so no private namespace
    // was available.
    if (Output.find("[ RUN      ]") == std::string::npos)
      GTEST_SKIP() << "no mount namespace of its own here: " << Output;
    // A skip in the child is passed on as a skip here.
    if (Output.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << Output;
    EXPECT_EQ(Child.exitCode(), 0) << Output;
    EXPECT_NE(Output.find("[  PASSED  ] 1 test"), std::string::npos) << Output;
    // The first run only reports the child's result.
    return;
  }
  // Mounting over /media and /mnt is for a namespace of the test's own only.
  ASSERT_NE(MountNamespace(), Parent) << "not in a mount namespace of its own";
  // tmpfs over /media and /mnt gives empty mount points in this namespace only, so nothing under
  // the real ones is touched.
  for (const char* Top : {"/media", "/mnt"})
    if (::mount("harvex-test", Top, "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0) GTEST_SKIP() << "cannot mount";
  const QString Media = QStringLiteral("/media/skipper/");
  for (const QString& Folder : {QStringLiteral("/mnt/nfs"), QStringLiteral("/mnt/sshfs"), Media + "cifs", Media + "sshfs",
                                Media + "STICK", Media + "GPS", Media + "NTFS"})
    ASSERT_TRUE(QDir().mkpath(Folder));
  // Five mounts that never answer, with FUSE types as the system table shows them.
  THangingFileSystem Nfs(QStringLiteral("/mnt/nfs"), "fuse.harvexhang");
  THangingFileSystem Sshfs(QStringLiteral("/mnt/sshfs"), "fuse.sshfs");
  THangingFileSystem Cifs(Media + "cifs", "fuse.harvexhang");
  THangingFileSystem MediaSshfs(Media + "sshfs", "fuse.sshfs");
  THangingFileSystem Stick(Media + "STICK", "fuse.harvexhang");
  THangingFileSystem* Dead[] = {&Nfs, &Sshfs, &Cifs, &MediaSshfs, &Stick};
  for (const THangingFileSystem* Share : Dead)
    if (!Share->Mounted()) GTEST_SKIP() << "no FUSE mount here";
  // Two tmpfs cards that answer; GPS gets the folders of a receiver below.
  for (const char* Card : {"GPS", "NTFS"})
    ASSERT_EQ(::mount("harvex-card", QFile::encodeName(Media + QLatin1String(Card)).constData(), "tmpfs", MS_NOSUID, "mode=755"), 0);
  ASSERT_TRUE(QDir().mkpath(Media + "GPS/My POIs"));
  ASSERT_TRUE(QDir().mkpath(Media + "GPS/Routes"));

  // The system's own table: the FUSE shares by their type.
  const std::vector<QString> Found = MediaMountRoots();
  for (const THangingFileSystem* Share : Dead)
    EXPECT_FALSE(Holds(Found, Share->Path())) << Share->Path().toStdString();
  EXPECT_TRUE(Holds(Found, Media + "GPS"));

  // The table the program reads from now on: NFS, SMB, a card and an NTFS drive read through FUSE.
  const std::map<QString, QByteArray> Types = {{Nfs.Path(), "nfs4"},   {Cifs.Path(), "cifs"},
                                               {Stick.Path(), "vfat"},  {Media + "GPS", "vfat"},
                                               {Media + "NTFS", "fuseblk"}};
  QByteArray Table;
  // Field 1 is the mount point and field 2 the type; lines with fewer than three fields, such as
  // the empty last one, are skipped.
  for (const QByteArray& Line : ReadFileBytes(QStringLiteral("/proc/self/mounts")).split('\n')) {
    QList<QByteArray> Fields = Line.split(' ');
    if (Fields.size() < 3) continue;
    if (const auto Type = Types.find(QString::fromUtf8(Fields[1])); Type != Types.end()) {
      Fields[0] = "/dev/harvex-test";
      Fields[2] = Type->second;
    }
    Table += Fields.join(' ') + '\n';
  }
  const QString TableFile = FTemp.filePath(QStringLiteral("mounts"));
  ASSERT_TRUE(WriteFileBytes(TableFile, Table));
  // Bind-mounts the rewritten table over this process's own mounts file, which /proc/self/mounts
  // also resolves to; the check below confirms it took effect.
  const QByteArray Own = "/proc/" + QByteArray::number(::getpid()) + "/mounts";
  if (::mount(QFile::encodeName(TableFile).constData(), Own.constData(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "the mount table cannot be stood in for here";
  ASSERT_TRUE(ReadFileBytes(QStringLiteral("/proc/self/mounts")).contains("/mnt/nfs nfs4"));
  // With the rewritten types, STICK, GPS and NTFS count as media, while the nfs4, cifs and sshfs
  // shares stay out even though they lie below /media or /mnt.
  const std::vector<QString> Read = MediaMountRoots();
  for (const QString& Medium : {Media + "STICK", Media + "GPS", Media + "NTFS"})
    EXPECT_TRUE(Holds(Read, Medium)) << Medium.toStdString();
  for (const THangingFileSystem* Share : {&Nfs, &Sshfs, &Cifs, &MediaSshfs})
    EXPECT_FALSE(Holds(Read, Share->Path())) << Share->Path().toStdString();

  // Should anything wait for a share after all, the shares go after a while: the test then fails
  // rather than waits for ever.
  std::mutex Lock;
  std::condition_variable Over;
  bool Done = false;
  bool LetGo = false;
  // A guard: if Done is not set within 60 seconds, every share is released so blocked calls
  // return, and LetGo records that this happened.
  std::thread Watch([&] {
    std::unique_lock Hold(Lock);
    if (Over.wait_for(Hold, std::chrono::seconds(60), [&] { return Done; })) return;
    LetGo = true;
    for (THangingFileSystem* Share : Dead) Share->Release();
  });
  QStringList FirstPlaces, SecondPlaces;
  // The dialog is opened twice, and the places each one offers are recorded.
  for (QStringList* Places : {&FirstPlaces, &SecondPlaces}) {
    TFormBrowseFolder Form(nullptr, false, bkOpen, bfNewFolder, Path(QStringLiteral("Data")), QString());
    for (int I = 0; I < Form.Places()->count(); ++I) *Places << Form.Places()->itemData(I).toString();
    EXPECT_EQ(Form.ShellTreeView()->GetSelectedPath(), Path(QStringLiteral("Data/")));
  }
  const QStringList Drives = MagellanDriveRoots();
  {
    // Done is set under the lock, so the guard's wait predicate sees it.
    const std::lock_guard Hold(Lock);
    Done = true;
  }
  Over.notify_all();
  Watch.join();
  EXPECT_FALSE(LetGo) << "the dialog or the drive search waited for a dead share";
  for (const QStringList& Places : {FirstPlaces, SecondPlaces}) {
    EXPECT_TRUE(Places.contains(Media + "GPS")) << Places.join(u' ').toStdString();
    EXPECT_TRUE(Places.contains(Media + "NTFS")) << Places.join(u' ').toStdString();
    for (const THangingFileSystem* Share : Dead) EXPECT_FALSE(Places.contains(Share->Path())) << Share->Path().toStdString();
  }
  // Only the GPS card, the one holding the receiver's folders, is found; the dead STICK and the
  // NTFS drive are not.
  EXPECT_EQ(Drives, QStringList{Media + "GPS/ GPS"});
}
