#pragma once
// The page of the GPS transfer wizards on which the connected receiver introduces itself: model,
// identification, software version and, for a Magellan drive, its storage; then the kinds of data
// it takes (upload, mode 3) or the kinds to fetch from it (download, mode 2, ticked by the user).
// It also shows the errors of the device request. Attaching it to a parent resets it to the
// waiting text. UI thread.

#include <core/KvFrameScaled.h>

#include <array>
#include <cstdint>

class INavMsgDevice;
class INavMsgTransferDevice;
class QCheckBox;
class QLabel;
class QTabWidget;
class TImage;
struct TMagellanDeviceInfo;

class TFrameTransferGPSInfo final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameTransferGPSInfo(int Mode, QWidget* Parent = nullptr);
  ~TFrameTransferGPSInfo() override;

  void Reset();
  // Drive: the Magellan drive, or nullptr for the transfer device. Flags: the device-information
  // flags (bits 0..3 download, 4..7 upload).
  void ShowDeviceInfo(const TMagellanDeviceInfo* Drive, const INavMsgTransferDevice* Device, int32_t Flags);
  void ShowError(int32_t Code);
  void ShowPortError(const INavMsgDevice* Port, int32_t Code, bool WhileOpening);
  // True when a kind is ticked; otherwise tells the user and gives false.
  bool ValidateKinds() const;

  // 0 waypoints, 1 proximity waypoints, 2 routes, 3 tracks.
  QCheckBox* CheckBox(int Kind) const { return FSelect[static_cast<size_t>(Kind)].Check; }
  QWidget* SelectPanel(int Kind) const { return FSelect[static_cast<size_t>(Kind)].Panel; }
  QWidget* ShowPanel(int Kind) const { return FShow[static_cast<size_t>(Kind)]; }
  QLabel* LabelGPSInfo() const { return FLabelGPSInfo; }
  QLabel* LabelModelPrefix() const { return FLabelModelPrefix; }
  QLabel* LabelModel() const { return FLabelModel; }
  QLabel* LabelID() const { return FLabelID; }
  QLabel* LabelSWVersion() const { return FLabelSWVersion; }
  QLabel* LabelStorage() const { return FLabelStorage; }
  QLabel* LabelDataType() const { return FLabelDataType; }
  TImage* ImageError() const { return FImageError; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void SetDetailsVisible(bool Model, bool IDAndVersion, bool Storage);
  void ShowErrorText(const QString& Text);

  int FMode;
  QTabWidget* FPageControl = nullptr;
  TImage* FImageInformation = nullptr;
  TImage* FImageError = nullptr;
  QLabel* FLabelGPSInfo = nullptr;
  QLabel* FLabelModelPrefix = nullptr;
  QLabel* FLabelModel = nullptr;
  QLabel* FLabelIDPrefix = nullptr;
  QLabel* FLabelID = nullptr;
  QLabel* FLabelSWVersionPrefix = nullptr;
  QLabel* FLabelSWVersion = nullptr;
  QLabel* FLabelStoragePrefix = nullptr;
  QLabel* FLabelStorage = nullptr;
  QLabel* FLabelError = nullptr;
  QLabel* FLabelDataType = nullptr;
  QWidget* FPanelDataTypeShow = nullptr;
  QWidget* FPanelDataTypeSelect = nullptr;
  struct TSelect {
    QWidget* Panel = nullptr;
    QCheckBox* Check = nullptr;
  };
  std::array<TSelect, 4> FSelect;
  std::array<QWidget*, 4> FShow = {};
  std::array<TImage*, 4> FKindImages = {};
  QWidget* FAttachedTo = nullptr;
};

// A small picture of a kind of data (0 waypoints, 1 proximity waypoints, 2 routes, 3 tracks),
// drawn in code, 16 x 16.
QImage TransferKindPicture(int Kind);
