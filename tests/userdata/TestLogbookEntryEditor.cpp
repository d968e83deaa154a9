/*
 * Tests the logbook entry editor: completing link addresses, loading and writing back each field
 * of an entry, refusing a bad latitude, and the rows for web links and attached files. The fixture
 * starts a navigation environment with metres per second and metres as units, creates a logbook,
 * and adds one manual entry without log data. Each test opens a TFormLogbookEntryEditor on an
 * entry and changes its widgets. It then clicks OK or Cancel and checks the entry through its
 * getters or the logbook helper functions.
 */
#include <userdata/FrmLogbookEntryEditor.h>

#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <core/KvLibNavigation.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavBoat.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>
#include <memory>

namespace {

// Radians in one degree: the entry keeps directions in radians and the form shows degrees, so a
// COG set to 90 * Deg reads 90 in the form.
constexpr double Deg = 0.017453292519943295;

TEST(LogbookLinkAddress, SchemesAreKeptAndOnlyAMissingOneIsAdded) {
  const struct {
    const char* Typed;
    const char* Stored;
  } Cases[] = {{"https://x", "https://x"},   {"HTTP://x", "HTTP://x"},
               {"http://x", "http://x"},     {"x.org", "http://x.org"},
               {"www.x.org:8080/a", "http://www.x.org:8080/a"},
               {"mailto:a@b.c", "mailto:a@b.c"}, {"", ""}};
  for (const auto& C : Cases) EXPECT_EQ(TFrameLogbookLink::CompleteAddress(C.Typed), C.Stored) << C.Typed;
}

class LogbookEntryEditor : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FEnv->Initialize();
    // With these units, the speed and distance set on an entry read back in the form as the same
    // numbers, e.g. SOG 3.25 shows 3.25.
    FEnv->SetSpeedUnit(UnitMetresPerSecond);
    FEnv->SetDistanceLargeUnit(UnitMetre);
    IKvError* E = nullptr;
    FLogbook = CreateNavLogbook(FHome + "/books", 60, E, 46000);
    ASSERT_TRUE(FLogbook) << Why(E);
    // The single entry each test starts from, made without log data, so it has no position.
    FEntry = AddLogbookEntry(FLogbook.get(), "Left harbour", "Calm", NavLogbookKindManual, nullptr, false, false);
    ASSERT_TRUE(FEntry);
  }
  void TearDown() override {
    FLogbook.reset();
    if (FEnv) FEnv->Shutdown();
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  std::unique_ptr<THarvex4NavEnv> FEnv;
  TKvPtr<INavLogbook> FLogbook;
  INavLogbookEntry* FEntry = nullptr;
};

// A new entry of a fresh start, where no instrument measured a wind and nobody set one: the boat's
// restored state holds a wind, the entry none, and OK in the editor leaves it without.
TEST_F(LogbookEntryEditor, ANewEntryWithoutAWindSourceHasNoWind) {
  ASSERT_TRUE(FEnv->Boat);
  // The premise of the test: the boat holds a true wind although no source gave one in this run.
  ASSERT_TRUE(FEnv->Boat->HasData(NavDataWindTrue));
  TNavLogData Data;
  FEnv->Boat->GetLogData(Data);
  // The entry is made from the boat's log data, yet the check below shows it takes over no wind.
  INavLogbookEntry* Entry = AddLogbookEntry(FLogbook.get(), "New", "", NavLogbookKindManual, &Data, false, false);
  EXPECT_FALSE(Entry->HasWindAbs() || Entry->HasWindRel());
  {
    TFormLogbookEntryEditor Form(Entry, FEnv.get());
    // All four wind fields are undefined and empty, so OK has no wind to write.
    for (const TNumberEdit* E : {Form.EditWindAbsDir(), Form.EditWindAbsSpeed(), Form.EditWindRelDir(),
                                 Form.EditWindRelSpeed()}) {
      EXPECT_TRUE(E->Undefined());
      EXPECT_EQ(E->text(), QString());
    }
    Form.ButtonOK()->click();
  }
  EXPECT_FALSE(Entry->HasWindAbs() || Entry->HasWindRel());
  // A wind typed in is the entry's.
  {
    TFormLogbookEntryEditor Form(Entry, FEnv.get());
    // Only the absolute speed is typed, so the relative wind stays absent.
    Form.EditWindAbsSpeed()->setText("6");
    Form.ButtonOK()->click();
  }
  EXPECT_TRUE(Entry->HasWindAbs());
  EXPECT_FALSE(Entry->HasWindRel());
  EXPECT_NEAR(Entry->GetWindAbsSpeed(), 6, 1e-9);
}

