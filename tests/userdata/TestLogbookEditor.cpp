/*
 * Tests the logbook properties dialog on a logbook created under the test's home folder. It covers
 * the name and info fields, the automatic interval combo and the wind display radio buttons. Each
 * test builds a TFormLogbookEditor on the fixture's logbook, sets widgets directly and clicks OK
 * or Cancel. It then reads the logbook, or the stored wind display setting, back to see what was
 * written. Message boxes are answered by TMessageAnswer, which counts them in Shown and keeps the
 * last text.
 */
#include <userdata/FrmLogbookEditor.h>

#include <core/Harvex4Registry.h>
#include <core/KvLibNavigation.h>
#include <core/KvUnits.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/logbook/KvNavLogbook.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class LogbookProperties : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    IKvError* E = nullptr;
    FLogbook = CreateNavLogbook(FHome + "/books", 0, E, 46000);
    ASSERT_TRUE(FLogbook) << Why(E);
    // A known name and info for the form to show; the line break checks that the multi-line info
    // field keeps it.
    SetNavLogbookName(FLogbook.get(), "Summer");
    SetNavLogbookInfo(FLogbook.get(), "Two weeks\nwest");
  }
  void TearDown() override {
    FLogbook.reset();
    TKvLibTest::TearDown();
  }
  TKvPtr<INavLogbook> FLogbook;
};

TEST_F(LogbookProperties, OkWritesNameInfoAndIntervalAndAnUnlistedIntervalIsKept) {
  // 120 is none of the combo's 12 choices, so the combo shows no selection (index -1), and OK must
  // keep 120 rather than overwrite it.
  FLogbook->SetAutoInterval(120);
  {
    TFormLogbookEditor Form(FLogbook.get(), UnitKnot);
    EXPECT_EQ(Form.EditName()->text(), "Summer");
    EXPECT_EQ(Form.EditInfo()->toPlainText(), "Two weeks\nwest");
    EXPECT_EQ(Form.ComboInterval()->currentIndex(), -1);
    EXPECT_EQ(Form.ComboInterval()->count(), 12);
    // A name of only a space counts as empty, so the OK click below is refused.
    Form.EditName()->setText(" ");
    Form.EditInfo()->setPlainText("");
    // A logbook is known by its name: an empty one is refused and the dialog stays on it.
    Form.show();
    TMessageAnswer Answer;
    Form.ButtonOK()->click();
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_EQ(Answer.Text, "Please enter a name.");
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.focusWidget(), Form.EditName());
    // While the name is refused, nothing reaches the logbook.
    EXPECT_EQ(GetNavLogbookName(FLogbook.get()), "Summer");
    Form.EditName()->setText("Winter");
    Form.ButtonOK()->click();
  }
  // The form is gone with its scope; the values are read after the accepted OK.
  EXPECT_EQ(GetNavLogbookName(FLogbook.get()), "Winter");
  EXPECT_EQ(GetNavLogbookInfo(FLogbook.get()), "");
  EXPECT_EQ(FLogbook->GetAutoInterval(), 120);
  {
    TFormLogbookEditor Form(FLogbook.get(), UnitKnot);
    Form.ComboInterval()->setCurrentIndex(Form.ComboInterval()->findText("Noon"));
    Form.EditName()->setText("Autumn");
    // Cancel throws away both the picked interval and the new name.
    Form.ButtonCancel()->click();
  }
  EXPECT_EQ(GetNavLogbookName(FLogbook.get()), "Winter");
  TFormLogbookEditor Form(FLogbook.get(), UnitKnot);
  Form.ComboInterval()->setCurrentIndex(Form.ComboInterval()->findText("Noon"));
  Form.ButtonOK()->click();
  // The "Noon" choice is stored as an interval of 86400.
  EXPECT_EQ(FLogbook->GetAutoInterval(), 86400);
}

TEST_F(LogbookProperties, WindDisplayIsWrittenAtOnceAndTheExactCaptionFollowsTheSpeedUnit) {
  // The setting is 1 here, and the Normal radio shows checked; it reads 0 after Exact is clicked,
  // even though the dialog is cancelled.
  WriteLogbookWindDisplay(1);
  {
    TFormLogbookEditor Form(FLogbook.get(), UnitKnot);
    EXPECT_TRUE(Form.RadioNormal()->isChecked());
    EXPECT_TRUE(Form.RadioNormal()->text().startsWith("Normal (WSW - 3 ")) << Form.RadioNormal()->text().toStdString();
    // The same wind gives 9.7 in knots here and 5.0 in metres per second below, so only the unit
    // and the speed change in the caption.
    EXPECT_EQ(Form.RadioExact()->text(), "Exact (245° - 9.7 " + UnitToStr(UnitKnot) + ")");
    Form.RadioExact()->click();
    Form.ButtonCancel()->click();
  }
  EXPECT_EQ(ReadLogbookWindDisplay(), 0);
  TFormLogbookEditor Form(FLogbook.get(), UnitMetresPerSecond);
  EXPECT_TRUE(Form.RadioExact()->isChecked());
  EXPECT_EQ(Form.RadioExact()->text(), "Exact (245° - 5.0 " + UnitToStr(UnitMetresPerSecond) + ")");
}

TEST_F(LogbookProperties, Pictures) {
  // The lambda builds a new form each time it is called.
  SaveWindowPictures(QStringLiteral("LogbookProperties"), 3,
                     [&] { return std::make_unique<TFormLogbookEditor>(FLogbook.get(), UnitKnot); });
}

}  // namespace
