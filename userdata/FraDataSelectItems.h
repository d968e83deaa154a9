#pragma once
// Two grouped lists side by side: the items that can be picked (left) and those picked (right),
// with buttons between them that move the highlighted items across. It knows nothing of what the
// items are: its owner fills it with items (an object, texts, an optional picture, a group heading)
// and later asks which objects were picked. An object picked is not shown on the left. The objects
// are waypoint items, or any other objects of the owner's (AddObject, GetSelectedObject) when the
// sort mode is not 2. Both lists offer "Select all" / "Select none" on their context menu. UI
// thread.

#include <core/HandlerBoundary.h>
#include <QWidget>

#include <memory>
#include <vector>

class IBmp32;
class IWaypointItem;
class QToolButton;
class TGroupedTreeView;
class TSelectItemsModel;

struct TSelectItem {
  bool Preferred = false;  // its heading sorts first
  void* Obj = nullptr;
  QString Name;
  QString Text2;  // every further column
  QString Group;  // heading it is listed under; empty: top level
  const IBmp32* Icon = nullptr;  // borrowed; drawn at half size at the left of the first column
};

class TFrameDataSelectItems : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  // SortMode 1: names with numeric tails as numbers; 2: the objects' names likewise; any other:
  // names as plain text without case.
  TFrameDataSelectItems(const QString& AvailableTitle, const QString& SelectedTitle, int SortMode,
                        QWidget* Parent = nullptr);
  ~TFrameDataSelectItems() override;

  // A right-aligned column showing the items' Text2, in each list that has none of that caption
  // (without case); Width in pixels. Changing the columns clears the highlight.
  void AddColumn(const QString& Caption, int Width);
  // The column of that caption (without case) out of each list; nothing for an unknown caption.
  void RemoveColumn(const QString& Caption);

  void BeginUpdate();
  // Side 0: available, 1: selected; any other side adds nothing. Icon (may be nullptr) must live as
  // long as the item is listed.
  void AddItem(int Side, const QString& Name, const QString& Text2, const QString& Group, IWaypointItem* Obj,
               bool Preferred, const IBmp32* Icon = nullptr);
  void AddObject(int Side, const QString& Name, const QString& Text2, const QString& Group, void* Obj,
                 bool Preferred, const IBmp32* Icon = nullptr);
  void EndUpdate();
  void ClearAvailable();
  void ClearSelectedView();
  int GetSelectedCount() const;
  // In the order of the objects' identity, not the shown order; nullptr outside 0 .. count - 1.
  IWaypointItem* GetSelected(int Index) const;
  void* GetSelectedObject(int Index) const;

  void ButtonAddClick();
  void ButtonRemoveClick();

  TGroupedTreeView* ListViewFiltered() const { return FViews[0]; }
  TGroupedTreeView* ListViewSelected() const { return FViews[1]; }
  QToolButton* ButtonAdd() const { return FButtonAdd; }
  QToolButton* ButtonRemove() const { return FButtonRemove; }

 protected:
  // A list grown or shrunk gives the names the room it has.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  using TItems = std::vector<std::unique_ptr<TSelectItem>>;
  static void SortByIdentity(TItems& Items);
  bool IsSelected(const void* Obj) const;
  // The view of Side from its list; the available side leaves out what is picked.
  void Refill(int Side);
  std::vector<TSelectItem*> HighlightedItems(int Side) const;
  void UpdateButtons();
  // After a change of columns: headings open, and room for pictures at the top level.
  void ArrangeView(int Side);
  void FitNameColumn(int Side);

  TItems FAvailable;
  TItems FSelected;
  bool FChanged[2] = {false, false};
  TSelectItemsModel* FModels[2] = {nullptr, nullptr};
  TGroupedTreeView* FViews[2] = {nullptr, nullptr};
  QToolButton* FButtonAdd = nullptr;
  QToolButton* FButtonRemove = nullptr;
  bool FUpdatingButtons = false;
};
