/*
 * A settings frame that shows one page at a time, chosen from a vertical icon list. AddRow takes a
 * category and its page and appends a list item. Changing the selection runs ListViewChange, which
 * swaps that page into the content area, sets the title and at once writes the category's stored
 * name to the settings. StoredKind and SelectKind let an owner restore the last category after
 * adding its rows. FRows and the list items share indexes, and every lookup by row relies on that.
 * Icons come from a list of pictures drawn in code and registered with the night screen; the
 * list's Changed signal refreshes them.
 */
#include "FraSettingsCategories.h"

#include <core/AppReg.h>
#include <core/KvImageList.h>
#include <core/KvNightscreen.h>
#include <core/KvLibBinding.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDebug>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ImageSize = 32;
constexpr int ListWidth = 75;
// Item height; each grid cell adds 4 px of spacing below it.
constexpr int RowHeight = 52;

// The category pictures, drawn here: 0 screen, 1 tracks, 2 colours, 3 scale (common page);
// the chart view page uses 0 AIS, 1 charts, 2 GPS, 3 routes, 4 tracks, 5 waypoints, 6 GRIB, 7 tide
// through the same list (its own kinds index into the second half).
QImage CategoryPicture(int Index) {
  // Transparent premultiplied ARGB, so only the drawn strokes and fills show on the list.
  QImage Image(ImageSize, ImageSize, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  const QColor Ink(30, 70, 130), Fill(120, 170, 225), Red(210, 50, 50);
  P.setPen(QPen(Ink, 2));
  P.setBrush(Fill);
  // Indexes 4 to 7 and 15 have no case of their own and get the default picture. Index 12 reuses
  // the dotted line of 1.
  switch (Index) {
    case 0:  // screen
      P.drawRoundedRect(3, 5, 26, 18, 2, 2);
      P.drawLine(16, 23, 16, 27);
      P.drawLine(10, 28, 22, 28);
      break;
    case 1:  // tracks
    case 12: {
      QPainterPath T;
      T.moveTo(3, 26);
      T.cubicTo(10, 4, 18, 30, 29, 6);
      P.setBrush(Qt::NoBrush);
      P.setPen(QPen(Red, 3, Qt::DotLine));
      P.drawPath(T);
      break;
    }
    case 2:  // colours
      P.setBrush(Red);
      P.drawEllipse(3, 3, 16, 16);
      P.setBrush(QColor(60, 170, 60));
      P.drawEllipse(13, 3, 16, 16);
      P.setBrush(Fill);
      P.drawEllipse(8, 13, 16, 16);
      break;
    case 3:  // scale
      P.drawLine(4, 28, 28, 4);
      P.drawLine(28, 4, 20, 6);
      P.drawLine(28, 4, 26, 12);
      // Three short ticks cross the diagonal at 6 px steps. I = 1 draws from (8, 20) to (12, 24).
      for (int I = 1; I < 4; ++I) P.drawLine(4 + 6 * I - 2, 28 - 6 * I - 2, 4 + 6 * I + 2, 28 - 6 * I + 2);
      break;
    case 8:  // AIS
      P.drawPolygon(QPolygon({{16, 3}, {26, 28}, {6, 28}}));
      break;
    case 9:  // charts
      P.drawRect(4, 4, 24, 24);
      P.drawLine(4, 16, 28, 16);
      P.drawLine(16, 4, 16, 28);
      break;
    case 10:  // GPS cursor
      P.drawEllipse(6, 6, 20, 20);
      P.drawLine(16, 1, 16, 31);
      P.drawLine(1, 16, 31, 16);
      break;
    case 11:  // routes
      P.drawLine(5, 26, 14, 10);
      P.drawLine(14, 10, 27, 18);
      P.setBrush(Red);
      for (const QPoint C : {QPoint(5, 26), QPoint(14, 10), QPoint(27, 18)}) P.drawEllipse(C, 3, 3);
      break;
    case 13:  // waypoints
      P.setBrush(Red);
      P.drawPolygon(QPolygon({{16, 3}, {27, 16}, {16, 29}, {5, 16}}));
      break;
    case 14:  // GRIB
      P.setBrush(Qt::NoBrush);
      for (int Y = 8; Y <= 24; Y += 8) {
        QPainterPath W;
        W.moveTo(3, Y);
        W.cubicTo(10, Y - 6, 20, Y + 6, 29, Y);
        P.drawPath(W);
      }
      break;
    default:  // tide
      P.drawRect(4, 18, 24, 10);
      P.drawLine(16, 4, 16, 18);
      break;
  }
  return Image;
}

}  // namespace

