/*
 * Tests for the dialog that asks what to do with an imported item whose name is already taken.
 * Helper factories build a TDuplicateQuestion from a kind, the new item, the existing items and
 * the offered actions. Each test then either constructs TFormImportDuplicate directly to read its
 * texts, or runs the modal Execute with an OnModal handler that clicks or keys the window and ends
 * the run. One existing item gives no list. Several give a list backed by TDuplicateListModel, and
 * its selected row becomes the answer's ExistingIndex. The layout test repeats every case in
 * languages 1 to 8, and the last test saves pictures of the windows.
 */
#include <exchange/FrmImportDuplicate.h>

#include "WholeTexts.h"

#include "support/MessageAnswer.h"
#include "support/WidgetPictures.h"

#include <exchange/DuplicateListModel.h>
#include <exchange/FormatProfileTexts.h>
#include <exchange/ImportTexts.h>

#include <core/LanguageStrings.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Every text here is a literal rather than a LangStr, so the question reads the same in any
// language. With Existing = 3 the positions are padded to two digits: I = 2 gives "53°02.000'N
// 4°00.000'E".
TDuplicateQuestion Question(TDuplicateKind Kind, int Existing) {
  TDuplicateQuestion Q;
  Q.Kind = Kind;
  Q.New = {QStringLiteral("Harbour"), {QStringLiteral("Position: 52°30.000'N 4°45.000'E"), QStringLiteral("Sub name: Pier 3")}};
  for (int I = 0; I < Existing; ++I)
    Q.Existing.push_back({QStringLiteral("Harbour"), {QStringLiteral("Position: 53°%1.000'N 4°00.000'E").arg(I, 2, 10, QChar('0')),
                                                       QStringLiteral("Sub name: <no sub name>")}});
  // Only a group offers Merge, and it comes first. Every other kind offers the same three actions.
  Q.Actions = Kind == TDuplicateKind::Group
                  ? std::vector<TDuplicateAction>{TDuplicateAction::Merge, TDuplicateAction::AddNew,
                                                  TDuplicateAction::UseExisting, TDuplicateAction::Overwrite}
                  : std::vector<TDuplicateAction>{TDuplicateAction::AddNew, TDuplicateAction::UseExisting,
                                                  TDuplicateAction::Overwrite};
  return Q;
}

// With one existing item there is no list, and AddNew is checked before any click. The Return key
// accepts the window with the Overwrite choice and the checked box.
TEST(TFormImportDuplicateTest, ChosenActionForAll) {
  const TDuplicateQuestion Q = Question(TDuplicateKind::Waypoint, 1);
  OnModal<TFormImportDuplicate>([](TFormImportDuplicate& F) {
    EXPECT_EQ(F.windowTitle(), "Duplicate waypoint");
    EXPECT_EQ(F.List(), nullptr);
    EXPECT_TRUE(F.ActionButton(TDuplicateAction::AddNew)->isChecked());
    EXPECT_EQ(F.ActionButton(TDuplicateAction::Overwrite)->text(), "Overwrite the existing waypoint with the new waypoint");
    EXPECT_EQ(F.CheckBoxAll()->text(), "Use the above action for all duplicate waypoints");
    QTest::mouseClick(F.ActionButton(TDuplicateAction::Overwrite), Qt::LeftButton);
    QTest::mouseClick(F.CheckBoxAll(), Qt::LeftButton);
    QTest::keyClick(&F, Qt::Key_Return);
  });
  // The OnModal handler is set up before this call because Execute runs the window modally and
  // returns only after the handler has closed it.
  const TDuplicateAnswer A = TFormImportDuplicate::Execute(Q, nullptr);
  EXPECT_EQ(A.Action, TDuplicateAction::Overwrite);
  EXPECT_TRUE(A.ApplyToAll);
}

