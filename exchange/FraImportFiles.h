#pragma once
// The import wizard's page for several files: text files of waypoints (kind 4) or routes (5),
// track files (6) or polar diagram files (3), added with Add and removed with Delete. Track files
// that cannot be read, or that lie in the program's own track folder, are refused. The list is
// kept while the kind stays the same. UI thread.

#include <core/KvFrameScaled.h>

#include <QStringList>

class QLabel;
class TImage;
class QPushButton;
class QTreeView;
class THarvex4NavEnv;
class TImportFileListModel;

class TFrameImportFiles final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameImportFiles(THarvex4NavEnv* Env, QWidget* Parent = nullptr);
  ~TFrameImportFiles() override;
  void SetKind(int Kind);
  bool Validate();
  const QStringList& FileNames() const;
  // What Add does with the files the user chose.
  void AddFiles(const QStringList& FileNames);
  QString DefaultPolarFolder;

  QTreeView* ListView() const { return FListView; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }

 private:
  QString Noun() const;
  void ApplyCaptions();
  void UpdateButtons();
  void ButtonAddClick();
  void ButtonDeleteClick();

  THarvex4NavEnv* FEnv;
  int FKind = 0;
  TImportFileListModel* FModel = nullptr;
  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QTreeView* FListView = nullptr;
  QPushButton* FButtonAdd = nullptr;
  QPushButton* FButtonDelete = nullptr;
};
