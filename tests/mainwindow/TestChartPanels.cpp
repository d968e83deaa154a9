/*
 * Tests the chart status strip, the chart information panel and the legend panel against charts
 * installed by the ZRCManager tool. The fixture writes one BSB chart, three GeoTIFF charts and
 * several legend files into a charts folder, then runs the installer on it. It builds a navigation
 * environment whose charts-changed callback forwards each change to whichever panel a test has
 * created. Tests select charts by title and switch them in and out of use through UseMask and
 * ApplySelection. They compare model rows, labels and the HTML viewer's text with expected
 * strings, and some save pictures of a freshly built panel.
 */
#include <mainwindow/ChartInfoListModel.h>
#include <mainwindow/ChartTexts.h>
#include <mainwindow/FraChartInfo.h>
#include <mainwindow/FraChartStatus.h>
#include <mainwindow/FraLegend.h>
#include <mainwindow/LegendTreeModel.h>

#include <core/FraHTMLViewer.h>
#include <core/HTMLBrowser.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvDrawing.h>
#include <core/KvInstalledCharts.h>
#include <core/KvNightColors.h>
#include <core/KvLibCharts.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/charts/KvLegends.h>
#include <kvlib/charts/KvZRC2Chart.h>

#include "support/ChartFixtures.h"
#include "support/LegendFixtures.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