// Escape closes the window without accepting it, and the answer's action is Cancel, whatever radio
// button is checked.
TEST(TFormImportDuplicateTest, EscapeCancels) {
  const TDuplicateQuestion Q = Question(TDuplicateKind::Track, 1);
  OnModal<TFormImportDuplicate>([](TFormImportDuplicate& F) {
    EXPECT_EQ(F.windowTitle(), "Dulpicate track");
    EXPECT_EQ(F.ActionButton(TDuplicateAction::AddNew)->text(), "Rename the new track");
    QTest::keyClick(&F, Qt::Key_Escape);
  });
  EXPECT_EQ(TFormImportDuplicate::Execute(Q, nullptr).Action, TDuplicateAction::Cancel);
}

// Three existing items make a list of three rows. Selecting row 2 and pressing OK sets
// ExistingIndex to 2. ApplyToAll stays false because the box is never clicked.
TEST(TFormImportDuplicateTest, SeveralExistingOnesAreAList) {
  const TDuplicateQuestion Q = Question(TDuplicateKind::Group, 3);
  OnModal<TFormImportDuplicate>([](TFormImportDuplicate& F) {
    ASSERT_NE(F.List(), nullptr);
    EXPECT_EQ(F.List()->model()->rowCount(), 3);
    EXPECT_EQ(F.ActionButton(TDuplicateAction::Merge)->text(),
              "Add the waypoints from the new waypoint group to the selected waypoint group");
    F.List()->setCurrentIndex(F.List()->model()->index(2, 0));
    QTest::mouseClick(F.ButtonOK(), Qt::LeftButton);
  });
  const TDuplicateAnswer A = TFormImportDuplicate::Execute(Q, nullptr);
  EXPECT_EQ(A.Action, TDuplicateAction::Merge);
  EXPECT_EQ(A.ExistingIndex, 2);
  EXPECT_FALSE(A.ApplyToAll);
}

// TMessageAnswer answers the next message box with No. AskContinue must therefore return false
// after showing exactly one box.
TEST(TFormImportDuplicateTest, ContinueQuestionIsAMessage) {
  TImportDialogQuestions Questions(nullptr);
  TMessageAnswer Answer(mbNo);
  EXPECT_FALSE(Questions.AskContinue(QStringLiteral("Failed to copy the track file 'T'.")));
  EXPECT_EQ(Answer.Shown, 1);
}

// The names differ only in case, and the items have no lines. Without AddNew among the actions,
// the form has no button for it, which the next test checks.
TDuplicateQuestion CollectionQuestion() {
  TDuplicateQuestion Q;
  Q.Kind = TDuplicateKind::ChartCollection;
  Q.New = {QStringLiteral("Coast"), {}};
  Q.Existing = {{QStringLiteral("coast"), {}}};
  Q.Actions = {TDuplicateAction::UseExisting, TDuplicateAction::Overwrite};
  return Q;
}

TEST(TFormImportDuplicateTest, ChartCollectionTexts) {
  const TDuplicateQuestion Q = CollectionQuestion();
  TFormImportDuplicate F(Q, nullptr);
  EXPECT_EQ(F.windowTitle(), "Duplicate chart collection");
  QStringList Labels;
  for (const QLabel* L : F.findChildren<QLabel*>()) Labels << L->text();
  EXPECT_TRUE(Labels.contains("A chart collection with the same name already exists.")) << Labels.join('|').toStdString();
  EXPECT_EQ(F.ActionButton(TDuplicateAction::UseExisting)->text(),
            "Use the existing chart collection instead of the new chart collection");
  EXPECT_EQ(F.ActionButton(TDuplicateAction::Overwrite)->text(),
            "Overwrite the existing chart collection with the new chart collection");
  EXPECT_EQ(F.ActionButton(TDuplicateAction::AddNew), nullptr);
  EXPECT_EQ(F.CheckBoxAll()->text(), "Use the above action for all duplicate chart collections");
}

