/*
 * Tests for the GRIB download dialog and for the parsing and editing frames of its post
 * parameters. The fixture runs a local HTTP server, which answers the encoded source-list request
 * with FSources and any other request to the service script with FNameReply. It also serves a file
 * path that the tests load with fixture GRIB data or with broken, cut-off or oversized replies.
 * The service URL, destination folder and selected source are written to the application registry
 * before each dialog is built. ShowGRIBDownload is called with index -1 for a new download, or
 * with a manager index to update that file. The tests check what the user is told, what the GRIB
 * manager holds and what stays in the destination folder, including the case of a destination on a
 * share that no longer answers.
 */
#include <core/AppReg.h>
#include <core/FrmWorkProgress.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvEdits.h>
#include <core/KvLibNavigation.h>
#include <core/KvShellView.h>
#include <exchange/FrmGRIBDownload.h>
#include <exchange/GRIBPostParams.h>
#include <exchange/KvServiceClient.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/geo/KvGeoDatum.h>
#include <kvlib/geo/KvGeoRef.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "LocalHttpServer.h"
#include "support/BrowseFolderShown.h"
#include "support/MessageAnswer.h"
#include "support/SwitchableShare.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Root argument passed to every registry call in this file.
constexpr int RootProgram = 1;

TEST(GRIBPostParam, ReadsItsKindOptionsAndValue) {
  // The stored value "1" is read as an index into the options, so Index is 1 and GetValue(-1)
  // gives the option there, "2".
  const TPostParam Combo(QStringLiteral("res"), QStringLiteral("1"), QStringLiteral("combo:1;2;3"));
  EXPECT_EQ(Combo.Kind, TPostParam::KindCombo);
  EXPECT_EQ(Combo.Options, (QStringList{"1", "2", "3"}));
  EXPECT_EQ(Combo.Index, 1);
  EXPECT_EQ(Combo.GetValue(-1), QStringLiteral("2"));
  // Empty or unreadable stored values select nothing instead of failing.
  EXPECT_EQ(TPostParam(QStringLiteral("res"), QString(), QStringLiteral("combo:1;2")).Index, -1);
  EXPECT_EQ(TPostParam(QStringLiteral("res"), QStringLiteral("x"), QStringLiteral("combo:1;2")).Index, -1);
  // Kinds are matched case-sensitively: "Geo" is not recognised, while "geo" is.
  EXPECT_EQ(TPostParam(QStringLiteral("lat1"), QStringLiteral("5"), QStringLiteral("Geo")).Kind, TPostParam::KindNone);
  EXPECT_EQ(TPostParam(QStringLiteral("lat1"), QStringLiteral("5"), QStringLiteral("geo")).GetValue(), QStringLiteral("5"));
  EXPECT_EQ(TPostParam({}, {}, {}).Kind, TPostParam::KindNone);
  // Spaces and semicolons both separate options, and quotes keep a space inside one: "a b;\"c
  // d\";e" gives a, b, c d, e.
  EXPECT_EQ(SplitDelimitedOptions(QStringLiteral("a b;\"c d\";e")), (QStringList{"a", "b", "c d", "e"}));
}

TEST(GRIBPostParam, TheCheckFrameShowsKnownOptionsAndJoinsTheCheckedOnes) {
  // Value "rain" checks only the second of three boxes.
  TPostParam Param(QStringLiteral("params"), QStringLiteral("rain"), QStringLiteral("check:pressure;rain;wind"));
  TFrameGRIBParamCheck Frame(nullptr, &Param);
  int Changes = 0;
  Frame.OnChange = [&Changes](TFrameGRIBParam*) { ++Changes; };
  ASSERT_EQ(Frame.Boxes().size(), 3u);
  EXPECT_EQ(Frame.Boxes()[0]->text(), QStringLiteral("Air pressure"));
  EXPECT_EQ(Frame.Boxes()[1]->text(), QStringLiteral("Precipitation"));
  EXPECT_EQ(Frame.Boxes()[2]->text(), QStringLiteral("Wind"));
  EXPECT_FALSE(Frame.Boxes()[0]->isChecked());
  EXPECT_TRUE(Frame.Boxes()[1]->isChecked());
  QTest::mouseClick(Frame.Boxes()[0], Qt::LeftButton);
  // Checking "pressure" rewrites Value with the checked options in option order, and fires
  // OnChange once.
  EXPECT_EQ(Param.Value, QStringLiteral("pressure;rain"));
  EXPECT_EQ(Changes, 1);
}

