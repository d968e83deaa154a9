#pragma once
// The "Ship" dialog: cruising speed, fuel consumption, draught, and the vessel's length, beam and
// GPS receiver position, shown in the user's units. The environment keeps the dimensions as A (bow
// to receiver), B (receiver to stern), C (port side to receiver), D (receiver to starboard) in
// metres; the dialog shows length A + B, beam C + D, x = B from the stern and y = C - beam / 2
// from the centre line (positive to starboard). Modal, UI thread.

#include <core/HandlerBoundary.h>
#include <core/Harvex4Registry.h>
#include <QDialog>

class QDialogButtonBox;
class THarvex4NavEnv;
class TNumberEdit;

struct TVesselShape {
  double Length = 0, Beam = 0, X = 0, Y = 0;
};
TVesselShape VesselShapeOf(const TVesselDimensions& D);
// A negative D (a receiver offset beyond half the beam) is passed on unchanged.
TVesselDimensions VesselDimensionsOf(const TVesselShape& S);

class TFormSettingsShip final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  explicit TFormSettingsShip(THarvex4NavEnv& Env, QWidget* Parent = nullptr);

  // True on OK (the values written to the environment); any other close writes nothing.
  static bool Execute(THarvex4NavEnv& Env);

  TNumberEdit *EditCruisingSpeed = nullptr, *EditFuelFlow = nullptr, *EditDraught = nullptr,
              *EditDimensionLength = nullptr, *EditDimensionBeam = nullptr, *EditDimensionX = nullptr,
              *EditDimensionY = nullptr, *EditMMSINumber = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;

 private:
  THarvex4NavEnv& FEnv;
};
