#pragma once
// The confirmation dialog that lists, grouped under headers, the items an operation is about to
// touch (deleting waypoints, groups, types, routes, tracks, GRIB files) before the user says Yes.
// The caller creates it, adds the items, calls Execute and destroys it; the list's records live
// as long as the dialog. UI thread only.

#include "KvForms.h"

#include <QString>

#include <memory>
#include <vector>

class IBmp32;
class QLabel;
class QPushButton;
class TGroupedTreeView;
class TImage;
class TMessageListModel;

// One row of the list. A header record carries the text of the item with which it was added.
struct TMessageItem {
  const IBmp32* Obj = nullptr;  // shown at half size in front of the text (borrowed), or nullptr
  bool IsGroup = false;
  bool Sticky = false;  // a header that sorts before all other groups in either direction
  bool ReadOnly = false;
  QString Group;
  QString Text;
};

class TMessageList {
 public:
  // A header for Group when it is not empty and has none yet (compared without case), then, when
  // Text is not empty, the item.
  void Add(const QString& Text, const QString& Group, const IBmp32* Obj, bool ReadOnly, bool Sticky);
  // A record with this Text and Group, both compared without case.
  bool Contains(const QString& Text, const QString& Group) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // nullptr outside 0..Count-1.
  const TMessageItem* Items(int Index) const;

 private:
  std::vector<TMessageItem> FItems;
};

class TFormMsg : public TFormScaled {
  Q_OBJECT
 public:
  // Kind: 0 warning, 1 error, 2 information, 3 confirmation (the picture shown).
  TFormMsg(int Kind, bool AllowDuplicates);
  ~TFormMsg() override;

  // Added unless duplicates are not allowed and the list already holds Text in Group.
  void AddItem(const QString& Text, const QString& Group, const IBmp32* Obj, bool ReadOnly, bool Sticky);
  void SetCaption(const QString& Text) { setWindowTitle(Text); }
  void SetMessage(const QString& Text);
  void SetQuestion(const QString& Text);
  void SetColumnTitle(const QString& Text);
  // Fills the list, shows the dialog modally; true when the user answered Yes.
  bool Execute();

  // Puts the records into the list view, all groups expanded (Execute does it first).
  void FillList();
  const TMessageList& List() const { return FList; }
  TGroupedTreeView* ListView() const { return FListView; }
  QPushButton* ButtonYes() const { return FButtonYes; }
  QPushButton* ButtonNo() const { return FButtonNo; }
  QLabel* LabelMessage() const { return FLabelMessage; }
  QLabel* LabelQuestion() const { return FLabelQuestion; }

 private:
  void SetLanguageTexts();

  bool FAllowDuplicates;
  TMessageList FList;
  TMessageListModel* FModel = nullptr;
  TGroupedTreeView* FListView = nullptr;
  TImage* FImages[4] = {};
  QLabel* FLabelMessage = nullptr;
  QLabel* FLabelQuestion = nullptr;
  QPushButton* FButtonYes = nullptr;
  QPushButton* FButtonNo = nullptr;
};