// The texts of the import for a route of Points points starting at Position, in the current language.
TDuplicateItem Route(const QString& Name, int Points, const QString& Position) {
  // For example, Points = 9 gives the lines "Route points: 9" and "Position: …", with the labels
  // taken from the current language.
  return {Name,
          {LangStr(ImportTexts::LabelRoutePoints) + QStringLiteral(": %1").arg(Points),
           LangStr(ImportTexts::LabelPosition) + QStringLiteral(": ") + Position}};
}

// The third line always shows the default type, so every waypoint has three lines to lay out.
TDuplicateItem Waypoint(const QString& Name, const QString& Position, const QString& SubName) {
  return {Name,
          {LangStr(ImportTexts::LabelPosition) + QStringLiteral(": ") + Position,
           LangStr(ImportTexts::LabelSubName) + QStringLiteral(": ") + SubName,
           LangStr(ImportTexts::LabelType) + QStringLiteral(": ") + LangStr(ImportTexts::DefaultType)}};
}

// One street split into several ways, as an OpenStreetMap extract gives it: routes of one long name.
TDuplicateQuestion RoutesOfOneStreet(int Existing) {
  // Every route gets this same long name with spaces. The rows must then wrap between words.
  const QString Name = QStringLiteral("Arnulfstraße zwischen Hauptbahnhof und Donnersbergerbrücke (Nordseite)");
  TDuplicateQuestion Q;
  Q.Kind = TDuplicateKind::Route;
  Q.New = Route(Name, 9, QStringLiteral("48°08.482'N 011°33.041'E"));
  // Both the point count and the position change with I. For I = 1 the count is 9, the minutes are
  // 500 − 7 = 493 and the longitude digit is 3 − 1 % 3 = 2. That gives "48°08.493'N 011°32.107'E",
  // the row checked at index 1 in TheListsModelGivesEachItemsNameAndLines.
  for (int I = 0; I < Existing; ++I)
    Q.Existing.push_back(
        Route(Name, 10 - I, QStringLiteral("48°08.%1'N 011°3%2.107'E").arg(500 - I * 7).arg(3 - I % 3)));
  Q.Actions = {TDuplicateAction::AddNew, TDuplicateAction::UseExisting, TDuplicateAction::Overwrite};
  return Q;
}

// A name without a space, longer than half the screen's width.
TDuplicateQuestion RoutesOfOneUnbrokenName(int Existing) {
  // The positions and point counts are kept, and only the names are replaced. Each row then holds
  // one word that cannot be wrapped between words.
  TDuplicateQuestion Q = RoutesOfOneStreet(Existing);
  Q.New.Name = QStringLiteral("Überführungsfahrt_KielHoltenau_Rendsburg_Brunsbüttel_Schleuse_Nord_Cuxhaven");
  for (TDuplicateItem& E : Q.Existing) E.Name = Q.New.Name;
  return Q;
}

// Places of one name whose descriptions are longer than any screen is wide.
TDuplicateQuestion PlacesWithLongDescriptions(int Existing) {
  // The description is one sentence of ordinary words, but longer than any row. It has to wrap
  // over several lines within its row.
  const QString About = QStringLiteral(
      "Anchorage on the lee side of the reef, sand and coral heads, good holding in 8 to 12 metres, exposed "
      "to Kona winds; dinghy landing at the small-boat harbour beside the fuel dock");
  TDuplicateQuestion Q;
  Q.Kind = TDuplicateKind::Waypoint;
  Q.New = Waypoint(QStringLiteral("Kailua"), QStringLiteral("19°38.400'N 155°59.800'W"), About);
  for (int I = 0; I < Existing; ++I)
    Q.Existing.push_back(Waypoint(QStringLiteral("Kailua"), QStringLiteral("21°2%1.000'N 157°44.000'W").arg(I), About));
  Q.Actions = {TDuplicateAction::AddNew, TDuplicateAction::UseExisting, TDuplicateAction::Overwrite};
  return Q;
}

