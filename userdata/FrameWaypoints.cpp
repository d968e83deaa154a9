#include "FrameWaypoints.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/NotAvailableYet.h>

#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int SettingsRoot = 1;
const QString SettingsKey = QStringLiteral("Desktop\\FloatWindowWaypoints");

}  // namespace

TFrameWaypoints::TFrameWaypoints(QWidget* Panel, THarvex4NavEnv* Env)
    : TFrameScaled(Panel), FEnv(Env), FNote(new QLabel(this)) {
  auto* Layout = new QVBoxLayout(this);
  FNote->setAlignment(Qt::AlignCenter);
  FNote->setWordWrap(true);
  Layout->addWidget(FNote);
  const IWaypointManager* Manager = FEnv->WaypointManager.get();
  FNewGroup = Manager->GetDefaultGroup()->GetGUID();
  FNewType = Manager->GetDefaultType()->GetGUID();
  IAppRegistry* Reg = GetAppReg();
  FNewGroup = AppRegReadGUIDDef(Reg, SettingsRoot, SettingsKey, QStringLiteral("NewGroup"), FNewGroup);
  FNewType = AppRegReadGUIDDef(Reg, SettingsRoot, SettingsKey, QStringLiteral("NewType"), FNewType);
  SetLanguageTexts();
  ValidateNewType();
}

IWaypointGroup* TFrameWaypoints::GetNewGroup() const {
  const IWaypointManager* Manager = FEnv->WaypointManager.get();
  const int32_t Index = Manager->FindGroupByGUID(FNewGroup);
  return Index >= 0 ? Manager->GetGroup(Index) : Manager->GetDefaultGroup();
}

IWaypointType* TFrameWaypoints::GetNewType() const {
  const IWaypointManager* Manager = FEnv->WaypointManager.get();
  const int32_t Index = Manager->FindTypeByGUID(FNewType);
  return Index >= 0 ? Manager->GetType(Index) : Manager->GetDefaultType();
}

void TFrameWaypoints::SetLanguageTexts() { FNote->setText(LangStr(TextNotAvailableYet)); }

void TFrameWaypoints::SetCurrentWaypoint(IWaypoint* Waypoint) { FCurrent = Waypoint; }

void TFrameWaypoints::ValidateNewType() {
  const IWaypointManager* Manager = FEnv->WaypointManager.get();
  if (Manager->FindTypeByGUID(FNewType) < 0) FNewType = Manager->GetDefaultType()->GetGUID();
}
