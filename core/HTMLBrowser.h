#pragma once
// The program's HTML view: a QTextBrowser that loads nothing from outside and runs nothing. Pages
// and their pictures come only from the folders it is given (an unpacked page, the manual);
// remote resources are never fetched. A clicked link opens only as http, https or mailto in the
// desktop's browser or mail program, or as a page inside those folders in this view; any other
// link (file:, javascript:, a program next to the page) is refused. UI thread.

#include <core/HandlerBoundary.h>
#include <QStringList>
#include <QTextBrowser>

#include <functional>

enum class THTMLLinkKind { Refused, External, Page };

// A view hands a taken link over resolved against its page; this is the link as the page wrote
// it, so that a relative link (a page of the same folder, a hot spot's name) can be told from an
// absolute one.
QUrl LinkAsWritten(const QTextBrowser& Browser, const QUrl& Taken);

class THTMLBrowser : public THandlerBoundary<QTextBrowser> {
  Q_OBJECT
 public:
  explicit THTMLBrowser(QWidget* Parent = nullptr);

  // Folders whose files may be shown and loaded (pictures, style files).
  void SetAllowedFolders(const QStringList& Folders);
  const QStringList& AllowedFolders() const { return FAllowedFolders; }
  // What a click on Url does, Url resolved against the page shown.
  THTMLLinkKind ClassifyLink(const QUrl& Url) const;
  // Resolves a link as written in the page against the page shown.
  QUrl ResolveLink(const QUrl& Url) const;
  // Acts on a clicked link; returns what it did.
  THTMLLinkKind FollowLink(const QUrl& Url);
  // An empty view without a page: links of a text set afterwards resolve against nothing.
  void ClearPage();

  // Opens an external link (http, https, mailto); the desktop's handler unless replaced.
  std::function<void(const QUrl&)> OnOpenExternal;
  // Told of a refused link, with the link as clicked; a message to the user unless replaced.
  std::function<void(const QUrl&)> OnRefused;

  QVariant loadResource(int Type, const QUrl& Name) override;

 protected:
  void doSetSource(const QUrl& Name, QTextDocument::ResourceType Type) override;

 private:
  bool InsideAllowedFolder(const QString& Path) const;

  QStringList FAllowedFolders;  // canonical paths
  QUrl FPage;                   // the page shown; empty for a text set directly
};