// One folder installed by the chart installer: a BSB chart whose name holds an ampersand, two
// GeoTIFF charts sharing one legend file (one with additional information files, one inside the
// folder and one outside it), a chart naming a legend outside its folder, and the legend files.
class ChartPanelsTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    const QString Folder = FHome + QStringLiteral("/charts");
    QDir().mkpath(Folder);
    TTestChart Bsb;
    Bsb.Title = QStringLiteral("Kiel & Co");
    // With no number and edition 0, the BSB chart shows edition "0" in the status strip but gets
    // no Edition row in the information list.
    Bsb.Number.clear();
    Bsb.Edition = 0;
    Bsb.Width = Bsb.Height = 64;
    WriteTestKap(Folder + QStringLiteral("/kiel.kap"), Bsb);
    TTestChart Geo;
    Geo.Width = Geo.Height = 64;
    Geo.West = 10.3;
    Geo.East = 10.4;
    // East carries every key the information panel reads: a negative variation, an update text
    // holding markup, and two information files, one inside the folder and one whose path climbs
    // out of it.
    WriteTestGeoTiff(Folder + QStringLiteral("/east.tif"), Geo,
                     {{"CHART_TITLE", "East"}, {"CHART_EDITION", "5"}, {"CHART_LEGEND", "legend.lgd"},
                      {"CHART_VARIATION", "-2.3"}, {"CHART_VARIATION_DRIFT", "0.1"}, {"CHART_VARIATION_DATE", "2020-01-01"},
                      {"CHART_UPDATE_DATE", "2021-06-01"}, {"CHART_UPDATE_INFO", "<script>alert(1)</script> & more"},
                      {"CHART_SOURCE_PUBLISHER", "Hydrographic Office"}, {"CHART_SOURCE_COPYRIGHT", "(c) 2020"},
                      {"CHART_SOURCE_NAME", "Eastern Approach"},
                      {"CHART_INFO_1_FILE", "notes.pkg"}, {"CHART_INFO_1_CAPTION", "Notes"},
                      {"CHART_INFO_2_FILE", "../../secret.pkg"}, {"CHART_INFO_2_CAPTION", "Outside"}});
    Geo.West = 10.5;
    Geo.East = 10.6;
    // West names the legend in upper case, which the legend panel must treat as East's own file.
    WriteTestGeoTiff(Folder + QStringLiteral("/west.tif"), Geo, {{"CHART_TITLE", "West"}, {"CHART_LEGEND", "LEGEND.lgd"}});
    Geo.West = 10.7;
    Geo.East = 10.8;
    // A legend file does exist one level up (written below), so Far getting no legend comes from
    // its path leaving the folder, not from a missing file.
    WriteTestGeoTiff(Folder + QStringLiteral("/far.tif"), Geo, {{"CHART_TITLE", "Far"}, {"CHART_LEGEND", "../legend.lgd"}});
    TTestLegend L;
    L.Pictures = {{12, 12, 0xCC0000}, {20, 10, 0x00AA00}};
    // The nodes nest Section, Sub, Header and Row, with Entry as Section's second child; the
    // legend test walks them in exactly this shape.
    TTestLegendNode Row{"r", 2, 1, {}, {{{"en", "Green"}}, {{"en", "Starboard"}}}, {}};
    TTestLegendNode Header{"h", 2, -1, {}, {{{"en", "Symbol"}}, {{"en", "Colour"}}, {{"en", "Side"}}}, {Row}};
    TTestLegendNode Sub{"s", 2, -1, {{"en", "Lateral marks"}}, {}, {Header}};
    TTestLegendNode Entry{"e", 0, 0, {}, {{{"en", "Light"}, {"de", "Feuer"}}}, {}};
    TTestLegendNode Section{"b", 2, -1, {{"en", "Buoys"}, {"de", "Tonnen"}}, {}, {Sub, Entry}};
    L.Nodes = {Section};
    WriteTestLegend(Folder + QStringLiteral("/legend.lgd"), L);
    // This copy outside the charts folder is the file Far's "../legend.lgd" points at.
    WriteTestLegend(FHome + QStringLiteral("/legend.lgd"), L);
    // Only the file written with this version is expected in the installer's "refused" output.
    L.Version = 0x02000000;
    WriteTestLegend(Folder + QStringLiteral("/newer.lgd"), L);

    QProcess Tool;
    Tool.start(TestBinPath(QStringLiteral("ZRCManager")), {QStringLiteral("install"), Folder, QStringLiteral("--product"), QStringLiteral("Test")});
    // The installer gets 60 s; a hang or a non-zero exit stops SetUp.
    ASSERT_TRUE(Tool.waitForFinished(60000));
    ASSERT_EQ(Tool.exitCode(), 0);
    FInstallOut = QString::fromUtf8(Tool.readAllStandardOutput());
    FInstallErr = QString::fromUtf8(Tool.readAllStandardError());

    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    // The panels are held by QPointer, so once a test's panel widget is destroyed the handler
    // skips it. Unchecking a chart always clears the status strip's chart.
    P.OnChartsChanged = [this](TInstalledCharts* Sender, const std::vector<TInstalledChart*>&) {
      if (FStatus) FStatus->SetChart(nullptr);
      if (FInfo) FInfo->SetInstalledCharts(*Sender);
      if (FLegend) FLegend->SetInstalledCharts(*Sender);
    };
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    // Every product is put in use, so each title has a chart object for Chart() to return.
    for (int32_t I = 0; I < Charts().ProductCount(); ++I) Charts().GetProduct(I)->UseMask = 1;
    Charts().ApplySelection(false);
  }
  void TearDown() override {
    // Clearing the panel pointers first means the handler can no longer reach a panel while the
    // environment is destroyed.
    FStatus = nullptr;
    FInfo = nullptr;
    FLegend = nullptr;
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  TInstalledCharts& Charts() const { return *FEnv->InstalledCharts; }
  // Linear search by title, returning nullptr for an unknown one; Chart() dereferences the result,
  // so its title must be installed.
  TInstalledChart* Installed(const QString& Title) const {
    for (int32_t I = 0; I < Charts().ProductCount(); ++I)
      if (Charts().GetProduct(I)->Title == Title) return Charts().GetProduct(I);
    return nullptr;
  }
  const IZRC2Chart* Chart(const QString& Title) const { return Installed(Title)->Chart.get(); }
  // One line per row, cells joined by " | ".
  static std::string Rows(const TChartInfoListModel& M) {
    // For example, one row whose second cell is empty gives "< no chart selected > | ".
    QStringList L;
    for (int R = 0; R < M.rowCount(); ++R) {
      QString Line;
      for (int C = 0; C < M.columnCount(); ++C) Line += (C ? QStringLiteral(" | ") : QString()) + M.index(R, C).data().toString();
      L << Line;
    }
    return L.join(u'\n').toStdString();
  }
  static std::string Lines(const QStringList& L) { return L.join(u'\n').toStdString(); }

  std::unique_ptr<THarvex4NavEnv> FEnv;
  QPointer<TFrameChartStatus> FStatus;
  QPointer<TFrameChartInfo> FInfo;
  QPointer<TFrameLegend> FLegend;
  QString FInstallOut, FInstallErr;
};

}  // namespace

