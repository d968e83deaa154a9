/*
 * Shows a logbook as an HTML page in a dialog where its links edit, delete or add entries, open
 * the logbook's properties, reveal older entries or open outside addresses and attached files.
 * Each change goes through Changed, which saves the logbook and rebuilds the page from it while
 * keeping the scroll position. ParseLogbookLink turns a clicked href into one action, and the
 * dialog reads that href itself because its ":" links are not valid URLs. The same HTML builder
 * feeds printing, which PrintLogbook splits into pages with a header and a footer. It also feeds
 * export, which writes the page plus copies of the attached files and their thumbnails into an
 * Images folder next to it.
 */
#include "FrmLogbookViewer.h"

#include "FrmLogbookEditor.h"
#include "FrmLogbookEntryEditor.h"

#include <core/FileDialogPlaces.h>
#include <core/HTMLBrowser.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/AppReg.h>
#include <core/KvFileIO.h>
#include <core/KvHTMLHelp.h>
#include <core/KvUtils.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QDateTime>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QFileDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

namespace {

constexpr int HelpLogbookViewer = 9002;

constexpr TLanguageStrings TextLogbook = {"Logbook", "Logboek", "Logbuch", "Journal de bord",
                                          "Cuaderno de bitácora", "Giornale di bordo", "Logbog", "Loggbok"};
constexpr TLanguageStrings TextNewEntry = {"New entry...",     "Nieuw item...",   "Neuer Eintrag...", "Nouvelle entrée...",
                                           "Nueva entrada...", "Nuova voce...",   "Ny post...",       "Ny post..."};
constexpr TLanguageStrings TextNewEntryName = {
    "New logbook entry",           "Nieuw logboekitem",           "Neuer Logbucheintrag", "Nouvelle entrée du journal",
    "Nueva entrada del cuaderno",  "Nuova voce del giornale",     "Ny logbogspost",       "Ny loggbokspost"};
constexpr TLanguageStrings TextDeleteEntry = {
    "Are you sure you want to delete this logbook entry?", "Weet u zeker dat u dit logboekitem wilt verwijderen?",
    "Möchten Sie diesen Logbucheintrag wirklich löschen?", "Voulez-vous vraiment supprimer cette entrée du journal ?",
    "¿Seguro que desea eliminar esta entrada del cuaderno?", "Eliminare davvero questa voce del giornale?",
    "Er du sikker på, at du vil slette denne logbogspost?", "Vill du verkligen ta bort denna loggbokspost?"};
constexpr TLanguageStrings TextBadName = {
    "not a plain file name; not exported", "geen gewone bestandsnaam; niet geëxporteerd",
    "kein einfacher Dateiname; nicht exportiert", "pas un simple nom de fichier ; non exporté",
    "no es un nombre de archivo simple; no exportado", "non è un semplice nome di file; non esportato",
    "ikke et almindeligt filnavn; ikke eksporteret", "inte ett vanligt filnamn; inte exporterat"};
constexpr TLanguageStrings TextExport = {"Export...", "Exporteren...", "Exportieren...", "Exporter...",
                                         "Exportar...", "Esporta...",  "Eksportér...",   "Exportera..."};
constexpr TLanguageStrings TextExportTitle = {"Export logbook",  "Logboek exporteren", "Logbuch exportieren",
                                              "Exporter le journal", "Exportar cuaderno", "Esporta giornale",
                                              "Eksportér logbog", "Exportera loggbok"};
constexpr TLanguageStrings TextExportFilter = {"Logbook (*.html)", "Logboek (*.html)", "Logbuch (*.html)",
                                               "Journal (*.html)", "Cuaderno (*.html)", "Giornale (*.html)",
                                               "Logbog (*.html)", "Loggbok (*.html)"};
constexpr TLanguageStrings TextOverwrite = {
    "A file with the same name already exists, do you want to overwrite it ?",
    "Er bestaat al een bestand met dezelfde naam, wilt u het overschrijven?",
    "Eine Datei mit diesem Namen existiert bereits. Möchten Sie sie überschreiben?",
    "Un fichier du même nom existe déjà, voulez-vous le remplacer ?",
    "Ya existe un archivo con el mismo nombre, ¿desea sobrescribirlo?",
    "Esiste già un file con lo stesso nome, sovrascriverlo?",
    "Der findes allerede en fil med samme navn, vil du overskrive den?",
    "Det finns redan en fil med samma namn, vill du skriva över den?"};
constexpr TLanguageStrings TextPrint = {"Print...", "Afdrukken...", "Drucken...", "Imprimer...",
                                        "Imprimir...", "Stampa...",   "Udskriv...", "Skriv ut..."};
constexpr TLanguageStrings TextPageOf = {"Page %1 of %2", "Pagina %1 van %2", "Seite %1 von %2", "Page %1 sur %2",
                                         "Página %1 de %2", "Pagina %1 di %2", "Side %1 af %2", "Sida %1 av %2"};
constexpr TLanguageStrings TextHelp = {"&Help",  "&Help",  "&Hilfe", "&Aide",
                                       "A&yuda", "&Guida", "&Hjælp", "&Hjälp"};
constexpr TLanguageStrings TextEarlierEntries = {
    "Show the %1 earlier entries",        "De %1 eerdere items tonen",      "Die %1 früheren Einträge anzeigen",
    "Afficher les %1 entrées précédentes", "Mostrar las %1 entradas anteriores", "Mostra le %1 voci precedenti",
    "Vis de %1 tidligere poster",          "Visa de %1 tidigare posterna"};
constexpr TLanguageStrings TextClose = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};

