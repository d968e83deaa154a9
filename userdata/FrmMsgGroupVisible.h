#pragma once
// Which of a waypoint's hidden groups to make visible: one unchecked box per group; OK is enabled
// while at least one is checked and leaves only the checked groups in the caller's list. UI thread.

#include <core/KvForms.h>

class IWaypointGroupList;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TImage;

class TFormMsgGroupVisible : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormMsgGroupVisible(IWaypointGroupList* Groups);
  ~TFormMsgGroupVisible() override;
  // True on OK: List then holds only the checked groups; on Cancel it is unchanged.
  static bool Execute(IWaypointGroupList* List);

  QTreeWidget* ListView() const { return FList; }
  TImage* Image() const { return FImage; }
  QPushButton* ButtonOk() const { return FButtonOk; }
  void done(int Result) override;

 private:
  void UpdateOk();

  IWaypointGroupList* FGroups;
  TImage* FImage = nullptr;
  QTreeWidget* FList = nullptr;
  QPushButton* FButtonOk = nullptr;
};
