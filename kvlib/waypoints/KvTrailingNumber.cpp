/*
 * Splits each text at its trailing ASCII digits, orders texts by the head and then by the tail's
 * value, extracts that value, and upper-cases names with a quick ASCII path.
 */
#include "KvTrailingNumber.h"

#include <kvlib/base/KvInternal.h>

#include <QString>

#include <algorithm>

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Byte position where the trailing run of digits begins (Text.size() when there is none).
size_t TailStart(std::string_view Text) {
  size_t I = Text.size();
  while (I > 0 && IsDigit(Text[I - 1])) --I;
  return I;
}

int Sign(int V) { return (V > 0) - (V < 0); }

}  // namespace

int32_t StrCompareByTrailingNumber(KvStrView S1, KvStrView S2) {
  const std::string_view A = S1.View(), B = S2.View();
  const size_t TA = TailStart(A), TB = TailStart(B);
  if (const int C = A.substr(0, TA).compare(B.substr(0, TB)); C != 0) return Sign(C);
  const std::string_view NA = A.substr(TA), NB = B.substr(TB);
  // Only one tail is empty: the text without digits sorts first, so A without a tail gives -1.
  if (NA.empty() || NB.empty()) return Sign(static_cast<int>(!NA.empty()) - static_cast<int>(!NB.empty()));
  // Numbers of any length: drop leading zeros, then the longer is larger, then digit by digit.
  const std::string_view VA = NA.substr(std::min(NA.find_first_not_of('0'), NA.size()));
  // An all-zero tail has no other digit, and npos is clamped to the size, so "000" and "0" both
  // leave an empty value.
  const std::string_view VB = NB.substr(std::min(NB.find_first_not_of('0'), NB.size()));
  if (VA.size() != VB.size()) return VA.size() < VB.size() ? -1 : 1;
  if (const int C = VA.compare(VB); C != 0) return Sign(C);
  // Equal values: "WP010" sorts after "WP10" because its tail is one byte longer.
  if (NA.size() != NB.size()) return NA.size() < NB.size() ? -1 : 1;
  return 0;
}

int64_t StrFindTrailingNumber(KvStrView Text, int32_t& Pos) {
  const std::string_view T = Text.View();
  const size_t Start = TailStart(T);
  Pos = -1;
  // More than 18 digits could overflow the int64_t sum below, so such a tail is refused.
  if (Start == T.size() || T.size() - Start > 18) return 0;
  int64_t Value = 0;
  for (size_t I = Start; I < T.size(); ++I) Value = Value * 10 + (T[I] - '0');
  // 1-based: for "WP12" Start is 2 and Pos becomes 3.
  Pos = static_cast<int32_t>(Start + 1);
  return Value;
}

std::string KvUpperCaseName(std::string_view Text) {
  std::string R(Text);
  bool Ascii = true;
  for (char& C : R) {
    // At the first byte of a multi-byte character the partly changed copy is dropped and Qt
    // upper-cases the whole original text.
    if (static_cast<unsigned char>(C) >= 0x80) {
      Ascii = false;
      break;
    }
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  }
  if (Ascii) return R;
  return KvToQString(Text).toUpper().toStdString();
}
