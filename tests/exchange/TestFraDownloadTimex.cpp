/*
 * Tests the page that downloads sessions from a TIMEX data recorder through a TTimexApi bound to
 * the library at HARVEX_FAKE_LOGGER. The fixture also opens that library through a QLibrary to
 * reach its control functions, which set what the next use sees (connected or not, whether reading
 * and clearing work, which image file to serve) and count connects, releases and clears.
 * FakeLoggerReset runs before and after every test so that no setting leaks into the next one. The
 * tests drive Download, selection, clearing, saving and loading, and then check the list model,
 * the messages shown and the counts.
 */
#include <exchange/FraDownloadTimex.h>
#include <exchange/FraTransferSelectDevice.h>
#include <exchange/KvTimex.h>
#include <exchange/TimexSessionListModel.h>

#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/KvMsgBox.h>

#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgTransfer.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLibrary>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtEndian>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The stand-in recorder library, loaded by its absolute path, and its controls.
class TFraDownloadTimexTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // If the library did not load, SetUp stops here and the test body is skipped.
    ASSERT_TRUE(FApi.Loaded());
    // The same path is loaded into the same process, so the control functions act on the library
    // instance that FApi uses.
    FControls.setFileName(QStringLiteral(HARVEX_FAKE_LOGGER));
    Call<void (*)()>("FakeLoggerReset")();
  }
  void TearDown() override {
    Call<void (*)()>("FakeLoggerReset")();
    TKvLibTest::TearDown();
  }
  template <class F>
  F Call(const char* Name) {
    // resolve loads the library on first use; a missing symbol gives nullptr, and the EXPECT
    // reports its name.
    auto Function = reinterpret_cast<F>(FControls.resolve(Name));
    EXPECT_NE(Function, nullptr) << Name;
    return Function;
  }
  void SetImageFile(const QString& File) {
    // The bytes are kept in a member so the pointer passed on stays valid after this function
    // returns.
    FImageFile = File.toLocal8Bit();
    Call<void (*)(const char*)>("FakeLoggerSetImageFile")(FImageFile.constData());
  }
  QStringList Cells(const TFrameDownloadTimex& Page, int Column) {
    QStringList Texts;
    const QAbstractItemModel* Model = Page.ListView()->model();
    for (int Row = 0; Row < Model->rowCount(); ++Row) Texts << Model->index(Row, Column).data().toString();
    return Texts;
  }
  TTimexApi FApi{QStringLiteral(HARVEX_FAKE_LOGGER)};
  QLibrary FControls;
  QByteArray FImageFile;
};

