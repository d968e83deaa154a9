#pragma once
// The "GRIB download" dialog: asks the GRIB service for its sources, lets the user set a source's
// download parameters and the destination folder, fetches the file and adds it to the GRIB
// manager; in update mode it fetches a fresh file for a downloaded one and replaces it. Opened by
// the GRIB manager dialog through ShowGRIBDownload; UI thread.

#include "KvGRIBClient.h"

#include <core/KvForms.h>

#include <memory>
#include <vector>

class IGRIBManager;
class IGeodeticCalibration;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class TFrameGRIBParam;
class TFrameGRIBParamGeoCopy;
class TGRIBDownloader;
class THarvex4NavEnv;
class TPostParam;

// UpdateIndex -1: a new download; otherwise the manager's file to update. True when the dialog
// closed with OK (Close, or a file added or updated).
bool ShowGRIBDownload(THarvex4NavEnv* Env, int UpdateIndex, const IGeodeticCalibration* Calibration);

class TFormGRIBDownload final : public TFormScaled {
  Q_OBJECT
 public:
  TFormGRIBDownload(THarvex4NavEnv* Env, int UpdateIndex, const IGeodeticCalibration* Calibration,
                    QWidget* Parent = nullptr);
  ~TFormGRIBDownload() override;

  QComboBox* SourceList() const { return FSourceList; }
  QPushButton* ButtonDownload() const { return FButtonDownload; }
  QPushButton* ButtonClose() const { return FButtonClose; }
  QLineEdit* EditDestination() const { return FEditDestination; }
  QPushButton* ButtonBrowse() const { return FButtonBrowse; }
  QLabel* LabelProgress() const { return FLabelProgress; }
  QProgressBar* ProgressBar() const { return FProgressBar; }
  const std::vector<TFrameGRIBParam*>& Frames() const { return FFrames; }
  TGRIBClient* Client() const { return FClient; }
  bool IsBusy() const { return FBusy; }

 private:
  void SetLanguageTexts();
  void ClientCommandDone(TGRIBCommand Command, int32_t Result);
  void ClientRequestSources(int Index, int Count, const TGRIBSourceRecord& Record);
  void FillSources();
  void SelectSource(int Position);
  void FreeFrames();
  void AddFrame(TFrameGRIBParam* Frame);
  void SaveParamValues();
  QString JoinParamValues() const;
  void CopyViewerArea();
  void ButtonDownloadClick();
  void ButtonBrowseClick();
  void StartUpdate();
  int IndexOfSource(int32_t Id) const;
  void FilenameDone(int32_t Result);
  void DownloadProgress(int64_t Received, int64_t Total, int Stage);
  void DownloadDone(const QString& FileName, int32_t Result);
  void SetBusy(bool Busy);
  bool CanDownload() const;
  // The source of the selected list entry; -1 when none.
  int SelectedSource() const;
  // Shows Text with the application's title as caption.
  void Tell(const QString& Text, int Type);

  IGRIBManager* FManager;
  const IGeodeticCalibration* FCalibration;
  int FUpdateIndex;
  TGRIBClient* FClient;
  std::unique_ptr<TGRIBDownloader> FDownloader;
  TGRIBSourcesArray FSources;
  std::vector<int> FListSources;  // list entry -> position in FSources
  QString FServerPath;
  std::vector<TFrameGRIBParam*> FFrames;
  std::vector<std::unique_ptr<TPostParam>> FParams;
  TFrameGRIBParamGeoCopy* FGeoCopy = nullptr;
  int FSelected = -1;  // position in FSources of the selected source
  bool FBusy = false;
  bool FNameRequest = false;

  QLabel* FLabelSource = nullptr;
  QComboBox* FSourceList = nullptr;
  QWidget* FParamPanel = nullptr;
  QLabel* FHeaderParam = nullptr;
  QLabel* FHeaderValue = nullptr;
  QScrollArea* FScroll = nullptr;
  QVBoxLayout* FFrameLayout = nullptr;
  QLabel* FLabelDestination = nullptr;
  QLineEdit* FEditDestination = nullptr;
  QPushButton* FButtonBrowse = nullptr;
  QLabel* FLabelProgress = nullptr;
  QProgressBar* FProgressBar = nullptr;
  QPushButton* FButtonDownload = nullptr;
  QPushButton* FButtonClose = nullptr;
};
