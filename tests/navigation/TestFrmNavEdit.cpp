/*
 * Tests the two navigation value dialogs. TFormNavEdit shows angle, speed and distance rows chosen
 * by NavEdit flags. It converts between radians, metres per second and metres and the shown
 * degrees and units, and it returns hidden values unchanged. EditNavValues runs the dialog modally
 * and writes back only on OK. TFormNavEditGRIB adds manual/GRIB source radios that enable or
 * disable the edits.
 */
#include <navigation/FrmNavEdit.h>

#include <core/KvEdits.h>
#include <kvlib/geo/KvUnitConvert.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

TEST(FormNavEdit, RowsFollowTheFlagsAndHiddenValuesComeBackUnchanged) {
  // With the speed row hidden, 2.57 comes back exactly. The distance, 1852 m shown as 1.0 nautical
  // mile, passes through the text and is only checked to within 0.5 m.
  TFormNavEdit Form(QStringLiteral("PORT"), 0.5f, 2.57f, 1852.0f, UnitKnot, UnitNauticalMile,
                    NavEditAngle | NavEditDistance);
  Form.show();
  QApplication::processEvents();
  EXPECT_TRUE(Form.PanelSpeed->isHidden());
  EXPECT_FALSE(Form.PanelAngle->isHidden());
  EXPECT_FALSE(Form.PanelDistance->isHidden());
  EXPECT_LT(Form.PanelAngle->y(), Form.PanelDistance->y());
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("PORT"));
  Form.accept();
  EXPECT_EQ(Form.Speed(), 2.57f);
  EXPECT_NEAR(Form.Distance(), 1852.0f, 0.5f) << "shown as 1.0 nmile and read back";
}

TEST(FormNavEdit, SpeedRowSitsAboveTheAngleRow) {
  TFormNavEdit Form(QStringLiteral("X"), 0, 0, 0, UnitKnot, UnitMetre, NavEditAngle | NavEditSpeed | NavEditDistance);
  Form.show();
  QApplication::processEvents();
  EXPECT_LT(Form.PanelSpeed->y(), Form.PanelAngle->y());
  EXPECT_LT(Form.PanelAngle->y(), Form.PanelDistance->y());
}

TEST(FormNavEdit, AnglesInDegreesNotNormalised) {
  // 3π/2 rad shows as 270 degrees. A typed -90 comes back as -π/2, not wrapped into 0..2π, and the
  // hidden distance stays 10.
  float Angle = 3 * Pi / 2, Speed = 1, Distance = 10;
  TFormNavEdit Form(QStringLiteral("X"), Angle, Speed, Distance, UnitKnot, UnitMetre, NavEditAngle);
  EXPECT_EQ(Form.EditAngle->text(), QStringLiteral("270"));
  Form.EditAngle->setText(QStringLiteral("-90"));
  Form.accept();
  EXPECT_NEAR(Form.Angle(), -Pi / 2, 1e-6);
  EXPECT_EQ(Form.Distance(), 10.0f);
}

TEST(FormNavEdit, CancelLeavesTheValues) {
  float Angle = 1, Speed = 2, Distance = 3;
  // The zero timer fires once EditNavValues has entered the dialog's modal loop, so the lambda
  // finds the dialog as the active modal widget.
  QTimer::singleShot(0, [] {
    auto* Form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr);
    Form->findChild<TNumberEdit*>()->setText(QStringLiteral("12"));
    Form->reject();
  });
  EXPECT_FALSE(EditNavValues(QStringLiteral("X"), Angle, Speed, Distance, UnitKnot, UnitMetre, 7));
  EXPECT_EQ(Angle, 1.0f);
  EXPECT_EQ(Speed, 2.0f);
  EXPECT_EQ(Distance, 3.0f);
}

TEST(FormNavEdit, OKWritesTheTypedSpeedInMetresPerSecond) {
  float Angle = 1, Speed = 2, Distance = 3;
  QTimer::singleShot(0, [] {
    auto* Form = qobject_cast<TFormNavEdit*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr);
    Form->EditSpeed->setText(QStringLiteral("10.0"));
    QTest::keyClick(Form, Qt::Key_Return);
  });
  ASSERT_TRUE(EditNavValues(QStringLiteral("X"), Angle, Speed, Distance, UnitKnot, UnitMetre, NavEditSpeed));
  // 10 knots is 10 × 1852 / 3600 ≈ 5.144 m/s, written here as 1852 / 360.
  EXPECT_NEAR(Speed, 1852.0 / 360, 1e-5);
  EXPECT_EQ(Angle, 1.0f);
}

