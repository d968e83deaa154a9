#pragma once
// The import wizard's first page: what to import (a data file, text files of waypoints or of
// routes, track files, a GPS exchange file). Polar diagram files are never offered. Owned by the
// wizard. UI thread.

#include <core/KvFrameScaled.h>

class QLabel;
class TImage;
class QRadioButton;

class TFrameImportType final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameImportType(QWidget* Parent = nullptr);
  ~TFrameImportType() override;
  // 1 data file, 2 GPS exchange file, 3 polar files, 4 text waypoints, 5 text routes, 6 track files.
  int GetImportKind() const;

  QRadioButton* RadioButtonBinary() const { return FRadioButtonBinary; }
  QRadioButton* RadioButtonText() const { return FRadioButtonText; }
  QRadioButton* RadioButtonTextWaypoints() const { return FRadioButtonTextWaypoints; }
  QRadioButton* RadioButtonTextRoutes() const { return FRadioButtonTextRoutes; }
  QRadioButton* RadioButtonTracks() const { return FRadioButtonTracks; }
  QRadioButton* RadioButtonGPX() const { return FRadioButtonGPX; }
  QRadioButton* RadioButtonPolars() const { return FRadioButtonPolars; }

 private:
  void ApplyCaptions();
  void RadioButtonClick();

  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QRadioButton* FRadioButtonBinary = nullptr;
  QRadioButton* FRadioButtonText = nullptr;
  QRadioButton* FRadioButtonTextWaypoints = nullptr;
  QRadioButton* FRadioButtonTextRoutes = nullptr;
  QRadioButton* FRadioButtonTracks = nullptr;
  QRadioButton* FRadioButtonGPX = nullptr;
  QRadioButton* FRadioButtonPolars = nullptr;
};
