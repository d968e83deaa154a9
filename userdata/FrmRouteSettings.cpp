/*
 * Builds a dialog with a direction choice and three radio groups that choose the WIND, STREAM and
 * tide-height sources of a route, each preset from the route. Every radio button's id in its
 * QButtonGroup is its index in the group's list, and that index is the source value the route
 * stores and Apply writes back. EditRouteSettings shows the dialog for the router's current route
 * and applies only after OK; the direction is written through the environment, the sources on the
 * route itself.
 */
#include "FrmRouteSettings.h"

#include "RouteTexts.h"
#include "WaypointTypeTools.h"

#include <core/Harvex4NavEnv.h>
#include <core/LanguageStrings.h>

#include <kvlib/routes/KvNavRoute.h>

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

using namespace RouteTexts;

namespace {

constexpr TLanguageStrings TextCaption = {"Route settings",      "Route-instellingen", "Routeneinstellungen",
                                          "Paramètres de route", "Ajustes de ruta",    "Impostazioni rotta",
                                          "Ruteindstillinger",   "Ruttinställningar"};
constexpr TLanguageStrings TextGeneral = {"General", "Algemeen", "Allgemein", "Général",
                                          "General", "Generale", "Generelt",  "Allmänt"};
constexpr TLanguageStrings TextDirection = {"Direction", "Richting",  "Richtung", "Direction",
                                            "Dirección", "Direzione", "Retning",  "Riktning"};
constexpr TLanguageStrings TextDataSource = {"Data source",     "Gegevensbron", "Datenquelle", "Source de données",
                                             "Fuente de datos", "Origine dati", "Datakilde",   "Datakälla"};

}  // namespace

// Route may be null: the direction then shows Normal and every group selects value 0.
TFormRouteSettings::TFormRouteSettings(THarvex4NavEnv* Env, INavRoute* Route) : FEnv(Env), FRoute(Route) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* General = new QGroupBox(LangStr(TextGeneral), this);
  auto* DirectionRow = new QHBoxLayout(General);
  DirectionRow->addWidget(new QLabel(LangStr(TextDirection) + u':', General));
  FNormal = new QRadioButton(LangStr(TextNormal), General);
  FReversed = new QRadioButton(LangStr(TextReversed), General);
  DirectionRow->addWidget(FNormal);
  DirectionRow->addWidget(FReversed);
  DirectionRow->addStretch(1);
  (Route && !Route->IsDirectionNormal() ? FReversed : FNormal)->setChecked(true);

  auto* Sources = new QGroupBox(this);
  auto* Grid = new QGridLayout(Sources);
  const QString Captions[3] = {QStringLiteral("WIND"), QStringLiteral("STREAM"), LangStr(TextTideHeight)};
  // Lists give source values by position: 0 None, 1 Manual, 2 GRIB, and for STREAM 3 tide
  // stations; the tide-height group has only 0 None and 1 tide stations.
  const std::vector<const TLanguageStrings*> Items[3] = {{&TextNone, &TextManual, &TextGRIB},
                                                         {&TextNone, &TextManual, &TextGRIB, &TextTideStations},
                                                         {&TextNone, &TextTideStations}};
  const int32_t Current[3] = {Route ? Route->GetWindSource() : 0, Route ? Route->GetStreamSource() : 0,
                              Route ? Route->GetTideSource() : 0};
  int Row = 0;
  // Each group takes two grid rows, its bold caption across both columns, then the "Data source"
  // label beside its buttons: group 0 uses rows 0 and 1, group 1 rows 2 and 3, group 2 rows 4 and
  // 5.
  for (int G = 0; G < 3; ++G) {
    auto* Caption = new QLabel(Captions[G], Sources);
    QFont Bold = Caption->font();
    Bold.setBold(true);
    Caption->setFont(Bold);
    Grid->addWidget(Caption, Row++, 0, 1, 2);
    Grid->addWidget(new QLabel(LangStr(TextDataSource) + u':', Sources), Row, 0, Qt::AlignTop);
    FGroups[G] = new QButtonGroup(this);
    auto* Buttons = new QVBoxLayout;
    for (int Value = 0; Value < int(Items[G].size()); ++Value) {
      auto* Button = new QRadioButton(LangStr(*Items[G][size_t(Value)]), Sources);
      // A stored value with no matching button, for example 3 in the tide group, leaves the group
      // with nothing checked.
      Button->setChecked(Value == Current[G]);
      FGroups[G]->addButton(Button, Value);
      Buttons->addWidget(Button);
    }
    Grid->addLayout(Buttons, Row++, 1);
  }
  Grid->setColumnStretch(1, 1);

  // No help page is written for this dialog.
  TDialogButtons DialogButtons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, 0, DialogButtons);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(General);
  Main->addWidget(Sources, 1);
  Main->addLayout(ButtonRow);
}

QRadioButton* TFormRouteSettings::SourceButton(int Group, int Value) const {
  // Null for a group outside 0..2 or for a value that has no button.
  return Group >= 0 && Group < 3 ? qobject_cast<QRadioButton*>(FGroups[Group]->button(Value)) : nullptr;
}

void TFormRouteSettings::Apply() {
  // Without a route nothing is written.
  if (!FRoute) return;
  // The direction is set on the stored route through the environment, and only when an environment
  // is given.
  if (FEnv) FEnv->SetRouteDirection(FRoute->GetStoredRoute(), FNormal->isChecked());
  // A group with nothing checked (a value the dialog does not know) keeps the route's value.
  if (FGroups[0]->checkedId() >= 0) FRoute->SetWindSource(FGroups[0]->checkedId());
  if (FGroups[1]->checkedId() >= 0) FRoute->SetStreamSource(FGroups[1]->checkedId());
  if (FGroups[2]->checkedId() >= 0) FRoute->SetTideSource(FGroups[2]->checkedId());
}

bool EditRouteSettings(THarvex4NavEnv* Env, INavRouter* Router) {
  // Without a router or a route no dialog is shown and the result is false.
  if (!Router || !Router->GetRoute()) return false;
  TFormRouteSettings Form(Env, Router->GetRoute());
  if (Form.exec() != QDialog::Accepted) return false;
  Form.Apply();
  return true;
}