// Waypoint profiles of one name as the import shows them: each with its separators, the new one
// with a tab, the user's with a semicolon, a comma and a tab, in the current language.
TDuplicateQuestion ProfilesOfOneName(int Existing) {
  namespace F = FormatProfileTexts;
  // Each line is a label, a space and a value, with both taken from the current language. The
  // profile's name is the same for every item.
  const auto Profile = [](const TLanguageStrings& Separator, const TLanguageStrings& Decimal) {
    return TDuplicateItem{
        QStringLiteral("New waypoint profile"),
        {LangStr(F::Separator) + u' ' + LangStr(Separator), LangStr(F::DecimalSeparator) + u' ' + LangStr(Decimal)}};
  };
  TDuplicateQuestion Q;
  Q.Kind = TDuplicateKind::WaypointProfile;
  Q.New = Profile(F::Tab, F::DecimalPoint);
  const TLanguageStrings* Separators[] = {&F::Semicolon, &F::Comma, &F::Tab};
  for (int I = 0; I < Existing; ++I)
    Q.Existing.push_back(Profile(*Separators[I % 3], I % 2 ? F::DecimalComma : F::DecimalPoint));
  Q.Actions = {TDuplicateAction::UseExisting, TDuplicateAction::Overwrite};
  return Q;
}

// Profiles are not in the user database: several of a name are told so, and listed to choose from.
TEST(TFormImportDuplicateTest, SeveralProfilesOfOneNameAreAList) {
  // With two existing profiles the label gives the count, and the action texts speak of "the
  // selected" profile rather than "the existing" one.
  const TDuplicateQuestion Q = ProfilesOfOneName(2);
  TFormImportDuplicate F(Q, nullptr);
  EXPECT_EQ(F.windowTitle(), "Duplicate waypoint profile");
  QStringList Labels;
  for (const QLabel* L : F.findChildren<QLabel*>()) Labels << L->text();
  EXPECT_TRUE(Labels.contains("There are already 2 waypoint profiles with the same name."))
      << Labels.join('|').toStdString();
  ASSERT_NE(F.List(), nullptr);
  EXPECT_EQ(F.List()->model()->index(1, 0).data().toString(),
            "New waypoint profile (Separator: Comma; Decimal separator: Comma (0,0))");
  EXPECT_EQ(F.ActionButton(TDuplicateAction::UseExisting)->text(),
            "Use the selected waypoint profile instead of the new waypoint profile");
  EXPECT_EQ(F.ActionButton(TDuplicateAction::Overwrite)->text(),
            "Overwrite the selected waypoint profile with the new waypoint profile");
  EXPECT_EQ(F.ActionButton(TDuplicateAction::AddNew), nullptr);
}

