#pragma once
// The import wizard's page of what text routes get: a route name per file (edited in the list)
// and one radius for all route points, or the radius read from the files. A "from the import
// data" radius that is disabled while checked gives way to the typed radius. The names live in the
// records the wizard gives; the last typed radius is kept in the settings. UI thread.

#include "TxtFormatLine.h"

#include <core/KvFrameScaled.h>

#include <vector>

class QLabel;
class TImage;
class QRadioButton;
class QTreeView;
class TImportRouteNamesModel;
class TNumberEdit;

class TFrameImportPropertiesRoute final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameImportPropertiesRoute(QWidget* Parent = nullptr);
  ~TFrameImportPropertiesRoute() override;

  // One row per file of Records (which must outlive the page's use of them).
  void SetRecords(std::vector<TPointData>& Records);
  void SetRadiusDataEnabled(bool Enabled);
  bool CanContinue() const { return true; }
  void ApplyToRecords(std::vector<TPointData>& Records) const;

  QTreeView* ListView() const { return FListView; }
  TNumberEdit* EditRadius() const { return FEditRadius; }
  QRadioButton* RadioButtonRadiusNew() const { return FRadioButtonRadiusNew; }
  QRadioButton* RadioButtonRadiusData() const { return FRadioButtonRadiusData; }

 private:
  void ApplyCaptions();
  void RadioButtonClick();
  void EditRadiusExit();

  TImportRouteNamesModel* FModel = nullptr;
  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QLabel* FLabelName = nullptr;
  QLabel* FLabelNameInfo = nullptr;
  QTreeView* FListView = nullptr;
  QLabel* FLabelRadius = nullptr;
  QRadioButton* FRadioButtonRadiusNew = nullptr;
  TNumberEdit* FEditRadius = nullptr;
  QLabel* FLabelRadiusUnit = nullptr;
  QRadioButton* FRadioButtonRadiusData = nullptr;
};