TEST_F(LogbookEntryEditor, EveryFieldRoundTripsAndEmptyOnesClearTheValue) {
  // Half a day past the day number; the form shows 13:00 because local time is an hour ahead of
  // UTC.
  FEntry->SetTime(46000.5);
  FEntry->SetPosition(TGeoPoint{0.9, -0.02});
  FEntry->SetSOG(3.25);
  FEntry->SetCOG(90 * Deg);
  FEntry->SetDOG(1234.5);
  FEntry->SetWindAbsDir(350 * Deg);
  FEntry->SetWindAbsSpeed(7.5);
  // A relative direction of -20 degrees shows as 340 in the form, as checked below.
  FEntry->SetWindRelDir(-20 * Deg);
  FEntry->SetWindRelSpeed(9);
  FEntry->SetVisible(true);
  // Kept for the exact comparison after OK: a field that was not touched must not be rewritten
  // through the form's rounded degrees.
  const double AbsDir = FEntry->GetWindAbsDir();
  {
    TFormLogbookEntryEditor Form(FEntry, FEnv.get());
    EXPECT_EQ(Form.Tabs()->currentIndex(), 0);
    EXPECT_EQ(Form.EditName()->text(), "Left harbour");
    EXPECT_EQ(Form.EditInfo()->toPlainText(), "Calm");
    // Local time: an hour ahead of UTC.
    EXPECT_EQ(Form.EditTime()->dateTime().toString("yyyy-MM-dd hh:mm"), "2025-12-09 13:00");
    EXPECT_NEAR(double(Form.EditSOG()->Value()), 3.25, 1e-9);
    EXPECT_NEAR(double(Form.EditCOG()->Value()), 90, 1e-6);
    EXPECT_NEAR(double(Form.EditWindAbsDir()->Value()), 350, 1e-3);
    EXPECT_NEAR(double(Form.EditWindRelDir()->Value()), 340, 1e-3);
    Form.ButtonOK()->click();
  }
  // Nothing touched: every value as it was, the untouched wind direction exactly.
  EXPECT_EQ(FEntry->GetWindAbsDir(), AbsDir);
  EXPECT_NEAR(FEntry->GetSOG(), 3.25, 1e-9);
  EXPECT_NEAR(FEntry->GetCOG(), 90 * Deg, 1e-9);
  EXPECT_NEAR(FEntry->GetDOG(), 1234.5, 1e-6);
  EXPECT_NEAR(FEntry->GetPosition().Latitude, 0.9, 1e-9);
  EXPECT_NEAR(FEntry->GetTime(), 46000.5, 1e-6);
  EXPECT_NEAR(FEntry->GetWindRelSpeed(), 9, 1e-9);
  {
    TFormLogbookEntryEditor Form(FEntry, FEnv.get());
    Form.EditName()->setText("");
    Form.EditInfo()->setPlainText("");
    // SetUndefined empties the field, so OK clears the SOG instead of keeping the old value.
    Form.EditSOG()->SetUndefined(true);
    Form.EditCOG()->SetUndefined(true);
    Form.EditLongitude()->SetUndefined(true);  // only the latitude left: no position
    // Set and marked changed by OnChange, so 350 is written back even though it equals the shown
    // value; it is stored as -10 degrees (350 - 360), as the check below expects.
    Form.EditWindAbsDir()->setText("350");
    Form.EditWindAbsDir()->OnChange();
    Form.CheckVisible()->setChecked(false);
    Form.ButtonOK()->click();
  }
  EXPECT_EQ(GetLogbookEntryName(FEntry), "");
  EXPECT_EQ(GetLogbookEntryInfo(FEntry), "");
  EXPECT_FALSE(FEntry->HasSOG());
  EXPECT_FALSE(FEntry->HasCOG());
  EXPECT_FALSE(FEntry->HasPosition());
  EXPECT_FALSE(FEntry->GetVisible());
  EXPECT_NEAR(FEntry->GetWindAbsDir(), -10 * Deg, 1e-5);
  // Cancel writes nothing.
  TFormLogbookEntryEditor Form(FEntry, FEnv.get());
  Form.EditName()->setText("Changed");
  Form.ButtonCancel()->click();
  EXPECT_EQ(GetLogbookEntryName(FEntry), "");
}