// Every row of the list of existing items whole in its view: inside the viewport's width, no
// horizontal scrolling, and its texts (the name in bold, the lines in the list's font) laid out in
// the row's width within the row's height. With AllShown every row lies inside the viewport.
void ExpectRowsWhole(QListView& List, bool AllShown) {
  // A maximum of 0 means the list cannot scroll sideways, so no row is wider than the viewport.
  EXPECT_EQ(List.horizontalScrollBar()->maximum(), 0) << "the rows are wider than the list";
  const QRect Viewport = List.viewport()->rect();
  // One pixel is added to the style's focus-frame margin. That margin is taken off both sides of
  // each row before its texts are measured.
  const int Margin = List.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &List) + 1;
  QFont Bold = List.font();
  Bold.setBold(true);
  QRect Above;
  for (int R = 0; R < List.model()->rowCount(); ++R) {
    const QModelIndex Index = List.model()->index(R, 0);
    const QRect Row = List.visualRect(Index);
    SCOPED_TRACE("row " + std::to_string(R) + ": " + Index.data().toString().toStdString());
    EXPECT_GE(Row.left(), Viewport.left());
    EXPECT_LE(Row.right(), Viewport.right());
    if (AllShown) {
      EXPECT_TRUE(Viewport.contains(Row)) << "row below the list's end";
    }
    // Each row must begin strictly below the bottom of the one before it.
    if (R > 0) {
      EXPECT_GT(Row.top(), Above.bottom()) << "rows overlap";
    }
    Above = Row;
    const int Width = Row.width() - 2 * Margin;
    int Height = 0;
    // The name is measured in bold and each line in the list's own font, matching how the rows are
    // described above.
    std::vector<std::pair<QString, QFont>> Pieces{{Index.data(TDuplicateListModel::NameRole).toString(), Bold}};
    for (const QString& Line : Index.data(TDuplicateListModel::LinesRole).toStringList())
      Pieces.emplace_back(Line, List.font());
    for (const auto& [Text, Font] : Pieces) {
      // Words that fit wrap between words; a word wider than the row may break within itself.
      const QFontMetrics Metrics(Font);
      // If any word is wider than the row, the whole piece is measured with wrapping anywhere. The
      // single long word of RoutesOfOneUnbrokenName is such a case.
      bool WordsFit = true;
      for (const QString& Word : Text.split(u' ', Qt::SkipEmptyParts))
        WordsFit = WordsFit && Metrics.horizontalAdvance(Word) <= Width;
      // The 100000 px height leaves the bounding rectangle free to grow. The heights of all pieces
      // are summed and compared with the row's height.
      Height +=
          Metrics.boundingRect(QRect(0, 0, Width, 100000), WordsFit ? Qt::TextWordWrap : Qt::TextWrapAnywhere, Text)
              .height();
    }
    EXPECT_LE(Height, Row.height()) << "the row's texts need " << Height << " of " << Width << " px";
  }
}

TEST(TFormImportDuplicateTest, TheListsModelGivesEachItemsNameAndLines) {
  const TDuplicateQuestion Q = RoutesOfOneStreet(3);
  TDuplicateListModel Model(Q.Existing, nullptr);
  // In Fatal mode the tester aborts on the first inconsistency it finds in the model's rows,
  // indexes or signals.
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(Model.rowCount(), 3);
  for (int R = 0; R < 3; ++R) {
    const QModelIndex Index = Model.index(R, 0);
    EXPECT_EQ(Index.data(TDuplicateListModel::NameRole).toString(), Q.Existing[static_cast<size_t>(R)].Name);
    EXPECT_EQ(Index.data(TDuplicateListModel::LinesRole).toStringList(), Q.Existing[static_cast<size_t>(R)].Lines);
  }
  // The display role joins the name and the lines as "Name (line; line)".
  EXPECT_EQ(Model.index(1, 0).data().toString(),
            "Arnulfstraße zwischen Hauptbahnhof und Donnersbergerbrücke (Nordseite) (Route points: 9; "
            "Position: 48°08.493'N 011°32.107'E)");
}

// One layout case: the question is made by Make, so it is built anew in each language.
struct TWholeCase {
  const char* Name;
  std::function<TDuplicateQuestion()> Make;
  bool AllShown;  // every existing item fits on the screen
};

