#pragma once
// Parsing on a character cursor: a pointer into a zero-terminated text (QString::constData()),
// moved past what was taken. Nothing reads beyond the terminating zero.

#include <QChar>

#include <cstdint>

// Moves over characters with codes 1 to 32; true when it moved.
bool SkipBlanks(const QChar*& Cursor);

// With AllowHex, "$" and one or more hexadecimal digits (up to $FFFFFFFF, taken as the 32-bit
// pattern, so "$FFFFFFFF" is -1); otherwise an optional "+" or "-" and one or more decimal digits
// within the 32-bit range. On success the cursor moves past the number; otherwise it stays and
// the result is false.
bool ParseInteger(const QChar*& Cursor, bool AllowHex, int32_t& Value);