// A strict 1-based entry number: decimal digits only, within 1..Count.
int EntryIndex(const QString& Digits, int Count) {
  // More than nine digits could overflow int, so they are refused before toInt. For example "3"
  // with Count 5 gives index 2, "03" also gives 2, and "+3", "0" or "6" give -1.
  if (Digits.isEmpty() || Digits.size() > 9) return -1;
  for (QChar C : Digits)
    if (C < u'0' || C > u'9') return -1;
  const int N = Digits.toInt();
  return N >= 1 && N <= Count ? N - 1 : -1;
}

// The view page with only its last Shown entries and, where the others were, the link that shows
// them. Every entry of the view page starts with its "<h3>" heading; the page's texts are escaped,
// so no entry's own text can hold one.
QString NewestEntriesOnly(const QString& Html, int EntryCount, int Shown) {
  // Walks back Shown headings from the end, so Cut lands on the first entry that stays visible.
  // With 5 entries and Shown 2, the page keeps everything before the first heading, then the link,
  // then entries 4 and 5. The Cut > 0 guard matters because a negative start makes lastIndexOf
  // search from the end again.
  if (EntryCount <= Shown) return Html;
  const QLatin1StringView Heading("<h3>");
  qsizetype Cut = Html.size();
  for (int N = 0; N < Shown && Cut > 0; ++N) Cut = Html.lastIndexOf(Heading, Cut - 1);
  const qsizetype First = Html.indexOf(Heading);
  if (Cut < 0 || First < 0) return Html;
  // The ":a" href is what ParseLogbookLink reads as ShowAll. The count is formatted for the locale
  // and escaped, like the rest of the page.
  const QString Link =
      QStringLiteral("<p><a href=\":a\">%1</a></p>\n")
          .arg(LangStr(TextEarlierEntries).arg(QLocale().toString(EntryCount - Shown)).toHtmlEscaped());
  return Html.left(First) + Link + Html.mid(Cut);
}

}  // namespace

