#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/NotAvailableYet.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FrmRouteInfo.h>
#include <userdata/FrmRouteManager.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"

#include <QLabel>

#include <memory>

namespace {

// Stands for an engine object the entry points must not touch.
template <class T>
T* Foreign() {
  return reinterpret_cast<T*>(uintptr_t(0x10));
}

class UserDataEntryPoints : public TKvLibTest, public ::testing::WithParamInterface<TNotAvailableCase> {};

TEST_P(UserDataEntryPoints, SayTheyAreNotAvailableAndReturnWhatACancelledDialogReturns) {
  ExpectNotAvailable(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, UserDataEntryPoints,
    ::testing::Values(TNotAvailableCase{"RouteInfo",
                                        [] {
                                          TFormRouteInfo::Execute(nullptr, nullptr);
                                          return true;
                                        }},
                      TNotAvailableCase{"RouteManager",
                                        [] {
                                          TRouteManagerResult R{3, Foreign<IWaypointRoute>()};
                                          TFormRouteManager::Execute(nullptr, R);
                                          return R.Action == 0 && R.Route == nullptr;
                                        }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
