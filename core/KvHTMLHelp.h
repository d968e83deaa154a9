#pragma once
// Help by context number: every help button names a fixed number, which maps to one page of the
// program's manual (Manual/<language id>/<page>.html in the program folder; a page missing in
// the user's language is taken in English). All topics show in one help window, made on the
// first request and reused after; it lives until the program ends. UI thread.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <span>

class QPushButton;
class THTMLBrowser;

// A context number and the name of its page, without folder and ".html".
struct THelpTopic {
  int Context;
  const char* Page;
};

// Every context number the program's windows use, in ascending order.
std::span<const THelpTopic> HelpTopics();
// The context number of the contents page.
constexpr int HelpContextContents = 7006;

// The page of Context in Language (1..8), in English when that language has none; empty when the
// number is unknown or the manual lacks the page.
QString HelpPageFile(int Context, int Language);
// The manual's folder in the program folder, with a trailing "/".
QString HelpFolder();

// The help window: the page with Back, Forward and Contents.
class TFormHelp final : public QWidget {
  Q_OBJECT
 public:
  TFormHelp();

  THTMLBrowser* HTMLViewer() const { return FHTMLViewer; }
  QPushButton* ButtonBack() const { return FButtonBack; }
  QPushButton* ButtonForward() const { return FButtonForward; }
  QPushButton* ButtonContents() const { return FButtonContents; }
  // Shows the page (a full file name) and brings the window forward.
  void ShowPage(const QString& FileName);
  void SetLanguageTexts();

 private:
  THTMLBrowser* FHTMLViewer = nullptr;
  QPushButton* FButtonBack = nullptr;
  QPushButton* FButtonForward = nullptr;
  QPushButton* FButtonContents = nullptr;
};

class THTMLHelper {
 public:
  THTMLHelper() = default;
  ~THTMLHelper();
  THTMLHelper(const THTMLHelper&) = delete;
  THTMLHelper& operator=(const THTMLHelper&) = delete;

  // Shows the topic of ContextId in the current language; an unknown number shows the contents.
  void ShowContext(int ContextId);
  // The help window, nullptr before the first topic.
  TFormHelp* Window() const { return FWindow; }
  // How often the help window was made (once per program run).
  int WindowCreations() const { return FWindowCreations; }

 private:
  QPointer<TFormHelp> FWindow;
  int FWindowCreations = 0;
};

// The help singleton, made on first use.
THTMLHelper& HTMLHelper();