TEST_F(TFraDownloadTimexTest, DownloadListsTheSessions) {
  TFrameDownloadTimex Page(&FApi);
  // The tester checks the model's consistency on every change and aborts the test on the first
  // error.
  QAbstractItemModelTester Tester(Page.ListView()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(Page.PageControl()->tabText(0), QStringLiteral("Session information"));
  EXPECT_EQ(Page.ButtonClearDataRecorder()->text(), QStringLiteral("Clear data recorder"));
  EXPECT_EQ(Page.ButtonLoad()->text(), QStringLiteral("Load"));
  EXPECT_EQ(Page.ButtonSave()->text(), QStringLiteral("Save"));
  EXPECT_TRUE(Page.ButtonLoad()->isHidden());
  EXPECT_TRUE(Page.ButtonSave()->isHidden());
  const QAbstractItemModel* Model = Page.ListView()->model();
  EXPECT_EQ(Model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Start date time"));
  EXPECT_EQ(Model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("End date time"));
  EXPECT_EQ(Model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Profile"));

  EXPECT_TRUE(Page.Download());
  ASSERT_EQ(Model->rowCount(), 2);
  // The expected times are the first session at 10:00 UTC and the second 5400 s later at 11:30,
  // with the first ending 14 s after its start, all shown in the local short format.
  const QDateTime Start(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC);
  EXPECT_EQ(Cells(Page, 0), QStringList({QLocale().toString(Start, QLocale::ShortFormat),
                                         QLocale().toString(Start.addSecs(5400), QLocale::ShortFormat)}));
  EXPECT_EQ(Cells(Page, 1).at(0), QLocale().toString(Start.addSecs(14), QLocale::ShortFormat));
  EXPECT_EQ(Cells(Page, 2), QStringList({"2", "7"}));
  // StripeRole alternates by row: false for row 0, true for row 1.
  EXPECT_FALSE(Model->index(0, 0).data(TGroupedTreeModel::StripeRole).toBool());
  EXPECT_TRUE(Model->index(1, 0).data(TGroupedTreeModel::StripeRole).toBool());
  // One Download means one connect and one release.
  EXPECT_EQ(Call<int32_t (*)()>("FakeLoggerConnects")(), 1);
  EXPECT_EQ(Call<int32_t (*)()>("FakeLoggerReleases")(), 1);
}

TEST_F(TFraDownloadTimexTest, SelectedSessionsAreIndependentCopiesInListOrder) {
  TFrameDownloadTimex Page(&FApi);
  ASSERT_TRUE(Page.Download());
  Page.show();
  QTreeView* View = Page.ListView();
  // Chosen bottom row first, then the top one with Ctrl: the copies still come in list order.
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(View->model()->index(1, 0)).center());
  QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    View->visualRect(View->model()->index(0, 0)).center());
  std::vector<TTimexSession> List;
  // GetSelectedSessions appends to the list, so one existing entry plus two selected sessions
  // gives 3.
  List.emplace_back();  // the caller's own entry stays
  EXPECT_TRUE(Page.GetSelectedSessions(List));
  ASSERT_EQ(List.size(), 3u);
  // List[1] is the top row's session.
  EXPECT_EQ(List[1].Name, QStringLiteral("2026-06-01, 10.00.00"));
  EXPECT_EQ(List[1].Records.size(), 4u);
  EXPECT_EQ(List[2].Profile, 7);
  // A new download replaces the page's sessions; the copies keep theirs.
  SetImageFile(TestDataPath(QStringLiteral("timex/none.img")));
  EXPECT_TRUE(Page.Download());
  EXPECT_EQ(Page.Timex().GetSessionCount(), 0);
  // The copy still has its four records after the page's sessions were replaced.
  EXPECT_EQ(List[1].Records.size(), 4u);
}

TEST_F(TFraDownloadTimexTest, RecorderNotConnectedOrFailing) {
  TFrameDownloadTimex Page(&FApi);
  Call<void (*)(int32_t)>("FakeLoggerSetConnected")(0);
  {
    TMessageAnswer Answer;
    EXPECT_FALSE(Page.Download());
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_EQ(Answer.Text, QStringLiteral("The TIMEX datarecorder is not connected!"));
  }
  Call<void (*)(int32_t)>("FakeLoggerSetConnected")(1);
  // The recorder is connected but the read fails; the message is expected to carry the error
  // number.
  Call<void (*)(int32_t)>("FakeLoggerSetReadWorks")(0);
  {
    TMessageAnswer Answer;
    EXPECT_FALSE(Page.Download());
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_TRUE(Answer.Text.contains(QStringLiteral("error 17"))) << Answer.Text.toStdString();
  }
  // A failed read leaves the list empty.
  EXPECT_EQ(Page.ListView()->model()->rowCount(), 0);
  EXPECT_EQ(Call<int32_t (*)()>("FakeLoggerReleases")(), 1);  // released after the failed read too
}

TEST_F(TFraDownloadTimexTest, DamagedImageListsTheSessionsBefore) {
  QByteArray Image = ReadFileBytes(TestDataPath(QStringLiteral("timex/recorder.img")));
  Image += QByteArray::fromHex("000000ff09");  // a third session longer than the image
  const QString File = FHome + QStringLiteral("/damaged.img");
  ASSERT_TRUE(WriteFileBytes(File, Image));
  SetImageFile(File);
  TFrameDownloadTimex Page(&FApi);
  TMessageAnswer Answer;
  // A damaged image still counts as a successful Download, with one warning.
  EXPECT_TRUE(Page.Download());
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_TRUE(Answer.Text.startsWith(QStringLiteral("The recorder's data is damaged: only the first 2 session(s)")))
      << Answer.Text.toStdString();
  EXPECT_EQ(Page.ListView()->model()->rowCount(), 2);
}

TEST_F(TFraDownloadTimexTest, ClearDataRecorderAsksAndTells) {
  TFrameDownloadTimex Page(&FApi);
  Page.show();
  // Each case sets whether clearing works, the answer given to the question, the expected clear
  // count and the follow-up message, or none.
  struct TCase {
    const char* Name;
    bool Works;
    TMsgDlgBtn Answer;
    int Clears;
    const char* Told;
  } const Cases[] = {
      {"no", true, mbNo, 0, nullptr},
      {"yes, cleared", true, mbYes, 1, "Memory Cleared"},
      {"yes, failing", false, mbYes, 1, "Clearing Device Memory Unsuccessful!"},
  };
  for (const TCase& C : Cases) {
    // A reset per case makes the clear count start from zero.
    Call<void (*)()>("FakeLoggerReset")();
    Call<void (*)(int32_t)>("FakeLoggerSetClearWorks")(C.Works);
    QString Question;
    QStringList Told;
    // The outer timer answers the question. On Yes it first queues an inner timer, which is
    // pending when the follow-up message's own modal loop starts, and that timer reads the message
    // and presses OK. Captures by reference are valid because both timers fire inside the
    // mouseClick below.
    QTimer::singleShot(0, [&] {
      auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
      if (!Form) return;
      Question = Form->Message()->text();
      if (C.Answer == mbYes) QTimer::singleShot(0, [&] {
          if (auto* Next = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
            Told << Next->Message()->text();
            Next->Button(mbOK)->click();
          }
        });
      Form->Button(C.Answer)->click();
    });
    QTest::mouseClick(Page.ButtonClearDataRecorder(), Qt::LeftButton);
    EXPECT_EQ(Question, QStringLiteral("Do you want to clear the data on the device?")) << C.Name;
    EXPECT_EQ(Call<int32_t (*)()>("FakeLoggerClears")(), C.Clears) << C.Name;
    EXPECT_EQ(Told, C.Told ? QStringList{QString::fromLatin1(C.Told)} : QStringList{}) << C.Name;
  }
}

TEST_F(TFraDownloadTimexTest, SaveAndLoadKeepTheImage) {
  TFrameDownloadTimex Page(&FApi);
  ASSERT_TRUE(Page.Download());
  const QString File = FHome + QStringLiteral("/recorder.tgd");
  // Saves the downloaded image to a .tgd file.
  Page.SaveFile(File);
  SetImageFile(TestDataPath(QStringLiteral("timex/none.img")));
  ASSERT_TRUE(Page.Download());
  EXPECT_EQ(Page.ListView()->model()->rowCount(), 0);
  // Loading restores the saved image byte for byte, with both sessions.
  Page.LoadFile(File);
  EXPECT_EQ(Page.ListView()->model()->rowCount(), 2);
  EXPECT_EQ(Page.Timex().Image(), ReadFileBytes(TestDataPath(QStringLiteral("timex/recorder.img"))));
  // A file that is no recorder file is refused with its name, and the list stays.
  const QString Other = FHome + QStringLiteral("/other.tgd");
  // The content is not a recorder file.
  ASSERT_TRUE(WriteFileBytes(Other, "GPX or anything else, long enough"));
  TMessageAnswer Answer;
  Page.LoadFile(Other);
  EXPECT_EQ(Answer.Shown, 1);
  // The refusal names the file.
  EXPECT_TRUE(Answer.Text.contains(Other)) << Answer.Text.toStdString();
  EXPECT_EQ(Page.ListView()->model()->rowCount(), 2);
  // Saving into a folder that does not exist says so.
  TMessageAnswer SaveAnswer;
  Page.SaveFile(FHome + QStringLiteral("/missing/x.tgd"));
  EXPECT_EQ(SaveAnswer.Shown, 1);
}

TEST_F(TFraDownloadTimexTest, DevicePageOffersTheRecorderOnlyWithItsLibrary) {
  TKvPtr<INavMsgDeviceManager> Manager(NavMsgDeviceManagerCreate());
  INavMsgTransferDevice* Device = Manager->GetTransferDevice();
  // The program's own library folder holds no recorder library by default.
  TFrameTransferSelectDevice Absent(2, Device, TimexLoggerLoaded());
  EXPECT_FALSE(Absent.PanelTimex()->isVisibleTo(&Absent));
  // Even with the library loaded, the panel shows for kind 2 but not for kind 3.
  TFrameTransferSelectDevice Upload(3, Device, FApi.Loaded());
  EXPECT_FALSE(Upload.PanelTimex()->isVisibleTo(&Upload));
  TFrameTransferSelectDevice Present(2, Device, FApi.Loaded());
  ASSERT_TRUE(Present.PanelTimex()->isVisibleTo(&Present));
  Present.RadioButtonTimex()->click();
  // Picking the recorder's radio makes the page's choice 3.
  EXPECT_EQ(Present.GetChoice(), 3);
}

TEST_F(TFraDownloadTimexTest, Pictures) {
  QByteArray Image;
  const QByteArray One = ReadFileBytes(TestDataPath(QStringLiteral("timex/recorder.img")));
  // Four copies of the image give the list enough rows for row 2 to exist.
  for (int I = 0; I < 4; ++I) Image += One;
  const QString File = FHome + QStringLiteral("/many.img");
  ASSERT_TRUE(WriteFileBytes(File, Image));
  SetImageFile(File);
  SaveWindowPictures(QStringLiteral("DownloadTimex"), 4, [this] {
    auto Page = std::make_unique<TFrameDownloadTimex>(&FApi);
    Page->Download();
    // Row 2 is selected across all its columns for the picture.
    Page->ListView()->selectionModel()->select(Page->ListView()->model()->index(2, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Page->resize(664, 410);
    return Page;
  });
}

}  // namespace
