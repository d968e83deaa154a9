/*
 * Tests the route properties page, which shows one row per imported file with an editable route
 * name and applies that name and a radius to the records. Records() builds five records whose
 * paths give three rows, because two spellings of the same path differ only in case. Edits in the
 * model write the name to every record of that file when ApplyToRecords runs. The radius comes
 * from the page's edit, from the data, or from stored settings read when the page is constructed.
 */
#include <exchange/FraImportPropertiesRoute.h>
#include <exchange/ImportRouteNamesModel.h>

#include <core/AppReg.h>
#include <core/KvEdits.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QRadioButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

std::vector<TPointData> Records() {
  std::vector<TPointData> R;
  // "/a/Out.txt" appears twice and "/A/OUT.TXT" once; all three share one row. "/b/Out.txt" and
  // "/a/Back.txt" each get a row of their own.
  for (const char* File : {"/a/Out.txt", "/a/Out.txt", "/b/Out.txt", "/a/Back.txt", "/A/OUT.TXT"}) {
    TPointData P;
    P.FileName = QString::fromUtf8(File);
    // completeBaseName gives "Out", "Back" or "OUT" as the starting route name.
    P.RouteName = QFileInfo(P.FileName).completeBaseName();
    P.Radius = 25;
    R.push_back(P);
  }
  return R;
}

class TFraImportPropertiesRouteTest : public TKvLibTest {};

TEST_F(TFraImportPropertiesRouteTest, OneRowPerFileAndNamesGoToAllItsRecords) {
  TFrameImportPropertiesRoute Frame;
  // The tester checks the model's consistency on every change that follows and stops the test on
  // the first fault.
  QAbstractItemModelTester Tester(Frame.ListView()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  std::vector<TPointData> R = Records();
  Frame.SetRecords(R);
  const QAbstractItemModel* M = Frame.ListView()->model();
  ASSERT_EQ(M->rowCount(), 3);  // two folders give two rows; case does not count
  // The rows are sorted ascending by name, so "Back" comes before both "Out" rows.
  EXPECT_EQ(M->index(0, 0).data().toString(), "Back");
  EXPECT_EQ(M->headerData(1, Qt::Horizontal).toString(), "File");

  // Clearing a name is refused with the file named; the old name stays.
  const QModelIndex Out = M->index(1, 0);
  {
    EXPECT_FALSE(Frame.ListView()->model()->setData(Out, QString(), Qt::EditRole));
    TMessageAnswer Answer(mbOK);  // the message comes once the edit has ended
    QApplication::processEvents();
    EXPECT_EQ(Answer.Text, "A route name cannot be empty.\r\n\r\nPlease specify a route name for 'Out.txt'.");
  }
  EXPECT_EQ(Out.data().toString(), "Out");
  EXPECT_TRUE(Frame.ListView()->model()->setData(Out, QStringLiteral("Morning"), Qt::EditRole));
  // After the rename, the names are Morning, Out and Back. Sorted descending, the "/b" file's
  // "Out" comes first.
  Frame.ListView()->model()->sort(0, Qt::DescendingOrder);
  EXPECT_EQ(M->index(0, 0).data().toString(), "Out");

  Frame.EditRadius()->SetValue(75);
  Frame.ApplyToRecords(R);
  int Morning = 0;
  for (const TPointData& P : R) {
    Morning += P.RouteName == "Morning";
    EXPECT_EQ(P.Radius, 75);
  }
  // The rename reaches the two "/a/Out.txt" records and the "/A/OUT.TXT" one, which makes three.
  EXPECT_EQ(Morning, 3);
}

TEST_F(TFraImportPropertiesRouteTest, ADisabledDataRadiusIsNeverKept) {
  TFrameImportPropertiesRoute Frame;
  std::vector<TPointData> R = Records();
  // A radius of -1 stands for a record with no radius value in its data.
  R[0].Radius = -1;
  Frame.SetRecords(R);
  Frame.RadioButtonRadiusData()->click();
  EXPECT_FALSE(Frame.EditRadius()->isEnabled());
  // Disabling the data choice while it is checked moves the check to "new" and enables the edit
  // again, so the -1 is replaced by the edit's positive value.
  Frame.SetRadiusDataEnabled(false);
  EXPECT_TRUE(Frame.RadioButtonRadiusNew()->isChecked());
  EXPECT_TRUE(Frame.EditRadius()->isEnabled());
  Frame.ApplyToRecords(R);
  EXPECT_GT(R[0].Radius, 0);
}

TEST_F(TFraImportPropertiesRouteTest, RadiusFromTheSettings) {
  const struct {
    const char* Name;
    double Stored;
    double Default;
    double Expected;
  } Cases[] = {{"stored", 120, 50, 120}, {"too large", 20000, 30, 30}, {"below one", 0.5, 40, 40}};
  for (const auto& C : Cases) {
    IKvError* Error = nullptr;
    AppRegWriteFloat(GetAppReg(), 1, QStringLiteral("Desktop\\Import"), QStringLiteral("Radius"), C.Stored, Error);
    AppRegWriteFloat(GetAppReg(), 1, QStringLiteral("Routes"), QStringLiteral("DefaultRadius"), C.Default, Error);
    // The settings are written before each frame is built, so the constructor reads the values of
    // that case.
    TFrameImportPropertiesRoute Frame;
    // Value() is cast so that both sides of the comparison are double.
    EXPECT_EQ(static_cast<double>(Frame.EditRadius()->Value()), C.Expected) << C.Name;
  }
}

TEST_F(TFraImportPropertiesRouteTest, Pictures) {
  std::vector<TPointData> R = Records();
  SaveWindowPictures(QStringLiteral("ImportPropertiesRoute"), 3, [&] {
    auto Frame = std::make_unique<TFrameImportPropertiesRoute>();
    Frame->resize(684, 400);
    Frame->SetRecords(R);
    return Frame;
  });
}

}  // namespace
