#pragma once
// One download parameter of a GRIB source, as the service describes it (name, kind, options), with
// its current value; and the small frame that edits it inside the GRIB download dialog. The dialog
// owns both; a frame borrows its parameter. UI thread.

#include <core/KvFrameScaled.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class TGeoEdit;

class TPostParam {
 public:
  enum TKind : uint8_t { KindNone = 0, KindGeo = 1, KindCombo = 2, KindCheck = 3 };

  // KindSpec: "geo", "combo:a;b" or "check:a;b"; any other word is kind 0. A combo's value is the
  // selected position; an empty or unreadable one selects nothing (-1).
  TPostParam(const QString& Name, const QString& Value, const QString& KindSpec);

  // Combo: OptionIndex -1 means the selected option; geo and check: Value; kind 0: "".
  QString GetValue(int OptionIndex = -1) const;

  QString Name;
  uint8_t Kind = KindNone;
  QString Value;
  int32_t Index = -1;
  QStringList Options;
};

// Options split as delimited text: ";" and unquoted blanks or control characters separate; double
// quotes keep them ("" inside quotes is one quote).
QStringList SplitDelimitedOptions(const QString& Text);

// The frame of a parameter; Param is nullptr for the area switch.
class TFrameGRIBParam : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameGRIBParam(QWidget* Parent, TPostParam* Param);
  TPostParam* Param() const { return FParam; }
  // After the user changed the value.
  std::function<void(TFrameGRIBParam*)> OnChange;

 protected:
  TPostParam* FParam;
};

// Kind 0: "No parameters needed" with an information picture.
class TFrameGRIBParamNone final : public TFrameGRIBParam {
  Q_OBJECT
 public:
  TFrameGRIBParamNone(QWidget* Parent, TPostParam* Param);

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  void ShowImage();
  QLabel* FImage = nullptr;
};

class TFrameGRIBParamGeo final : public TFrameGRIBParam {
  Q_OBJECT
 public:
  TFrameGRIBParamGeo(QWidget* Parent, TPostParam* Param);
  // Reads the parameter's value into the edit again.
  void Reload();
  TGeoEdit* EditValue() const { return FEdit; }
  QLabel* LabelParam() const { return FLabel; }
  bool IsLatitude() const;

 private:
  QLabel* FLabel = nullptr;
  TGeoEdit* FEdit = nullptr;
};

// The area switch: "Use area from the main chart viewer".
class TFrameGRIBParamGeoCopy final : public TFrameGRIBParam {
  Q_OBJECT
 public:
  TFrameGRIBParamGeoCopy(QWidget* Parent, const std::function<void(TFrameGRIBParamGeoCopy*)>& OnClick);
  bool Checked() const;
  void SetChecked(bool Checked);
  QCheckBox* Checkbox() const { return FCheck; }

 private:
  QCheckBox* FCheck = nullptr;
};

class TFrameGRIBParamCombo final : public TFrameGRIBParam {
  Q_OBJECT
 public:
  TFrameGRIBParamCombo(QWidget* Parent, TPostParam* Param);
  QComboBox* ComboValues() const { return FCombo; }
  QLabel* LabelParam() const { return FLabel; }

 private:
  QLabel* FLabel = nullptr;
  QComboBox* FCombo = nullptr;
};

class TFrameGRIBParamCheck final : public TFrameGRIBParam {
  Q_OBJECT
 public:
  TFrameGRIBParamCheck(QWidget* Parent, TPostParam* Param);
  const std::vector<QCheckBox*>& Boxes() const { return FBoxes; }

 private:
  std::vector<QCheckBox*> FBoxes;
};