TLogbookLink ParseLogbookLink(const QString& Href, int EntryCount, const QString& Folder) {
  TLogbookLink Link;
  // Hrefs starting with ':' are the page's own commands: ":t" and ":a" must match exactly, and
  // ":eN" or ":dN" need a valid 1-based entry number. Any other ':' href keeps the link's default
  // kind.
  if (Href.startsWith(u':')) {
    const QChar Command = Href.size() > 1 ? Href[1] : QChar();
    if (Command == u't' && Href.size() == 2) Link.Kind = TLogbookLink::Properties;
    if (Command == u'a' && Href.size() == 2) Link.Kind = TLogbookLink::ShowAll;
    if (Command == u'e' || Command == u'd') {
      Link.Index = EntryIndex(Href.mid(2), EntryCount);
      if (Link.Index >= 0) Link.Kind = Command == u'e' ? TLogbookLink::Edit : TLogbookLink::Delete;
    }
    return Link;
  }
  // From here on, anything that is not accepted below stays Refused.
  Link.Kind = TLogbookLink::Refused;
  const QUrl Url(Href, QUrl::StrictMode);
  const QString Scheme = Url.scheme().toLower();
  if (Url.isValid() && (Scheme == u"http" || Scheme == u"https" || Scheme == u"mailto")) {
    Link.Kind = TLogbookLink::External;
    Link.Target = Href;
    return Link;
  }
  // Only a relative name (no scheme, not absolute) may name a file, and only inside the folder.
  if (!Scheme.isEmpty() || Href.isEmpty() || QDir::isAbsolutePath(Href) || Folder.isEmpty()) return Link;
  // Both paths are canonical, so ".." steps and symlinks are resolved before the prefix test. For
  // example "../other/x.jpg" leads outside Base and is refused. The name is percent-decoded first,
  // so "a%20b.jpg" names "a b.jpg".
  const QString Base = QFileInfo(Folder).canonicalFilePath();
  const QFileInfo Info(QDir(Folder).filePath(QUrl::fromPercentEncoding(Href.toUtf8())));
  const QString Path = Info.canonicalFilePath();
  // The '/' after Base keeps a sibling folder whose name merely starts with the same text from
  // matching, and it also rejects the folder itself. Only existing, non-executable regular files
  // are opened.
  if (Base.isEmpty() || Path.isEmpty() || !Path.startsWith(Base + u'/') || !Info.isFile() || Info.isExecutable())
    return Link;
  Link.Kind = TLogbookLink::File;
  Link.Target = Path;
  return Link;
}

QString ExportAttachmentName(const QString& Target) {
  // Only a bare file name passes, so the copy made during export can only land inside Images. An
  // empty result is reported by the caller as a bad name.
  if (Target.isEmpty() || Target == u"." || Target == u".." || Target.contains(u'/') || Target.contains(u'\\') ||
      Target.contains(QChar(0)))
    return QString();
  return Target;
}

QStringList ExportLogbookHTML(const INavLogbook* Logbook, const QString& HtmlFile, int SpeedUnit, int DistanceUnit,
                              int PositionFormat) {
  QStringList Errors;
  // The attachments go into an Images folder beside the HTML file. If that folder cannot be
  // created, export stops with that single error.
  const QString Images = QFileInfo(HtmlFile).absolutePath() + QStringLiteral("/Images/");
  IKvError* Error = nullptr;
  KvDirCreate(Images, Error);
  if (Error) return {KvErrorToStr(Error)};
  QString Html;
  NavLogbookToHTML(Logbook, Html, NavLogbookHTMLExport, SpeedUnit, DistanceUnit, PositionFormat,
                   uint8_t(ReadLogbookWindDisplay()));
  // Line breaks are first reduced to LF and then all widened to CRLF, so breaks that were already
  // CRLF do not become CR CR LF.
  Html.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
  // A failed save is recorded, but the attachments are still copied. The caller treats an empty
  // list as success.
  if (const QString Why = KvSaveFileWhole(HtmlFile, Html.toUtf8()); !Why.isEmpty())
    Errors << QStringLiteral("%1: %2").arg(HtmlFile, Why);
  const QString Folder = GetNavLogbookFolder(Logbook);
  for (int32_t E = 0; E < Logbook->GetEntryCount(); ++E) {
    const INavLogbookEntry* Entry = Logbook->GetEntry(E);
    for (int32_t L = 0; Entry && L < Entry->GetLinkCount(); ++L) {
      int32_t Kind = 0;
      QString Target, Description;
      GetLogbookEntryAttachment(Entry, L, Kind, Target, Description);
      if (Kind != NavLogbookLinkFile) continue;
      const QString Name = ExportAttachmentName(Target);
      if (Name.isEmpty()) {
        Errors << QStringLiteral("%1: %2").arg(Target, LangStr(TextBadName));
        continue;
      }
      QStringList Names{Name};
      // A thumbnail is the attachment's complete base name plus " Thumb.jpg", e.g. "Harbour.jpg"
      // gives "Harbour Thumb.jpg". It is copied only when it exists. Folder is joined to names
      // without a separator, so it is expected to end with one.
      const QString Thumb = QFileInfo(Name).completeBaseName() + QStringLiteral(" Thumb.jpg");
      if (QFileInfo::exists(Folder + Thumb)) Names << Thumb;
      for (const QString& N : Names) {
        Error = nullptr;
        KvFileCopy(Folder + N, Images + N, 32768, Error);
        if (Error) Errors << KvErrorToStr(Error);
      }
    }
  }
  return Errors;
}

