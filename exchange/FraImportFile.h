#pragma once
// The import wizard's page for one data file (kind 1) or GPS exchange file (kind 2): the file,
// picked with Browse or typed (a leading "~" is the home folder). The file is kept while the kind
// stays the same. Out of focus the edit shows the path shortened in the middle to its width (the
// whole path as its tooltip), so that a long path neither widens the page nor hides the file's own
// name; in focus it shows the whole path to edit. UI thread.

#include <core/KvFrameScaled.h>

class QLabel;
class TImage;
class QLineEdit;
class QPushButton;

class TFrameImportFile final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameImportFile(QWidget* Parent = nullptr);
  ~TFrameImportFile() override;
  void SetKind(int Kind);
  // True when the chosen file exists; otherwise the message, and false.
  bool Validate();
  const QString& FileName() const { return FFileName; }
  // What Browse does after the user chose FileName.
  void SetFileName(const QString& FileName);

  QLineEdit* EditFilename() const { return FEditFilename; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowFileName();
  void EditFilenameChange();
  QString Title() const;
  void ApplyCaptions();
  void ButtonBrowseClick();

  int FKind = 0;
  QString FFileName;
  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QLabel* FLabelFilename = nullptr;
  QLineEdit* FEditFilename = nullptr;
  QPushButton* FButtonBrowse = nullptr;
};
