#pragma once
// The program's single-line edits for numbers and positions. Each keeps a value and a text: the
// value is the truth, the text is made again from it whenever the value changes and when the edit
// loses the focus, so an invalid or out-of-range entry snaps back then. Invalid input never raises
// out of these controls. UI thread only.

#include "HandlerBoundary.h"

#include <QLineEdit>

#include <cstdint>
#include <functional>

// The standard edit: OnChange on every change of the text (typed or set), OnExit when the focus
// leaves, the whole text selected on entering (AutoSelect) unless the left mouse button is down.
class TCustomEditEx : public THandlerBoundary<QLineEdit> {
  Q_OBJECT
 public:
  explicit TCustomEditEx(QWidget* Parent = nullptr);

  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  // 0 means no limit.
  void SetMaxLength(int Length);

  std::function<void()> OnChange;
  std::function<void()> OnExit;

 protected:
  // The edit's own reaction to a change of its text; fires OnChange.
  virtual void Change();
  // The text made again from the value (empty while undefined).
  virtual void MakeText() {}

  // The undefined state of the number and position edits: with it allowed, an empty text means
  // "no value". Setting it takes effect only when allowed (clearing always); both re-make the text.
  bool UndefinedState() const { return FUndefinedState; }
  bool UndefinedAllowed() const { return FUndefinedAllowed; }
  void SetUndefinedState(bool B);
  void SetUndefinedAllowed(bool B);
  // With undefined allowed: the state := Text is blank; true when it is (there is no value to read).
  bool ReadUndefined(const QString& Text);
  // A new value makes the edit defined again.
  void ClearUndefined() { FUndefinedState = false; }
  // The state as it was before a text that gave no value was read; the text stays as it is.
  void RestoreUndefinedState(bool B) { FUndefinedState = B && FUndefinedAllowed; }
  // Runs when the focus leaves, before OnExit.
  virtual void DoExit() {}
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  // The key filter of the number and position edits: a printable character (ASCII only, or any)
  // is made upper case and handed to Accept, which may change it; a refused one is dropped, a
  // changed one is inserted in place of the typed one. Other keys are handled as usual.
  void FilterKey(QKeyEvent* Event, bool AsciiOnly, const std::function<bool(QChar&)>& Accept);

 private:
  bool FAutoSelect = true;
  bool FUndefinedAllowed = false;
  bool FUndefinedState = false;
};

enum TNumberEditType { etIntBinary, etIntDecimal, etIntHex, etFloatGeneral, etFloatFixed, etFloatExponent };

// Integer value of a text of "0" and "1", most significant first, as 32 bits (so 32 ones are -1);
// "" gives 0. Throws Exception "Binary value is too large" (more than 32 characters) or
// "Value is not binary".
int64_t BinStrToInt(const QString& Text);
// All 32 bits of Value, most significant first, cut to the last max(Digits, position of the
// highest set bit) characters; Digits is forced into 1..32. IntToBinStr(5, 2) is "101".
QString IntToBinStr(int64_t Value, int Digits);
// Value in the general, fixed or exponent float format with Precision significant digits and
// Digits (decimals for fixed, least exponent digits otherwise), with DecimalSeparator.
QString FormatFloatText(long double Value, TNumberEditType Type, int Precision, int Digits, QChar DecimalSeparator);

// A number: integers in binary, decimal or hexadecimal, floats in three formats. Min and Max apply
// only while they differ. With UndefinedEnable an empty text means "no value" (Undefined). Typing
// changes Value as soon as the text is valid (clamped into the limits) without touching the text.
class TNumberEdit : public TCustomEditEx {
  Q_OBJECT
 public:
  explicit TNumberEdit(QWidget* Parent = nullptr);

  TNumberEditType EditType() const { return FEditType; }
  void SetEditType(TNumberEditType Type);
  long double Value() const { return FValue; }
  void SetValue(long double X);
  long double Min() const { return FMin; }
  void SetMin(long double X);
  long double Max() const { return FMax; }
  void SetMax(long double X);
  long double Step() const { return FStep; }
  void SetStep(long double X) { FStep = X; }
  int Digits() const { return FDigits; }
  void SetDigits(int N);
  int Precision() const { return FPrecision; }
  void SetPrecision(int N);
  bool UndefinedEnable() const { return UndefinedAllowed(); }
  void SetUndefinedEnable(bool B) { SetUndefinedAllowed(B); }
  bool Undefined() const { return UndefinedState(); }
  void SetUndefined(bool B) { SetUndefinedState(B); }
  // Value rounded to nearest (ties to even), 0 while undefined; out-of-range values saturate.
  int64_t AsInteger() const;
  void SetAsInteger(int64_t X) { SetValue(static_cast<long double>(X)); }

