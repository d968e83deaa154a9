#pragma once
// The "Logbook entry properties" dialog: one logbook entry's name and text, its navigation values
// and its attachments (files kept in the logbook's folder, web links). Nothing reaches the entry
// before OK; saving the logbook is the caller's business.

#include <core/HandlerBoundary.h>
#include <core/KvForms.h>

#include <QString>

#include <vector>

class INavLogbookEntry;
class THarvex4NavEnv;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class TGeoEdit;
class TNumberEdit;

// One attachment of the entry: a file (Kind 0) or a web link (Kind 1).
class TFrameLogbookLink : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  enum TState { Unchanged, Deleted, Complete, Incomplete };

  // Index: the attachment's position in the entry, -1 for one added in this dialog.
  TFrameLogbookLink(QWidget* Parent, int Kind, int Index, const QString& Target, const QString& Description,
                    const QString& LastUsedDirKey);

  int Kind() const { return FKind; }
  int Index() const { return FIndex; }
  const QString& Target() const { return FTarget; }
  const QString& Description() const { return FDescription; }
  TState State() const { return FState; }
  QLineEdit* EditAddress() const { return FEditAddress; }
  QLineEdit* EditDescription() const { return FEditDescription; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }
  // A link typed without a scheme gets "http://"; any scheme given is kept as typed.
  static QString CompleteAddress(const QString& Address);
  // Leaving the address edit: the address completed and copied into an empty description.
  void AddressLeft();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void UpdateState();
  void BrowseClick();
  void DeleteClick();

  int FKind, FIndex;
  QString FTarget, FDescription, FLastUsedDirKey;
  TState FState;
  QLineEdit *FEditAddress, *FEditDescription;
  QPushButton *FButtonBrowse = nullptr, *FButtonDelete;
};

class TFormLogbookEntryEditor : public TFormScaled {
  Q_OBJECT
 public:
  // The modal result (mrOk or mrCancel).
  static int Execute(INavLogbookEntry* Entry, THarvex4NavEnv* Env);

  TFormLogbookEntryEditor(INavLogbookEntry* Entry, THarvex4NavEnv* Env, QWidget* Parent = nullptr);

  // A row for a file chosen elsewhere (full path), as "Add File..." makes it; a new empty link row.
  TFrameLogbookLink* AddFileRow(const QString& Path);
  TFrameLogbookLink* AddLinkRow();
  const std::vector<TFrameLogbookLink*>& Rows() const { return FRows; }

  QTabWidget* Tabs() const { return FTabs; }
  QLineEdit* EditName() const { return FEditName; }
  QPlainTextEdit* EditInfo() const { return FEditInfo; }
  QDateTimeEdit* EditTime() const { return FEditTime; }
  TGeoEdit* EditLatitude() const { return FEditLat; }
  TGeoEdit* EditLongitude() const { return FEditLon; }
  TNumberEdit* EditSOG() const { return FEditSOG; }
  TNumberEdit* EditCOG() const { return FEditCOG; }
  TNumberEdit* EditDOG() const { return FEditDOG; }
  TNumberEdit* EditWindAbsDir() const { return FEditWindAbsDir; }
  TNumberEdit* EditWindAbsSpeed() const { return FEditWindAbsSpeed; }
  TNumberEdit* EditWindRelDir() const { return FEditWindRelDir; }
  TNumberEdit* EditWindRelSpeed() const { return FEditWindRelSpeed; }
  QCheckBox* CheckVisible() const { return FCheckVisible; }
  QPushButton* ButtonOK() const { return FButtonOK; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }

  void accept() override;

 private:
  TFrameLogbookLink* AddRow(int Kind, int Index, const QString& Target, const QString& Description);
  void Recolour();
  bool WriteAttachments();

  INavLogbookEntry* FEntry;
  THarvex4NavEnv* FEnv;
  int FSpeedUnit = 0, FDistanceUnit = 0;
  bool FWindAbsDirChanged = false, FWindRelDirChanged = false;
  std::vector<TFrameLogbookLink*> FRows;
  QTabWidget* FTabs;
  QLineEdit* FEditName;
  QPlainTextEdit* FEditInfo;
  QDateTimeEdit* FEditTime;
  TGeoEdit *FEditLat, *FEditLon;
  TNumberEdit *FEditSOG, *FEditCOG, *FEditDOG, *FEditWindAbsDir, *FEditWindAbsSpeed, *FEditWindRelDir,
      *FEditWindRelSpeed;
  QCheckBox* FCheckVisible;
  QScrollArea* FScroll;
  QWidget* FRowsHost;
  QVBoxLayout* FRowsLayout;
  QPushButton *FButtonAddFile, *FButtonAddLink, *FButtonOK, *FButtonCancel;
};