int PrintLogbook(const INavLogbook* Logbook, QPrinter& Printer, int SpeedUnit, int DistanceUnit, int PositionFormat,
                 const QDateTime& PrintTime) {
  QString Html;
  NavLogbookToHTML(Logbook, Html, NavLogbookHTMLPrint, SpeedUnit, DistanceUnit, PositionFormat,
                   uint8_t(ReadLogbookWindDisplay()));
  QTextDocument Document;
  Document.setBaseUrl(QUrl::fromLocalFile(GetNavLogbookFolder(Logbook)));
  Document.setHtml(Html);
  QPainter Painter;
  // Returns 0 pages when the printer cannot be painted on, otherwise the number of pages printed.
  if (!Painter.begin(&Printer)) return 0;
  const QRectF Page = Printer.pageLayout().paintRectPixels(Printer.resolution());
  const QFont Font(QStringLiteral("Sans"), 8);
  const QFontMetricsF Metrics(Font, &Printer);
  // Each header and footer band is 2.5 lines of the 8-point font high.
  const double Band = Metrics.height() * 2.5;
  // The page's text in its own device's units: the document is laid out at screen size, scaled.
  const double Scale = Printer.logicalDpiX() / double(Document.documentLayout()->paintDevice()
                                                            ? Document.documentLayout()->paintDevice()->logicalDpiX()
                                                            : 96);
  // The document is laid out in screen units and the painter scales it up. For example, a 1200 dpi
  // printer and a 96 dpi layout device give Scale 12.5, so a page 9000 device pixels wide lays out
  // 720 units of text. The height excludes the two bands.
  const QSizeF Body(Page.width() / Scale, (Page.height() - 2 * Band) / Scale);
  Document.setPageSize(Body);
  const int Pages = Document.pageCount();
  const QString Version = QStringLiteral("Harvex ") + VersionToStr(ProgInfoVersion(GetProgInfo()), 4);
  const QString Time = DateTimeText(PrintTime, QStringLiteral("d MMMM yyyy hh:mm"));
  for (int P = 1; P <= Pages; ++P) {
    if (P > 1) Printer.newPage();
    Painter.setFont(Font);
    const QRectF Header(0, 0, Page.width(), Band);
    const QRectF Footer(0, Page.height() - Band, Page.width(), Band);
    // The logbook's name is in the header only from page 2 on. The version, print time and "page x
    // of y" are on every page.
    if (P > 1) Painter.drawText(Header, Qt::AlignLeft | Qt::AlignVCenter, GetNavLogbookName(Logbook));
    Painter.drawText(Header, Qt::AlignRight | Qt::AlignVCenter, Version);
    Painter.drawText(Footer, Qt::AlignLeft | Qt::AlignVCenter, Time);
    Painter.drawText(Footer, Qt::AlignRight | Qt::AlignVCenter, LangStr(TextPageOf).arg(P).arg(Pages));
    Painter.save();
    Painter.translate(0, Band);
    Painter.scale(Scale, Scale);
    // Shifts the document up by the earlier pages' heights and clips to this page's slice. For
    // page 3 both the offset and the clip start at 2 × Body.height.
    Painter.translate(0, -(P - 1) * Body.height());
    const QRectF Clip(0, (P - 1) * Body.height(), Body.width(), Body.height());
    Document.drawContents(&Painter, Clip);
    Painter.restore();
  }
  Painter.end();
  return Pages;
}

