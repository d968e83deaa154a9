/*
 * Route overview dialog: a combo box of planned routes above a TFrameRoutes grid that shows the
 * one chosen. The constructor matches each stored route of the waypoint manager to its planned
 * route through the route planner, lists them by name, and selects the requested route or else the
 * first. ComboBoxRoutesSelect hands the chosen route to the frame, and Print and Export act on
 * whatever route the frame holds.
 */
#include "FrmRouteInfo.h"

#include "FrameRoutes.h"
#include "RouteTexts.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibRoutes.h>
#include <core/LanguageStrings.h>

#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

using namespace RouteTexts;

namespace {

// Help topic id passed to ShowContext by the Help button and by F1.
constexpr int HelpContextRouteInfo = 6007;

constexpr TLanguageStrings TextCaption = {"Route overview",   "Routeoverzicht",   "Routenübersicht", "Aperçu de la route",
                                          "Resumen de ruta",  "Panoramica rotta", "Ruteoversigt",    "Ruttöversikt"};
constexpr TLanguageStrings TextRoute = {"Route", "Route", "Route", "Route", "Ruta", "Rotta", "Rute", "Rutt"};
constexpr TLanguageStrings TextPrint = {"Print...",     "Afdrukken...", "Drucken...",  "Imprimer...",
                                        "Imprimir...",  "Stampa...",    "Udskriv...",  "Skriv ut..."};
constexpr TLanguageStrings TextExport = {"Export...",   "Exporteren...", "Exportieren...", "Exporter...",
                                         "Exportar...", "Esporta...",    "Eksportér...",   "Exportera..."};

}  // namespace

TFormRouteInfo::TFormRouteInfo(INavRoute* Route, THarvex4NavEnv* Env) : FEnv(Env) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  FLabelRoute = new QLabel(LangStr(TextRoute) + u':', this);
  FComboBoxRoutes = new QComboBox(this);
  FLabelRoute->setBuddy(FComboBoxRoutes);
  auto* ListPanel = new QWidget(this);
  auto* ListLayout = new QVBoxLayout(ListPanel);
  ListLayout->setContentsMargins(0, 0, 0, 0);
  FFrame = new TFrameRoutes(ListPanel, true, nullptr, Env);
  ListLayout->addWidget(FFrame);
  FButtonPrint = new QPushButton(LangStr(TextPrint), this);
  FButtonExport = new QPushButton(LangStr(TextExport), this);
  FButtonClose = new QPushButton(LangStr(TextClose), this);
  FButtonHelp = new QPushButton(LangStr(TextHelpButton), this);
  // Only Close is default, so Enter closes the dialog instead of printing or exporting.
  for (QPushButton* Button : {FButtonPrint, FButtonExport, FButtonHelp}) Button->setAutoDefault(false);
  FButtonClose->setDefault(true);

  auto* Header = new QHBoxLayout;
  Header->addWidget(FLabelRoute);
  Header->addWidget(FComboBoxRoutes, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FButtonHelp);
  Buttons->addWidget(FButtonPrint);
  Buttons->addWidget(FButtonExport);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonClose);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Header);
  Main->addWidget(ListPanel, 1);
  Main->addLayout(Buttons);
  // The minimum, 684 by 464, equals the starting size, so the dialog can grow but not shrink below
  // it.
  setMinimumSize(692 - 8, 498 - 34);
  resize(684, 464);

  // The planned routes of the stored ones, by name.
  std::vector<std::pair<QString, INavRoute*>> Routes;
  // Without an environment, a waypoint manager or a route planner the list stays empty and the
  // frame shows no route.
  IWaypointManager* Manager = Env ? Env->WaypointManager.get() : nullptr;
  // Stored routes for which the planner finds no planned route are left out.
  if (Manager && Env->RoutePlannerManager)
    for (int32_t I = Manager->GetRouteCount() - 1; I >= 0; --I)
      if (INavRoute* Plan = Env->RoutePlannerManager->FindRoute(Manager->GetRoute(I)))
        Routes.emplace_back(GetRoutePlanName(Plan), Plan);
  // Locale-aware order by plan name; being stable, equal names keep the order the loop above added
  // them in, last stored route first.
  std::stable_sort(Routes.begin(), Routes.end(), [](const auto& A, const auto& B) {
    return QString::localeAwareCompare(A.first, B.first) < 0;
  });
  for (const auto& Entry : Routes) FComboBoxRoutes->addItem(Entry.first, QVariant::fromValue<void*>(Entry.second));
  // Defaults to the first item, or -1 with no items; a Route found in the list overrides it, the
  // last match winning.
  int Current = FComboBoxRoutes->count() > 0 ? 0 : -1;
  for (int I = 0; Route && I < FComboBoxRoutes->count(); ++I)
    if (FComboBoxRoutes->itemData(I).value<void*>() == Route) Current = I;
  FComboBoxRoutes->setCurrentIndex(Current);
  // Called directly because activated fires only on a user's choice, not on setCurrentIndex;
  // without it the frame would start empty.
  ComboBoxRoutesSelect();

  connect(FComboBoxRoutes, &QComboBox::activated, this, &TFormRouteInfo::ComboBoxRoutesSelect);
  connect(FButtonPrint, &QPushButton::clicked, this, &TFormRouteInfo::ButtonPrintClick);
  connect(FButtonExport, &QPushButton::clicked, this, &TFormRouteInfo::ButtonExportClick);
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpContextRouteInfo); });
  // F1 clicks Help, so both open the same topic.
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, FButtonHelp, &QPushButton::click);
}

void TFormRouteInfo::Execute(INavRoute* Route, THarvex4NavEnv* Env) {
  TFormRouteInfo Form(Route, Env);
  Form.exec();
}

void TFormRouteInfo::ComboBoxRoutesSelect() {
  const int Index = FComboBoxRoutes->currentIndex();
  // Index -1, an empty list, clears the frame's route.
  FFrame->SetRoute(Index >= 0 ? static_cast<INavRoute*>(FComboBoxRoutes->itemData(Index).value<void*>()) : nullptr);
}

void TFormRouteInfo::ButtonPrintClick() {
  // Nothing happens while the frame holds no route, e.g. with an empty list.
  if (FFrame->Route()) FFrame->PrintRoute();
}

void TFormRouteInfo::ButtonExportClick() {
  if (FFrame->Route()) FFrame->ExportRoute();
}