TEST(GRIBPostParam, TheGeoFrameWritesDecimalDegrees) {
  // The unreadable value "x" is replaced once the edit is left.
  TPostParam Param(QStringLiteral("long2"), QStringLiteral("x"), QStringLiteral("geo"));
  TFrameGRIBParamGeo Frame(nullptr, &Param);
  EXPECT_EQ(Frame.LabelParam()->text(), QStringLiteral("Longitude 2:"));
  // 4.5 degrees in radians; leaving the edit writes it as "4.5".
  Frame.EditValue()->SetValue(4.5 * 0.017453292519943295);
  Frame.EditValue()->OnExit();
  EXPECT_EQ(Param.Value, QStringLiteral("4.5"));
}

// One newline-separated source record with the given Id, server URL, Name and Kind in it, and
// fixed parameters days and interval with their combo options.
QByteArray Source(int Id, const QByteArray& Name, const QByteArray& Server, int Kind) {
  return QByteArray::number(Id) + "\n0\n1\ndays, interval\ncombo:1;2;3, combo:3;6\n" + Server + "\n\n\n" + Name +
         "\n1, 0\n" + QByteArray::number(Kind) + "\n0\n";
}

// A GRIB service on a local server: source 3 is hidden and comes first, source 2 is listed.
class GRIBDownloadDialog : public TNavEnvTest {
 protected:
  void SetUp() override {
    TNavEnvTest::SetUp();
    const QByteArray Server = FServer.Url("");
    // Two records, source 3 before source 2, with the reply ended by byte 0xFF.
    FSources = "0\n2\n" + Source(3, "Hidden", Server, 8) + Source(2, "Atlantic", Server, 0) + "\xFF";
    // Every request other than the source list gets FNameReply, so NameReply must be set before
    // any Download click.
    FServer.SetHandler("/grib/grib.php", [this](const QByteArray& Body) {
      return TLocalHttpServer::Reply(200, Body == ServiceEncodeRequest("c=rs2") ? FSources : FNameReply);
    });
    FServer.SetReply("/files/f.grb", TLocalHttpServer::Reply(200, ReadFileBytes(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb"))));
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), RootProgram, QStringLiteral("Services"), QStringLiteral("GRIBURL"),
                      QString::fromLatin1(FServer.Url("/grib/grib.php")), Error);
    ASSERT_EQ(Error, nullptr);
    AppRegWriteString(GetAppReg(), RootProgram, QStringLiteral("GRIB\\Download"), QStringLiteral("Destination"), FDest.path(), Error);
    ASSERT_EQ(Error, nullptr);
    AppRegWriteInteger(GetAppReg(), RootProgram, QStringLiteral("GRIB\\Download"), QStringLiteral("Source"), 2, Error);
    ASSERT_EQ(Error, nullptr);
  }
  // A file downloaded before (its source 2) at Copy in the manager; Index: where it went.
  // The destination kept on Share, which then stops answering (and answers again after two minutes
  // at the latest: what waits for it fails on its answer).
  void KeepDestinationOnADeadShare(TSwitchableShare& Share) {
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), RootProgram, QStringLiteral("GRIB\\Download"), QStringLiteral("Destination"),
                      Share.Path(), Error);
    ASSERT_EQ(Error, nullptr);
    // Keeps the share silent for up to 120 seconds.
    Share.StopAnswering(120);
  }
  // Copies the fixture to Copy and adds it to the manager, where Index receives its position;
  // source 2 marks it as a download from the listed source, so it can be updated.
  void AddDownloaded(const QString& Copy, int32_t& Index) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb"), Copy));
    IKvError* Error = nullptr;
    ASSERT_EQ(AddGRIBFile(FEnv->GRIBManager.get(), Copy, Index, 0, Error), GRIBErrorNone);
    FEnv->GRIBManager->GetFile(Index)->SetSource(2);
  }
  void NameReply(const QByteArray& Path) {
    // A name reply of the form "0", the path, then byte 0xFF.
    FNameReply = "0\n" + Path + "\n\xFF";
  }
  // A new download of /files/f.grb in the dialog, once it has its sources; what the user is told.
  QStringList DownloadTold() {
    // Builds a dialog, waits until the source list has arrived, clicks Download, and collects
    // auto-answered messages until one is shown and the dialog is idle again.
    TFormGRIBDownload Form(FEnv.get(), -1, nullptr);
    EXPECT_TRUE(WaitUntil([&Form] { return !Form.IsBusy(); }));
    NameReply("/files/f.grb");
    TMessageAutoAnswer Answers;
    QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&Form, &Answers] { return !Answers.Texts.isEmpty() && !Form.IsBusy(); }));
    return Answers.Texts;
  }
  // Clicks Download once the open dialog has its sources.
  void ClickDownloadWhenReady() {
    // ShowGRIBDownload blocks in its modal loop, so a heap timer polls every 20 ms and deletes
    // itself after its single click.
    auto* Poll = new QTimer;
    QObject::connect(Poll, &QTimer::timeout, Poll, [this, Poll] {
      auto* Form = qobject_cast<TFormGRIBDownload*>(QApplication::activeModalWidget());
      if (!Form || Form->IsBusy()) return;
      // Records what the dialog listed and selected before the download starts.
      FListed = Form->SourceList()->count();
      FSelected = Form->SourceList()->currentText();
      NameReply("/files/f.grb");
      QTest::mouseClick(Form->ButtonDownload(), Qt::LeftButton);
      Poll->deleteLater();
    });
    Poll->start(20);
  }

  TLocalHttpServer FServer;
  QByteArray FSources;
  QByteArray FNameReply;
  QTemporaryDir FDest;
  int FListed = -1;
  QString FSelected;
};

