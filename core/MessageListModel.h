#pragma once
// The two-column list of the confirmation dialog over its TMessageList: headers as group rows
// (sticky headers first in both directions), items below them, "<no name>" for an item without
// text or picture, "read-only" in the second column. Handles are record indices.

#include "GroupedTreeModel.h"

class TMessageList;

class TMessageListModel : public TGroupedTreeModel {
  Q_OBJECT
 public:
  explicit TMessageListModel(const TMessageList& List, QObject* Parent = nullptr);

  // Rebuilds the rows from the list's records in their order.
  void Fill();
  void SetColumnTitle(const QString& Text);

 protected:
  QVariant ItemData(THandle Item, int Column, int Role) const override;
  QString ItemSortText(THandle Item, int Column) const override;
  QVariant HeaderText(int Section) const override;

 private:
  const TMessageList& FList;
  QString FColumnTitle;
};
