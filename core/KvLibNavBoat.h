#pragma once
// The program's side of the engine's boat: its factory with the program's callbacks, and the boat
// state moved between the boat and the stored record of the settings (TBoatState). UI thread.

#include <core/Harvex4Registry.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/nav/KvNavBoat.h>

#include <cstdint>

// NavBoatCreate with every argument passed through; Kind is reduced to a byte.
TKvPtr<INavBoat> CreateNavBoat(IWaypointManager* WaypointManager, INavMsgDeviceManager* DeviceManager,
                               INavRoutePlannerManager* RoutePlannerManager, IGRIBManager* GRIBManager,
                               IKvObject* Reserved, int32_t Options, int32_t Kind, const TNavBoatCallbacks& Callbacks);

// Gives the boat a stored state: its position (only when the record has one), the vectors,
// heading, run and leeway coefficient, both tacks and both input modes. The stored zero flags and
// enabled devices are written only, so the boat's own are kept.
void ApplyBoatState(INavBoat* Boat, const TBoatState& State);
// The state of the boat as it is stored; the position is the last known one.
TBoatState GetBoatState(const INavBoat* Boat);
