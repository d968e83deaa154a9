/*
 * Shows the legend of the chosen chart as a tree. SelectChart resolves the chart's legend file
 * name through its info and header. LoadLegendFile reads and parses that file into FLegend, and
 * FillTree hands the parsed legend, or nothing plus a message, to the tree model. The delegate
 * draws each row by the kind the model reports. ColumnWidth gives table column widths that both
 * paint and sizeHint use, so header captions and row cells line up. FLegendFile remembers the last
 * name asked for, so another chart with the same legend file skips the read; it is cleared when
 * the share did not answer, so the next selection tries again.
 */
#include "FraLegend.h"

#include "ChartCombo.h"
#include "ChartDialogTexts.h"
#include "LegendTreeModel.h"

#include <core/KvDrawing.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibCharts.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/charts/KvLegends.h>
#include <kvlib/charts/KvZRC2Chart.h>

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr TLanguageStrings TextNoLegend = {"< no legend available >",     "< geen legenda beschikbaar >",
                                           "< keine Legende verfügbar >", "< aucune légende disponible >",
                                           "< ninguna leyenda disponible >", "< nessuna legenda disponibile >",
                                           "< ingen signaturforklaring >", "< ingen teckenförklaring >"};
// Legends are a few pictures and texts; a file beyond this is none.
constexpr int64_t MaxLegendFile = int64_t(64) << 20;
// Width reported for a column-header or table row whose header is not nested two levels deep, so
// it has no columns to measure.
constexpr int NoParentWidth = 250;
// Picture column width for a picture entry whose parent is not itself nested under another node.
constexpr int NoParentPictureWidth = 50;

// The 7 pt application font, bold or italic on request; paint and the width calculations both use
// it, so measured widths match drawn text.
QFont SmallFont(bool Bold, bool Italic = false) {
  QFont F = QApplication::font();
  F.setPointSizeF(7);
  F.setBold(Bold);
  F.setItalic(Italic);
  return F;
}

// Text of string Index of Node in the user's language. It is empty for a null node or a missing
// string, so callers can pass indexes past the node's strings without a check.
QString StringText(const TLegendNode* Node, int Index) {
  const TLegendString* S = Node ? Node->GetString(Index) : nullptr;
  return S ? LegendText(S->Texts) : QString();
}

// Draws every row itself, by kind; the tree draws nothing of its own.
class TLegendDelegate final : public QStyledItemDelegate {
 public:
  // Both pointers are kept and not owned; the delegate is parented to the view.
  TLegendDelegate(QTreeView* View, const TLegendTreeModel* Model) : QStyledItemDelegate(View), FView(View), FModel(Model) {}

