#pragma once
// The program's side of text format profiles: the field kinds (KIND_* keys) that waypoint and
// route profiles offer, the captions of kinds and value types in the user's language, the default
// layouts and names of profiles, number parsing into internal units, and the wrappers that carry
// program strings to and from the engine's profile objects. Profile kinds: TxtProfileKindWaypoint
// (1) and TxtProfileKindRoute (2). UI thread.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include <QString>

class QComboBox;
struct TFormatSettings;

inline constexpr char KIND_GROUP[] = "KIND_GROUP";
inline constexpr char KIND_HEIGHT[] = "KIND_HEIGHT";
inline constexpr char KIND_LATITUDE[] = "KIND_LATITUDE";
inline constexpr char KIND_LONGITUDE[] = "KIND_LONGITUDE";
inline constexpr char KIND_NAME[] = "KIND_NAME";
inline constexpr char KIND_PROXIMITY[] = "KIND_PROXIMITY";
inline constexpr char KIND_RADIUS[] = "KIND_RADIUS";
inline constexpr char KIND_SUBNAME[] = "KIND_SUBNAME";
inline constexpr char KIND_TYPE[] = "KIND_TYPE";
inline constexpr char KIND_UNDEFINED[] = "KIND_UNDEFINED";

// Captions in the current language; "" for a key not in the table (keys compare exactly).
QString FormatKindCaption(const QString& Key);
QString FormatTypeCaption(const QString& Key);
// The longest caption in the current language, in characters; of equal ones the later in the
// caption table (kinds by key; distances mm to yard, then the angle types, then text). For
// sizing list columns.
QString LongestFieldKindCaption();
QString LongestValueTypeCaption();

// "Default waypoint profile" / "Default route profile" and "New waypoint profile" / "New route
// profile" for the profile kinds; "" for other kinds.
QString DefaultProfileName(int Kind);
QString NewProfileName(int Kind);

// Clears the combo box and adds the captions of the column's kinds (resp. allowed value types) in
// their order, each with its key as item data, and selects the column's current one.
void FillFieldKindCombo(ITxtFormatColumn* Column, QComboBox* ComboBox);
void FillValueTypeCombo(ITxtFormatColumn* Column, QComboBox* ComboBox);

// Clear the profile and define the kinds of a route (resp. waypoint) profile; with WithColumns
// also the default columns: name, latitude and longitude in decimal degrees, then the radius in
// metres (resp. the sub name). A named profile keeps its name.
void InitRouteFormatProfile(ITxtFormatProfile* Profile, bool WithColumns);
void InitWaypointFormatProfile(ITxtFormatProfile* Profile, bool WithColumns);

// Text as a number in FormatSettings' decimal notation; false (Value untouched) when it is none.
// Distance codes 1..11 (millimetre, centimetre, decimetre, metre, kilometre, inch, foot, yard,
// fathom, statute mile, nautical mile) are converted to metres; every other code stays as read.
bool ParseFormatValue(const QString& Text, double& Value, int ValueType, const TFormatSettings& FormatSettings);

// Engine wrappers. The loader gives nullptr with Error set (naming the file) for a missing,
// unreadable, damaged or newer file.
TKvPtr<ITxtFormatProfileManager> LoadTxtFormatProfileManager(const QString& FileName, IKvError*& Error);
TKvPtr<ITxtFormatProfileManager> CreateEmptyTxtFormatProfileManager();
QString GetTxtFormatProfileManagerFileName(const ITxtFormatProfileManager* Manager);
void SetTxtFormatProfileManagerFileName(ITxtFormatProfileManager* Manager, const QString& FileName);
// The profile belongs to the manager.
ITxtFormatProfile* TxtFormatProfileManagerAddProfile(ITxtFormatProfileManager* Manager, const QString& Name);
// nullptr when the manager has no profile of that name.
ITxtFormatProfile* TxtFormatProfileManagerFindProfile(const ITxtFormatProfileManager* Manager, const QString& Name);
QString TxtFormatProfileGetName(const ITxtFormatProfile* Profile);
void TxtFormatProfileRename(ITxtFormatProfile* Profile, const QString& Name);
// Defines a field kind of ValueClass (TxtValueClass...); its index, -1 when refused.
int TxtFormatProfileAddColumn(ITxtFormatProfile* Profile, const QString& KindKey, int ValueClass);
QString TxtFormatProfileKindKey(const ITxtFormatProfile* Profile, int Index);
QString TxtFormatColumnKindKey(const ITxtFormatColumn* Column, int Index);
QString TxtFormatColumnTypeKey(const ITxtFormatColumn* Column, int Index);
// -1 when the column does not allow the type.
int TxtFormatColumnIndexOfType(const ITxtFormatColumn* Column, const QString& TypeKey);
