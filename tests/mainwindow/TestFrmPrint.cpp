#include <mainwindow/FraViewer.h>
#include <mainwindow/FrmAbout.h>
#include <mainwindow/FrmPrint.h>
#include <mainwindow/KvNavViewerControl.h>

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <core/KvInstalledCharts.h>
#include <core/KvMsgBox.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/ChartFixtures.h"
#include "support/EventWait.h"
#include "support/MessageAnswer.h"
#include "support/SwitchableShare.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Runs Handle on the print dialog once it is open.
void OnPrintDialog(std::function<void(TFormPrint&)> Handle) {
  QTimer::singleShot(0, [Handle] {
    auto* Form = qobject_cast<TFormPrint*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr);
    Handle(*Form);
  });
}

// The dialog reads the user's export folder from the settings: each test has its own.
class FormPrint : public TKvLibTest {};

const QStringList Targets = {QStringLiteral("Chart room laser"), QStringLiteral("Nav station inkjet"), PdfTargetName()};

TEST_F(FormPrint, NoTargetWarnsAndPrintsNothing) {
  TMessageAnswer Answer;
  uint8_t Orientation = 9;
  bool Tracks = true;
  TPrintSettings Settings;
  EXPECT_FALSE(TFormPrint::Execute(Orientation, Tracks, Settings, {}));
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_EQ(Answer.Text, QStringLiteral("Charts cannot be printed, because there is no printer installed in Windows."));
}

TEST_F(FormPrint, CancelLeavesThePrinterSettingsButHandsBackOrientationAndTracks) {
  TPrintSettings Settings{QStringLiteral("Chart room laser"), QStringLiteral("/tmp/x.pdf"), 3, {}};
  OnPrintDialog([](TFormPrint& F) {
    EXPECT_EQ(F.ComboBoxPrinters->currentText(), QStringLiteral("Chart room laser"));
    EXPECT_TRUE(F.RadioButtonAutomatic->isChecked());
    EXPECT_FALSE(F.CheckBoxTracks->isChecked());
    F.ComboBoxPrinters->setCurrentIndex(1);
    F.EditPrinterCopies->setText(QStringLiteral("7"));
    emit F.EditPrinterCopies->editingFinished();
    F.RadioButtonLandscape->click();
    F.CheckBoxTracks->click();
    F.reject();
  });
  uint8_t Orientation = 0;
  bool Tracks = false;
  EXPECT_FALSE(TFormPrint::Execute(Orientation, Tracks, Settings, Targets));
  EXPECT_EQ(Settings.PrinterName, QStringLiteral("Chart room laser"));
  EXPECT_EQ(Settings.Copies, 3);
  EXPECT_EQ(Orientation, 2);
  EXPECT_TRUE(Tracks);
}

TEST_F(FormPrint, PaperChosenWithPropertiesIsKeptOnlyWithOk) {
  for (const bool OK : {false, true}) {
    TPrintSettings Settings{{}, QStringLiteral("/tmp/x.pdf"), 1, {}};
    OnPrintDialog([OK](TFormPrint& F) {
      QTimer::singleShot(0, [] {
        if (auto* Setup = qobject_cast<QDialog*>(QApplication::activeModalWidget())) Setup->accept();
      });
      F.ButtonPreferences->click();
      if (OK)
        F.accept();
      else
        F.reject();
    });
    uint8_t Orientation = 0;
    bool Tracks = false;
    EXPECT_EQ(TFormPrint::Execute(Orientation, Tracks, Settings, Targets), OK);
    EXPECT_EQ(Settings.PageLayout.isValid(), OK);
  }
}

TEST_F(FormPrint, OkTakesCopiesStillBeingTypedHeldTo1000) {
  struct Case {
    const char* Typed;
    int32_t Copies;
  } Cases[] = {{"7", 7}, {"5000", 1000}, {"0", 1}};
  for (const Case& C : Cases) {
    TPrintSettings Settings;
    OnPrintDialog([&C](TFormPrint& F) {
      F.ComboBoxPrinters->setCurrentIndex(1);
      F.RadioButtonPortrait->click();
      F.EditPrinterCopies->setText(QLatin1String(C.Typed));
      F.accept();
    });
    uint8_t Orientation = 0;
    bool Tracks = true;
    EXPECT_TRUE(TFormPrint::Execute(Orientation, Tracks, Settings, Targets)) << C.Typed;
    EXPECT_EQ(Settings.PrinterName, QStringLiteral("Nav station inkjet"));
    EXPECT_EQ(Settings.Copies, C.Copies) << C.Typed;
    EXPECT_EQ(Orientation, 1);
    EXPECT_FALSE(Tracks);
  }
}