TEST_F(GRIBDownloadDialog, DownloadsAFileOfTheListedSourceAndAddsIt) {
  IGRIBManager* Manager = FEnv->GRIBManager.get();
  TMessageAutoAnswer Answers;
  ClickDownloadWhenReady();
  EXPECT_TRUE(ShowGRIBDownload(FEnv.get(), -1, nullptr));
  // Only one of the two sources is listed, and the registry's source 2, "Atlantic", is selected.
  EXPECT_EQ(FListed, 1);
  EXPECT_EQ(FSelected, QStringLiteral("Atlantic"));
  EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral("GRIB file downloaded and added.")});
  ASSERT_EQ(Manager->GetCount(), 1);
  IGRIBFile* File = Manager->GetFile(0);
  EXPECT_EQ(File->GetSource(), 2);
  EXPECT_EQ(GetGRIBFileSource(File), QStringLiteral("2, 3"));
  // New downloads are stored in the destination under a UGRIB_ prefix.
  EXPECT_TRUE(GetGRIBFileName(File).startsWith(FDest.path() + QStringLiteral("/UGRIB_")));

  // The update fetches a new file from the same source and replaces the old one, keeping its looks.
  File->GetParameter(0)->SetActive(false);
  const int32_t Kind = File->GetParameter(0)->GetKind();
  const QString OldName = GetGRIBFileName(File);
  Answers.Texts.clear();
  NameReply("/files/f.grb");
  // Index 0 turns the dialog into an update of that file.
  EXPECT_TRUE(ShowGRIBDownload(FEnv.get(), 0, nullptr));
  EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral("GRIB file updated.")});
  // The last request was the file's GET, which has an empty body.
  EXPECT_EQ(FServer.LastBody(), QByteArray());  // the file's GET
  ASSERT_EQ(Manager->GetCount(), 1);
  EXPECT_NE(GetGRIBFileName(Manager->GetFile(0)), OldName);
  EXPECT_FALSE(Manager->GetFile(0)->FindParameter(Kind)->IsActive());
  EXPECT_EQ(Manager->GetFile(0)->GetSource(), 2);
}

TEST_F(GRIBDownloadDialog, AnUpdateThatCannotBeReadIsNoSuccess) {
  IGRIBManager* Manager = FEnv->GRIBManager.get();
  const QString Copy = FDest.path() + QStringLiteral("/old.grb");
  int32_t Index = -1;
  ASSERT_NO_FATAL_FAILURE(AddDownloaded(Copy, Index));
  // The file path now serves bytes that are not GRIB, so the update fails and the old file stays
  // listed.
  FServer.SetReply("/files/f.grb", TLocalHttpServer::Reply(200, "not a GRIB file"));
  NameReply("/files/f.grb");
  TMessageAutoAnswer Answers;
  EXPECT_FALSE(ShowGRIBDownload(FEnv.get(), Index, nullptr));
  EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral(
                               "An error occurred while reading the downloaded GRIB file. It could be corrupt or not supported.")});
  ASSERT_EQ(Manager->GetCount(), 1);
  EXPECT_EQ(GetGRIBFileName(Manager->GetFile(0)), Copy);
}

