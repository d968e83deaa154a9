#pragma once
// Two grouped lists side by side: the items that can be picked (left) and those picked (right),
// with buttons between them that move the highlighted items across. It knows nothing of what the
// items are: its owner fills it with items (an object, texts, an icon, a group heading) and later
// asks which objects were picked. An object picked is not shown on the left. The objects are
// waypoint items, or any other objects of the owner's (AddObject, GetSelectedObject) when the
// sort mode is not 2. UI thread.

#include <core/HandlerBoundary.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

class IWaypointItem;
class QToolButton;
class TGroupedTreeView;
class TSelectItemsModel;

struct TSelectItem {
  bool Preferred = false;  // its heading sorts first
  void* Obj = nullptr;
  QString Name;
  QString Text2;  // the extra column
  QString Group;  // heading it is listed under; empty: top level
  QImage Icon;    // shown at its size in front of the name when not null (one image shared by many items)
};

class TFrameDataSelectItems : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  // SortMode 1: names with numeric tails as numbers; 2: the objects' names likewise; any other:
  // names as plain text without case.
  TFrameDataSelectItems(const QString& AvailableTitle, const QString& SelectedTitle, int SortMode,
                        QWidget* Parent = nullptr);
  ~TFrameDataSelectItems() override;

  void BeginUpdate();
  // Side 0: available, 1: selected; any other side adds nothing.
  void AddItem(int Side, const QString& Name, const QString& Text2, const QString& Group, IWaypointItem* Obj,
               bool Preferred, const QImage& Icon = {});
  void AddObject(int Side, const QString& Name, const QString& Text2, const QString& Group, void* Obj,
                 bool Preferred, const QImage& Icon = {});
  void EndUpdate();
  void ClearAvailable();
  void ClearSelectedView();
  int GetSelectedCount() const;
  // In the order of the objects' identity, not the shown order; nullptr outside 0 .. count - 1.
  IWaypointItem* GetSelected(int Index) const;
  void* GetSelectedObject(int Index) const;
  // A second, right-aligned column of the items' Text2 under Caption on both sides; "" removes it.
  void SetExtraColumn(const QString& Caption, int Width = 70);
  const QString& ExtraColumn() const { return FExtraColumn; }

  void ButtonAddClick();
  void ButtonRemoveClick();

  TGroupedTreeView* ListViewFiltered() const { return FViews[0]; }
  TGroupedTreeView* ListViewSelected() const { return FViews[1]; }
  QToolButton* ButtonAdd() const { return FButtonAdd; }
  QToolButton* ButtonRemove() const { return FButtonRemove; }

 private:
  using TItems = std::vector<std::unique_ptr<TSelectItem>>;
  static void SortByIdentity(TItems& Items);
  bool IsSelected(const void* Obj) const;
  // The view of Side from its list; the available side leaves out what is picked.
  void Refill(int Side);
  std::vector<TSelectItem*> HighlightedItems(int Side) const;
  void UpdateButtons();

  TItems FAvailable;
  TItems FSelected;
  bool FChanged[2] = {false, false};
  TSelectItemsModel* FModels[2] = {nullptr, nullptr};
  TGroupedTreeView* FViews[2] = {nullptr, nullptr};
  QToolButton* FButtonAdd = nullptr;
  QToolButton* FButtonRemove = nullptr;
  bool FUpdatingButtons = false;
  QString FExtraColumn;
};
