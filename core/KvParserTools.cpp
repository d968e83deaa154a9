/*
 * ParseInteger works on a local copy P and writes the cursor and Value back only after a whole
 * number has matched, so a failed parse leaves both untouched. SkipBlanks cannot fail and moves
 * the cursor itself.
 */
#include "KvParserTools.h"

#include <limits>

namespace {

int HexDigit(QChar C) {
  const char16_t U = C.unicode();
  if (U >= u'0' && U <= u'9') return U - u'0';
  if (U >= u'a' && U <= u'f') return U - u'a' + 10;
  if (U >= u'A' && U <= u'F') return U - u'A' + 10;
  return -1;
}

bool IsDecimalDigit(QChar C) { return C.unicode() >= u'0' && C.unicode() <= u'9'; }

}  // namespace

bool SkipBlanks(const QChar*& Cursor) {
  const QChar* Start = Cursor;
  while (Cursor->unicode() >= 1 && Cursor->unicode() <= 32) ++Cursor;
  return Cursor != Start;
}

bool ParseInteger(const QChar*& Cursor, bool AllowHex, int32_t& Value) {
  const QChar* P = Cursor;
  // P[1] is read only after *P matched "$", so at worst it is the terminating zero. A lone "$"
  // falls through to the decimal path, which rejects it.
  if (AllowHex && *P == u'$' && HexDigit(P[1]) >= 0) {
    uint64_t Result = 0;
    for (++P; HexDigit(*P) >= 0; ++P) {
      Result = Result * 16 + static_cast<uint64_t>(HexDigit(*P));
      // Checked after every digit, so "$100000000" (nine digits) fails before the 64-bit sum could
      // grow further.
      if (Result > std::numeric_limits<uint32_t>::max()) return false;
    }
    Value = static_cast<int32_t>(static_cast<uint32_t>(Result));
    Cursor = P;
    return true;
  }
  const bool Negative = *P == u'-';
  if (*P == u'-' || *P == u'+') ++P;
  if (!IsDecimalDigit(*P)) return false;
  // The magnitude may reach 2^31 for a negative number.
  const int64_t Limit = Negative ? int64_t{1} << 31 : std::numeric_limits<int32_t>::max();
  int64_t Result = 0;
  for (; IsDecimalDigit(*P); ++P) {
    Result = Result * 10 + (P->unicode() - u'0');
    if (Result > Limit) return false;
  }
  // "-2147483648": Result reaches 2147483648, equal to Limit, and its negation fits int32 exactly.
  Value = static_cast<int32_t>(Negative ? -Result : Result);
  Cursor = P;
  return true;
}