// The question at its first size, in every language, on the test's screen (the offscreen
// platform's own, and 1024 x 700): the rows of the list of existing items whole, every other text
// whole, the window inside the screen's available area.
TEST(TFormImportDuplicateTest, EveryTextIsWholeAtTheFirstSize) {
  const TWholeCase Cases[] = {
      {"three routes of one long name", [] { return RoutesOfOneStreet(3); }, true},
      {"two routes of one long name", [] { return RoutesOfOneStreet(2); }, true},
      {"three routes of one name without spaces", [] { return RoutesOfOneUnbrokenName(3); }, true},
      {"forty routes of one long name", [] { return RoutesOfOneStreet(40); }, false},
      {"three places with long descriptions", [] { return PlacesWithLongDescriptions(3); }, true},
      {"one place with a long description", [] { return PlacesWithLongDescriptions(1); }, true},
      {"one route of a long name", [] { return RoutesOfOneStreet(1); }, true},
      {"three waypoint profiles of one name", [] { return ProfilesOfOneName(3); }, true},
      {"one waypoint profile of the name", [] { return ProfilesOfOneName(1); }, true},
  };
  // This is the whole screen minus what the platform reserves. The window's frame, not just its
  // client area, must fit inside it.
  const QRect Available = QGuiApplication::primaryScreen()->availableGeometry();
  for (const TWholeCase& C : Cases)
    for (int Language = 1; Language <= 8; ++Language) {
      SCOPED_TRACE(std::string(C.Name) + ", language " + std::to_string(Language));
      const TLanguageScope Scope(Language);
      const TDuplicateQuestion Q = C.Make();
      // Seen shows that the handler really ran. Without it, a case whose window never opened would
      // pass on its Cancel answer alone.
      bool Seen = false;
      OnModal<TFormImportDuplicate>([&](TFormImportDuplicate& F) {
        Seen = true;
        EXPECT_TRUE(Available.contains(F.frameGeometry())) << "window outside the screen";
        ExpectWholeTexts(F);
        if (F.List()) ExpectRowsWhole(*F.List(), C.AllShown);
        // A list appears exactly when there is more than one existing item.
        EXPECT_EQ(F.List() != nullptr, Q.Existing.size() > 1);
        QTest::keyClick(&F, Qt::Key_Escape);
      });
      EXPECT_EQ(TFormImportDuplicate::Execute(Q, nullptr).Action, TDuplicateAction::Cancel);
      EXPECT_TRUE(Seen);
    }
}

TEST(TFormImportDuplicateTest, Pictures) {
  // The first three questions hold only literal texts, so they are built once and shared by every
  // picture of the same kind.
  const TDuplicateQuestion Collection = CollectionQuestion();
  SaveWindowPictures(QStringLiteral("ImportDuplicateCollection"), 3,
                     [&] { return std::make_unique<TFormImportDuplicate>(Collection, nullptr); });
  const TDuplicateQuestion One = Question(TDuplicateKind::Waypoint, 1);
  const TDuplicateQuestion Many = Question(TDuplicateKind::Group, 3);
  SaveWindowPictures(QStringLiteral("ImportDuplicate"), 3, [&] { return std::make_unique<TFormImportDuplicate>(One, nullptr); });
  SaveWindowPictures(QStringLiteral("ImportDuplicateList"), 3,
                     [&] { return std::make_unique<TFormImportDuplicate>(Many, nullptr); });
  // Built in the language of each picture; the question outlives its window.
  std::vector<std::unique_ptr<TDuplicateQuestion>> Kept;
  auto Picture = [&Kept](const char* Name, std::function<TDuplicateQuestion()> Make) {
    // Make is copied into the factory so that the factory does not depend on Picture's parameter
    // after Picture returns.
    SaveWindowPictures(QString::fromLatin1(Name), 3, [&Kept, Make] {
      Kept.push_back(std::make_unique<TDuplicateQuestion>(Make()));
      return std::make_unique<TFormImportDuplicate>(*Kept.back(), nullptr);
    });
  };
  Picture("ImportDuplicateRoutes", [] { return RoutesOfOneStreet(3); });
  Picture("ImportDuplicateManyRoutes", [] { return RoutesOfOneStreet(40); });
  Picture("ImportDuplicateUnbrokenName", [] { return RoutesOfOneUnbrokenName(3); });
  Picture("ImportDuplicateLongPlaces", [] { return PlacesWithLongDescriptions(3); });
  Picture("ImportDuplicateLongPlace", [] { return PlacesWithLongDescriptions(1); });
  Picture("ImportDuplicateProfiles", [] { return ProfilesOfOneName(3); });
  Picture("ImportDuplicateProfile", [] { return ProfilesOfOneName(1); });
}

}  // namespace