// The four products are kiel, east, west and far; the legend files are reported beside them but
// are not products.
TEST_F(ChartPanelsTest, InstallerKeepsLegendFilesBesideTheChartsAndRefusesDamagedOnes) {
  EXPECT_TRUE(FInstallOut.contains(QStringLiteral("legend ") + FHome + QStringLiteral("/charts/legend.lgd"))) << FInstallOut.toStdString();
  EXPECT_TRUE(FInstallErr.contains(QStringLiteral("refused ") + FHome + QStringLiteral("/charts/newer.lgd")))
      << FInstallErr.toStdString();
  EXPECT_EQ(Charts().ProductCount(), 4);
}

TEST(ChartTexts, UTCSuffixCarriesTheOffsetsOwnSign) {
  // Zero gives plain "(UTC)"; any other offset is written with its sign and in minutes.
  EXPECT_EQ(UTCOffsetSuffix(0), QStringLiteral(" (UTC)"));
  EXPECT_EQ(UTCOffsetSuffix(60), QStringLiteral(" (UTC +60 min)"));
  EXPECT_EQ(UTCOffsetSuffix(-60), QStringLiteral(" (UTC -60 min)"));
  // 1 Jan 2021 23:30 UTC is 2 Jan in a zone one hour east.
  const TDateTime T = 44197.0 + 23.5 / 24.0;
  // Adding 60 minutes to 23:30 crosses midnight, moving the date to Saturday 2 January, while
  // offset 0 keeps Friday 1 January.
  EXPECT_EQ(LocalLongDateTime(T, 60), QStringLiteral("Saturday, January 2, 2021 00:30:00"));
  EXPECT_EQ(LocalLongDate(T, 0), QStringLiteral("Friday, January 1, 2021"));
}

TEST_F(ChartPanelsTest, StatusStripShowsEditionNameAndUpdateAndClearsWhenTheChartIsUnchecked) {
  QWidget Panel;
  auto* Strip = new TFrameChartStatus(&Panel, FEnv.get());
  FStatus = Strip;
  Panel.resize(700, 24);
  Panel.show();
  // Before any chart is set, both labels show "...", the name with its two-space lead.
  EXPECT_EQ(Strip->LabelChartEditionValue()->text(), QStringLiteral("..."));
  EXPECT_EQ(Strip->LabelChartNameValue()->text(), QStringLiteral("  ..."));
  Strip->SetChart(Chart(QStringLiteral("Kiel & Co")));
  EXPECT_EQ(Strip->LabelChartEditionValue()->text(), QStringLiteral("0"));
  EXPECT_EQ(Strip->LabelChartNameValue()->text(), QStringLiteral("  Kiel & Co"));
  EXPECT_EQ(Strip->LabelChartUpdatedValue()->text(), QStringLiteral("Tuesday, March 15, 2011"));
  Strip->SetChart(Chart(QStringLiteral("West")));
  // West sets no CHART_UPDATE_DATE, so its update reads "never".
  EXPECT_EQ(Strip->LabelChartUpdatedValue()->text(), QStringLiteral("never"));
  SaveWindowPictures(QStringLiteral("ChartStatus"), 3, [this] {
    auto W = std::make_unique<QWidget>();
    auto* S = new TFrameChartStatus(W.get(), FEnv.get());
    S->SetChart(Chart(QStringLiteral("Kiel & Co")));
    W->resize(820, 22);
    return W;
  });

  // The shown chart unchecked: its chart object goes, the strip forgets it.
  Strip->SetChart(Chart(QStringLiteral("Kiel & Co")));
  Installed(QStringLiteral("Kiel & Co"))->UseMask = 0;
  // ApplySelection runs the OnChartsChanged handler set up in SetUp, and that handler is what
  // clears the strip.
  Charts().ApplySelection(false);
  EXPECT_EQ(Strip->Chart(), nullptr);
  EXPECT_EQ(Strip->LabelChartNameValue()->text(), QStringLiteral("  ..."));
  // Relabelling for the language must not bring back the dropped chart's edition.
  Strip->UpdateLanguage();
  EXPECT_EQ(Strip->LabelChartEditionValue()->text(), QStringLiteral("..."));
}

