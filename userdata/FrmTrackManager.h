#pragma once
// The "Track manager": the track files of the track folder (without the one being recorded) with
// their summaries; the user checks the tracks the charts show, renames and recolours them (both
// saved to the file), deletes or mails files, or picks one to find on the chart.

#include <core/KvForms.h>

#include <QString>

#include <cstdint>

class INavTrack;
class THarvex4NavEnv;
class QColor;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TListViewPopup;

class TFormTrackManager : public TFormScaled {
  Q_OBJECT
 public:
  enum : int { ColumnVisible, ColumnName, ColumnStart, ColumnDuration, ColumnDistance, ColumnSpeed };

  // Shows the dialog; afterwards the checked rows are the shown tracks. Track: the track picked
  // with "Find" (among the shown ones), or nullptr.
  static void Execute(THarvex4NavEnv* Env, INavTrack*& Track);

  explicit TFormTrackManager(THarvex4NavEnv* Env, QWidget* Parent = nullptr);
  ~TFormTrackManager() override;

  // Whole seconds from Start to End, rounded: a truncated day fraction would lose a second.
  static int64_t DurationSeconds(double Start, double End);

  // Saves Color to the row's file; the row shows it only when the file was saved. False after a
  // reported error.
  bool Recolour(QTreeWidgetItem* Item, const QColor& Color);
  // The file of a row; its summary colour as $00RRGGBB.
  static QString FileOf(const QTreeWidgetItem* Item);
  static uint32_t ColorOf(const QTreeWidgetItem* Item);

  // The checked files in list order, and the file picked with "Find" ("" when none).
  QStringList CheckedFiles() const;
  QString ChosenFile() const { return FChosenFile; }

  QTreeWidget* List() const { return FList; }
  QPushButton* ButtonFind() const { return FButtonFind; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }
  QPushButton* ButtonEMail() const { return FButtonEMail; }
  QPushButton* ButtonClose() const { return FButtonClose; }

  void done(int Result) override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void FillList();
  void UpdateButtons();
  void Sort();
  void HeaderClicked(int Column);
  void ItemChanged(QTreeWidgetItem* Item, int Column);
  void DeleteClick();
  void EMailClick();
  void FindClick();

  THarvex4NavEnv* FEnv;
  QString FRecordingFile;
  QString FChosenFile;
  int FSortColumn = ColumnStart;
  bool FSortDescending = true;
  bool FFilling = false;
  QTreeWidget* FList;
  TListViewPopup* FPopup;
  QPushButton *FButtonFind, *FButtonDelete, *FButtonEMail, *FButtonClose, *FButtonHelp;
};