// A latitude beyond the pole typed into an entry without a position: it stays as typed when the
// field is left (never a made-up 00° 00' 00" N), OK tells why it is refused and keeps the dialog
// open on the field, and the entry keeps having no position.
TEST_F(LogbookEntryEditor, ARefusedLatitudeIsToldAndNeverBecomesZero) {
  ASSERT_FALSE(FEntry->HasPosition());
  TFormLogbookEntryEditor Form(FEntry, FEnv.get());
  Form.show();
  // Focus changes only take effect in an active window, and the leave step below depends on them.
  QApplication::setActiveWindow(&Form);
  // Tab 1 holds the position fields.
  Form.Tabs()->setCurrentIndex(1);
  TGeoEdit* Lat = Form.EditLatitude();
  Lat->setFocus();
  Lat->setText(QStringLiteral("95 N"));
  // Leaving the field is when it checks its text; a refused text must stay as typed instead of
  // turning into a zero latitude.
  Form.EditLongitude()->setFocus();  // leaving the field
  EXPECT_EQ(Lat->text(), QStringLiteral("95 N"));
  // Back on tab 0, so OK has to switch to the tab with the refused field itself.
  Form.Tabs()->setCurrentIndex(0);
  TMessageAnswer Answer;
  Form.ButtonOK()->click();
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_TRUE(Answer.Text.startsWith(QStringLiteral("Latitude: \"95 N\" is not accepted.")))
      << Answer.Text.toStdString();
  EXPECT_TRUE(Form.isVisible());
  // The dialog was not accepted, and the entry was left unchanged.
  EXPECT_NE(Form.result(), QDialog::Accepted);
  EXPECT_EQ(Form.Tabs()->currentIndex(), 1);
  EXPECT_EQ(Form.focusWidget(), Lat);
  EXPECT_FALSE(FEntry->HasPosition());
  // Emptied again, the entry is saved without a position.
  Lat->clear();
  Form.ButtonOK()->click();
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_FALSE(FEntry->HasPosition());
}

TEST_F(LogbookEntryEditor, LinksKeepTheirSchemeAndAnEmptyRowBlocksOkUntilDeleted) {
  TFormLogbookEntryEditor Form(FEntry, FEnv.get());
  // A web link row; its address is cleared, then typed key by key.
  TFrameLogbookLink* Web = Form.AddLinkRow();
  Web->EditAddress()->setText("");
  QTest::keyClicks(Web->EditAddress(), "https://x");
  // AddressLeft does what leaving the field does: the empty description takes the address.
  Web->AddressLeft();
  EXPECT_EQ(Web->Description(), "https://x");
  // A second row left empty, which makes OK fail below.
  TFrameLogbookLink* Empty = Form.AddLinkRow();
  {
    // The message is answered with OK; the refused OK shows tab 2 and writes no links.
    TMessageAnswer Ok(mbOK);
    Form.ButtonOK()->click();
    EXPECT_EQ(Ok.Shown, 1);
    EXPECT_EQ(Form.Tabs()->currentIndex(), 2);
    EXPECT_EQ(FEntry->GetLinkCount(), 0);
  }
  // Yes answers the confirmation that the Delete button asks for.
  TMessageAnswer Yes(mbYes);
  Empty->ButtonDelete()->click();
  EXPECT_EQ(Empty->State(), TFrameLogbookLink::Deleted);
  const QString Photo = FHome + "/Boat.jpg";
  // A real JPEG file, so AddFileRow can attach it; its description is the base name without
  // extension, "Boat".
  QImage Image(20, 10, QImage::Format_RGB32);
  Image.fill(Qt::red);
  ASSERT_TRUE(Image.save(Photo, "JPG"));
  TFrameLogbookLink* File = Form.AddFileRow(Photo);
  EXPECT_EQ(File->Description(), "Boat");
  Form.ButtonOK()->click();
  ASSERT_EQ(FEntry->GetLinkCount(), 2);
  int32_t Kind = -1;
  QString Target, Description;
  // Written from the last row to the first: the file first.
  GetLogbookEntryAttachment(FEntry, 0, Kind, Target, Description);
  EXPECT_EQ(Kind, NavLogbookLinkFile);
  EXPECT_EQ(Description, "Boat");
  GetLogbookEntryAttachment(FEntry, 1, Kind, Target, Description);
  EXPECT_EQ(Kind, NavLogbookLinkWeb);
  EXPECT_EQ(Target, "https://x");
  // Loaded again: the link row shows the stored address as it is.
  TFormLogbookEntryEditor Again(FEntry, FEnv.get());
  // The reloaded form has one row per stored link, in stored order, so the web link is row 1.
  ASSERT_EQ(Again.Rows().size(), 2u);
  EXPECT_EQ(Again.Rows()[1]->EditAddress()->text(), "https://x");
}

TEST_F(LogbookEntryEditor, Pictures) {
  // A link, so the links tab has a row in its picture.
  AddLogbookEntryLink(FEntry, "https://example.org/harbour", "Harbour guide");
  SaveWindowPictures(QStringLiteral("LogbookEntryEditor"), 3, [&] {
    auto Form = std::make_unique<TFormLogbookEntryEditor>(FEntry, FEnv.get());
    return Form;
  });
  auto Form = std::make_unique<TFormLogbookEntryEditor>(FEntry, FEnv.get());
  // Extra pictures of tab 1 (navigation) and tab 2 (links), which the window pictures do not show.
  Form->Tabs()->setCurrentIndex(1);
  SaveWidgetPicture(*Form, QStringLiteral("LogbookEntryEditor-navigation"));
  Form->Tabs()->setCurrentIndex(2);
  SaveWidgetPicture(*Form, QStringLiteral("LogbookEntryEditor-links"));
}

}  // namespace