TFormLogbookViewer::TFormLogbookViewer(INavLogbook* Logbook, THarvex4NavEnv* Env, QWidget* Parent)
    : TFormScaled(Parent), FLogbook(Logbook), FEnv(Env) {
  setMinimumSize(700, 500);
  setSizeGripEnabled(true);
  FSpeedUnit = FEnv->SpeedUnit;
  FDistanceUnit = FEnv->DistanceLargeUnit;
  FBrowser = new THTMLBrowser(this);
  // Disconnecting with nullptr receiver and slot removes every slot already on anchorClicked, so
  // only the viewer's handler below acts on links.
  FBrowser->SetAllowedFolders({GetNavLogbookFolder(FLogbook)});
  // The page's links are the viewer's to act on, from their text as written.
  disconnect(FBrowser, &QTextBrowser::anchorClicked, nullptr, nullptr);
  // ":e3" is no valid URL, so the link is read from the page where it was clicked or activated.
  FBrowser->viewport()->installEventFilter(this);
  connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& Url) {
    // A mouse click leaves its href in FClickedHref, set by eventFilter on release. It is cleared
    // so that a later keyboard activation does not reuse it, and keyboard activation falls back to
    // the anchor at the text cursor. The parsed URL is the last resort.
    QString Href = FClickedHref;
    FClickedHref.clear();
    if (Href.isEmpty()) Href = FBrowser->textCursor().charFormat().anchorHref();
    if (Href.isEmpty()) Href = Url.toString();
    LinkClicked(Href);
  });

  FButtonNewEntry = new QPushButton(LangStr(TextNewEntry), this);
  FButtonHelp = new QPushButton(LangStr(TextHelp) + QStringLiteral(" (F1)"), this);
  FButtonClose = new QPushButton(LangStr(TextClose), this);
  auto* Row = new QHBoxLayout;
  Row->addWidget(FButtonNewEntry);
  Row->addStretch(1);
  FButtonPrint = new QPushButton(LangStr(TextPrint), this);
  Row->addWidget(FButtonPrint);
  FButtonExport = new QPushButton(LangStr(TextExport), this);
  Row->addWidget(FButtonExport);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FButtonHelp);
  Bottom->addStretch(1);
  Bottom->addWidget(FButtonClose);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FBrowser, 1);
  Layout->addLayout(Row);
  Layout->addLayout(Bottom);
  connect(FButtonNewEntry, &QPushButton::clicked, this, &TFormLogbookViewer::NewEntryClick);
  connect(FButtonPrint, &QPushButton::clicked, this, &TFormLogbookViewer::PrintClick);
  connect(FButtonExport, &QPushButton::clicked, this, &TFormLogbookViewer::ExportClick);
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpLogbookViewer); });

  setWindowTitle(LangStr(TextLogbook) + QStringLiteral(": ") + GetNavLogbookName(FLogbook));
  // The page is built before the saved size is applied. Width and height default to the minimum
  // size. A State of 2 is the maximised flag that done writes.
  ShowPage();
  const QString Key = QStringLiteral("Desktop\\LogbookViewer");
  resize(AppRegReadIntegerDef(GetAppReg(), 1, Key, QStringLiteral("Width"), minimumWidth()),
         AppRegReadIntegerDef(GetAppReg(), 1, Key, QStringLiteral("Height"), minimumHeight()));
  // A window closed minimised opens as a normal one.
  if (AppRegReadIntegerDef(GetAppReg(), 1, Key, QStringLiteral("State"), 0) == 2)
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormLogbookViewer::done(int Result) {
  const QString Key = QStringLiteral("Desktop\\LogbookViewer");
  IKvError* Error = nullptr;
  // Losing these only costs the window's size next time.
  AppRegWriteInteger(GetAppReg(), 1, Key, QStringLiteral("State"), isMaximized() ? 2 : 0, Error);
  if (!isMaximized()) {
    AppRegWriteInteger(GetAppReg(), 1, Key, QStringLiteral("Width"), width(), Error);
    AppRegWriteInteger(GetAppReg(), 1, Key, QStringLiteral("Height"), height(), Error);
  }
  TFormScaled::done(Result);
}

TFormLogbookViewer::~TFormLogbookViewer() = default;