  // The height is at least 18 px or the font height plus 4, and grows to fit the node's picture
  // plus 4. For example, a 30 px picture with a 14 px font gives max(18, 34) = 34.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const int Default = std::max(18, Option.fontMetrics.height() + 4);
    const TLegendNode* N = FModel->Node(Index);
    const QImage* Picture = N && N->ImageIndex >= 0 ? N->Legend->GetImage(N->ImageIndex) : nullptr;
    return {RowWidth(N, Option), Picture ? std::max(Default, Picture->height() + 4) : Default};
  }

  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const QPalette& Pal = Option.palette;
    // The row starts at x 0 and reaches at least the viewport's right edge, so the background and
    // the section band also cover the indentation and the free width, not only the item's cell.
    const QRect Row(0, Option.rect.top(), std::max(FView->viewport()->width(), Option.rect.right() + 1), Option.rect.height());
    P->save();
    P->fillRect(Row, Pal.color(QPalette::Base));
    P->setPen(Pal.color(QPalette::Text));
    const TLegendNode* N = FModel->Node(Index);
    // Text inset: half the tree's indentation plus 4. An indentation of 20 gives 14 px.
    const int Margin = FView->indentation() / 2 + 4;
    switch (Index.data(TLegendTreeModel::KindRole).toInt()) {
      // A message row has no node; its text comes from the model's display role and is drawn in
      // the dark colour.
      case TLegendTreeModel::KindMessage:
        P->setPen(Pal.color(QPalette::Dark));
        P->drawText(Row.adjusted(Margin, 0, 0, -1), Qt::AlignVCenter | Qt::AlignLeft, Index.data().toString());
        break;
      case TLegendTreeModel::KindSection: {
        PaintGroupRowCell(*P, Row.adjusted(1, 0, -1, 0), true, true, Pal.color(QPalette::Button), Pal.color(QPalette::Dark), true);
        QFont F = QApplication::font();
        F.setBold(true);
        P->setFont(F);
        P->drawText(Row.adjusted(Margin, 0, 0, -1), Qt::AlignVCenter | Qt::AlignLeft, N->Caption());
        break;
      }
      case TLegendTreeModel::KindSubSection:
        P->setFont(SmallFont(true, true));
        P->drawText(Option.rect.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, N->Caption());
        break;
      case TLegendTreeModel::KindColumns: {
        P->setFont(SmallFont(true));
        int X = Option.rect.left();
        for (int I = 0; I < N->StringCount(); ++I) {
          const int W = TFrameLegend::ColumnWidth(N, I);
          P->drawText(QRect(X + 5, Option.rect.top(), W + 5, Option.rect.height()), Qt::AlignBottom | Qt::AlignLeft,
                      StringText(N, I));
          X += W + 10;
        }
        break;
      }
      case TLegendTreeModel::KindTableRow: {
        // A table row takes its column widths from its parent, the column header, but only when
        // that parent has a parent of its own; otherwise the row draws only its background.
        const TLegendNode* Header = N->Parent && N->Parent->Parent ? N->Parent : nullptr;
        if (!Header) break;
        P->setFont(SmallFont(false));
        int X = Option.rect.left() + 5;
        for (int I = 0; I <= Header->StringCount(); ++I) {
          const int W = TFrameLegend::ColumnWidth(Header, I);
          if (I == 0)
            DrawPicture(*P, *N, QRect(X, Option.rect.top(), W, Option.rect.height()));
          else
            P->drawText(QRect(X, Option.rect.top(), W + 10, Option.rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        StringText(N, I - 1));
          // X steps exactly as in the header row, so each cell starts under its caption.
          X += W + 10;
        }
        break;
      }
      default: {
        // A picture entry's picture column is the parent's largest picture height when the parent
        // is nested, so all pictures of one group share a width; otherwise it is
        // NoParentPictureWidth. The text starts 15 px past that column.
        const int W = N->Parent && N->Parent->Parent ? N->Parent->MaxImageHeight() : NoParentPictureWidth;
        DrawPicture(*P, *N, QRect(Option.rect.left(), Option.rect.top(), W, Option.rect.height()));
        P->setFont(SmallFont(false));
        P->drawText(QRect(Option.rect.left() + W + 15, Option.rect.top(), 2000, Option.rect.height()),
                    Qt::AlignVCenter | Qt::AlignLeft, StringText(N, 0));
      }
    }
    P->restore();
  }

 private:
  // Day or night copy of the node's picture, placed in its column by its alignment, 5 pixels in.
  static void DrawPicture(QPainter& P, const TLegendNode& N, const QRect& Column) {
    const QImage* Source = N.Legend->GetImage(N.ImageIndex);
    // When the legend returns no image, nothing is drawn.
    if (!Source) return;
    QImage Picture = *Source;
    if (INightScreen* Night = NightScreen(); Night && Night->IsActive()) NightScreenConvertBitmap(Night, Picture);
    int X = 0;
    // ImageAlignment 1 puts the picture at the right, 2 centres it, and any other value leaves it
    // at the left. Example: a 40 px column with a 24 px picture, centred, gives X = 20 - 12 = 8,
    // drawn at left + 13.
    if (N.ImageAlignment == 1) X = Column.width() - Picture.width();
    if (N.ImageAlignment == 2) X = Column.width() / 2 - Picture.width() / 2;
    P.drawImage(Column.left() + X + 5, Column.top() + Column.height() / 2 - Picture.height() / 2, Picture);
  }

  int RowWidth(const TLegendNode* N, const QStyleOptionViewItem& Option) const {
    // Mirrors paint's layout so the ResizeToContents column gets room for the widest row. A row
    // without a node (the message row) measures the model's first row text plus 20.
    if (!N) return Option.fontMetrics.horizontalAdvance(FModel->data(FModel->index(0, 0), Qt::DisplayRole).toString()) + 20;
    const QFontMetrics Small(SmallFont(false)), SmallBold(SmallFont(true));
    switch (TLegendTreeModel::KindOf(*N)) {
      case TLegendTreeModel::KindSection:
      case TLegendTreeModel::KindSubSection:
        return SmallBold.horizontalAdvance(N->Caption()) + 20;
      case TLegendTreeModel::KindColumns:
      case TLegendTreeModel::KindTableRow: {
        // The header is the node itself for a column-header row, or its parent for a table row,
        // using the same nesting test as paint.
        const TLegendNode* Header = TLegendTreeModel::KindOf(*N) == TLegendTreeModel::KindColumns ? N
                                    : N->Parent && N->Parent->Parent                             ? N->Parent
                                                                                                  : nullptr;
        if (!Header) return NoParentWidth;
        int X = 5;
        // Start at 5 and add each column's width plus 10, picture column included. Widths 20 and
        // 30 give 5 + 30 + 40 = 75.
        for (int I = 0; I <= Header->StringCount(); ++I) X += TFrameLegend::ColumnWidth(Header, I) + 10;
        return X;
      }
      default: {
        const int W = N->Parent && N->Parent->Parent ? N->Parent->MaxImageHeight() : NoParentPictureWidth;
        // Same layout as paint's picture entry: picture column, a 15 px gap, the text, and 5 px
        // spare.
        return W + 15 + Small.horizontalAdvance(StringText(N, 0)) + 5;
      }
    }
  }

  QTreeView* FView;
  const TLegendTreeModel* FModel;
};

}  // namespace

