/*
 * Shows the records of a TMessageList in a two-column TGroupedTreeModel: text or picture in the
 * first column, a read-only mark in the second. Group records become headers, and each other
 * record goes under the first header whose name matches without regard to case. Handles are record
 * indices that the data methods look up in FList on every call. The list must therefore outlive
 * the model, and Fill must run again after the list changes.
 */
#include "MessageListModel.h"

#include "FrmMsg.h"
#include "LanguageStrings.h"

#include <kvlib/graphics/KvBmp32.h>

#include <QPainter>
#include <QPixmap>

namespace {

constexpr TLanguageStrings TextNoName = {"<no name>",    "<geen naam>", "<kein Name>", "<sans nom>",
                                         "<sin nombre>", "<senza nome>", "<intet navn>", "<inget namn>"};
constexpr TLanguageStrings TextReadOnly = {"read-only",     "alleen-lezen", "schreibgeschützt", "lecture seule",
                                           "solo lectura", "sola lettura", "skrivebeskyttet", "skrivskyddad"};

// Rows with a picture are this high: the picture at half size in a 32-pixel square.
constexpr int PictureRowHeight = 33;

}  // namespace

TMessageListModel::TMessageListModel(const TMessageList& List, QObject* Parent)
    : TGroupedTreeModel(2, Parent), FList(List) {}

void TMessageListModel::Fill() {
  // Clearing first lets Fill run repeatedly without duplicating rows.
  Clear();
  for (int I = 0; I < FList.Count(); ++I) {
    const TMessageItem& R = *FList.Items(I);
    // Headers are added in record order; sticky headers pass 0 and others 1.
    if (R.IsGroup) AddGroup(static_cast<THandle>(I), R.Group, R.Sticky ? 0 : 1);
  }
  // An item joins the first header of its group (compared without case).
  const auto HeaderOf = [this](const QString& Group) -> THandle {
    // An item with no group name, or with no matching header, goes under NoGroup.
    if (Group.isEmpty()) return NoGroup;
    for (int I = 0; I < FList.Count(); ++I) {
      const TMessageItem& R = *FList.Items(I);
      if (R.IsGroup && R.Group.compare(Group, Qt::CaseInsensitive) == 0) return static_cast<THandle>(I);
    }
    return NoGroup;
  };
  // Groups keep the order in which their first item appears, and each gets a single AddItems call.
  // Items 3 (group A), 4 (none) and 5 (A) give A: [3, 5], then NoGroup: [4].
  std::vector<std::pair<THandle, std::vector<THandle>>> Groups;
  for (int I = 0; I < FList.Count(); ++I) {
    const TMessageItem& R = *FList.Items(I);
    if (R.IsGroup) continue;
    const THandle G = HeaderOf(R.Group);
    auto It = std::find_if(Groups.begin(), Groups.end(), [G](const auto& P) { return P.first == G; });
    if (It == Groups.end()) It = Groups.insert(Groups.end(), {G, {}});
    It->second.push_back(static_cast<THandle>(I));
  }
  for (const auto& [G, Items] : Groups) AddItems(Items, G);
}

void TMessageListModel::SetColumnTitle(const QString& Text) {
  FColumnTitle = Text;
  // Only section 0 carries a title, so only it is reported as changed.
  emit headerDataChanged(Qt::Horizontal, 0, 0);
}

QVariant TMessageListModel::ItemData(THandle Item, int Column, int Role) const {
  const TMessageItem* R = FList.Items(static_cast<int>(Item));
  if (!R) return {};
  // The second column shows only the read-only mark, always with dimmed text.
  if (Column == 1) {
    if (Role == Qt::DisplayRole) return R->ReadOnly ? LangStr(TextReadOnly) : QString();
    if (Role == DimTextRole) return true;
    return {};
  }
  switch (Role) {
    case Qt::DisplayRole:
      // An item with a picture keeps its text as it is, even when empty; "<no name>" is only for
      // items without one.
      if (R->Obj) return R->Text;
      return R->Text.isEmpty() ? LangStr(TextNoName) : R->Text;
    case Qt::DecorationRole: {
      // A picture of zero width gives no icon.
      if (!R->Obj || R->Obj->GetWidth() <= 0) return {};
      QPixmap Square(32, 32);
      Square.fill(Qt::transparent);
      QPainter P(&Square);
      // The picture is halved and centred in the 32-pixel square: 64 x 48 becomes 32 x 24, drawn
      // at (0, 4).
      const QImage Half = R->Obj->GetImage().scaled(R->Obj->GetWidth() / 2, R->Obj->GetHeight() / 2,
                                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      P.drawImage((32 - Half.width()) / 2, (32 - Half.height()) / 2, Half);
      return Square;
    }
    case Qt::SizeHintRole:
      // A width of -1 leaves the width to the view.
      return R->Obj ? QVariant(QSize(-1, PictureRowHeight)) : QVariant();
    default: return {};
  }
}

QString TMessageListModel::ItemSortText(THandle Item, int Column) const {
  const TMessageItem* R = FList.Items(static_cast<int>(Item));
  if (!R) return {};
  // Column 1 sorts by its displayed mark. Column 0 sorts by the raw text, so unnamed items sort as
  // empty.
  return Column == 1 ? (R->ReadOnly ? LangStr(TextReadOnly) : QString()) : R->Text;
}

// Only the first column has a title.
QVariant TMessageListModel::HeaderText(int Section) const { return Section == 0 ? FColumnTitle : QString(); }
