#pragma once
// Finds the GRIB messages in a file's bytes by their own framing (the word "GRIB", the edition, the
// total length, the end marker "7777"), before any decoder sees them: a length beyond the file or a
// broken end is told here, never handed on, and no length read from the file makes anything
// allocate more than the file's size. Edition 2 messages that hold several fields (repeated
// sections 2 to 7) are split into one whole message per field, the grid, local use and bitmap
// sections that apply carried into each. Pure byte work; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct TGRIBFrame {
  enum TKind { Field, Damaged, Cut };
  TKind Kind = Field;
  int Number = 0;           // the message's number in the file, from 1; a message's fields share it
  int Edition = 0;          // Field: 1 or 2
  bool FirstOfMessage = false;
  const uint8_t* Data = nullptr;  // Field: one whole single-field message
  size_t Size = 0;
};

// Calls Visit for every field in file order, for every message that does not hold together
// (Damaged) and, last, for a message that the file ends in (Cut). Words "GRIB" followed by no
// known edition are passed over without a number. Data handed to Visit lives until Visit returns.
void GRIBWalkMessages(const uint8_t* Data, size_t Size, const std::function<void(const TGRIBFrame&)>& Visit);