// The PDF file's folder: a missing one is made; one that cannot be made, or a file name that is no
// whole path, is refused with the file and the reason named, and the dialog stays open on it.
TEST_F(FormPrint, APdfFileGoesWhereItCanBeWrittenOrIsRefusedWithItsName) {
  const QString Home = FHome;
  const QString Blocker = Home + QStringLiteral("/plain file");
  QFile Plain(Blocker);
  ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
  Plain.close();
  const struct {
    const char* Name;
    QString File;
    const char* Reason;  // "" when printed
  } Cases[] = {
      {"MissingFolderIsMade", Home + QStringLiteral("/Charts printed/2026/chart.pdf"), ""},
      {"FolderUnderAFile", Blocker + QStringLiteral("/sub/chart.pdf"), "Its folder could not be made."},
      {"NoWholePath", QStringLiteral("charts/chart.pdf"), "Please enter the whole path of the file"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPrintSettings Settings;
    bool StayedOpen = false;
    OnPrintDialog([&C, &StayedOpen](TFormPrint& F) {
      F.ComboBoxPrinters->setCurrentText(PdfTargetName());
      F.EditPdfFile->setText(C.File);
      if (!*C.Reason) {
        F.accept();
        return;
      }
      TMessageAnswer Answer;
      F.accept();
      EXPECT_EQ(Answer.Shown, 1);
      EXPECT_TRUE(Answer.Text.startsWith(
          QStringLiteral("The chart cannot be printed to the file %1:\n").arg(QDir::toNativeSeparators(C.File))))
          << Answer.Text.toStdString();
      EXPECT_TRUE(Answer.Text.contains(QString::fromUtf8(C.Reason))) << Answer.Text.toStdString();
      StayedOpen = F.isVisible() && F.focusWidget() == F.EditPdfFile;
      EXPECT_EQ(F.EditPdfFile->text(), C.File);  // the entry stays to be corrected
      F.reject();
    });
    uint8_t Orientation = 0;
    bool Tracks = false;
    EXPECT_EQ(TFormPrint::Execute(Orientation, Tracks, Settings, Targets), !*C.Reason);
    if (*C.Reason) {
      EXPECT_TRUE(StayedOpen);
      EXPECT_TRUE(Settings.PdfFile.isEmpty());  // nothing kept of the refused file
    } else {
      EXPECT_EQ(Settings.PdfFile, C.File);
      EXPECT_TRUE(QFileInfo(QFileInfo(C.File).path()).isDir());
    }
  }
}

// A new user's default PDF file lies in the documents folder, made when missing; the export folder
// the user chose comes first; never the program's own folder.
TEST_F(FormPrint, TheDefaultPdfFileIsInTheUsersOwnFolders) {
  const QString Documents = KvDocumentsFolder();
  QDir(Documents).removeRecursively();
  {
    TFormPrint F(TPrintSettings{}, Targets);
    EXPECT_EQ(F.EditPdfFile->text(), Documents + QStringLiteral("/chart.pdf"));
    EXPECT_TRUE(QFileInfo(Documents).isDir());
  }
  const QString Export = FHome + QStringLiteral("/exports");
  QDir().mkpath(Export);
  for (const QString& Stored : {KvProgramFolder(), Export}) {
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\Export"), QStringLiteral("ExportFolder"), Stored, Error);
    ASSERT_EQ(Error, nullptr);
    TFormPrint F(TPrintSettings{}, Targets);
    EXPECT_EQ(F.EditPdfFile->text(), (Stored == Export ? Export : Documents) + QStringLiteral("/chart.pdf"));
  }
}

// The export folder kept on a share that has since stopped answering: the dialog opens, proposing
// the documents folder.
TEST_F(FormPrint, AnExportFolderOnAShareThatStoppedAnsweringGivesWayToTheDocumentsFolder) {
  QTemporaryDir Real;
  TSwitchableShare Share(Real.path());
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\Export"), QStringLiteral("ExportFolder"), Share.Path(),
                    Error);
  ASSERT_EQ(Error, nullptr);
  {
    TFormPrint F(TPrintSettings{}, Targets);
    EXPECT_EQ(F.EditPdfFile->text(), Share.Path() + QStringLiteral("/chart.pdf"));
  }
  // Answered again after two minutes at the latest: a dialog that waits for it fails on its answer.
  Share.StopAnswering(120);
  TFormPrint F(TPrintSettings{}, Targets);
  EXPECT_EQ(F.EditPdfFile->text(), KvDocumentsFolder() + QStringLiteral("/chart.pdf"));
}

