#include <core/ComboEditLink.h>

#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <vector>

namespace {

// What the delegate reported to its owner.
struct TCall {
  QString Event;
  int Row;
  int Column;
  QString Current;  // the combo box's current text at the call
};

// A tree of two parents with two children each and two columns, whose second column is edited
// with the combo box. The owner fills "Low", "Mid", "High", selects the cell's text and writes a
// picked item into the model.
class TComboEditLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    FModel = std::make_unique<QStandardItemModel>(0, 2);
    for (int P = 0; P < 2; ++P) {
      auto* Parent = new QStandardItem(QStringLiteral("Parent %1").arg(P));
      for (int C = 0; C < 2; ++C)
        Parent->appendRow({new QStandardItem(QStringLiteral("Child %1").arg(C)), new QStandardItem(QStringLiteral("Mid"))});
      FModel->appendRow({Parent, new QStandardItem(QStringLiteral("Low"))});
    }
  }

  template <class View>
  std::unique_ptr<View> MakeView() {
    auto V = std::make_unique<View>();
    V->setModel(FModel.get());
    V->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto Record = [this](const char* Event) {
      return [this, Event](QComboBox* Box, const QModelIndex& Node, int Column) {
        FCalls.push_back({QString::fromLatin1(Event), Node.row(), Column, Box->currentText()});
      };
    };
    auto* Link = new TComboEditLink(
        [Record](QComboBox* Box, const QModelIndex& Node, int Column) {
          Box->addItems({QStringLiteral("Low"), QStringLiteral("Mid"), QStringLiteral("High")});
          Box->setCurrentText(Node.data().toString());
          Record("fill")(Box, Node, Column);
        },
        [this, Record](QComboBox* Box, const QModelIndex& Node, int Column) {
          Record("select")(Box, Node, Column);
          FModel->setData(Node, Box->currentText());
        },
        Record("closeup"), V.get());
    V->setItemDelegate(Link);
    V->resize(400, 300);
    V->show();
    QApplication::setActiveWindow(V.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(V.get()));
    return V;
  }

  // Runs the posted work of the event loop: the dropping down, the end of the edit, deletions.
  static void Settle() {
    for (int I = 0; I < 3; ++I) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  static QComboBox* Editor(QAbstractItemView* V) {
    const auto Boxes = V->viewport()->findChildren<QComboBox*>();
    return Boxes.size() == 1 ? Boxes.front() : nullptr;
  }

  QComboBox* StartEdit(QAbstractItemView* V, const QModelIndex& Index) {
    V->setCurrentIndex(Index);
    V->edit(Index);
    Settle();
    return Editor(V);
  }

  std::unique_ptr<QStandardItemModel> FModel;
  std::vector<TCall> FCalls;
};

TEST_F(TComboEditLinkTest, OpensDroppedDownOverTheWholeColumnWidth) {
  auto View = MakeView<QTreeView>();
  View->expandAll();
  View->header()->resizeSection(0, 150);
  const QModelIndex Child = FModel->index(1, 0, FModel->index(0, 0));
  QComboBox* Box = StartEdit(View.get(), Child);
  ASSERT_NE(Box, nullptr);
  ASSERT_EQ(FCalls.size(), 1u);
  EXPECT_EQ(FCalls[0].Event, QStringLiteral("fill"));
  EXPECT_EQ(FCalls[0].Row, 1);
  EXPECT_EQ(FCalls[0].Column, 0);
  EXPECT_FALSE(Box->isEditable()) << "a drop-down list";
  EXPECT_TRUE(Box->isVisible());
  EXPECT_TRUE(Box->view()->isVisible()) << "the list is dropped down";

  // The cell of a child starts right of the indentation; the editor spans the whole column.
  const QRect Cell = View->visualRect(Child);
  ASSERT_GT(Cell.x(), 0);
  EXPECT_EQ(Box->geometry(), QRect(1, Cell.y() + 1, 150 - 3, Cell.height() - 1));
}

TEST_F(TComboEditLinkTest, PickingAnItemReportsItAndEndsTheEdit) {
  auto View = MakeView<QTreeView>();
  const QModelIndex Cell = FModel->index(1, 1);
  QComboBox* Box = StartEdit(View.get(), Cell);
  ASSERT_NE(Box, nullptr);
  ASSERT_EQ(Box->currentText(), QStringLiteral("Low"));
  QTest::keyClick(Box->view(), Qt::Key_Down);
  QTest::keyClick(Box->view(), Qt::Key_Down);
  QTest::keyClick(Box->view(), Qt::Key_Return);
  Settle();
  std::vector<QString> Events;
  for (const TCall& C : FCalls) Events.push_back(C.Event);
  EXPECT_EQ(Events, (std::vector<QString>{"fill", "closeup", "select"}));
  ASSERT_EQ(FCalls.size(), 3u);
  EXPECT_EQ(FCalls[2].Current, QStringLiteral("High"));
  EXPECT_EQ(FCalls[2].Row, 1);
  EXPECT_EQ(FCalls[2].Column, 1);
  EXPECT_EQ(Cell.data().toString(), QStringLiteral("High"));
  EXPECT_EQ(Editor(View.get()), nullptr) << "the combo box is gone";
  EXPECT_TRUE(View->hasFocus());
}

TEST_F(TComboEditLinkTest, ClosingTheListWithoutAChoiceEndsTheEditToo) {
  auto View = MakeView<QTableView>();
  QComboBox* Box = StartEdit(View.get(), FModel->index(0, 1));
  ASSERT_NE(Box, nullptr);
  EXPECT_EQ(Box->geometry().x(), View->horizontalHeader()->sectionViewportPosition(1) + 1);
  FModel->setData(FModel->index(0, 1), QStringLiteral("Mid"));
  Settle();
  EXPECT_EQ(FCalls.size(), 1u) << "a change of the cell does not fill the list again";
  QTest::keyClick(Box->view(), Qt::Key_Escape);
  Settle();
  ASSERT_EQ(FCalls.size(), 2u);
  EXPECT_EQ(FCalls[1].Event, QStringLiteral("closeup"));
  EXPECT_EQ(FModel->index(0, 1).data().toString(), QStringLiteral("Mid"));
  EXPECT_EQ(Editor(View.get()), nullptr);
  EXPECT_TRUE(View->hasFocus());

  // The next edit starts afresh.
  ASSERT_NE(StartEdit(View.get(), FModel->index(1, 1)), nullptr);
  EXPECT_EQ(FCalls.size(), 3u);
}

TEST_F(TComboEditLinkTest, AnEditTheViewEndedItselfIsNotEndedAgain) {
  static QStringList Messages;
  Messages.clear();
  const QtMessageHandler Previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& M) {
    if (!M.contains(QLatin1String("plugin does not support"))) Messages << M;
  });
  auto View = MakeView<QTreeView>();
  QComboBox* Box = StartEdit(View.get(), FModel->index(0, 1));
  ASSERT_NE(Box, nullptr);
  // The list closes because the user clicked elsewhere; the focus leaves the editor and the
  // delegate ends the edit at once, as it does for every editor that loses the focus.
  Box->hidePopup();
  emit View->itemDelegate()->closeEditor(Box, QAbstractItemDelegate::NoHint);
  Settle();
  qInstallMessageHandler(Previous);
  EXPECT_EQ(Editor(View.get()), nullptr);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

}  // namespace
