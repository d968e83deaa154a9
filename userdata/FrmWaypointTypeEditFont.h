#pragma once
// The "Font properties" of one label of a waypoint type: colour, size (6..72 points) and bold,
// italic, underline, with a sample that follows every change. Opened modally by Execute from the
// type editor. UI thread.

#include <core/KvForms.h>

#include <kvlib/waypoints/KvWaypoints.h>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TColourSwatch;
struct TDialogButtons;

class TFormWaypointTypeEditFont : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormWaypointTypeEditFont(const TWaypointLabelFont& Font);
  // On OK Font receives colour, size and style; true exactly on OK.
  static bool Execute(TWaypointLabelFont& Font);

  const TWaypointLabelFont& Font() const { return FFont; }
  // As a confirmed colour dialog: the colour, made opaque.
  void SetColour(const QColor& Colour);

  QPushButton* ButtonColor() const { return FButtonColor; }
  QSpinBox* EditSize() const { return FEditSize; }
  QCheckBox* CheckBoxStyleBold() const { return FBold; }
  QCheckBox* CheckBoxStyleItalic() const { return FItalic; }
  QCheckBox* CheckBoxStyleUnderline() const { return FUnderline; }
  QLabel* PanelSample() const { return FSample; }
  TColourSwatch* ShapeColor() const { return FSwatch; }
  QPushButton* ButtonOk() const { return FButtonOk; }

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  void ButtonColorClick();
  void StyleClick(uint8_t Bit, bool On);
  void ShowValues();

  TWaypointLabelFont FFont;
  QPushButton* FButtonColor = nullptr;
  QSpinBox* FEditSize = nullptr;
  QCheckBox* FBold = nullptr;
  QCheckBox* FItalic = nullptr;
  QCheckBox* FUnderline = nullptr;
  QLabel* FSample = nullptr;
  TColourSwatch* FSwatch = nullptr;
  QPushButton* FButtonOk = nullptr;
};
