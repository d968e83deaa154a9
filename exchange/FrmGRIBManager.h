#pragma once
// The GRIB manager. Not built yet: Execute says so and returns what a cancelled dialog returns.

#include <functional>

class IGeodeticCalibration;
class THarvex4NavEnv;

class TFormGRIBManager {
 public:
  // Calibration: the main chart view's; OnChanged is called when the set of GRIB files changes.
  static void Execute(THarvex4NavEnv* Env, const IGeodeticCalibration* Calibration,
                      const std::function<void()>& OnChanged);
};