void TFormLogbookViewer::ShowPage() {
  QString Html;
  NavLogbookToHTML(FLogbook, Html, NavLogbookHTMLView, FSpeedUnit, FDistanceUnit, FEnv->PositionFormat,
                   uint8_t(ReadLogbookWindDisplay()));
  // Unless all entries were asked for, only the newest LogbookViewerNewestEntries are rendered,
  // behind the ":a" link.
  if (!FShowAll) Html = NewestEntriesOnly(Html, FLogbook->GetEntryCount(), LogbookViewerNewestEntries);
  FBrowser->ClearPage();
  // The base URL is set before setHtml so relative image and file references resolve inside the
  // logbook folder.
  FBrowser->document()->setBaseUrl(QUrl::fromLocalFile(GetNavLogbookFolder(FLogbook)));
  FBrowser->setHtml(Html);
}

void TFormLogbookViewer::ShowAllEntries() {
  // Showing all entries is one-way for this dialog.
  if (FShowAll) return;
  FShowAll = true;
  const int FirstShown = FLogbook->GetEntryCount() - LogbookViewerNewestEntries;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ShowPage();
  QApplication::restoreOverrideCursor();
  // Scrolls to the entry that was shown first before, so the reader keeps their place. For
  // example, with 30 entries of which the newest 20 were shown, it scrolls to index 10.
  if (FirstShown > 0) ScrollToEntry(FirstShown);
}

void TFormLogbookViewer::Changed() {
  // The title is refreshed because the properties dialog can rename the logbook.
  setWindowTitle(LangStr(TextLogbook) + QStringLiteral(": ") + GetNavLogbookName(FLogbook));
  IKvError* Error = nullptr;
  FLogbook->Save(Error);
  const int Position = FBrowser->verticalScrollBar()->value();
  ShowPage();
  FBrowser->verticalScrollBar()->setValue(Position);
  // The page is redrawn even if saving failed, and the save error is shown afterwards.
  if (Error) MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
}

void TFormLogbookViewer::LinkClicked(const QString& Href) {
  const TLogbookLink Link = ParseLogbookLink(Href, FLogbook->GetEntryCount(), GetNavLogbookFolder(FLogbook));
  switch (Link.Kind) {
    case TLogbookLink::Delete:
      if (MessageDlg(LangStr(TextDeleteEntry), mtConfirmation, {mbYes, mbNo}, 0) == mrYes) {
        // Edit and Delete indexes were checked against the current entry count by
        // ParseLogbookLink.
        FLogbook->DeleteEntryAt(Link.Index, true);
        Changed();
      }
      break;
    case TLogbookLink::Edit:
      if (TFormLogbookEntryEditor::Execute(FLogbook->GetEntry(Link.Index), FEnv) == mrOk) Changed();
      break;
    case TLogbookLink::Properties:
      if (TFormLogbookEditor::Execute(FLogbook, FSpeedUnit) == mrOk) Changed();
      break;
    case TLogbookLink::ShowAll: ShowAllEntries(); break;
    case TLogbookLink::External:
      // Opening outside links and files is left to the browser's callbacks, and nothing happens
      // when a callback is unset.
      if (FBrowser->OnOpenExternal) FBrowser->OnOpenExternal(QUrl(Link.Target));
      break;
    case TLogbookLink::File:
      if (FBrowser->OnOpenExternal) FBrowser->OnOpenExternal(QUrl::fromLocalFile(Link.Target));
      break;
    case TLogbookLink::Refused:
      // Refused links are reported with their raw href as written.
      if (FBrowser->OnRefused) FBrowser->OnRefused(QUrl(Href));
      break;
    case TLogbookLink::None: break;
  }
}

void TFormLogbookViewer::NewEntryClick() {
  // The log data starts zeroed and is filled from the boat when one is present.
  TNavLogData Data{};
  if (FEnv->Boat) FEnv->Boat->GetLogData(Data);
  INavLogbookEntry* Entry =
      AddLogbookEntry(FLogbook, LangStr(TextNewEntryName), QString(), NavLogbookKindManual, &Data, false, false);
  if (!Entry) return;
  // The entry is added before the editor opens and is deleted again on cancel, so a cancelled new
  // entry leaves the logbook unchanged.
  if (TFormLogbookEntryEditor::Execute(Entry, FEnv) != mrOk) {
    FLogbook->DeleteEntry(Entry, true);
    return;
  }
  Changed();
  // The new entry is the last one, so the view scrolls to it after the rebuild.
  ScrollToEntry(FLogbook->GetEntryCount() - 1);
}

