#pragma once
// The program's single-line edits for numbers and positions. Each keeps a value and a text: the
// value is the truth, the text is made again from it whenever the value changes and when the edit
// loses the focus, so an invalid or out-of-range entry snaps back then. Invalid input never raises
// out of these controls. UI thread only.

#include <QLineEdit>

#include <cstdint>
#include <functional>

// The standard edit: OnChange on every change of the text (typed or set), OnExit when the focus
// leaves, the whole text selected on entering (AutoSelect) unless the left mouse button is down.
class TCustomEditEx : public QLineEdit {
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
  // Runs when the focus leaves, before OnExit.
  virtual void DoExit() {}
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  // Inserts Text as if typed (respects read-only and the length limit).
  void InsertTyped(const QString& Text);

 private:
  bool FAutoSelect = true;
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
  bool UndefinedEnable() const { return FUndefinedEnable; }
  void SetUndefinedEnable(bool B);
  bool Undefined() const { return FUndefined; }
  void SetUndefined(bool B);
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
  void MakeText();
  long double Clamp(long double X) const;
  bool LimitsApply() const { return FMin != FMax; }

  TNumberEditType FEditType = etIntDecimal;
  long double FValue = 0;
  long double FMin = 0;
  long double FMax = 0;
  long double FStep = 1;
  int FDigits = 3;
  int FPrecision = 7;
  bool FUndefinedEnable = false;
  bool FUndefined = false;
  bool FMakingText = false;
};