TEST_F(ChartPanelsTest, StatusStripCloseButtonHidesThePanelOnlyWhenReleasedOverIt) {
  QWidget Panel;
  TFrameChartStatus Strip(&Panel, nullptr);
  int Closed = 0;
  Strip.OnClose = [&Closed](TFrameChartStatus*) { ++Closed; };
  Panel.resize(500, 24);
  Panel.show();
  QWidget* Close = Strip.PaintBoxChartStatusClose();
  EXPECT_EQ(Strip.CloseState(), TFrameChartStatus::CloseNormal);
  // Hover is driven by Enter and Leave events sent straight to the close box.
  QEvent Enter(QEvent::Enter), Leave(QEvent::Leave);
  QApplication::sendEvent(Close, &Enter);
  EXPECT_EQ(Strip.CloseState(), TFrameChartStatus::CloseHot);
  QTest::mousePress(Close, Qt::LeftButton, {}, Close->rect().center());
  EXPECT_EQ(Strip.CloseState(), TFrameChartStatus::ClosePressed);
  // Leaving while pressed drops the state to hot, not to normal.
  QApplication::sendEvent(Close, &Leave);
  EXPECT_EQ(Strip.CloseState(), TFrameChartStatus::CloseHot);
  // A release outside the box closes nothing and returns the state to normal.
  QTest::mouseRelease(Close, Qt::LeftButton, {}, QPoint(-20, 5));
  EXPECT_EQ(Strip.CloseState(), TFrameChartStatus::CloseNormal);
  EXPECT_TRUE(Panel.isVisible());
  EXPECT_EQ(Closed, 0);
  QApplication::sendEvent(Close, &Enter);
  QTest::mousePress(Close, Qt::LeftButton, {}, Close->rect().center());
  // A press and release both over the box hide the panel and call OnClose exactly once.
  QTest::mouseRelease(Close, Qt::LeftButton, {}, Close->rect().center());
  EXPECT_FALSE(Panel.isVisible());
  EXPECT_EQ(Closed, 1);
}