TEST_F(FormPrint, Pictures) {
  SaveWindowPictures(QStringLiteral("FrmPrint"), 3, [] {
    return std::make_unique<TFormPrint>(TPrintSettings{{}, QStringLiteral("/home/skipper/Documents/chart.pdf"), 1, {}}, Targets);
  });
}

// The main view of a program started on the charts installed.
class ViewPrinting : public TKvLibTest {
 protected:
  void OpenView() {
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    P.OnChartsChanged = [this](TInstalledCharts* Sender, const std::vector<TInstalledChart*>&) {
      if (FFrame) FFrame->FillChartList(*Sender);
    };
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FFrame = std::make_unique<TFrameViewer>(nullptr, QStringLiteral("ViewerMain"), QStringLiteral("Main"), 1, 1, *FEnv);
    FFrame->resize(640, 420);
    FFrame->show();
  }
  void TearDown() override {
    FFrame.reset();
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  // Prints into Pdf; the messages shown meanwhile in Messages.
  bool Print(const QString& Pdf, QStringList& Messages) {
    TPrintSettings Settings;
    OnPrintDialog([&Pdf](TFormPrint& F) {
      F.ComboBoxPrinters->setCurrentText(PdfTargetName());
      F.EditPdfFile->setText(Pdf);
      F.accept();
    });
    TMessageWatch Watch;
    const bool Printed = PrintChartView(*FFrame, Settings);
    Messages = Watch.Texts;
    return Printed;
  }
  // The share of the page (at 40 dpi) in the colours of the charts' picture.
  static double ColouredShare(const QString& Pdf, const QString& Name) {
    const QString Picture = QDir(TestBinPath(QString())).absoluteFilePath(QStringLiteral("../pictures/") + Name);
    QDir().mkpath(QFileInfo(Picture).path());
    QProcess Render;
    Render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), Pdf, Picture});
    if (!Render.waitForFinished(30000)) return -1;
    const QImage Page(Picture + QStringLiteral(".png"));
    if (Page.isNull()) return -1;
    qint64 Coloured = 0;
    for (int Y = 0; Y < Page.height(); ++Y)
      for (int X = 0; X < Page.width(); ++X) Coloured += Page.pixelColor(X, Y).saturation() > 40;
    return double(Coloured) / (double(Page.width()) * Page.height());
  }
  std::unique_ptr<THarvex4NavEnv> FEnv;
  std::unique_ptr<TFrameViewer> FFrame;
};

// The main view on an installed chart, printed into a PDF file without any printer.
class ChartPrinting : public ViewPrinting {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    const QString Folder = FHome + QStringLiteral("/charts");
    QDir().mkpath(Folder);
    TTestChart Kiel;
    Kiel.Title = QStringLiteral("Kiel Harbour");
    Kiel.Number = QStringLiteral("K-1");
    WriteTestGeoTiff(Folder + QStringLiteral("/kiel.tif"), Kiel, {{"CHART_TITLE", Kiel.Title}, {"CHART_NUMBER", Kiel.Number}});
    ASSERT_EQ(InstallTestCharts(Folder, QStringLiteral("Test")), 0);
    OpenView();
    FEnv->InstalledCharts->GetProduct(0)->UseMask = 1;
    FEnv->InstalledCharts->ApplySelection(false);
    FFrame->ComboBoxCharts()->setCurrentIndex(0);
    emit FFrame->ComboBoxCharts()->activated(0);
    ASSERT_NE(FFrame->Viewer()->GetActiveChart(), nullptr);
  }
};

