/*
 * Holds a THTMLBrowser that fills the frame and puts the frame into the dock panel, if there is
 * one. ShowText and ShowPackedFile each clear the page before showing anything and end by floating
 * and raising the panel. ShowPackedFile unpacks into a new QTemporaryDir and widens the browser's
 * allowed folders to it and the program folder. Replacing FUnpackDir removes the previous unpack
 * folder, which by default goes with the QTemporaryDir.
 */
#include "FraHTMLViewer.h"

#include "HTMLBrowser.h"
#include "KvPackedHTML.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvPaths.h>

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

TFrameHTMLViewer::TFrameHTMLViewer(QDockWidget* Panel, const QString& Folder)
    : TFrameScaled(nullptr), FPanel(Panel), FFolder(Folder) {
  FHTMLViewer = new THTMLBrowser(this);
  FHTMLViewer->setObjectName(QStringLiteral("HTMLViewer"));
  FHTMLViewer->setFrameShape(QFrame::NoFrame);
  // Until a packed file is shown, only the program folder may be read by the page.
  FHTMLViewer->SetAllowedFolders({KvProgramFolder()});
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FHTMLViewer);
  if (FPanel) FPanel->setWidget(this);
}

TFrameHTMLViewer::~TFrameHTMLViewer() = default;

QString TFrameHTMLViewer::UnpackFolder() const { return FUnpackDir ? FUnpackDir->path() : QString(); }

void TFrameHTMLViewer::SetCaption(const QString& Text) {
  if (FPanel) FPanel->setWindowTitle(Text);
}

void TFrameHTMLViewer::ShowText(const QString& Text) {
  FHTMLViewer->ClearPage();
  if (!Text.isEmpty()) {
    QString Html;
    // Splits on CRLF, LF or lone CR, so "a\r\nb" becomes "a<br />b<br />"; an empty Text leaves
    // the cleared page.
    for (const QString& Line : Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
      Html += Line + QStringLiteral("<br />");
    FHTMLViewer->setHtml(Html);
  }
  ShowPanel();
}

void TFrameHTMLViewer::ShowPackedFile(const QString& FileName) {
  FHTMLViewer->ClearPage();
  // Narrowed again before the old folder goes, so that if unpacking throws, the removed folder is
  // no longer allowed either.
  FHTMLViewer->SetAllowedFolders({KvProgramFolder()});
  FUnpackDir.reset();
  if (QFileInfo(FileName).isFile()) {
    const QString Base = FFolder.isEmpty() ? QDir::tempPath() : FFolder;
    QDir().mkpath(Base);
    // QTemporaryDir replaces "XXXXXX" with a unique part, so each packed file gets a folder of its
    // own below Base.
    FUnpackDir = std::make_unique<QTemporaryDir>(QDir(Base).filePath(QStringLiteral("html-XXXXXX")));
    if (!FUnpackDir->isValid())
      throw Exception(QStringLiteral("Cannot create a folder for the page in ") + QDir::toNativeSeparators(Base));
    UnpackFiles(FileName, FUnpackDir->path());
    FHTMLViewer->SetAllowedFolders({FUnpackDir->path(), KvProgramFolder()});
    // The page is named after the packed file: "Charts.v2.pak" gives "Charts.v2.html", since
    // completeBaseName keeps everything before the last dot.
    const QString Page = QDir(FUnpackDir->path()).filePath(QFileInfo(FileName).completeBaseName() + QStringLiteral(".html"));
    if (QFileInfo(Page).isFile()) FHTMLViewer->setSource(QUrl::fromLocalFile(Page));
  }
  ShowPanel();
}

void TFrameHTMLViewer::ShowPanel() {
  if (!FPanel) return;
  FPanel->show();
  // The panel is floated every time it is shown, even if the user docked it before.
  if (!FPanel->isFloating()) FPanel->setFloating(true);
  FPanel->raise();
  FHTMLViewer->setFocus();
}
