/*
 * Shows a list of items grouped under headers and asks Yes or No. TMessageList keeps the records
 * in the order they were added, and puts a header record before the first item of each group.
 * TFormMsg collects records through AddItem and checks for duplicates there. FillList hands the
 * records to TMessageListModel and expands the tree view. Only the Yes button ends the dialog with
 * mrYes, so Execute is true for nothing else.
 */
#include "FrmMsg.h"

#include "GroupedTreeView.h"
#include "KvImage.h"
#include "KvLibBinding.h"
#include "KvMsgBox.h"
#include "KvNightPalette.h"
#include "KvNightscreen.h"
#include "LanguageStrings.h"
#include "MessageListModel.h"

#include <kvlib/base/KvProgInfo.h>

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace {

// One entry per language; "&" marks the letter of the keyboard shortcut.
constexpr TLanguageStrings TextYes = {"&Yes", "&Ja", "Ja", "&Oui", "&Sí", "&Si", "Ja", "Ja"};
constexpr TLanguageStrings TextNo = {"&No", "&Nee", "&Nein", "&Non", "&No", "&No", "&Nej", "&Nej"};

// The 32-pixel PNG pictures of the message kinds in the program's "Icons" folder, as day pictures:
// the night screen converts the registered images itself.
QImage KindPicture(int Kind) {
  // Indexed by Kind in the order of the constructor's Kind values.
  static constexpr int Numbers[4] = {133, 113, 123, 103};  // warning, error, information, confirmation
  return QImage(KvStrToString(GetProgInfo()->GetProgramFolder()) + QStringLiteral("Icons/%1.png").arg(Numbers[Kind]));
}

}  // namespace

// ---- TMessageList

void TMessageList::Add(const QString& Text, const QString& Group, const IBmp32* Obj, bool ReadOnly, bool Sticky) {
  if (!Group.isEmpty()) {
    // A linear scan over all records; case is ignored, so "Routes" and "routes" share one header.
    const bool HasHeader = std::any_of(FItems.begin(), FItems.end(), [&](const TMessageItem& R) {
      return R.IsGroup && R.Group.compare(Group, Qt::CaseInsensitive) == 0;
    });
    // The header is pushed before its first item, and it carries that item's Text, Obj and flags.
    if (!HasHeader) FItems.push_back({Obj, true, Sticky, ReadOnly, Group, Text});
  }
  // With an empty Text only the header, if any, is added.
  if (!Text.isEmpty()) FItems.push_back({Obj, false, Sticky, ReadOnly, Group, Text});
}

bool TMessageList::Contains(const QString& Text, const QString& Group) const {
  // Headers match too, because they carry their first item's Text and Group; adding "A" in "G"
  // twice with duplicates disallowed therefore adds nothing the second time.
  return std::any_of(FItems.rbegin(), FItems.rend(), [&](const TMessageItem& R) {
    return R.Text.compare(Text, Qt::CaseInsensitive) == 0 && R.Group.compare(Group, Qt::CaseInsensitive) == 0;
  });
}

const TMessageItem* TMessageList::Items(int Index) const {
  // The pointer stays valid only until the next Add, since push_back may move the vector's
  // records.
  return Index >= 0 && Index < Count() ? &FItems[static_cast<size_t>(Index)] : nullptr;
}

// ---- TFormMsg

TFormMsg::TFormMsg(int Kind, bool AllowDuplicates) : FAllowDuplicates(AllowDuplicates) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumSize(420, 320);
  resize(480, 420);

  auto* Top = new QHBoxLayout;
  auto* Pictures = new QVBoxLayout;
  for (int K = 0; K < 4; ++K) {
    FImages[K] = new TImage(this);
    FImages[K]->SetPicture(KindPicture(K));
    FImages[K]->setFixedSize(32, 32);
    // All four pictures are made and registered, but only the one for Kind is shown.
    FImages[K]->setVisible(K == Kind);
    Pictures->addWidget(FImages[K]);
    // Each one is unregistered in the destructor, so the night screen keeps no pointer to a
    // destroyed image.
    RegisterNightScreenImage(NightScreen(), FImages[K]);
  }
  Pictures->addStretch();
  Top->addLayout(Pictures);
  auto* Texts = new QVBoxLayout;
  FLabelMessage = new QLabel(this);
  FLabelMessage->setWordWrap(true);
  FLabelMessage->setTextFormat(Qt::PlainText);
  FLabelQuestion = new QLabel(this);
  FLabelQuestion->setWordWrap(true);
  FLabelQuestion->setTextFormat(Qt::PlainText);
  // The model shows nothing until FillList calls Fill, so records added after construction still
  // appear.
  FModel = new TMessageListModel(FList, this);
  FListView = new TGroupedTreeView(this);
  FListView->setModel(FModel);
  FListView->setSortingEnabled(true);
  FListView->setSelectionMode(QAbstractItemView::NoSelection);
  // The text column takes all free width, and the second column is just wide enough for its
  // contents.
  FListView->header()->setStretchLastSection(false);
  FListView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  FListView->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  Texts->addWidget(FLabelMessage);
  Texts->addWidget(FListView, 1);
  Texts->addWidget(FLabelQuestion);
  Top->addLayout(Texts, 1);

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  FButtonYes = new QPushButton(this);
  FButtonNo = new QPushButton(this);
  // No is the default: Enter alone never confirms a deletion by accident.
  FButtonNo->setDefault(true);
  Buttons->addWidget(FButtonYes);
  Buttons->addWidget(FButtonNo);
  // mrYes is a result of its own; No, Escape and the window's close button all give Rejected, so
  // Execute answers false for each.
  connect(FButtonYes, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(FButtonNo, &QPushButton::clicked, this, &QDialog::reject);

  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Top, 1);
  Main->addLayout(Buttons);
  setTabOrder(FListView, FButtonYes);
  setTabOrder(FButtonYes, FButtonNo);
  // Parented to the dialog, so it goes when the dialog does.
  new TNightPaletteFollower(this);
  SetLanguageTexts();
}

TFormMsg::~TFormMsg() {
  for (TImage* I : FImages) UnregisterNightScreenImage(NightScreen(), I);
}

void TFormMsg::SetLanguageTexts() {
  FButtonYes->setText(LangStr(TextYes));
  FButtonNo->setText(LangStr(TextNo));
}

void TFormMsg::AddItem(const QString& Text, const QString& Group, const IBmp32* Obj, bool ReadOnly, bool Sticky) {
  if (!FAllowDuplicates && FList.Contains(Text, Group)) return;
  FList.Add(Text, Group, Obj, ReadOnly, Sticky);
}

void TFormMsg::SetMessage(const QString& Text) { FLabelMessage->setText(Text); }

void TFormMsg::SetQuestion(const QString& Text) { FLabelQuestion->setText(Text); }

void TFormMsg::SetColumnTitle(const QString& Text) { FModel->SetColumnTitle(Text); }

void TFormMsg::FillList() {
  bool Pictures = false;
  // A single record with a picture turns off uniform row heights, since the rows with pictures may
  // be taller than the text rows.
  for (int I = 0; I < FList.Count(); ++I) Pictures = Pictures || FList.Items(I)->Obj;
  FListView->setUniformRowHeights(!Pictures);
  FModel->Fill();
  // Expanded after Fill, so the group rows made by Fill exist.
  FListView->expandAll();
}

bool TFormMsg::Execute() {
  FillList();
  // Fills first, so every record added before Execute is shown.
  return exec() == mrYes;
}
