#pragma once
// "Waypoint type properties": makes a new waypoint type (from the program's default pictures) or
// edits one type fully or the label fonts of several at once. Nothing is written before OK; a
// failing write keeps the dialog open, and a new type joins the caller's list as soon as it
// exists, so that a second OK edits it rather than adding another. EditWaypointType opens it.
// UI thread.

#include <core/KvForms.h>

#include <kvlib/base/KvObject.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <array>
#include <cstdint>

class IBmp32;
class IWaypointDatabase;
class IWaypointTypeList;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TTypeIconPreview;
class TTypeOverlayPreview;

// Types: empty for a new type (added to the list on OK), one to edit fully, more for their fonts.
// True when the dialog closed with OK.
bool EditWaypointType(IWaypointDatabase* Database, IWaypointTypeList* Types);

class TFormWaypointTypeEdit : public TFormScaled {
  Q_OBJECT
 public:
  // Fonts, in the order of the difference bits: light character, main text, sub text.
  enum TFontIndex { FontLightChar = 0, FontMainText = 1, FontSubText = 2 };

  TFormWaypointTypeEdit(IWaypointDatabase* Database, IWaypointTypeList* Types);
  ~TFormWaypointTypeEdit() override;

  // Writes the types; on a failure the message is shown and the dialog stays open.
  void accept() override;

  // The picture file becomes the icon (fitted into 64 x 64, the transparent colour asked when the
  // picture allows one) or the overlay (fitted into 16 x 16). A missing file changes nothing.
  void LoadIconFile(const QString& FileName);
  void LoadOverlayFile(const QString& FileName);
  // Origin and track bars; Reset puts the origin in the middle of the icon.
  void SetupOrigin(bool Reset);
  // A font as edited by the font dialog: taken, and written for every type on OK.
  void SetFont(TFontIndex Which, const TWaypointLabelFont& Font);

  const QString& Name() const { return FName; }
  float OriginX() const { return FOriginX; }
  float OriginY() const { return FOriginY; }
  bool HalfX() const { return FHalfX; }
  bool HalfY() const { return FHalfY; }
  bool DrawOverlay() const { return FDrawOverlay; }
  const IBmp32* Icon() const { return FIcon.get(); }
  const IBmp32* Overlay() const { return FOverlay.get(); }
  uint8_t DiffMask() const { return FDiffMask; }
  bool CanPickTransparent() const { return FCanPickTransparent; }
  // The 80 x 80 icon preview as painted.
  QImage PreviewImage() const;

  QLabel* PanelInfo() const { return FPanelInfo; }
  QLineEdit* EditTypeName() const { return FEditName; }
  QSlider* TrackBarIconOriginX() const { return FBarX; }
  QSlider* TrackBarIconOriginY() const { return FBarY; }
  QPushButton* ButtonIconReset() const { return FButtonReset; }
  QPushButton* ButtonIcon() const { return FButtonIcon; }
  QPushButton* ButtonIconTransparent() const { return FButtonTransparent; }
  QPushButton* ButtonIconFlipHorizontal() const { return FButtonFlipH; }
  QPushButton* ButtonIconFlipVertical() const { return FButtonFlipV; }
  QCheckBox* CheckBoxOverlay() const { return FCheckOverlay; }
  QPushButton* ButtonOverlay() const { return FButtonOverlay; }
  QLabel* PanelSampleMainText() const { return FSamples[FontMainText]; }
  QLabel* PanelSampleSubtext() const { return FSamples[FontSubText]; }
  QPushButton* ButtonEditMainText() const { return FEditButtons[FontMainText]; }
  QPushButton* ButtonEditSubtext() const { return FEditButtons[FontSubText]; }
  QPushButton* ButtonOk() const { return FButtonOk; }

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  friend class TTypeIconPreview;
  void LoadTypes();
  void UpdateControls();
  void TrackBarIconOriginChange();
  void ButtonIconClick();
  void ButtonOverlayClick();
  void ButtonIconTransparentClick();
  void ButtonEditFontClick(TFontIndex Which);
  // Asks the image browser with the remembered file and folder of Kind ("Icons", "Overlays").
  QString BrowseImage(const QString& Kind);
  void PaintIcon(IBmp32& Back) const;
  void WriteTypes();
  void ApplyFont(IWaypointType* Type, TFontIndex Which);

  IWaypointDatabase* FDatabase;
  IWaypointTypeList* FTypes;
  uint8_t FDiffMask = 0;
  QString FName;
  std::array<TWaypointLabelFont, 3> FFonts;
  TKvPtr<IBmp32> FIcon;
  TKvPtr<IBmp32> FOverlay;
  bool FDrawOverlay = false;
  float FOriginX = 0;
  float FOriginY = 0;
  bool FHalfX = false;
  bool FHalfY = false;
  bool FCanPickTransparent = false;

  QLabel* FPanelInfo = nullptr;
  QLineEdit* FEditName = nullptr;
  TTypeIconPreview* FPaintBoxIcon = nullptr;
  TTypeOverlayPreview* FPaintBoxOverlay = nullptr;
  QSlider* FBarX = nullptr;
  QSlider* FBarY = nullptr;
  QPushButton* FButtonReset = nullptr;
  QPushButton* FButtonIcon = nullptr;
  QPushButton* FButtonFlipH = nullptr;
  QPushButton* FButtonFlipV = nullptr;
  QPushButton* FButtonTransparent = nullptr;
  QCheckBox* FCheckOverlay = nullptr;
  QPushButton* FButtonOverlay = nullptr;
  std::array<QLabel*, 3> FSamples{};
  std::array<QPushButton*, 3> FEditButtons{};
  QPushButton* FButtonOk = nullptr;
};
