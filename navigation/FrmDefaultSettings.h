#pragma once
// Three small settings dialogs of defaults, each reading its value from the environment (or the
// route engine) when it opens and writing it back only on OK: the colour of new tracks, the boat
// simulator's maximum speed and minimum turn radius, and the radius of new route points. Values
// are shown in the user's units. Modal, UI thread.

#include <core/HandlerBoundary.h>
#include <QDialog>

#include <cstdint>

class QComboBox;
class QDialogButtonBox;
class TColorSwatch;
class THarvex4NavEnv;
class TNumberEdit;

class TFormTrackSettings final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  explicit TFormTrackSettings(THarvex4NavEnv& Env, QWidget* Parent = nullptr);
  static void Execute(THarvex4NavEnv& Env);

  TColorSwatch* ColorDefault = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;

 private:
  THarvex4NavEnv& FEnv;
};

class TFormSettingsSimulator final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  explicit TFormSettingsSimulator(THarvex4NavEnv& Env, QWidget* Parent = nullptr);
  // True on OK.
  static bool Execute(THarvex4NavEnv& Env);

  TNumberEdit *EditMaxSpeed = nullptr, *EditMinTurnRadius = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;

 private:
  THarvex4NavEnv& FEnv;
};

class TFormRouteSettingsGeneral final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  explicit TFormRouteSettingsGeneral(THarvex4NavEnv& Env, QWidget* Parent = nullptr);
  static void Execute(THarvex4NavEnv& Env);

  TNumberEdit* EditRadius = nullptr;
  // "<no polar diagram>", then the diagrams of the polar folder by name (their GUIDs as data).
  QComboBox* ComboDefaultPolar = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;

 private:
  THarvex4NavEnv& FEnv;
  // The default polar diagram is only written when the user chose another item: a default whose
  // file left the folder is not dropped by an OK.
  int FInitialPolar = 0;
};
