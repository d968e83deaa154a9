#include "HTMLBrowser.h"

#include "KvMsgBox.h"
#include "LanguageStrings.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextDocument>

namespace {

constexpr TLanguageStrings TextLinkRefused = {
    "This link cannot be opened. Only web pages, e-mail addresses and pages of this document are opened from here.",
    "Deze koppeling kan niet worden geopend. Alleen webpagina's, e-mailadressen en pagina's van dit document worden "
    "hiervandaan geopend.",
    "Dieser Link kann nicht geöffnet werden. Von hier aus werden nur Webseiten, E-Mail-Adressen und Seiten dieses "
    "Dokuments geöffnet.",
    "Ce lien ne peut pas être ouvert. Seuls les pages web, les adresses e-mail et les pages de ce document sont "
    "ouverts d'ici.",
    "Este enlace no se puede abrir. Desde aquí solo se abren páginas web, direcciones de correo electrónico y "
    "páginas de este documento.",
    "Questo collegamento non può essere aperto. Da qui si aprono solo pagine web, indirizzi e-mail e pagine di "
    "questo documento.",
    "Dette link kan ikke åbnes. Herfra åbnes kun websider, e-mailadresser og sider i dette dokument.",
    "Den här länken kan inte öppnas. Härifrån öppnas bara webbsidor, e-postadresser och sidor i det här dokumentet."};

// Pages shown in the view itself; any other file is never opened, so a container cannot have a
// program started by a link.
bool IsPageFile(const QString& Path) {
  const QString Suffix = QFileInfo(Path).suffix().toLower();
  return Suffix == QLatin1String("html") || Suffix == QLatin1String("htm") || Suffix == QLatin1String("txt");
}

}  // namespace

THTMLBrowser::THTMLBrowser(QWidget* Parent) : THandlerBoundary(Parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  QFont Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  Font.setPointSize(10);
  document()->setDefaultFont(Font);
  document()->setDefaultStyleSheet(QStringLiteral("pre, code, tt { font-family: monospace; }"));
  OnOpenExternal = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
  OnRefused = [](const QUrl& Url) {
    MessageDlg(LangStr(TextLinkRefused) + QStringLiteral("\n\n") + Url.toDisplayString(), mtInformation, {mbOK}, 0);
  };
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& Url) { FollowLink(LinkAsWritten(*this, Url)); });
}

QUrl LinkAsWritten(const QTextBrowser& Browser, const QUrl& Taken) {
  if (Taken.isRelative()) return Taken;
  const QUrl Page = Browser.source();
  for (QTextBlock Block = Browser.document()->begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It) {
      const QString Href = It.fragment().charFormat().anchorHref();
      if (Href.isEmpty()) continue;
      const QUrl Written(Href);
      if (Written.isRelative() && Page.resolved(Written) == Taken) return Written;
    }
  return Taken;
}

void THTMLBrowser::SetAllowedFolders(const QStringList& Folders) {
  FAllowedFolders.clear();
  for (const QString& F : Folders) {
    const QString Canonical = QFileInfo(F).canonicalFilePath();
    if (!Canonical.isEmpty()) FAllowedFolders.append(Canonical);
  }
}

bool THTMLBrowser::InsideAllowedFolder(const QString& Path) const {
  // The canonical path follows links, so a link inside a folder that points out of it is outside.
  const QString Canonical = QFileInfo(Path).canonicalFilePath();
  if (Canonical.isEmpty()) return false;
  for (const QString& Folder : FAllowedFolders)
    if (Canonical.startsWith(Folder + QLatin1Char('/'))) return true;
  return false;
}

QUrl THTMLBrowser::ResolveLink(const QUrl& Url) const {
  if (!Url.isRelative()) return Url;
  return FPage.isValid() ? FPage.resolved(Url) : Url;
}

THTMLLinkKind THTMLBrowser::ClassifyLink(const QUrl& Url) const {
  const QUrl Target = ResolveLink(Url);
  const QString Scheme = Target.scheme().toLower();
  if (Scheme == QLatin1String("http") || Scheme == QLatin1String("https"))
    return Target.host().isEmpty() ? THTMLLinkKind::Refused : THTMLLinkKind::External;
  if (Scheme == QLatin1String("mailto")) return THTMLLinkKind::External;
  // An anchor on the page itself.
  if (Url.isRelative() && Url.path().isEmpty() && Url.hasFragment()) return THTMLLinkKind::Page;
  // Relative links of a page loaded from a file resolve to file: URLs; a file: link written in
  // the page itself is refused, so that a page cannot name files by absolute path.
  if (Url.isRelative() && Target.isLocalFile()) {
    const QString Path = Target.toLocalFile();
    if (IsPageFile(Path) && QFileInfo(Path).isFile() && InsideAllowedFolder(Path)) return THTMLLinkKind::Page;
  }
  return THTMLLinkKind::Refused;
}

THTMLLinkKind THTMLBrowser::FollowLink(const QUrl& Url) {
  const THTMLLinkKind Kind = ClassifyLink(Url);
  switch (Kind) {
    case THTMLLinkKind::External:
      if (OnOpenExternal) OnOpenExternal(ResolveLink(Url));
      break;
    case THTMLLinkKind::Page:
      if (Url.path().isEmpty() && Url.isRelative())
        scrollToAnchor(Url.fragment());
      else
        setSource(ResolveLink(Url));
      break;
    case THTMLLinkKind::Refused:
      if (OnRefused) OnRefused(Url);
      break;
  }
  return Kind;
}

void THTMLBrowser::ClearPage() {
  FPage = QUrl();
  clear();
}

void THTMLBrowser::doSetSource(const QUrl& Name, QTextDocument::ResourceType Type) {
  // Set first: the page's own pictures are loaded while the base class sets it.
  FPage = Name;
  QTextBrowser::doSetSource(Name, Type);
}

QVariant THTMLBrowser::loadResource(int Type, const QUrl& Name) {
  // Pictures, style sheets and pages only from local files inside the allowed folders: nothing
  // is fetched from the network and a page cannot pull in files from elsewhere.
  const QUrl Target = ResolveLink(Name);
  if (!Target.isLocalFile() || !InsideAllowedFolder(Target.toLocalFile())) return {};
  if (Type == QTextDocument::HtmlResource && !IsPageFile(Target.toLocalFile())) return {};
  return QTextBrowser::loadResource(Type, Target);
}
