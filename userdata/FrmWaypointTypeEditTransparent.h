#pragma once
// "Transparent properties": the user clicks a pixel of a picture (shown at 400% and 100%) to choose
// the colour that becomes transparent, with a live preview on the dialog's own copy. Whether a
// colour is chosen is its own state, never a pixel value standing for "none". Opened modally by
// Execute from the type editor. UI thread.

#include <core/KvForms.h>

#include <kvlib/base/KvObject.h>

#include <cstdint>
#include <optional>

class IBmp32;
class QCheckBox;
class QLabel;
class QPushButton;
class TColourSwatch;
class TPictureView;

class TFormWaypointTypeEditTransparent : public TFormScaled {
  Q_OBJECT
 public:
  // Colour: the picture's transparent value when it has one.
  TFormWaypointTypeEditTransparent(const IBmp32& Picture, std::optional<uint32_t> Colour);
  ~TFormWaypointTypeEditTransparent() override;
  // On OK Colour is the colour to make transparent while "Use transparent color" is ticked, else
  // none (the picture is then to be opaque); true exactly on OK. Picture is not changed.
  static bool Execute(const IBmp32& Picture, std::optional<uint32_t>& Colour);

  std::optional<uint32_t> Result() const;
  // The pixel of the picture becomes the colour (as a click on it does).
  void PickPixel(const QPoint& Pixel);
  const IBmp32& Preview() const { return *FPreview; }

  QCheckBox* CheckboxTransparent() const { return FCheck; }
  TPictureView* PaintBoxIconLarge() const { return FLarge; }
  TPictureView* PaintBoxIconNormal() const { return FNormal; }
  TColourSwatch* ShapePreview() const { return FSwatch; }

 private:
  void CheckboxTransparentClick(bool Checked);
  void ApplyPreview();
  void Repaint();

  const IBmp32& FPicture;
  TKvPtr<IBmp32> FPreview;
  std::optional<uint32_t> FColour;
  QCheckBox* FCheck = nullptr;
  TPictureView* FLarge = nullptr;
  TPictureView* FNormal = nullptr;
  TColourSwatch* FSwatch = nullptr;
};
