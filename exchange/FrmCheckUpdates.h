#pragma once
// The "Check for updates" dialog: asks the update service whether a newer version of the running
// product exists, shows the release history with a choice of language, and downloads the update
// file into a folder the user chooses. The file is never started: the user is offered its folder.
// UI thread.

#include "KvPUSClient.h"

#include <core/KvForms.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;
class THTMLBrowser;

// "EN", "NL", "DE", "FR", "SP", "IT", "DK", "SW" for the languages 1 to 8; "" otherwise.
QString ReleaseHistoryLanguageCode(int Language);
// 0 for a text that is no code (compared upper-cased).
int ReleaseHistoryLanguageFromCode(const QString& Code);

class TFormCheckUpdates final : public TFormScaled {
  Q_OBJECT
 public:
  // Always false: a downloaded update is never started by the program (its folder may be opened).
  static bool Execute();

  explicit TFormCheckUpdates(const QString& Title, QWidget* Parent = nullptr);
  ~TFormCheckUpdates() override;

  TPUSClient* Client() const { return FClient; }
  QPushButton* ButtonDownload() const { return FButtonDownload; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }
  QLabel* LabelHeader() const { return FLabelHeader; }
  QLabel* LabelProgress() const { return FLabelProgress; }
  QComboBox* ComboBoxLanguage() const { return FComboBoxLanguage; }
  THTMLBrowser* HTMLViewer() const { return FHTMLViewer; }
  QLineEdit* EditDstFolder() const { return FEditDstFolder; }
  QPushButton* ButtonBrowse() const { return FButtonBrowse; }
  int Stage() const { return FStage; }
  // The update file, when it arrived whole.
  QString DownloadedFile() const { return FDownloaded ? FFileName : QString(); }

 private:
  void SetLanguageTexts();
  void ButtonDownloadClick();
  void ButtonCancelClick();
  void ButtonBrowseClick();
  void ClientCommandDone(TPUSCommand Command, int32_t Result);
  void ClientRequestHistory(const QString& History);
  void ClientRequestUpdateFile(int64_t Progress, int64_t Size, const QString& FileName);
  void ShowHistory();
  void AddLanguageItem(int Language);
  void ComboBoxLanguageSelect();
  // Hides the dialog, shows Text with the title as caption, and closes.
  void Fail(const QString& Text, int Type);

  QString FTitle;
  TPUSClient* FClient;
  TPUSVersionInfo FVersion;
  QString FHistory;
  int FStage = 0;
  QString FFileName;
  int64_t FFileSize = 0;
  bool FDownloaded = false;

  QStackedWidget* FPages = nullptr;
  QLabel* FLabelUpdateText = nullptr;
  QLabel* FLabelHeader = nullptr;
  QWidget* FPanelHistory = nullptr;
  THTMLBrowser* FHTMLViewer = nullptr;
  QWidget* FPanelLanguage = nullptr;
  QLabel* FLabelLanguage = nullptr;
  QComboBox* FComboBoxLanguage = nullptr;
  QWidget* FPanelDestination = nullptr;
  QLabel* FLabelDstFolder = nullptr;
  QLineEdit* FEditDstFolder = nullptr;
  QPushButton* FButtonBrowse = nullptr;
  QWidget* FPanelProgress = nullptr;
  QLabel* FLabelProgress = nullptr;
  QProgressBar* FProgressBar = nullptr;
  QPushButton* FButtonDownload = nullptr;
  QPushButton* FButtonCancel = nullptr;
};