// Column 0 is the picture column: the larger of the header's largest picture height and its first
// caption. Any other column is as wide as the widest of the header's caption Column and every
// child's string Column - 1. All are measured in the small bold font.
int TFrameLegend::ColumnWidth(const TLegendNode* Header, int Column) {
  if (!Header) return 0;
  const QFontMetrics M(SmallFont(true));
  if (Column == 0) return std::max(Header->MaxImageHeight(), M.horizontalAdvance(StringText(Header, 0)));
  int W = M.horizontalAdvance(StringText(Header, Column));
  for (int I = 0; I < Header->ChildCount(); ++I) W = std::max(W, M.horizontalAdvance(StringText(Header->GetChild(I), Column - 1)));
  return W;
}

// The tree is set up as a flat list with no selection, no header and no expand decorations; the
// delegate does all the drawing.
TFrameLegend::TFrameLegend(QWidget* DockablePanel) : TFrameScaled(DockablePanel) {
  setObjectName(QStringLiteral("FrameLegend"));
  FLabelChart = new QLabel(this);
  FLabelChart->setObjectName(QStringLiteral("LabelChart"));
  FComboBoxCharts = new QComboBox(this);
  FComboBoxCharts->setObjectName(QStringLiteral("ComboBoxCharts"));
  FComboBoxCharts->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FLabelChart->setBuddy(FComboBoxCharts);
  FModel = new TLegendTreeModel(this);
  FListView = new QTreeView(this);
  FListView->setObjectName(QStringLiteral("ListView"));
  FListView->setHeaderHidden(true);
  FListView->setRootIsDecorated(false);
  FListView->setItemsExpandable(false);
  FListView->setExpandsOnDoubleClick(false);
  FListView->setSelectionMode(QAbstractItemView::NoSelection);
  FListView->setModel(FModel);
  FListView->setItemDelegate(new TLegendDelegate(FListView, FModel));
  // The single column is sized from the delegate's sizeHint widths and is not stretched, so a wide
  // table can grow past the viewport.
  FListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  FListView->header()->setStretchLastSection(false);
  // The user cannot fold the legend away.
  connect(FListView, &QTreeView::collapsed, FListView, &QTreeView::expand);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(4, 4, 4, 4);
  L->addWidget(FLabelChart);
  L->addWidget(FComboBoxCharts);
  L->addSpacing(4);
  L->addWidget(FListView, 1);
  // activated fires only on a user's choice, not on programmatic index changes, so SelectChartItem
  // inside SelectChart does not call back into it.
  connect(FComboBoxCharts, &QComboBox::activated, this, [this](int Index) { SelectChart(ChartOfItem(*FComboBoxCharts, Index)); });
  // FChart is still null here, so the tree starts with the no-chart message.
  UpdateLanguage();
}

