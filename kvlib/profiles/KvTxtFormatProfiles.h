#pragma once
// Text format profiles: how the columns of a delimited text file of waypoints or route points map
// to fields. A manager keeps the profiles of one profile file, the built-in default profile
// first; it owns them and they stay valid until deleted or until the manager is released.
// UI thread only.
//
// A profile defines field kinds (a key such as "KIND_NAME" and a value class) and an ordered list
// of columns; column i describes field i of a line. A column holds the index of its kind among
// the profile's kinds and the index of its value type among the types the kind's class allows:
//   distance: TYPE_DIST_MM, _CM, _DM, _M, _KM, _INCH, _FOOT, _YARD, _FATHOM, _SMILE, _NMILE
//   angle:    TYPE_GEO_RAD, _DEGINT, _DEGFLOAT, _MININT, _MINFLOAT, _SECFLOAT, TYPE_TEXT
//   text:     TYPE_TEXT
// A column's distance or angle code is its type index + 1 (0 for other classes).
//
// Profile file (UTF-8 JSON, written to a temporary name and renamed): {"format": TxtProfileFileFormat,
// "version": 1, "profiles": [{"default", "name", "kind", "fieldSeparator", "decimalSeparator",
// "headerLines", "kinds": [{"key", "class"}], "columns": [{"kind", "type"}]}]}. Separators are
// strings of one character ("" for the field separator code 0). At most TxtProfileFileMaxSize
// bytes. A damaged file or one of a newer version is refused on loading and never replaced.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>

#include <cstdint>

constexpr int32_t TxtValueClassDistance = 1;
constexpr int32_t TxtValueClassAngle = 2;
constexpr int32_t TxtValueClassText = 3;

constexpr int32_t TxtProfileKindNone = 0;
constexpr int32_t TxtProfileKindWaypoint = 1;
constexpr int32_t TxtProfileKindRoute = 2;

// A profile gives a column for every index below this; lines may have no more fields.
constexpr int32_t TxtFormatMaxColumns = 32;
constexpr int32_t TxtFormatMaxKinds = 64;
constexpr int32_t TxtFormatMaxHeaderLines = 9999;
constexpr char32_t TxtDefaultFieldSeparator = U'\t';
constexpr char32_t TxtDefaultDecimalSeparator = U'.';

// Value type keys, the engine's.
inline constexpr char TYPE_DIST_MM[] = "TYPE_DIST_MM";
inline constexpr char TYPE_DIST_CM[] = "TYPE_DIST_CM";
inline constexpr char TYPE_DIST_DM[] = "TYPE_DIST_DM";
inline constexpr char TYPE_DIST_M[] = "TYPE_DIST_M";
inline constexpr char TYPE_DIST_KM[] = "TYPE_DIST_KM";
inline constexpr char TYPE_DIST_INCH[] = "TYPE_DIST_INCH";
inline constexpr char TYPE_DIST_FOOT[] = "TYPE_DIST_FOOT";
inline constexpr char TYPE_DIST_YARD[] = "TYPE_DIST_YARD";
inline constexpr char TYPE_DIST_FATHOM[] = "TYPE_DIST_FATHOM";
inline constexpr char TYPE_DIST_SMILE[] = "TYPE_DIST_SMILE";
inline constexpr char TYPE_DIST_NMILE[] = "TYPE_DIST_NMILE";
inline constexpr char TYPE_GEO_RAD[] = "TYPE_GEO_RAD";
inline constexpr char TYPE_GEO_DEGINT[] = "TYPE_GEO_DEGINT";
inline constexpr char TYPE_GEO_DEGFLOAT[] = "TYPE_GEO_DEGFLOAT";
inline constexpr char TYPE_GEO_MININT[] = "TYPE_GEO_MININT";
inline constexpr char TYPE_GEO_MINFLOAT[] = "TYPE_GEO_MINFLOAT";
inline constexpr char TYPE_GEO_SECFLOAT[] = "TYPE_GEO_SECFLOAT";
inline constexpr char TYPE_TEXT[] = "TYPE_TEXT";

constexpr const char* TxtProfileFileFormat = "Harvex text format profiles";
constexpr int32_t TxtProfileFileVersion = 1;
constexpr int64_t TxtProfileFileMaxSize = 4 * 1024 * 1024;

class ITxtFormatColumn : public IKvObject {
public:
  // The selectable kinds: those its profile defines, in their order. Keys out of range are "".
  virtual int32_t GetKindCount() const = 0;
  virtual void GetKindKey(int32_t Index, KvString* Key) const = 0;
  virtual int32_t GetKindIndex() const = 0;
  // False (nothing changed) for an index out of range. A kind of another value class sets the
  // type index to 0; one of the same class keeps it.
  virtual bool SetKindIndex(int32_t Index) = 0;
  // Value class of the column's kind; 0 when its profile defines no kinds.
  virtual int32_t GetValueClass() const = 0;
  // The value types the column's kind allows, in their order.
  virtual int32_t GetTypeCount() const = 0;
  virtual void GetTypeKey(int32_t Index, KvString* Key) const = 0;
  // -1 when the column's kind does not allow the type; keys compare exactly.
  virtual int32_t IndexOfType(KvStrView Key) const = 0;
  virtual int32_t GetTypeIndex() const = 0;
  // False (nothing changed) for an index out of range.
  virtual bool SetTypeIndex(int32_t Index) = 0;
  // 1..7 for an angle column, 1..11 for a distance column, 0 otherwise.
  virtual int32_t GetAngleType() const = 0;
  virtual int32_t GetDistanceType() const = 0;
};

