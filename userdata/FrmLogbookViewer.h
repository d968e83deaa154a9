#pragma once
// The "Logbook viewer": one logbook as the engine's HTML page. Command links edit (":e<n>") or
// delete (":d<n>") entry n (1-based) or open the logbook's properties (":t"); the logbook is saved
// after every change made here. Other links open only as http, https or mailto, or as a file
// inside the logbook's own folder with the desktop's viewer: nothing a foreign logbook names is run.

#include <core/KvForms.h>

#include <QString>

class INavLogbook;
class THarvex4NavEnv;
class THTMLBrowser;
class QPushButton;

// What a clicked link of the page asks for.
struct TLogbookLink {
  enum TKind { None, Edit, Delete, Properties, ShowAll, External, File, Refused };
  TKind Kind = None;
  int Index = -1;  // Edit, Delete: 0-based entry
  QString Target;  // External: the address; File: the canonical file
};

// A long logbook's page opens with its newest entries only: Qt's import of the whole page would
// keep the window from opening promptly. A link above them (":a") shows the rest.
inline constexpr int LogbookViewerNewestEntries = 1000;

// Href as written in the page; a command naming an entry outside 1..EntryCount, or not a plain
// decimal number, is None. Folder: the logbook's folder.
TLogbookLink ParseLogbookLink(const QString& Href, int EntryCount, const QString& Folder);

// The plain file name an attachment is copied under on export, or "" when Target is not one (a
// folder part, "." or ".."): a foreign logbook must not read or write outside its folders.
QString ExportAttachmentName(const QString& Target);

// Writes the logbook's export page to HtmlFile (CR LF lines) and copies its attached files, with
// their " Thumb.jpg" thumbnails when there are any, into "Images" beside it. Returns the errors,
// one text each; empty when everything was written.
QStringList ExportLogbookHTML(const INavLogbook* Logbook, const QString& HtmlFile, int SpeedUnit, int DistanceUnit,
                              int PositionFormat);

class QDateTime;
class QPrinter;

// Prints the logbook's print page on Printer: above each page the program's version and, from
// page 2 on, the logbook's name; below it PrintTime and "Page n of m". Returns the page count.
int PrintLogbook(const INavLogbook* Logbook, QPrinter& Printer, int SpeedUnit, int DistanceUnit, int PositionFormat,
                 const QDateTime& PrintTime);

class TFormLogbookViewer : public TFormScaled {
  Q_OBJECT
 public:
  static void Execute(INavLogbook* Logbook, THarvex4NavEnv* Env);

  TFormLogbookViewer(INavLogbook* Logbook, THarvex4NavEnv* Env, QWidget* Parent = nullptr);
  ~TFormLogbookViewer() override;

  // Acts on a clicked link, Href as written in the page.
  void LinkClicked(const QString& Href);
  // Adds an entry from the boat's data and opens it in the entry editor; removed again on Cancel.
  void NewEntryClick();

  THTMLBrowser* Browser() const { return FBrowser; }
  QPushButton* ButtonNewEntry() const { return FButtonNewEntry; }
  QPushButton* ButtonPrint() const { return FButtonPrint; }
  QPushButton* ButtonExport() const { return FButtonExport; }
  QPushButton* ButtonClose() const { return FButtonClose; }
  // Asks for the printer (or a PDF file) and prints.
  void PrintClick();
  // Keeps the window's size and state for the next time.
  void done(int Result) override;
  // Asks for the HTML file and exports to it, telling the user of every error.
  void ExportClick();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void ShowPage();
  void Changed();
  // Shows the whole logbook when only its newest entries are shown, keeping the first of those in view.
  void ShowAllEntries();
  // Scrolls the page so that entry Index (0-based) starts at its top.
  void ScrollToEntry(int Index);

  INavLogbook* FLogbook;
  THarvex4NavEnv* FEnv;
  int FSpeedUnit = 0, FDistanceUnit = 0;
  QString FClickedHref;
  bool FShowAll = false;  // the user asked for the entries left off a long logbook's page
  THTMLBrowser* FBrowser;
  QPushButton *FButtonNewEntry, *FButtonPrint, *FButtonExport, *FButtonHelp, *FButtonClose;
};