TFrameLegend::~TFrameLegend() = default;

void TFrameLegend::SetInstalledCharts(const TInstalledCharts& Charts) {
  // The combo is refilled, with the current chart passed in, and the chart it returns becomes the
  // selection.
  SelectChart(FillChartCombo(*FComboBoxCharts, Charts, FChart));
}

void TFrameLegend::SelectChart(const IZRC2Chart* Chart) {
  // FChart is set before the load, because FillTree picks the no-legend or no-chart message from
  // it.
  FChart = Chart;
  SelectChartItem(*FComboBoxCharts, Chart);
  const IZRC2ChartInfo* Info = Chart ? Chart->GetInfo() : nullptr;
  const IZRC2ChartHeader* Header = Info ? Info->GetHeader() : nullptr;
  // "" for a name leading outside the chart's folder: no legend rather than a foreign file.
  LoadLegendFile(Header ? ChartFolderFileName(GetChartFileName(Info), GetChartLegendFileName(Header)) : QString());
  // LoadLegendFile returns without filling the tree when the name is unchanged, so this call keeps
  // the message in step with the new chart.
  FillTree();
}

void TFrameLegend::LoadLegendFile(const QString& FileName) {
  // An unchanged name, or an empty name when no file is held, returns at once. This is how charts
  // sharing one legend file avoid a second parse.
  if (FileName.compare(FLegendFile, Qt::CaseInsensitive) == 0) return;
  FLegend.reset();
  FLegendFile = FileName;
  // Read where a share that stopped answering holds no one: a legend that did not answer is
  // asked for again when the chart is chosen next. An unreadable one leaves the chart without a
  // legend; the chart itself is fine.
  QByteArray Bytes;
  // An empty name counts as a missing file without any disk access; MaxLegendFile caps how much is
  // read.
  const int32_t Read = FileName.isEmpty() ? ZRC2StatusFileMissing : ZRC2ReadChartFile(FileName, MaxLegendFile, Bytes);
  if (Read == ZRC2StatusOk) {
    auto Legend = std::make_unique<TLegend>();
    // The count rises on every successful read, even when parsing yields an empty legend.
    ++FLoadCount;
    Legend->LoadFromBytes(Bytes);
    // FLegend is given the legend only after it is parsed, so FLegend holds either nothing or a
    // fully loaded legend.
    FLegend = std::move(Legend);
  } else if (Read == ZRC2StatusNoAnswer) {
    // Forgetting the name makes the next call with the same name read again.
    FLegendFile.clear();
  } else if (Read == ZRC2StatusUnreadable) {
    // Only an unreadable file is logged; a missing file stays silent and keeps its name, so it is
    // not tried again.
    qWarning().noquote() << QStringLiteral("Cannot read legend file %1").arg(FileName);
  }
  FillTree();
}

void TFrameLegend::UpdateLanguage() {
  FLabelChart->setText(LangStr(ChartTexts::ChartCaption));
  FillTree();
}

void TFrameLegend::FillTree() {
  // A legend without entries (a damaged file reads as one) shows as none.
  const bool Shown = FLegend && FLegend->Root.ChildCount() > 0;
  // With a chart but no usable legend the tree shows TextNoLegend; without a chart it shows the
  // no-chart text.
  FModel->Reset(Shown ? FLegend.get() : nullptr, LangStr(FChart ? TextNoLegend : ChartTexts::NoChart));
  // The user cannot expand items, so everything is expanded here after each refill.
  FListView->expandAll();
}
