#pragma once
// The first page of the export wizard: what kind of file to write. Kinds: 1 data file, 2 GPS
// exchange file, 3 polar diagrams (its choice stays hidden), 4 text file of waypoints, 5 text
// files of routes, 6 track files. The wizard reads Kind when the user leaves the page. UI thread.

#include "DataSelectPages.h"

#include <core/KvFrameScaled.h>

class QRadioButton;
class QTabWidget;

class TFrameExportType final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameExportType(QWidget* Owner = nullptr);
  ~TFrameExportType() override;

  int Kind() const;
  // The two text sub-choices are enabled exactly while "Text files" is chosen.
  void RadioButtonClick();

  QRadioButton* RadioButtonBinary() const { return FBinary; }
  QRadioButton* RadioButtonGPX() const { return FGPX; }
  QRadioButton* RadioButtonPolars() const { return FPolars; }
  QRadioButton* RadioButtonText() const { return FText; }
  QRadioButton* RadioButtonTextWaypoints() const { return FTextWaypoints; }
  QRadioButton* RadioButtonTextRoutes() const { return FTextRoutes; }
  QRadioButton* RadioButtonTracks() const { return FTracks; }

 private:
  QTabWidget* FPageControl = nullptr;
  TDataSelectPage FPage;
  QRadioButton* FBinary = nullptr;
  QRadioButton* FGPX = nullptr;
  QRadioButton* FPolars = nullptr;
  QRadioButton* FText = nullptr;
  QRadioButton* FTextWaypoints = nullptr;
  QRadioButton* FTextRoutes = nullptr;
  QRadioButton* FTracks = nullptr;
};
