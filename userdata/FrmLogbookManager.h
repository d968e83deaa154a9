#pragma once
// The "Logbook Manager": the logbooks ("Logbook.hvlb", each in a folder of its own) below the
// logbook folder with their name, creation date and entry count; the user adds, deletes and views
// logbooks and picks the one the main window opens. The active logbook is never deleted.

#include <core/KvForms.h>

#include <QString>

#include <cstdint>

class INavLogbook;
class THarvex4NavEnv;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TListViewPopup;

class TFormLogbookManager : public TFormScaled {
  Q_OBJECT
 public:
  enum : int { ColumnName, ColumnCreated, ColumnEntries };

  // FileName: the focused logbook's file on OK ("Open..."), otherwise "".
  static void Execute(THarvex4NavEnv* Env, INavLogbook* ActiveLogbook, QString& FileName);

  TFormLogbookManager(THarvex4NavEnv* Env, INavLogbook* ActiveLogbook, QWidget* Parent = nullptr);
  ~TFormLogbookManager() override;

  static QString FileOf(const QTreeWidgetItem* Item);
  // -1 for a file that could not be read.
  static int EntriesOf(const QTreeWidgetItem* Item);
  QString FocusedFile() const;

  QTreeWidget* List() const { return FList; }
  QPushButton* ButtonView() const { return FButtonView; }
  QPushButton* ButtonOpen() const { return FButtonOpen; }
  QPushButton* ButtonAdd() const { return FButtonAdd; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }
  QPushButton* ButtonClose() const { return FButtonClose; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  QTreeWidgetItem* AddRow(const QString& File);
  void ReadRow(QTreeWidgetItem* Row);
  bool IsActive(const QTreeWidgetItem* Row) const;
  void UpdateButtons();
  void AddClick();
  void DeleteClick();
  void ViewClick();
  void OpenClick();

  THarvex4NavEnv* FEnv;
  INavLogbook* FActive;
  QString FActiveFile;
  int32_t FUTCOffset = 0;
  QTreeWidget* FList;
  TListViewPopup* FPopup;
  QPushButton *FButtonView, *FButtonOpen, *FButtonAdd, *FButtonDelete, *FButtonHelp, *FButtonClose;
};
