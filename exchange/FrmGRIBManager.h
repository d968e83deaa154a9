#pragma once
// The "GRIB Manager" dialog: the loaded GRIB files with their variables; the user chooses the
// active variables, their colours and level factors, adds files from disk, deletes them, and
// downloads or updates files through the GRIB download dialog. Works on the environment's GRIB
// manager directly; active states and the stored file list are written when it closes. UI thread.

#include <core/KvForms.h>

#include <functional>

class IGeodeticCalibration;
class QLabel;
class QPushButton;
class TGRIBManagerModel;
class TGroupedTreeView;
class THarvex4NavEnv;

class TFormGRIBManager final : public TFormScaled {
  Q_OBJECT
 public:
  // Calibration: the main chart view's; OnChanged is called when files were removed from the
  // manager (after Delete and after an update), so the caller drops its references at once.
  static void Execute(THarvex4NavEnv* Env, const IGeodeticCalibration* Calibration,
                      const std::function<void()>& OnChanged);

  TFormGRIBManager(THarvex4NavEnv* Env, const std::function<void()>& OnChanged,
                   const IGeodeticCalibration* Calibration, QWidget* Parent = nullptr);
  ~TFormGRIBManager() override;

  // The part of Add after the open dialog: loads the files and tells which could not be added. A
  // file the list keeps as missing takes that record's place, with its stored settings.
  void AddFiles(const QStringList& Files);
  // Active states to the parameters and the file list to the settings (as closing does).
  void Commit();

  TGroupedTreeView* ListView() const { return FListView; }
  TGRIBManagerModel* Model() const { return FModel; }
  QPushButton* ButtonAdd() const { return FButtonAdd; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }
  QPushButton* ButtonDownload() const { return FButtonDownload; }
  QPushButton* ButtonUpdate() const { return FButtonUpdate; }
  QPushButton* ButtonClose() const { return FButtonClose; }

 private:
  void SetLanguageTexts();
  void Rebuild();
  void RefreshButtons();
  void ButtonAddClick();
  void ButtonDeleteClick();
  void ButtonDownloadClick();
  void ButtonUpdateClick();
  void ListViewClicked(const QModelIndex& Index);

  THarvex4NavEnv* FEnv;
  std::function<void()> FOnChanged;
  const IGeodeticCalibration* FCalibration;
  TGRIBManagerModel* FModel = nullptr;
  TGroupedTreeView* FListView = nullptr;
  QLabel* FLabelInfo = nullptr;
  QPushButton* FButtonAdd = nullptr;
  QPushButton* FButtonDelete = nullptr;
  QPushButton* FButtonDownload = nullptr;
  QPushButton* FButtonUpdate = nullptr;
  QPushButton* FButtonClose = nullptr;
};