TEST_F(ChartPrinting, PrintsTheChartIntoAPdfFileWithoutAPrinter) {
  const QString Pdf = FHome + QStringLiteral("/printed chart.pdf");
  TPrintSettings Settings;
  OnPrintDialog([&Pdf](TFormPrint& F) {
    F.ComboBoxPrinters->setCurrentText(PdfTargetName());
    EXPECT_TRUE(F.EditPdfFile->isEnabled());
    F.EditPdfFile->setText(Pdf);
    F.accept();
  });
  ASSERT_TRUE(PrintChartView(*FFrame, Settings));
  ASSERT_TRUE(QFileInfo::exists(Pdf));
  EXPECT_FALSE(QFileInfo::exists(Pdf + QStringLiteral(".part")));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back";

  QProcess Info;
  Info.start(QStringLiteral("pdfinfo"), {Pdf});
  ASSERT_TRUE(Info.waitForFinished(30000));
  const QString Text = QString::fromUtf8(Info.readAllStandardOutput());
  EXPECT_TRUE(Text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QStringLiteral("842 x 595 pts (A4)"))) << "a wide view prints in landscape: " << Text.toStdString();

  const QString Picture = QDir(TestBinPath(QString())).absoluteFilePath(QStringLiteral("../pictures/PrintedChart"));
  QDir().mkpath(QFileInfo(Picture).path());
  QProcess Render;
  Render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), Pdf, Picture});
  ASSERT_TRUE(Render.waitForFinished(30000));
  QImage Page(Picture + QStringLiteral(".png"));
  ASSERT_FALSE(Page.isNull());
  EXPECT_GT(Page.width(), Page.height());
  // The chart's picture covers much of the page: count pixels that are neither white nor grey.
  int Coloured = 0;
  for (int Y = 0; Y < Page.height(); ++Y)
    for (int X = 0; X < Page.width(); ++X) {
      const QColor C = Page.pixelColor(X, Y);
      if (C.saturation() > 40) ++Coloured;
    }
  EXPECT_GT(Coloured, Page.width() * Page.height() / 4) << "the chart is on the page";
}

// A view of two charts side by side, the east one installed from a network share: once printed
// while the share answers, once after its server went away.
class SharedChartPrinting : public ViewPrinting {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    const QString Local = FHome + QStringLiteral("/charts"), Real = FHome + QStringLiteral("/nas");
    QDir().mkpath(Local);
    QDir().mkpath(Real);
    TTestChart West;
    West.Title = QStringLiteral("West Harbour");
    West.Number = QStringLiteral("W-1");
    West.West = 10.0;
    West.East = 10.1;
    TTestChart East = West;
    East.Title = QStringLiteral("East Harbour");
    East.Number = QStringLiteral("E-1");
    East.West = 10.1;
    East.East = 10.2;
    for (const auto& [File, C] : {std::pair{Local + QStringLiteral("/west.tif"), West}, std::pair{Real + QStringLiteral("/east.tif"), East}})
      WriteTestGeoTiff(File, C, {{"CHART_TITLE", C.Title}, {"CHART_NUMBER", C.Number}});
    FShare = std::make_unique<TSwitchableShare>(Real);
    if (!FShare->Mounted()) return;
    ASSERT_EQ(InstallTestCharts(Local, QStringLiteral("Local")), 0);
    ASSERT_EQ(InstallTestCharts(FShare->Path(), QStringLiteral("NAS")), 0);
    OpenView();
    TInstalledCharts& Charts = *FEnv->InstalledCharts;
    ASSERT_EQ(Charts.ProductCount(), 2);
    for (int32_t I = 0; I < Charts.ProductCount(); ++I) Charts.GetProduct(I)->UseMask = 1;
    Charts.ApplySelection(false);
    const int WestItem = FFrame->ComboBoxCharts()->findText(QStringLiteral("W-1"), Qt::MatchStartsWith);
    ASSERT_GE(WestItem, 0);
    FFrame->ComboBoxCharts()->setCurrentIndex(WestItem);
    emit FFrame->ComboBoxCharts()->activated(WestItem);
    // Zoomed out: the east chart shows beside the west one.
    TNavViewerControl& V = *FFrame->Viewer();
    V.ZoomAt(0.5, *V.GetViewCenterPixel());
    V.UpdateView();
    V.repaint();
    FEnv->TileManager->WaitForRequests();
  }
  void TearDown() override {
    // The view and its engine end before the share they read goes.
    FFrame.reset();
    FEnv.reset();
    FShare.reset();
    ViewPrinting::TearDown();
  }
  std::unique_ptr<TSwitchableShare> FShare;
};