TEST_F(ChartPanelsTest, InformationRowsOfABSBChart) {
  QWidget Panel;
  auto* Info = new TFrameChartInfo(&Panel, *FEnv);
  FInfo = Info;
  EXPECT_EQ(Rows(*Info->InfoModel()), "< no chart selected > | ");
  EXPECT_EQ(Rows(*Info->AdditionalModel()), "< no chart selected >");
  // A list of one row is drawn dim, without group row or bottom line.
  EXPECT_FALSE(Info->InfoModel()->index(0, 0).data(TChartInfoListModel::GroupRowRole).toBool());
  EXPECT_FALSE(Info->InfoModel()->index(0, 1).data(TChartInfoListModel::BottomLineRole).toBool());
  Info->SetInstalledCharts(Charts());
  // All four installed charts are listed.
  EXPECT_EQ(Info->ComboBoxCharts()->count(), 4);
  Info->SetChart(Chart(QStringLiteral("Kiel & Co")));
  EXPECT_EQ(Info->ComboBoxCharts()->currentText(), Installed(QStringLiteral("Kiel & Co"))->DisplayName);
  // From here on the tester checks every change the model reports and fails the test at the first
  // inconsistency.
  QAbstractItemModelTester Tester(Info->InfoModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Edition 0 has no row; the update is shown in local time with the UTC part.
  EXPECT_EQ(Rows(*Info->InfoModel()),
            Lines({"General | ", "Chartset |   ", "Original scale | 1:25000", "Depth units | METERS", "Height units |   ",
                   "Revision date | 06/01/2010", "ZRC2 version | 3.0.0.0", "Chart datum | WGS84 - MEAN LOWER LOW WATER",
                   "Update | ", "Last updated | Tuesday, March 15, 2011 00:00:00 (UTC)", "Information | Click here to view"}));
  // With no additional files, the additional list is hidden and its model holds only the header
  // and a placeholder.
  EXPECT_TRUE(Info->ListViewAdditional()->isHidden());
  EXPECT_EQ(Rows(*Info->AdditionalModel()), Lines({"Additional information", "< no additional information >"}));
}

TEST_F(ChartPanelsTest, InformationOfAGeoTiffWithVariationSourceAndLinksShownSafely) {
  QWidget Panel;
  auto* Info = new TFrameChartInfo(&Panel, *FEnv);
  FInfo = Info;
  QDockWidget Dock;
  TFrameHTMLViewer Viewer(&Dock, FHome + QStringLiteral("/unpack"));
  Info->SetHTMLViewer(&Viewer);
  Info->SetInstalledCharts(Charts());
  Info->SetChart(Chart(QStringLiteral("East")));
  // Rows are checked by presence, not by position.
  const QStringList R = QString::fromStdString(Rows(*Info->InfoModel())).split(u'\n');
  EXPECT_TRUE(R.contains(QStringLiteral("Edition | 5")));
  // The sign becomes the side: CHART_VARIATION -2.3 shows as 2.3° W, and the drift 0.1 as 0.1° E.
  EXPECT_TRUE(R.contains(QStringLiteral("Variation | 2.3° W"))) << R.join(u'\n').toStdString();
  EXPECT_TRUE(R.contains(QStringLiteral("Anual drift | 0.1° E")));
  EXPECT_TRUE(R.contains(QStringLiteral("Measuring date | Wednesday, January 1, 2020")));
  EXPECT_TRUE(R.contains(QStringLiteral("Publisher | Hydrographic Office")));
  EXPECT_TRUE(R.contains(QStringLiteral("Chart name | Eastern Approach")));
  EXPECT_TRUE(R.contains(QStringLiteral("Chart datum | WGS_1984"))) << R.join(u'\n').toStdString();
  // Section headers are group rows; the last row of each section and of the list has a line below it.
  const TChartInfoListModel& M = *Info->InfoModel();
  for (int Row = 0; Row < M.rowCount(); ++Row) {
    const bool Header = M.Rows()[size_t(Row)].Header;
    // A row is last of its section when it is not a header and the next row is a header or does
    // not exist.
    const bool LastOfSection = !Header && (Row + 1 == M.rowCount() || M.Rows()[size_t(Row) + 1].Header);
    EXPECT_EQ(M.index(Row, 0).data(TChartInfoListModel::GroupRowRole).toBool(), Header) << Row;
    EXPECT_EQ(M.index(Row, 1).data(TChartInfoListModel::BottomLineRole).toBool(), LastOfSection) << Row;
    // Odd value rows of a section are striped in the program's list colour (night view's too).
    if (!Header && M.Rows()[size_t(Row)].Index % 2 == 1) {
      EXPECT_EQ(M.index(Row, 1).data(Qt::BackgroundRole).value<QColor>(), TColorToQColor(AlternateRowColor())) << Row;
    }
  }
  EXPECT_TRUE(M.index(M.rowCount() - 1, 0).data(TChartInfoListModel::BottomLineRole).toBool());
  // The additional rows are 0 the header, 1 Notes and 2 Outside; only the last one has the bottom
  // line.
  EXPECT_TRUE(Info->AdditionalModel()->index(2, 0).data(TChartInfoListModel::BottomLineRole).toBool());
  EXPECT_FALSE(Info->AdditionalModel()->index(1, 0).data(TChartInfoListModel::BottomLineRole).toBool());
  EXPECT_FALSE(Info->ListViewAdditional()->isHidden());
  EXPECT_EQ(Rows(*Info->AdditionalModel()), Lines({"Additional information", "Notes", "Outside"}));
  // The path leading outside the chart's folder has no target; the other one lies inside it.
  EXPECT_EQ(Info->AdditionalModel()->Rows()[1].Target, FHome + QStringLiteral("/charts/notes.pkg"));
  // "../../secret.pkg" climbs above the charts folder, so it gets an empty target.
  EXPECT_EQ(Info->AdditionalModel()->Rows()[2].Target, QString());

  // The update text from the chart file is shown literally, never run or rendered as markup.
  const int InfoRow = int(R.indexOf(QStringLiteral("Information | Click here to view")));
  ASSERT_GE(InfoRow, 0);
  // Column 1 holds the link; opening it puts the update text into the HTML viewer.
  Info->OpenLink(Info->ListViewInfo(), Info->InfoModel()->index(InfoRow, 1));
  EXPECT_TRUE(Viewer.HTMLViewer()->toPlainText().contains(QStringLiteral("<script>alert(1)</script> & more")))
      << Viewer.HTMLViewer()->toPlainText().toStdString();
  EXPECT_FALSE(Viewer.HTMLViewer()->toHtml().contains(QStringLiteral("<script>")));
  // The caption row is no link.
  Info->OpenLink(Info->ListViewInfo(), Info->InfoModel()->index(InfoRow, 0));
  // The Outside row has no target, so the viewer shows a message about the folder instead of a
  // file.
  Info->OpenLink(Info->ListViewAdditional(), Info->AdditionalModel()->index(2, 0));
  EXPECT_TRUE(Viewer.HTMLViewer()->toPlainText().contains(QStringLiteral("outside the chart's folder")));

  // The shown chart leaving use: both lists say so.
  Installed(QStringLiteral("East"))->UseMask = 0;
  Charts().ApplySelection(false);
  EXPECT_EQ(Info->Chart(), nullptr);
  EXPECT_EQ(Rows(*Info->InfoModel()), "< no chart selected > | ");
  EXPECT_EQ(Info->ComboBoxCharts()->count(), 3);

  // East is put back in use so the picture's fresh panel finds its chart object.
  Installed(QStringLiteral("East"))->UseMask = 1;
  Charts().ApplySelection(false);
  SaveWindowPictures(QStringLiteral("ChartInfo"), 3, [this] {
    auto W = std::make_unique<QWidget>();
    auto* F = new TFrameChartInfo(W.get(), *FEnv);
    F->SetInstalledCharts(Charts());
    F->SetChart(Chart(QStringLiteral("East")));
    auto* L = new QVBoxLayout(W.get());
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(F);
    W->resize(300, 520);
    return W;
  });
}

TEST_F(ChartPanelsTest, LegendPanelDrawsTheKindsAndReadsASharedLegendOnce) {
  QWidget Panel;
  auto* Legend = new TFrameLegend(&Panel);
  FLegend = Legend;
  TLegendTreeModel& M = *Legend->Model();
  // The tester watches the model through every chart switch below.
  QAbstractItemModelTester Tester(&M, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(M.rowCount(), 1);
  // Before any charts are given, the model holds a single placeholder row.
  EXPECT_EQ(M.index(0, 0).data().toString(), QStringLiteral("< no chart selected >"));
  Legend->SetInstalledCharts(Charts());
  Legend->SelectChart(Chart(QStringLiteral("East")));
  // LoadCount counts how many legend files the panel has read.
  EXPECT_EQ(Legend->LoadCount(), 1);
  ASSERT_NE(Legend->Legend(), nullptr);
  // Kinds: section, sub-section, column header, table row, picture entry.
  const QModelIndex Section = M.index(0, 0);
  const QModelIndex Sub = M.index(0, 0, Section);
  const QModelIndex Header = M.index(0, 0, Sub);
  const QModelIndex Row = M.index(0, 0, Header);
  const QModelIndex Entry = M.index(1, 0, Section);
  EXPECT_EQ(Section.data(TLegendTreeModel::KindRole).toInt(), TLegendTreeModel::KindSection);
  EXPECT_EQ(Sub.data(TLegendTreeModel::KindRole).toInt(), TLegendTreeModel::KindSubSection);
  EXPECT_EQ(Header.data(TLegendTreeModel::KindRole).toInt(), TLegendTreeModel::KindColumns);
  EXPECT_EQ(Row.data(TLegendTreeModel::KindRole).toInt(), TLegendTreeModel::KindTableRow);
  EXPECT_EQ(Entry.data(TLegendTreeModel::KindRole).toInt(), TLegendTreeModel::KindPicture);
  // Everything open; folding is undone.
  EXPECT_TRUE(Legend->ListView()->isExpanded(Header));
  Legend->ListView()->collapse(Section);
  EXPECT_TRUE(Legend->ListView()->isExpanded(Section));
  // Column 0 of the header: the larger of the tallest picture below it and its first string.
  const QFontMetrics Bold7([] {
    QFont F = QApplication::font();
    F.setPointSizeF(7);
    F.setBold(true);
    return F;
  }());
  EXPECT_EQ(TFrameLegend::ColumnWidth(M.Node(Header), 0), std::max(10, Bold7.horizontalAdvance(QStringLiteral("Symbol"))));
  EXPECT_EQ(TFrameLegend::ColumnWidth(M.Node(Header), 1),
            std::max(Bold7.horizontalAdvance(QStringLiteral("Colour")), Bold7.horizontalAdvance(QStringLiteral("Green"))));
  // A null node has no columns, so its width is 0.
  EXPECT_EQ(TFrameLegend::ColumnWidth(nullptr, 1), 0);

  // West names the same file in other case: not read again. Kiel names none; Far one outside.
  Legend->SelectChart(Chart(QStringLiteral("West")));
  EXPECT_EQ(Legend->LoadCount(), 1);
  EXPECT_NE(Legend->Legend(), nullptr);
  Legend->SelectChart(Chart(QStringLiteral("Kiel & Co")));
  EXPECT_EQ(Legend->Legend(), nullptr);
  EXPECT_EQ(M.index(0, 0).data().toString(), QStringLiteral("< no legend available >"));
  Legend->SelectChart(Chart(QStringLiteral("Far")));
  EXPECT_EQ(Legend->Legend(), nullptr);
  EXPECT_EQ(Legend->LoadCount(), 1);
  Legend->SelectChart(Chart(QStringLiteral("East")));
  // After Kiel and Far showed no legend, East's file is read again, so the count reaches 2.
  EXPECT_EQ(Legend->LoadCount(), 2);
  {
    TLanguageScope German(3);
    // Inside the scope the section shows its "de" text; the scope's end restores the earlier
    // language.
    Legend->UpdateLanguage();
    EXPECT_EQ(M.index(0, 0).data().toString(), QStringLiteral("Tonnen"));
  }
  // Relabelling after the scope brings back the earlier language's texts before the pictures are
  // saved.
  Legend->UpdateLanguage();

  SaveWindowPictures(QStringLiteral("Legend"), 3, [this] {
    auto W = std::make_unique<QWidget>();
    auto* F = new TFrameLegend(W.get());
    F->SetInstalledCharts(Charts());
    F->SelectChart(Chart(QStringLiteral("East")));
    auto* L = new QVBoxLayout(W.get());
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(F);
    W->resize(300, 300);
    return W;
  });
}
