/*
 * Lets the user pick which of a waypoint's groups to keep, from a list in which every group starts
 * unchecked. The constructor fills a check list from the caller's IWaypointGroupList and ties each
 * row change to UpdateOk, which enables OK only while some row is checked. On OK, done removes
 * every unchecked group from that same list, so the caller reads the answer from the list it
 * passed in; Cancel leaves it untouched. Execute runs the dialog modally and reports whether it
 * was accepted.
 */
#include "FrmMsgGroupVisible.h"

#include <core/KvImage.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/WaypointGroupRows.h>
#include <userdata/WaypointTypeTools.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shown above the list as a word-wrapped label, one text per language, picked by LangStr.
constexpr TLanguageStrings TextMessage = {
    "The selected waypoint is invisible because all waypoint groups in which this waypoint is located are "
    "invisible.\r\n\r\nCheck at least one waypoint group in the list below to make the waypoint visible.\r\n\r\n"
    "To make the waypoint visible you have to check at least one waypoint group from the list below.",
    "Het geselecteerde waypoint is onzichtbaar omdat alle waypointgroepen waarin dit waypoint ligt onzichtbaar "
    "zijn.\r\n\r\nVink in de lijst hieronder minstens één waypointgroep aan om het waypoint zichtbaar te maken.",
    "Der gewählte Wegpunkt ist unsichtbar, weil alle Wegpunktgruppen, in denen er liegt, unsichtbar sind.\r\n\r\n"
    "Haken Sie unten mindestens eine Wegpunktgruppe an, um den Wegpunkt sichtbar zu machen.",
    "Le waypoint choisi est invisible car tous les groupes de waypoints qui le contiennent sont invisibles.\r\n\r\n"
    "Cochez au moins un groupe de waypoints dans la liste ci-dessous pour rendre le waypoint visible.",
    "El waypoint seleccionado es invisible porque todos los grupos de waypoints que lo contienen son "
    "invisibles.\r\n\r\nMarque al menos un grupo de waypoints en la lista para hacer visible el waypoint.",
    "Il waypoint selezionato è invisibile perché tutti i gruppi di waypoint che lo contengono sono "
    "invisibili.\r\n\r\nSelezionare almeno un gruppo di waypoint nell'elenco per rendere visibile il waypoint.",
    "Det valgte waypoint er usynligt, fordi alle waypointgrupper, det ligger i, er usynlige.\r\n\r\n"
    "Marker mindst én waypointgruppe i listen nedenfor for at gøre waypointet synligt.",
    "Den valda waypointen är osynlig eftersom alla waypointgrupper den ligger i är osynliga.\r\n\r\n"
    "Markera minst en waypointgrupp i listan nedan för att göra waypointen synlig."};

}  // namespace

// Only the pointer to Groups is kept: the caller's list must outlive the dialog, since done edits
// it in place.
TFormMsgGroupVisible::TFormMsgGroupVisible(IWaypointGroupList* Groups) : FGroups(Groups) {
  setWindowTitle(LangStr(WaypointGroupTexts::Groups));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  FImage = new TImage(this);
  QImage Icon;
  LoadMessageIcon(mtConfirmation, true, 32, Icon, false);
  FImage->SetPicture(Icon);
  FImage->setAlignment(Qt::AlignTop);
  // Registered for night-screen recolouring; the destructor unregisters it, so the two calls must
  // stay paired.
  RegisterNightScreenImage(NightScreen(), FImage, true);
  auto* Message = new QLabel(LangStr(TextMessage), this);
  Message->setWordWrap(true);
  FList = CreateGroupCheckList(this, LangStr(WaypointGroupTexts::Groups));
  // Every row starts unchecked whatever the group's state; the loop's index order does not matter,
  // since the list is sorted right after.
  for (int32_t I = Groups->GetCount() - 1; I >= 0; --I) AddGroupCheckRow(FList, nullptr, Groups->GetItem(I), Qt::Unchecked);
  FList->sortByColumn(0, Qt::AscendingOrder);
  // A click anywhere on a row, its box included, toggles the box.
  connect(FList, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* Row, int) { ToggleGroupRow(Row); });
  // Each check change, by mouse or keyboard, re-evaluates the OK button.
  connect(FList, &QTreeWidget::itemChanged, this, [this] { UpdateOk(); });

  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, 0, Buttons);
  // Help is hidden, so only OK and Cancel remain.
  Buttons.Help->hide();
  FButtonOk = Buttons.Ok;
  auto* Top = new QHBoxLayout;
  Top->addWidget(FImage, 0, Qt::AlignTop);
  auto* Right = new QVBoxLayout;
  Right->addWidget(Message);
  Right->addWidget(FList, 1);
  Top->addLayout(Right, 1);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Top, 1);
  Main->addLayout(ButtonRow);
  resize(460, 380);
  // Run once after filling: with every row unchecked OK starts disabled, and it stays disabled for
  // an empty group list.
  UpdateOk();
}

TFormMsgGroupVisible::~TFormMsgGroupVisible() { UnregisterNightScreenImage(NightScreen(), FImage); }

bool TFormMsgGroupVisible::Execute(IWaypointGroupList* List) {
  TFormMsgGroupVisible Form(List);
  return Form.exec() == QDialog::Accepted;
}

void TFormMsgGroupVisible::UpdateOk() {
  bool Any = false;
  // Any turns true at the first checked row; e.g. rows unchecked, checked, unchecked enable OK.
  for (int I = 0; I < FList->topLevelItemCount(); ++I) Any = Any || FList->topLevelItem(I)->checkState(0) == Qt::Checked;
  FButtonOk->setEnabled(Any);
}

void TFormMsgGroupVisible::done(int Result) {
  if (Result == QDialog::Accepted) {
    // An accept arriving while no row is checked is ignored and the dialog stays open, so OK never
    // removes every group from the list.
    if (!FButtonOk->isEnabled()) return;
    for (int I = 0; I < FList->topLevelItemCount(); ++I) {
      QTreeWidgetItem* Row = FList->topLevelItem(I);
      // Only groups leave the caller's list, never rows the tree, so the indices stay valid
      // through the loop; e.g. of three groups with only the second checked, the first and third
      // are removed.
      if (Row->checkState(0) != Qt::Checked) FGroups->Remove(GroupOfRow(Row));
    }
  }
  TFormScaled::done(Result);
}
