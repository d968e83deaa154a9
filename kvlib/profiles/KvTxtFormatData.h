#pragma once
// The plain content of a text format profile and the profile file codec, shared by the profile
// objects and their file; internal to kvlib/profiles.

#include "KvTxtFormatProfiles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct TTxtKindDef {
  std::string Key;
  int32_t ValueClass = TxtValueClassText;

  bool operator==(const TTxtKindDef&) const = default;
};

struct TTxtColumnDef {
  int32_t Kind = 0;
  int32_t Type = 0;

  bool operator==(const TTxtColumnDef&) const = default;
  bool IsBlank() const { return Kind == 0 && Type == 0; }
};

struct TTxtProfileData {
  std::string Name;
  int32_t Kind = TxtProfileKindNone;
  char32_t FieldSeparator = TxtDefaultFieldSeparator;
  char32_t DecimalSeparator = TxtDefaultDecimalSeparator;
  int32_t HeaderLines = 0;
  std::vector<TTxtKindDef> Kinds;
  std::vector<TTxtColumnDef> Columns;

  // The column count without the blank columns at the end.
  size_t UsedColumnCount() const;
  // Equal apart from blank columns at the end.
  bool SameAs(const TTxtProfileData& Other) const;
  // Value class of kind Index, 0 out of range.
  int32_t KindClass(int32_t Index) const;
};

struct TTxtProfileRecord {
  bool IsDefault = false;
  TTxtProfileData Data;
};

// The value types of a class in their order: count, and key (nullptr out of range).
int32_t TxtTypeCount(int32_t ValueClass);
const char* TxtTypeKey(int32_t ValueClass, int32_t Index);
bool TxtValidFieldSeparator(char32_t Separator);

// Decode: false with a short English Problem for a damaged file, NewerVersion set when the file
// names a later version (the rest is then not looked at).
bool TxtProfilesDecode(const QByteArray& Bytes, std::vector<TTxtProfileRecord>& Records, bool& NewerVersion,
                       QString& Problem);
// Writes the blank columns at the end of a profile too, so that a reload gives the same columns.
QByteArray TxtProfilesEncode(const std::vector<TTxtProfileRecord>& Records);