// While the share answers the print is whole and says nothing. After its server went away the
// print ends within the answer wait: the west chart is printed, the east one is named as missing
// from the print, and nothing of it is printed (neither its pixels nor the failed look): the page
// is that of the west chart alone.
TEST_F(SharedChartPrinting, APrintOfAViewWhoseChartStopsAnsweringEndsAndNamesWhatIsMissing) {
  if (!FShare->Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const TAnswerWaitScope Wait(1000);
  QStringList Messages;
  const QString Whole = FHome + QStringLiteral("/whole.pdf");
  ASSERT_TRUE(Print(Whole, Messages));
  EXPECT_EQ(Messages, QStringList());
  const double Both = ColouredShare(Whole, QStringLiteral("PrintedSharedCharts"));
  // The east chart put away: the west chart's page.
  TInstalledCharts& Charts = *FEnv->InstalledCharts;
  TInstalledChart* East = Charts.GetProduct(0)->Title == QStringLiteral("East Harbour") ? Charts.GetProduct(0) : Charts.GetProduct(1);
  East->UseMask = 0;
  Charts.ApplySelection(false);
  const QString Alone = FHome + QStringLiteral("/west.pdf");
  ASSERT_TRUE(Print(Alone, Messages));
  const double West = ColouredShare(Alone, QStringLiteral("PrintedWestChart"));
  ASSERT_LT(West, Both - 0.05);
  // Back in the view, and the share's server goes away before its file is read again (a reader
  // opened before would be served from the reader's own cache of the small file).
  East->UseMask = 1;
  Charts.ApplySelection(false);
  ASSERT_NE(East->Chart, nullptr);
  // Answered again after two minutes at the latest: a print that waits for it fails on its time.
  FShare->StopAnswering(120);
  const QString Part = FHome + QStringLiteral("/part.pdf");
  QElapsedTimer Clock;
  Clock.start();
  ASSERT_TRUE(Print(Part, Messages));
  EXPECT_LT(Clock.elapsed(), 60000);
  ASSERT_TRUE(QFileInfo::exists(Part));
  ASSERT_EQ(Messages.size(), 1) << Messages.join(u'|').toStdString();
  EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("The print is not complete: the following charts did not answer within 1 seconds")))
      << Messages[0].toStdString();
  EXPECT_TRUE(Messages[0].contains(QStringLiteral("\n\nE-1 - East Harbour"))) << Messages[0].toStdString();
  EXPECT_FALSE(Messages[0].contains(QStringLiteral("W-1"))) << Messages[0].toStdString();
  EXPECT_NEAR(ColouredShare(Part, QStringLiteral("PrintedWithoutTheShare")), West, 0.01);
}

