#pragma once
// A GRIB file for the tests of files refused for their content (test targets that have the GRIB
// fixtures, HARVEX_GRIB_FIXTURES).

#include "TestSupport.h"

#include <QByteArray>

// A GRIB file none of whose messages reads: complex packing whose group widths point past the
// data section. Empty when the fixture is not as expected.
inline QByteArray DamagedGRIB() {
  QByteArray Broken = ReadFileBytes(QStringLiteral(HARVEX_GRIB_FIXTURES "/damage-complex.grb2"));
  qsizetype Section = 16;
  while (Section + 5 < Broken.size() && Broken[Section + 4] != 5)
    Section += static_cast<qsizetype>(Broken.mid(Section, 4).toHex().toUInt(nullptr, 16));
  if (Section + 33 >= Broken.size()) return {};
  Broken[Section + 33] = static_cast<char>(Broken[Section + 33] ^ 0x80);
  return Broken;
}