// The downloaded file loads off the UI thread with a progress window: its Cancel leaves the
// manager as it was and the downloaded file on disk.
TEST_F(GRIBDownloadDialog, CancelWhileTheDownloadedFileLoadsChangesNothing) {
  IGRIBManager* Manager = FEnv->GRIBManager.get();
  const QString Copy = FDest.path() + QStringLiteral("/old.grb");
  int32_t Index = -1;
  ASSERT_NO_FATAL_FAILURE(AddDownloaded(Copy, Index));
  // A large file keeps loading long enough for the canceller's 5 ms polls to find the progress
  // window with Cancel enabled.
  FServer.SetReply("/files/f.grb", TLocalHttpServer::Reply(200, ReadFileBytes(QStringLiteral(HARVEX_GRIB_FIXTURES "/large.grb"))));
  NameReply("/files/f.grb");
  bool Cancelled = false;
  QTimer Canceller;
  QObject::connect(&Canceller, &QTimer::timeout, [&Cancelled] {
    for (QWidget* Window : QApplication::topLevelWidgets())
      if (auto* Progress = qobject_cast<TFormWorkProgress*>(Window); Progress && Progress->ButtonCancel()->isEnabled()) {
        Progress->ButtonCancel()->click();
        Cancelled = true;
      }
  });
  Canceller.start(5);
  TMessageAutoAnswer Answers;
  EXPECT_FALSE(ShowGRIBDownload(FEnv.get(), Index, nullptr));
  EXPECT_TRUE(Cancelled);
  EXPECT_EQ(Answers.Texts, QStringList());
  ASSERT_EQ(Manager->GetCount(), 1);
  EXPECT_EQ(GetGRIBFileName(Manager->GetFile(0)), Copy);
  EXPECT_EQ(QDir(FDest.path()).entryList({QStringLiteral("UGRIB_*")}, QDir::Files).size(), 1);
}