class ITxtFormatProfile : public IKvObject {
public:
  virtual bool IsDefault() const = 0;
  // True while the profile differs from what its file last held (always for one never saved).
  // Blank columns (kind 0, type 0) at the end do not count.
  virtual bool IsModified() const = 0;
  // Takes over everything of Source except being the default profile; a default profile keeps
  // its empty name. Column objects beyond Source's column count are freed.
  virtual void Assign(const ITxtFormatProfile* Source) = 0;
  // Removes all kinds and columns and resets kind, separators and header lines; keeps the name.
  // Frees the column objects.
  virtual void Clear() = 0;

  virtual void GetName(KvString* Name) const = 0;
  // The default profile has no name: both leave it empty.
  virtual void SetName(KvStrView Name) = 0;
  virtual void Rename(KvStrView Name) = 0;
  virtual int32_t GetKind() const = 0;  // TxtProfileKind...
  virtual void SetKind(int32_t Kind) = 0;

  // Defines a field kind; returns its index, or -1 for an empty or repeated key, a class outside
  // 1..3 or more than TxtFormatMaxKinds kinds.
  virtual int32_t AddColumn(KvStrView KindKey, int32_t ValueClass) = 0;
  virtual int32_t GetColumnKindCount() const = 0;
  // "" out of range.
  virtual void GetColumnKind(int32_t Index, KvString* Key) const = 0;
  // 0 out of range.
  virtual int32_t GetColumnKindClass(int32_t Index) const = 0;

  // Code 0 never matches, so a line is one field.
  virtual char32_t GetFieldSeparator() const = 0;
  // Surrogates and code points beyond U+10FFFF are refused (false, nothing changed).
  virtual bool SetFieldSeparator(char32_t Separator) = 0;
  virtual char32_t GetDecimalSeparator() const = 0;
  // '.' is kept; every other character sets ','.
  virtual void SetDecimalSeparator(char32_t Separator) = 0;
  // Lines at the start of a file that hold no point. Clamped to 0..TxtFormatMaxHeaderLines.
  virtual int32_t GetHeaderLines() const = 0;
  virtual void SetHeaderLines(int32_t Count) = 0;

  virtual int32_t GetColumnCount() const = 0;
  // Asking beyond the last column adds blank columns (kind 0, type 0) up to Index; nullptr for
  // an Index outside 0..TxtFormatMaxColumns - 1.
  virtual ITxtFormatColumn* GetColumn(int32_t Index) = 0;
};

class ITxtFormatProfileManager : public IKvObject {
public:
  virtual void GetFileName(KvString* FileName) const = 0;
  virtual void SetFileName(KvStrView FileName) = 0;

  // The default profile included, at index 0.
  virtual int32_t GetCount() const = 0;
  // nullptr out of range.
  virtual ITxtFormatProfile* GetProfile(int32_t Index) const = 0;
  // -1 when Profile is not one of the manager's.
  virtual int32_t IndexOf(const ITxtFormatProfile* Profile) const = 0;
  virtual ITxtFormatProfile* GetDefaultProfile() const = 0;
  // A new empty profile of that name at the end.
  virtual ITxtFormatProfile* AddProfile(KvStrView Name) = 0;
  // The first profile of exactly that name (case counts), nullptr when none; never the default.
  virtual ITxtFormatProfile* FindProfile(KvStrView Name) const = 0;
  // A detached copy of Profile (of any manager) that the caller releases; nullptr for nullptr.
  virtual ITxtFormatProfile* CreateCopy(const ITxtFormatProfile* Profile) const = 0;
  // Frees the profile; false (nothing done) for the default profile or one not of this manager.
  virtual bool Delete(ITxtFormatProfile* Profile) = 0;
  // Writes every profile to the file name. Refuses (Error set, file untouched) when no file name
  // is set or the file there cannot be read as a profile file of this or an older version.
  virtual void Save(IKvError*& Error) = 0;
};

// Loads a profile file; nullptr with Error set (naming the file) when it is missing, unreadable,
// damaged or of a newer version. A file without a default profile gets an empty one.
ITxtFormatProfileManager* TxtFormatProfileManagerCreate(KvStrView FileName, IKvError*& Error);
// Only an empty default profile; no file name.
ITxtFormatProfileManager* TxtFormatProfileManagerCreateEmpty();