struct TSourceCase {
  const char* Name;
  int32_t Source;
  bool Manual, GRIB, EditsEnabled;
  int32_t Returned;
};

TEST(FormNavEditGRIB, SourceRadiosAndTheEdits) {
  // Source 0 is manual and 1 is GRIB. An unknown 2 checks neither radio and disables the edits,
  // yet OK returns 0. The 0.03 tolerance covers 5 m/s going through the knots text and back.
  const TSourceCase Cases[] = {
      {"manual", 0, true, false, true, 0},
      {"GRIB: edits disabled, values still returned", 1, false, true, false, 1},
      {"unknown source: neither checked, OK gives manual", 2, false, false, false, 0},
  };
  for (const TSourceCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFormNavEditGRIB Form(QStringLiteral("WIND"), Pi / 2, 5.0f, UnitKnot);
    Form.SetSource(C.Source);
    EXPECT_EQ(Form.RadioButtonManual->isChecked(), C.Manual);
    EXPECT_EQ(Form.RadioButtonGRIB->isChecked(), C.GRIB);
    EXPECT_EQ(Form.EditAngle->isEnabled(), C.EditsEnabled);
    EXPECT_EQ(Form.LabelSpeedUnit->isEnabled(), C.EditsEnabled);
    Form.accept();
    EXPECT_EQ(Form.Source(), C.Returned);
    EXPECT_NEAR(Form.Angle(), Pi / 2, 1e-6);
    EXPECT_NEAR(Form.Speed(), 5.0f, 0.03f);
  }
}

TEST(FormNavEditGRIB, ClickingARadioSwitchesTheOtherAndTheEdits) {
  TFormNavEditGRIB Form(QStringLiteral("WIND"), 0, 0, UnitKnot);
  Form.SetSource(1);
  Form.show();
  QApplication::processEvents();
  // The click point is near the left edge and vertically centred, so it lands on the radio itself.
  QTest::mouseClick(Form.RadioButtonManual, Qt::LeftButton, {}, QPoint(6, Form.RadioButtonManual->height() / 2));
  EXPECT_TRUE(Form.RadioButtonManual->isChecked());
  EXPECT_FALSE(Form.RadioButtonGRIB->isChecked());
  EXPECT_TRUE(Form.EditSpeed->isEnabled());
}

// The chosen source stays chosen when its button is clicked again, from every starting source.
TEST(FormNavEditGRIB, EachButtonClickedTwiceKeepsItsSource) {
  struct TCase {
    const char* Name;
    bool ClickManual;
    int32_t Returned;
  };
  const TCase Cases[] = {{"Manual twice", true, 0}, {"GRIB file(s) twice", false, 1}};
  for (const TCase& C : Cases)
    for (const int32_t Start : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << C.Name << " from source " << Start);
      TFormNavEditGRIB Form(QStringLiteral("WIND"), 0, 0, UnitKnot);
      Form.SetSource(Start);
      Form.show();
      QApplication::processEvents();
      QRadioButton* Button = C.ClickManual ? Form.RadioButtonManual : Form.RadioButtonGRIB;
      // A second click on a radio that is already checked must not uncheck it or switch the
      // source.
      for (int Click = 0; Click < 2; ++Click)
        QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(6, Button->height() / 2));
      EXPECT_EQ(Form.RadioButtonManual->isChecked(), C.ClickManual);
      EXPECT_EQ(Form.RadioButtonGRIB->isChecked(), !C.ClickManual);
      EXPECT_EQ(Form.EditSpeed->isEnabled(), C.ClickManual);
      if (C.ClickManual) {
        // The typed wind comes back with the manual source.
        Form.EditSpeed->setFocus();
        Form.EditSpeed->selectAll();
        QTest::keyClicks(Form.EditSpeed, QStringLiteral("12.0"));
      }
      Form.accept();
      EXPECT_EQ(Form.Source(), C.Returned);
      if (C.ClickManual) {
        // 12 knots is 12 × 1852 / 3600 ≈ 6.17 m/s.
        EXPECT_NEAR(Form.Speed(), 12 * 1852.0 / 3600, 0.03);
      }
    }
}

}  // namespace