// A chunked reply that the server closes in good order before its last chunk, whether what came
// is a whole GRIB file or part of one: the user is told, nothing of it stays in the folder and the
// GRIB manager gets nothing, in a new download and in an update.
TEST_F(GRIBDownloadDialog, ADownloadCutOffIsRefusedAndListsNothing) {
  const QByteArray Grib = ReadFileBytes(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb"));
  ASSERT_GT(Grib.size(), 2);
  // One chunk headed by its size in hex, without the closing zero-size chunk, so the reply is cut
  // off even when every byte of the file arrived.
  const auto Chunked = [](const QByteArray& Bytes) {
    return "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
           QByteArray::number(Bytes.size(), 16) + "\r\n" + Bytes + "\r\n";
  };
  const QString Told = QStringLiteral("The download ended before the whole GRIB file had arrived. Nothing of it was kept; please try again.");
  // Once with the whole file, once with its first half.
  for (const QByteArray& Raw : {Chunked(Grib), Chunked(Grib.left(Grib.size() / 2))}) {
    FServer.SetReply("/files/f.grb", Raw);
    EXPECT_EQ(DownloadTold(), QStringList{Told});
    EXPECT_EQ(FEnv->GRIBManager->GetCount(), 0);
    // Hidden files count too, so no partly written file may stay behind.
    EXPECT_EQ(QDir(FDest.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  }
  const QString Copy = FDest.path() + QStringLiteral("/old.grb");
  int32_t Index = -1;
  ASSERT_NO_FATAL_FAILURE(AddDownloaded(Copy, Index));
  FServer.SetReply("/files/f.grb", Chunked(Grib));
  NameReply("/files/f.grb");
  TMessageAutoAnswer Answers;
  // The update is refused too, and the old file stays listed and on disk as the only file.
  EXPECT_FALSE(ShowGRIBDownload(FEnv.get(), Index, nullptr));
  EXPECT_EQ(Answers.Texts, QStringList{Told});
  ASSERT_EQ(FEnv->GRIBManager->GetCount(), 1);
  EXPECT_EQ(GetGRIBFileName(FEnv->GRIBManager->GetFile(0)), Copy);
  EXPECT_EQ(QDir(FDest.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.grb")});
}

// A file the server declares larger than the limit is named as such, and not fetched.
TEST_F(GRIBDownloadDialog, AFileDeclaredTooLargeIsNamedSo) {
  // 300000000 bytes is above 256 MiB (268435456); the body is just four bytes.
  FServer.SetReply("/files/f.grb", "HTTP/1.1 200 X\r\nContent-Length: 300000000\r\nConnection: close\r\n\r\nGRIB");
  EXPECT_EQ(DownloadTold(), QStringList{QStringLiteral("The GRIB file on the server is larger than 256 MiB, far larger "
                                                      "than a GRIB file of a sailing area, and was not downloaded.")});
  EXPECT_EQ(FEnv->GRIBManager->GetCount(), 0);
  EXPECT_EQ(QDir(FDest.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(GRIBDownloadDialog, AServerErrorIsShownAndClosesTheDialog) {
  // The source list request already fails, so the dialog shows the error and closes without a
  // download.
  FServer.SetHandler("/grib/grib.php", [](const QByteArray&) { return TLocalHttpServer::Reply(503, "busy"); });
  TMessageAutoAnswer Answers;
  EXPECT_FALSE(ShowGRIBDownload(FEnv.get(), -1, nullptr));
  ASSERT_EQ(Answers.Texts.size(), 1);
  EXPECT_TRUE(Answers.Texts[0].startsWith(QStringLiteral("The GRIB Server could not fulfill the request")));
}

TEST_F(GRIBDownloadDialog, Pictures) {
  SaveWindowPictures(QStringLiteral("GRIBDownload"), 4, [this]() -> std::unique_ptr<QWidget> {
    auto Form = std::make_unique<TFormGRIBDownload>(FEnv.get(), -1, nullptr);
    WaitUntil([&Form] { return !Form->IsBusy(); });
    return Form;
  });
}

}  // namespace

namespace {

TEST_F(GRIBDownloadDialog, TheAreaSwitchCopiesTheChartViewWidenedByHalfADegree) {
  const QByteArray Server = FServer.Url("");
  // One source with four geo edges and a days combo.
  FSources = "0\n1\n1\n0\n1\nlat1,lat2,long1,long2,days\ngeo,geo,geo,geo,combo:1;2\n" + Server +
             "\n\n\nWorld\n0,0,0,0,0\n0\n0\n\xFF";
  IKvError* Error = nullptr;
  AppRegWriteInteger(GetAppReg(), RootProgram, QStringLiteral("GRIB\\Download"), QStringLiteral("Source"), 1, Error);
  TKvPtr<IGeodeticRef> Ref(GeodeticRefInitMercator(0, GeodeticsGetGlobals().DefaultDatum, Error));
  ASSERT_TRUE(Ref);
  TKvPtr<IGeodeticCalibration> Calibration(GeodeticCalibrationCreate());
  // A calibration of an 800 by 600 pixel chart view; A and B are the geographic points of its area
  // corners.
  ASSERT_TRUE(Calibration->SetFrom2Points({0, 0}, {800, 600}, {-100000, 6000000}, {1500000, 4800000}, 800, 600, *Ref, Error));
  TGeoPoint A;
  TGeoPoint B;
  ASSERT_TRUE(Calibration->PixelToGeo(Calibration->GetAreaCornerA(), A));
  ASSERT_TRUE(Calibration->PixelToGeo(Calibration->GetAreaCornerB(), B));
  // Radians to degrees, 180/π.
  const double Deg = 57.29577951308232;
  const auto Text = [](double Degrees) { return QString::number(Degrees, 'f', 1); };
  // North, south, west, east, each widened outwards by 0.5 degree and written with one decimal: a
  // north edge of 47.23° gives "47.7".
  const QStringList Expected = {Text(std::max(A.Latitude, B.Latitude) * Deg + 0.5), Text(std::min(A.Latitude, B.Latitude) * Deg - 0.5),
                                Text(std::min(A.Longitude, B.Longitude) * Deg - 0.5), Text(std::max(A.Longitude, B.Longitude) * Deg + 0.5)};

  TFormGRIBDownload Form(FEnv.get(), -1, Calibration.get());
  ASSERT_TRUE(WaitUntil([&Form] { return !Form.IsBusy(); }));
  ASSERT_EQ(Form.Frames().size(), 6u);  // the switch, four edges, the days
  QStringList Values;
  for (size_t I = 1; I <= 4; ++I) {
    Values << Form.Frames()[I]->Param()->Value;
    // The copied edges are locked, while the days frame stays editable.
    EXPECT_FALSE(Form.Frames()[I]->isEnabled());
  }
  EXPECT_EQ(Values, Expected);
  EXPECT_TRUE(Form.Frames()[5]->isEnabled());
  // The copied area is not stored as the source's values.
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), RootProgram, QStringLiteral("GRIB\\Download\\Values"), QStringLiteral("1"), QStringLiteral("none")),
            QStringLiteral("none"));
}

}  // namespace

namespace {

TEST_F(GRIBDownloadDialog, CancelDuringTheFileNameRequestReturnsToIdleAndDownloadsNothing) {
  TFormGRIBDownload Form(FEnv.get(), -1, nullptr);
  ASSERT_TRUE(WaitUntil([&Form] { return !Form.IsBusy(); }));
  NameReply("/files/f.grb");
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  EXPECT_TRUE(Form.IsBusy());
  // While busy, the Download button turns into Cancel, and a second click cancels.
  EXPECT_EQ(Form.ButtonDownload()->text(), QStringLiteral("Cancel"));
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  EXPECT_FALSE(Form.IsBusy());
  // Waits 300 ms with a predicate that never holds, so a late reply would have time to restart the
  // download.
  WaitUntil([] { return false; }, 300);
  EXPECT_FALSE(Form.IsBusy());
  EXPECT_EQ(QDir(FDest.path()).entryList(QDir::Files), QStringList());
  EXPECT_EQ(FEnv->GRIBManager->GetCount(), 0);
}

// The destination kept on a share that has since stopped answering: the folder dialog opens at
// home, and a download there is refused with the reason before the server is asked.
TEST_F(GRIBDownloadDialog, ADestinationOnAShareThatStoppedAnsweringIsBrowsedFromHomeAndRefusedWithTheReason) {
  TSwitchableShare Share(FDest.path());
  // The test needs a FUSE mount and is skipped without one.
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  ASSERT_NO_FATAL_FAILURE(KeepDestinationOnADeadShare(Share));
  TFormGRIBDownload Form(FEnv.get(), -1, nullptr);
  ASSERT_TRUE(WaitUntil([&Form] { return !Form.IsBusy(); }));
  EXPECT_EQ(Form.EditDestination()->text(), Share.Path());
  // Browse opens at the home folder, with a trailing slash, and leaves the kept destination in the
  // edit.
  EXPECT_EQ(FolderShownOnBrowse([&] { Form.ButtonBrowse()->click(); }), QDir::homePath() + u'/');
  EXPECT_EQ(Form.EditDestination()->text(), Share.Path());
  // Request count before the click; the same count afterwards proves the server was never asked.
  const int Asked = FServer.Requests();
  NameReply("/files/f.grb");
  TMessageAutoAnswer Answers;
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&Answers] { return !Answers.Texts.isEmpty(); }));
  EXPECT_TRUE(Answers.Texts[0].startsWith(
      QStringLiteral("The folder \"%1\" did not answer within 2 seconds.").arg(Share.Path())))
      << Answers.Texts[0].toStdString();
  EXPECT_FALSE(Form.IsBusy());
  EXPECT_EQ(FServer.Requests(), Asked);
}

// An update of a file downloaded before, with the destination kept on a share that has since
// stopped answering: refused with the reason, the file left as it was.
TEST_F(GRIBDownloadDialog, AnUpdateWhoseDestinationDoesNotAnswerIsRefusedWithTheReason) {
  int32_t Index = -1;
  // The old file is added while the folder still answers, and only then is the share made silent.
  ASSERT_NO_FATAL_FAILURE(AddDownloaded(FDest.path() + QStringLiteral("/old.grb"), Index));
  TSwitchableShare Share(FDest.path());
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  ASSERT_NO_FATAL_FAILURE(KeepDestinationOnADeadShare(Share));
  NameReply("/files/f.grb");
  TMessageAutoAnswer Answers;
  EXPECT_FALSE(ShowGRIBDownload(FEnv.get(), Index, nullptr));
  ASSERT_EQ(Answers.Texts.size(), 1);
  EXPECT_TRUE(Answers.Texts[0].startsWith(
      QStringLiteral("The folder \"%1\" did not answer within 2 seconds.").arg(Share.Path())))
      << Answers.Texts[0].toStdString();
  ASSERT_EQ(FEnv->GRIBManager->GetCount(), 1);
  EXPECT_EQ(GetGRIBFileName(FEnv->GRIBManager->GetFile(0)), FDest.path() + QStringLiteral("/old.grb"));
}

}  // namespace