// A chart on the local disk beside a chart library on a network share (each chart in a folder of
// its own, as a publisher's library is laid out), all in use.
class ChartLibraryOnAShare : public ViewPrinting {
 protected:
  static constexpr int ShareCharts = 12;
  void SetUp() override {
    TKvLibTest::SetUp();
    const QString Local = FHome + QStringLiteral("/charts"), Real = FHome + QStringLiteral("/nas");
    QDir().mkpath(Local);
    TTestChart West;
    West.Title = QStringLiteral("West Harbour");
    West.Number = QStringLiteral("W-1");
    WriteTestGeoTiff(Local + QStringLiteral("/west.tif"), West, {{"CHART_TITLE", West.Title}, {"CHART_NUMBER", West.Number}});
    // Well east of the local chart: a view of it shows none of them.
    for (int I = 0; I < ShareCharts; ++I) {
      TTestChart C;
      C.Width = 1024;  // 4 x 3 tiles in full detail, more than the workers
      C.Height = 768;
      C.Title = QStringLiteral("Library Chart %1").arg(I + 1);
      C.Number = QStringLiteral("S-%1").arg(I + 1, 2, 10, QLatin1Char('0'));
      C.West = 11.0 + 0.2 * (I % 4);
      C.East = C.West + 0.2;
      C.South = 54.0 + 0.1 * (I / 4);
      C.North = C.South + 0.1;
      const QString Folder = Real + QStringLiteral("/%1").arg(12200 + I);
      QDir().mkpath(Folder);
      WriteTestKap(Folder + QStringLiteral("/%1_1.KAP").arg(12200 + I), C);
    }
    FShare = std::make_unique<TSwitchableShare>(Real);
    if (!FShare->Mounted()) return;
    ASSERT_EQ(InstallTestCharts(Local, QStringLiteral("Local")), 0);
    ASSERT_EQ(InstallTestCharts(FShare->Path(), QStringLiteral("Library")), 0);
    OpenView();
    TInstalledCharts& Charts = *FEnv->InstalledCharts;
    ASSERT_EQ(Charts.ProductCount(), ShareCharts + 1);
    for (int32_t I = 0; I < Charts.ProductCount(); ++I) Charts.GetProduct(I)->UseMask = 1;
    Charts.ApplySelection(false);
    for (int32_t I = 0; I < Charts.ProductCount(); ++I) ASSERT_NE(Charts.GetProduct(I)->Chart, nullptr);
  }
  void TearDown() override {
    // The view and its engine end before the share they read goes.
    FFrame.reset();
    FEnv.reset();
    FShare.reset();
    ViewPrinting::TearDown();
  }
  // Shows the chart whose number is Number in the view at its own scale, zoomed out Out times,
  // and waits for the tiles the view asked for.
  void Show(const QString& Number, int Out = 0) {
    const int Item = FFrame->ComboBoxCharts()->findText(Number, Qt::MatchStartsWith);
    ASSERT_GE(Item, 0) << Number.toStdString();
    FFrame->ComboBoxCharts()->setCurrentIndex(Item);
    emit FFrame->ComboBoxCharts()->activated(Item);
    TNavViewerControl& V = *FFrame->Viewer();
    for (int I = 0; I < Out; ++I) V.ZoomAt(0.5, *V.GetViewCenterPixel());
    V.UpdateView();
    V.repaint();
    FEnv->TileManager->WaitForRequests();
  }
  // Pixels of the view in the colours of the charts' picture.
  int ColouredPixels() {
    TNavViewerControl& V = *FFrame->Viewer();
    for (int Round = 0; Round < 2; ++Round) {
      V.grab();
      FEnv->TileManager->WaitForRequests();
    }
    const QImage Image = V.grab().toImage();
    int Coloured = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X) Coloured += Image.pixelColor(X, Y).saturation() > 40;
    return Coloured;
  }
  std::unique_ptr<TSwitchableShare> FShare;
};

