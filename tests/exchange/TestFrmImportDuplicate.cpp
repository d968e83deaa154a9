#include <exchange/FrmImportDuplicate.h>

#include "support/MessageAnswer.h"
#include "support/WidgetPictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

TDuplicateQuestion Question(TDuplicateKind Kind, int Existing) {
  TDuplicateQuestion Q;
  Q.Kind = Kind;
  Q.New = {QStringLiteral("Harbour"), {QStringLiteral("Position: 52°30.000'N 4°45.000'E"), QStringLiteral("Sub name: Pier 3")}};
  for (int I = 0; I < Existing; ++I)
    Q.Existing.push_back({QStringLiteral("Harbour"), {QStringLiteral("Position: 53°%1.000'N 4°00.000'E").arg(I, 2, 10, QChar('0')),
                                                       QStringLiteral("Sub name: <no sub name>")}});
  Q.Actions = Kind == TDuplicateKind::Group
                  ? std::vector<TDuplicateAction>{TDuplicateAction::Merge, TDuplicateAction::AddNew,
                                                  TDuplicateAction::UseExisting, TDuplicateAction::Overwrite}
                  : std::vector<TDuplicateAction>{TDuplicateAction::AddNew, TDuplicateAction::UseExisting,
                                                  TDuplicateAction::Overwrite};
  return Q;
}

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
  const TDuplicateAnswer A = TFormImportDuplicate::Execute(Q, nullptr);
  EXPECT_EQ(A.Action, TDuplicateAction::Overwrite);
  EXPECT_TRUE(A.ApplyToAll);
}

TEST(TFormImportDuplicateTest, EscapeCancels) {
  const TDuplicateQuestion Q = Question(TDuplicateKind::Track, 1);
  OnModal<TFormImportDuplicate>([](TFormImportDuplicate& F) {
    EXPECT_EQ(F.windowTitle(), "Dulpicate track");
    EXPECT_EQ(F.ActionButton(TDuplicateAction::AddNew)->text(), "Rename the new track");
    QTest::keyClick(&F, Qt::Key_Escape);
  });
  EXPECT_EQ(TFormImportDuplicate::Execute(Q, nullptr).Action, TDuplicateAction::Cancel);
}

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

TEST(TFormImportDuplicateTest, ContinueQuestionIsAMessage) {
  TImportDialogQuestions Questions(nullptr);
  TMessageAnswer Answer(mbNo);
  EXPECT_FALSE(Questions.AskContinue(QStringLiteral("Failed to copy the track file 'T'.")));
  EXPECT_EQ(Answer.Shown, 1);
}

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

TEST(TFormImportDuplicateTest, Pictures) {
  const TDuplicateQuestion Collection = CollectionQuestion();
  SaveWindowPictures(QStringLiteral("ImportDuplicateCollection"), 3,
                     [&] { return std::make_unique<TFormImportDuplicate>(Collection, nullptr); });
  const TDuplicateQuestion One = Question(TDuplicateKind::Waypoint, 1);
  const TDuplicateQuestion Many = Question(TDuplicateKind::Group, 3);
  SaveWindowPictures(QStringLiteral("ImportDuplicate"), 3, [&] { return std::make_unique<TFormImportDuplicate>(One, nullptr); });
  SaveWindowPictures(QStringLiteral("ImportDuplicateList"), 3,
                     [&] { return std::make_unique<TFormImportDuplicate>(Many, nullptr); });
}

}  // namespace