void TFormLogbookViewer::ScrollToEntry(int Index) {
  // The page names no anchors (they make Qt's rich text slow); an entry starts with the heading
  // just above its edit link. Searched from the end, where new entries are.
  const QString Href = QStringLiteral(":e%1").arg(Index + 1);
  QTextDocument* Document = FBrowser->document();
  for (QTextBlock Block = Document->lastBlock(); Block.isValid(); Block = Block.previous())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
      if (It.fragment().charFormat().anchorHref() == Href) {
        // The heading is the block just above the link's block. If there is no such block, the
        // link's own block is used.
        const QTextBlock Heading = Block.previous().isValid() ? Block.previous() : Block;
        FBrowser->verticalScrollBar()->setValue(
            int(Document->documentLayout()->blockBoundingRect(Heading).top()));
        return;
      }
}

void TFormLogbookViewer::PrintClick() {
  // HighResolution gives the printer its full device resolution, which PrintLogbook uses to
  // compute its scale.
  QPrinter Printer(QPrinter::HighResolution);
  QPrintDialog Dialog(&Printer, this);
  if (Dialog.exec() != QDialog::Accepted) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  PrintLogbook(FLogbook, Printer, FSpeedUnit, FDistanceUnit, FEnv->PositionFormat, QDateTime::currentDateTime());
  QApplication::restoreOverrideCursor();
}

void TFormLogbookViewer::ExportClick() {
  const QString Key = QStringLiteral("Desktop\\LogbookViewer");
  const QString Dir =
      FileDialogFolder(AppRegReadStringDef(GetAppReg(), 1, Key, QStringLiteral("LastUsedDir"), QDir::homePath()));
  QString File = QFileDialog::getSaveFileName(
      this, LangStr(TextExportTitle),
      QDir(Dir).filePath(QFileInfo(GetNavLogbookFileName(FLogbook)).completeBaseName()),
      LangStr(TextExportFilter), nullptr, QFileDialog::DontConfirmOverwrite);
  if (File.isEmpty()) return;
  // The extension is forced to ".html", e.g. "trip.htm" or "trip" both become "trip.html". Because
  // the name can change here, the overwrite question is asked by this code rather than by the file
  // dialog.
  File = QFileInfo(File).path() + u'/' + QFileInfo(File).completeBaseName() + QStringLiteral(".html");
  if (QFileInfo::exists(File) && MessageDlg(LangStr(TextOverwrite), mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
  IKvError* Error = nullptr;
  // The folder is remembered with a trailing '/' even when the export later fails.
  AppRegWriteString(GetAppReg(), 1, Key, QStringLiteral("LastUsedDir"), QFileInfo(File).path() + u'/', Error);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QStringList Errors =
      ExportLogbookHTML(FLogbook, File, FSpeedUnit, FDistanceUnit, FEnv->PositionFormat);
  QApplication::restoreOverrideCursor();
  // All export errors are shown together in one message, one per line.
  if (!Errors.isEmpty()) MessageDlg(Errors.join(QStringLiteral("\r\n")), mtError, {mbOK}, 0);
}

bool TFormLogbookViewer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FBrowser->viewport() && Event->type() == QEvent::MouseButtonRelease)
    FClickedHref = FBrowser->anchorAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
  return TFormScaled::eventFilter(Watched, Event);
}

void TFormLogbookViewer::keyPressEvent(QKeyEvent* Event) {
  // F1 opens this dialog's help page and is not passed on.
  if (Event->key() == Qt::Key_F1) {
    HTMLHelper().ShowContext(HelpLogbookViewer);
    return;
  }
  TFormScaled::keyPressEvent(Event);
}

void TFormLogbookViewer::Execute(INavLogbook* Logbook, THarvex4NavEnv* Env) {
  // Without a logbook or an environment, no dialog is shown.
  if (!Logbook || !Env) return;
  TFormLogbookViewer Form(Logbook, Env);
  Form.exec();
}