// The share stops answering while its charts are shown in turn, at three scales, for longer than
// several answer waits: what waits on it holds a few of the tile workers, and the local chart is
// then drawn in the view and printed whole, with nothing named as missing, while the share still
// does not answer. Once it answers, its charts are decoded again.
TEST_F(ChartLibraryOnAShare, ALocalChartIsDrawnAndPrintedWholeWhateverTheDeadShareWasAskedFor) {
  if (!FShare->Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const TAnswerWaitScope Wait(1000);
  Show(QStringLiteral("W-1"));
  const int Drawn = ColouredPixels();
  ASSERT_GT(Drawn, 640 * 420 / 4);
  QStringList Messages;
  const QString Whole = FHome + QStringLiteral("/whole.pdf");
  ASSERT_TRUE(Print(Whole, Messages));
  ASSERT_EQ(Messages, QStringList());
  const double Printed = ColouredShare(Whole, QStringLiteral("PrintedLocalChart"));
  ASSERT_GT(Printed, 0.1);
  // Answered again after two minutes at the latest: what waits for it fails on its time.
  FShare->StopAnswering(120);
  QElapsedTimer Clock;
  Clock.start();
  int Rounds = 0;
  int32_t MostThreads = 0;
  while (Rounds < 3 || Clock.elapsed() < 5 * ZRC2AnswerWait()) {
    for (int I = 1; I <= ShareCharts; ++I) {
      Show(QStringLiteral("S-%1").arg(I, 2, 10, QLatin1Char('0')), Rounds % 3);
      MostThreads = std::max(MostThreads, FEnv->TileManager->GetThreadCount());
    }
    ++Rounds;
  }
  EXPECT_LE(MostThreads, 8) << "the workers that were decoding when the share stopped, and four";
  // Its tiles decoded anew, as after the chart was closed and opened again.
  TInstalledCharts& Charts = *FEnv->InstalledCharts;
  for (int32_t I = 0; I < Charts.ProductCount(); ++I)
    if (Charts.GetProduct(I)->Number == QStringLiteral("W-1")) FEnv->TileManager->ForgetChart(Charts.GetProduct(I)->Chart.get());
  const int64_t Decodes = FEnv->TileManager->GetDecodeCount();
  Show(QStringLiteral("W-1"));
  EXPECT_EQ(ColouredPixels(), Drawn);
  EXPECT_GT(FEnv->TileManager->GetDecodeCount(), Decodes);
  const QString Part = FHome + QStringLiteral("/after.pdf");
  ASSERT_TRUE(Print(Part, Messages));
  EXPECT_EQ(Messages, QStringList());
  EXPECT_NEAR(ColouredShare(Part, QStringLiteral("PrintedLocalChartBesideADeadShare")), Printed, 0.005);
  EXPECT_GT(FShare->Waiting(), 0) << "drawn and printed while the share did not answer";
  FShare->AnswerAgain();
  const auto Decoded = [&] {
    for (int32_t I = 0; I < Charts.ProductCount(); ++I) {
      IKvError* Error = nullptr;
      TKvPtr<IZRC2Tile> Tile(FEnv->TileManager->GetTile(Charts.GetProduct(I)->Chart.get(), 0, 1, 1, Error));
      if (!Tile || !Tile->IsValid()) return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitUntil(Decoded, 60));
}

TEST(PrintIncomplete, Pictures) {
  SaveWindowPictures(QStringLiteral("PrintIncomplete"), 3, [] {
    return std::unique_ptr<QWidget>(CreateMessageDialog(
        QString(), PrintIncompleteText({QStringLiteral("12283 - Annapolis Harbor (Edition 37)"), QStringLiteral("12270 - Chesapeake Bay Eastern Bay and South River")}),
        nullptr, mtWarning, {mbOK}, false));
  });
}

// ---- About and keyboard help ----

TEST(FormAbout, TitleVersionInFourPartsAndBuildDate) {
  TFormAbout Form;
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("About Harvex 4"));
  EXPECT_EQ(Form.LabelVersion->text(), QStringLiteral("Version"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Harvex 4 v\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                  .match(Form.LabelVersionNumber->text())
                  .hasMatch())
      << Form.LabelVersionNumber->text().toStdString();
  EXPECT_EQ(Form.LabelVersionDate->text(), BuildDateText(GetProgInfo()->GetBuildDate()));
  EXPECT_EQ(BuildDateText(40184), QStringLiteral("06 January 2010"));
  EXPECT_EQ(BuildDateText(40184.75), QStringLiteral("06 January 2010"));
  {
    TLanguageScope Dutch(2);
    EXPECT_EQ(BuildDateText(40184), QStringLiteral("06 ") + QString::fromUtf8(MonthToStr(1)->Data()) + QStringLiteral(" 2010"));
  }
}

TEST(FormAbout, LinksUnderlineUnderTheMouse) {
  TFormAbout Form;
  Form.show();
  QEvent Enter(QEvent::Enter);
  QApplication::sendEvent(Form.LabelWebsite, &Enter);
  EXPECT_TRUE(Form.LabelWebsite->font().underline());
  EXPECT_EQ(Form.cursor().shape(), Qt::PointingHandCursor);
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(Form.LabelWebsite, &Leave);
  EXPECT_FALSE(Form.LabelWebsite->font().underline());
  EXPECT_EQ(Form.cursor().shape(), Qt::ArrowCursor);
}

TEST(FormHelpKeyboard, PageByLanguage) {
  for (int Language = 1; Language <= 8; ++Language) {
    TLanguageScope Scope(Language);
    const QString File = KeyboardHelpFile();
    EXPECT_TRUE(File.endsWith(Language == 2 ? QStringLiteral("Shortcuts NL.html") : QStringLiteral("Shortcuts EN.html")))
        << Language;
    EXPECT_TRUE(QFileInfo::exists(File)) << File.toStdString();
  }
}

// Ctrl+B clears the measured distance (the Navigation menu's item); the chart bounds have no key.
// The list says so in each of its languages, in the words of the menu item.
TEST(FormHelpKeyboard, CtrlBClearsTheDistanceCalculation) {
  struct Case {
    const char* Name;
    int Language;
    const char* Function;
  } const Cases[] = {{"English", 1, "Clear distance calculation"}, {"Dutch", 2, "Afstandsberekening wissen"},
                     {"German, in English", 3, "Clear distance calculation"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLanguageScope Scope(C.Language);
    TFormHelpKeyboard Form(nullptr, KeyboardHelpFile());
    // The table's cells, one a line: the key's, then its function's.
    QStringList Lines = Form.HTMLViewer->toPlainText().split(u'\n');
    Lines.removeAll(QString());
    ASSERT_EQ(Lines.count(QStringLiteral("Ctrl+B")), 1) << Form.HTMLViewer->toPlainText().toStdString();
    const qsizetype Key = Lines.indexOf(QStringLiteral("Ctrl+B"));
    ASSERT_LT(Key + 1, Lines.size());
    EXPECT_EQ(Lines[Key + 1], QString::fromUtf8(C.Function));
    for (const char* Bounds : {"bounds", "kaartgrenzen"})
      EXPECT_FALSE(Form.HTMLViewer->toPlainText().contains(QLatin1String(Bounds), Qt::CaseInsensitive)) << Bounds;
  }
}

TEST(FormHelpKeyboard, PrintHotSpotInAnyCase) {
  TFormHelpKeyboard Form(nullptr, KeyboardHelpFile());
  EXPECT_TRUE(Form.HTMLViewer->toPlainText().contains(QStringLiteral("F5")));
  for (const char* Name : {"print", "PRINT", "Print"}) {
    QTimer::singleShot(0, [] {
      if (QWidget* W = QApplication::activeModalWidget()) W->close();
    });
    Form.HTMLViewerHotSpotClick(QUrl(QLatin1String(Name)));
  }
  EXPECT_EQ(Form.PrintRequests(), 3);
  // The page's own "Print this page" link, taken with the keyboard as a reader does.
  QTimer::singleShot(0, [] {
    if (QWidget* W = QApplication::activeModalWidget()) W->close();
  });
  QTest::keyClick(Form.HTMLViewer, Qt::Key_Tab);
  QTest::keyClick(Form.HTMLViewer, Qt::Key_Return);
  EXPECT_EQ(Form.PrintRequests(), 4);
}

TEST(FormAbout, Pictures) {
  SaveWindowPictures(QStringLiteral("FrmAbout"), 3, [] { return std::make_unique<TFormAbout>(); });
  SaveWindowPictures(QStringLiteral("FrmHelpKeyboard"), 3,
                     [] { return std::make_unique<TFormHelpKeyboard>(nullptr, KeyboardHelpFile()); });
  // The list's own other language.
  const TLanguageScope Dutch(2);
  TFormHelpKeyboard Form(nullptr, KeyboardHelpFile());
  EXPECT_FALSE(SaveWidgetPicture(Form, QStringLiteral("FrmHelpKeyboard-nl")).isEmpty());
}

}  // namespace