TFrameSettingsCategories::TFrameSettingsCategories(QWidget* Parent, const QString& Section, const char* NoneName)
    : TFrameScaled(Parent), FSection(Section), FNoneName(NoneName) {
  FImages = new TImageList(ImageSize, ImageSize, this);
  std::vector<QImage> Pictures;
  // All 16 pictures, indexes 0 to 15, are built for each frame; a category's ImageIndex must fall
  // in that range to get a picture.
  for (int I = 0; I < 16; ++I) Pictures.push_back(CategoryPicture(I));
  FImages->SetImages(ImageSize, ImageSize, std::move(Pictures));
  // Registered so the night screen can change these images; the destructor unregisters the list.
  RegisterNightScreenImageList(NightScreen(), FImages);

  FListView = new QListWidget(this);
  FListView->setObjectName(QStringLiteral("ListView"));
  FListView->setViewMode(QListView::IconMode);
  FListView->setFlow(QListView::TopToBottom);
  FListView->setMovement(QListView::Static);
  FListView->setWrapping(false);
  FListView->setIconSize(QSize(ImageSize, ImageSize));
  FListView->setGridSize(QSize(ListWidth, RowHeight + 4));
  FListView->setFixedWidth(ListWidth + 6);
  FListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont Small = FListView->font();
  Small.setPointSize(8);
  FListView->setFont(Small);

  FLabelTitle = new QLabel(this);
  QFont TitleFont = FLabelTitle->font();
  TitleFont.setPointSize(9);
  TitleFont.setBold(true);
  FLabelTitle->setFont(TitleFont);
  FLabelTitle->setAutoFillBackground(true);
  FLabelTitle->setBackgroundRole(QPalette::Mid);
  FLabelTitle->setContentsMargins(6, 3, 6, 3);
  FPanelContent = new QWidget(this);
  FContentLayout = new QVBoxLayout(FPanelContent);
  FContentLayout->setContentsMargins(0, 0, 0, 0);

  auto* Right = new QVBoxLayout;
  Right->addWidget(FLabelTitle);
  Right->addWidget(FPanelContent, 1);
  auto* Main = new QHBoxLayout(this);
  Main->setContentsMargins(4, 4, 4, 4);
  Main->addWidget(FListView);
  Main->addLayout(Right, 1);

  connect(FImages, &TImageList::Changed, this, [this] {
    for (int I = 0; I < FListView->count(); ++I) FListView->item(I)->setIcon(FImages->Icon(FRows[I].Category.ImageIndex));
  });
  connect(FListView, &QListWidget::itemSelectionChanged, this, &TFrameSettingsCategories::ListViewChange);
}

TFrameSettingsCategories::~TFrameSettingsCategories() {
  // The list empties as it is destroyed after this body: that is no choice of the user's.
  FListView->blockSignals(true);
  UnregisterNightScreenImageList(NightScreen(), FImages);
}

void TFrameSettingsCategories::AddRow(const TSettingsCategory& Category, QWidget* Page) {
  // The content panel becomes the page's parent and so owns it; the page stays hidden until its
  // row is selected.
  Page->setParent(FPanelContent);
  Page->hide();
  FRows.push_back({Category, Page});
  auto* Item = new QListWidgetItem(FImages->Icon(Category.ImageIndex), LangStr(Category.Caption));
  Item->setTextAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  Item->setSizeHint(QSize(ListWidth, RowHeight));
  FListView->addItem(Item);
  // Wide enough for the longest caption of the language, tall enough to need no scrolling.
  int Width = ListWidth;
  const QFontMetrics M(FListView->font());
  for (const TNodeData& R : FRows) Width = std::max(Width, M.horizontalAdvance(LangStr(R.Category.Caption)) + 10);
  FListView->setGridSize(QSize(Width, RowHeight + 4));
  FListView->setFixedWidth(Width + 2 * FListView->frameWidth() + 2);
  // The height fits every row: three rows with a 1 px frame need 3 × 56 + 2 + 4 = 174.
  FListView->setMinimumHeight(static_cast<int>(FRows.size()) * (RowHeight + 4) + 2 * FListView->frameWidth() + 4);
}

int TFrameSettingsCategories::StoredKind(const std::vector<TSettingsCategory>& Known, int Default) const {
  // An absent value reads as an empty string, which matches no known name, so Default is returned.
  const QString Stored = AppRegReadStringDef(GetAppReg(), 1, FSection, QStringLiteral("Category"), QString());
  for (const TSettingsCategory& C : Known)
    if (Stored.compare(QLatin1String(C.StoredName), Qt::CaseInsensitive) == 0) return C.Kind;
  return Default;
}

void TFrameSettingsCategories::SelectKind(int Kind) {
  for (std::size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Category.Kind == Kind) {
      // Setting the current row selects it, which runs ListViewChange; that shows the page and
      // also stores the category.
      FListView->setCurrentRow(static_cast<int>(I));
      return;
    }
  // With no selection, ListViewChange removes the shown page, clears the title and stores nothing.
  FListView->clearSelection();
}

int TFrameSettingsCategories::SelectedKind() const {
  const auto Selected = FListView->selectedItems();
  // The row of the first selected item indexes FRows directly.
  return Selected.isEmpty() ? -1 : FRows[FListView->row(Selected.front())].Category.Kind;
}

QWidget* TFrameSettingsCategories::Page(int Kind) const {
  for (const TNodeData& R : FRows)
    if (R.Category.Kind == Kind) return R.Frame;
  return nullptr;
}

void TFrameSettingsCategories::ListViewChange() {
  // The previous page is taken out of the layout and hidden first, so the layout holds at most one
  // page.
  if (FShown) {
    FContentLayout->removeWidget(FShown);
    FShown->hide();
    FShown = nullptr;
  }
  const auto Selected = FListView->selectedItems();
  if (Selected.isEmpty()) {
    FLabelTitle->clear();
    return;
  }
  const TNodeData& Row = FRows[FListView->row(Selected.front())];
  FShown = Row.Frame;
  FContentLayout->addWidget(FShown);
  FShown->show();
  FLabelTitle->setText(LangStr(Row.Category.Title));
  IKvError* E = nullptr;
  // The setting is written on every selection change. A category without a stored name writes
  // FNoneName instead.
  AppRegWriteString(GetAppReg(), 1, FSection, QStringLiteral("Category"),
                    QLatin1String(Row.Category.StoredName ? Row.Category.StoredName : FNoneName), E);
  // A failed write is only logged; the page is still shown.
  if (E) qWarning().noquote() << "Category not stored:" << KvErrorToStr(E);
}