  void Increment();
  void Decrement();
  // Reads the text. With UndefinedEnable an empty text sets Undefined and returns false with V
  // unchanged. Otherwise V starts as Value; an unreadable text returns false with V unchanged; a
  // number outside Min..Max (while they differ) sets V to the nearer limit and returns false.
  bool TryGetValue(long double& V);

 protected:
  void Change() override;
  void DoExit() override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void MakeText() override;
  long double Clamp(long double X) const;
  bool LimitsApply() const { return FMin != FMax; }

  TNumberEditType FEditType = etIntDecimal;
  long double FValue = 0;
  long double FMin = 0;
  long double FMax = 0;
  long double FStep = 1;
  int FDigits = 3;
  int FPrecision = 7;
  bool FMakingText = false;
};

enum TGeoEditType { getLat, getLong };
enum TGeoEditFormat { gefDeg, gefDegMin, gefDegMinSec };

// A latitude or longitude. Value is in radians; the text is the engine's position text
// (AngleToStr1, StrToAngleTry) with the default decimals of the format. The hemisphere letters
// follow the user's language (Dutch "Z" for south and "O" for east, French "O" for west ...) and
// the English letters are understood as well. The value changes when the text is read: on
// leaving the edit or TryParse.
class TGeoEdit : public TCustomEditEx {
  Q_OBJECT
 public:
  explicit TGeoEdit(QWidget* Parent = nullptr);

  TGeoEditType GeoEditType() const { return FGeoEditType; }
  void SetGeoEditType(TGeoEditType Type);
  TGeoEditFormat GeoEditFormat() const;
  void SetGeoEditFormat(TGeoEditFormat Format);
  // The engine's position format index (0 degrees, 1 degrees and minutes, 2 with seconds).
  int AngleFormat() const { return FAngleFormat; }
  void SetAngleFormat(int Index);
  double Value() const { return FValue; }
  void SetValue(double V);
  bool UndefinedEnabled() const { return UndefinedAllowed(); }
  void SetUndefinedEnabled(bool B) { SetUndefinedAllowed(B); }
  bool Undefined() const { return UndefinedState(); }
  void SetUndefined(bool B) { SetUndefinedState(B); }
  // The letters again after a change of the user's language.
  void SetLanguageTexts();
  // Reads the text into V (radians). With UndefinedEnabled an empty text sets Undefined and
  // returns false. False for a text that is not a position of this kind, V then unchanged.
  bool TryParse(double& V);
  // As TryParse, but a text that is no position of this kind or lies beyond a pole or ±180° is
  // refused (RefuseEntry with the range message under Caption); false then, V unchanged. An empty
  // text of an edit that may be undefined is accepted (Undefined, V unchanged).
  bool ReadEntry(double& V, const QString& Caption);
  // An entry that is no position stays as typed when the focus leaves, instead of snapping back,
  // for a dialog that refuses it with ReadEntry on OK (pressing OK takes the focus first).
  void SetKeepRefusedText(bool Keep) { FKeepRefusedText = Keep; }

 protected:
  void DoExit() override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void MakeText() override;
  int Kind() const { return FGeoEditType == getLat ? 1 : 2; }

  TGeoEditType FGeoEditType = getLat;
  int FAngleFormat = 2;
  double FValue = 0;
  bool FKeepRefusedText = false;
  QChar FNegLetter, FPosLetter;                // in the user's language
  QChar FNegLetterEnglish, FPosLetterEnglish;  // understood as well
};

// A refused entry of a dialog's field: Message is shown as an error and the field gets the focus
// back with its text selected, so that the user corrects it where it is.
void RefuseEntry(QWidget* Field, const QString& Message);
// The message of a refused value: the field's caption, what was entered and the values the field
// takes ("Latitude: "95" is not accepted. Enter a value from 90° S to 90° N.").
QString EntryRangeMessage(const QString& Caption, const QString& Entered, const QString& Min, const QString& Max);
// The message of an empty name where a name identifies the item.
QString EntryNameMissingMessage();
