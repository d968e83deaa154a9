/*
 * Shows, in a modal dialog, the installed charts that cannot be used, as a tree from a
 * TInstalledChartsTreeModel in its error mode. ShortenChartPath fits a chart's file name into a
 * pixel width. The file-local delegate applies it to chart rows of the first column each time such
 * a row is drawn, so the shortening follows the column as the user resizes it. Execute builds the
 * dialog on the stack. The constructor loads the stored layout before setting the texts, and done
 * writes the layout back on every way of closing that passes through QDialog::done.
 */
#include "FrmChartErrors.h"

#include "ChartDialogTexts.h"
#include "DesktopSettings.h"
#include "InstalledChartsTreeModel.h"

#include <core/KvHTMLHelp.h>
#include <core/LanguageStrings.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int HelpChartManager = 3003;
const QString SettingsKey = QStringLiteral("Desktop\\ChartErrors");
constexpr int MinWidth = 700, MinHeight = 500;

constexpr TLanguageStrings TextCaption = {"Problems found",        "Gevonden problemen", "Gefundene Probleme",
                                          "Problèmes détectés",    "Problemas encontrados", "Problemi rilevati",
                                          "Fundne problemer",      "Hittade problem"};

// Chart rows show their file name shortened from the left folders on, as the dialog's column allows.
class TChartPathDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // Runs before every paint of every cell. Only chart rows in column 0 are changed; product and
  // module rows, and the other columns, keep Qt's own text and eliding.
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    if (Index.column() != 0 ||
        Index.data(TInstalledChartsTreeModel::KindRole).toInt() != TInstalledChartsTreeModel::KindChart)
      return;
    // Text margin for both sides together: twice the style's focus frame margin plus one, or 6
    // pixels when there is no widget to ask. With a margin metric of 2, a 300-pixel cell and a
    // 16-pixel icon, the text gets 300 - 6 - 16 = 278 pixels. The icon room is taken off even for
    // a row without an icon.
    const int Margin = 2 * (Option->widget ? Option->widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1 : 3);
    const int Width = Option->rect.width() - Margin - Option->decorationSize.width();
    Option->text = ShortenChartPath(Option->text, Option->fontMetrics, Width);
    // The shortened text is drawn as it is. Qt's right-hand elision would otherwise cut off the
    // file name, which is the very part ShortenChartPath keeps.
    Option->textElideMode = Qt::ElideNone;
  }
};

}  // namespace

// A text that fits comes back unchanged. So does one without any '/', even when it is too wide.
// For "/a/b/c/x.kap" the tries are "/.../b/c/x.kap", then "/.../c/x.kap", then "/.../x.kap"; the
// first that fits is returned. If none fits, ".../x.kap" is returned without being measured.
QString ShortenChartPath(const QString& FileName, const QFontMetrics& Metrics, int Width) {
  if (Metrics.horizontalAdvance(FileName) <= Width) return FileName;
  const int Slash = FileName.lastIndexOf(u'/');
  if (Slash < 0) return FileName;
  const QString Name = FileName.mid(Slash + 1);
  // Empty pieces are skipped, so a leading '/' or a doubled "//" adds no empty folder that would
  // cost a try without shortening anything.
  QStringList Folders = FileName.left(Slash).split(u'/', Qt::SkipEmptyParts);
  while (!Folders.isEmpty()) {
    Folders.removeFirst();
    const QString Text = QStringLiteral("/.../") + Folders.join(u'/') + (Folders.isEmpty() ? QString() : QStringLiteral("/")) + Name;
    if (Metrics.horizontalAdvance(Text) <= Width) return Text;
  }
  return QStringLiteral(".../") + Name;
}

void TFormChartErrors::Execute(TInstalledCharts& InstalledCharts) {
  // Parented to the active window and modal through exec. It is destroyed when exec returns.
  TFormChartErrors Form(InstalledCharts, QApplication::activeWindow());
  Form.exec();
}

TFormChartErrors::TFormChartErrors(TInstalledCharts& InstalledCharts, QWidget* Parent) : TFormScaled(Parent) {
  setObjectName(QStringLiteral("FormChartErrors"));
  setSizeGripEnabled(true);
  setMinimumSize(MinWidth, MinHeight);
  FModel = new TInstalledChartsTreeModel(InstalledCharts, TInstalledChartsTreeModel::TMode::Errors, 0, this);
  FTreeCharts = new QTreeView(this);
  FTreeCharts->setObjectName(QStringLiteral("TreeCharts"));
  FTreeCharts->setUniformRowHeights(true);
  FTreeCharts->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTreeCharts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTreeCharts->setItemDelegate(new TChartPathDelegate(FTreeCharts));
  FTreeCharts->setModel(FModel);
  FTreeCharts->setSortingEnabled(true);
  FTreeCharts->sortByColumn(0, Qt::AscendingOrder);
  FTreeCharts->header()->setStretchLastSection(true);
  // After the model and the sort are set, so every product and module row starts open and all
  // errors show without clicking.
  FTreeCharts->expandAll();
  FButtonClose = new QPushButton(this);
  FButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  FButtonClose->setDefault(true);
  FButtonHelp = new QPushButton(this);
  FButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
  FButtonHelp->setAutoDefault(false);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FButtonHelp);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonClose);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FTreeCharts, 1);
  Main->addLayout(Buttons);
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  // Shares its help context with the chart manager dialog, which defines the same constant.
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpChartManager); });
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, FButtonHelp, &QPushButton::click);
  LoadSettings();
  SetLanguageTexts();
}

void TFormChartErrors::SetLanguageTexts() {
  setWindowTitle(LangStr(TextCaption));
  FButtonClose->setText(LangStr(ChartTexts::Close));
  FButtonHelp->setText(LangStr(ChartTexts::Help));
}

void TFormChartErrors::LoadSettings() {
  // The stored size never goes below the minimum. The defaults 500 by 380 are smaller than 700 by
  // 500, so a first opening is 700 by 500, and a stored width of 650 also becomes 700.
  resize(std::max(MinWidth, ReadDesktopInteger(SettingsKey, "Width", 500)),
         std::max(MinHeight, ReadDesktopInteger(SettingsKey, "Height", 380)));
  FTreeCharts->setColumnWidth(0, ReadDesktopInteger(SettingsKey, "ColWidth1", 300));
  // Centred after the resize, because the centre depends on the size just set. Without a primary
  // screen the position is left to the window system.
  if (const QScreen* S = QGuiApplication::primaryScreen()) move(S->availableGeometry().center() - rect().center());
}

void TFormChartErrors::SaveSettings() {
  WriteDesktopInteger(SettingsKey, "Width", width());
  WriteDesktopInteger(SettingsKey, "Height", height());
  WriteDesktopInteger(SettingsKey, "ColWidth1", FTreeCharts->columnWidth(0));
}

void TFormChartErrors::done(int Result) {
  // Written before the base class ends the dialog, so the Close button, Escape and every other
  // path through done store the size and column width.
  SaveSettings();
  TFormScaled::done(Result);
}
