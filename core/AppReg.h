/*
 * Declares the free functions that the settings and program-information code calls instead of the
 * engine interfaces, so callers pass QString and get back QString, QStringList or plain values.
 * Every registry function takes the interface, the root number and the key first, then a value
 * name when it deals with one value. Functions that can fail end with an IKvError*& that the
 * engine sets.
 */
#pragma once
// Typed access to the settings store and the program information, in program strings.
// Root 1 holds the program's settings, 3 the installed charts, 0 the installation's values.
// Def reads never fail; strict reads and writes report through Error (check it or RaiseKvError).

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvTypes.h>

#include <QString>
#include <QStringList>

#include <cstdint>

// Only forward declarations: the interfaces are used by pointer, so includers need not pull in the
// engine's registry headers.
class IAppRegistry;
class IProgInfo;

// Key-level operations; GetSubKeyNames and GetValueNames return their names through Strings.
void AppRegCreateKey(IAppRegistry* Reg, int Root, const QString& Key, IKvError*& Error);
void AppRegClearKeyExcept(IAppRegistry* Reg, int Root, const QString& Key, const QString& KeepSubKey, IKvError*& Error);
void AppRegDeleteKey(IAppRegistry* Reg, int Root, const QString& Key, IKvError*& Error);
QString AppRegGetKeyPath(IAppRegistry* Reg, int Root, const QString& Key, IKvError*& Error);
void AppRegClearKey(IAppRegistry* Reg, int Root, const QString& Key, IKvError*& Error);
void AppRegGetSubKeyNames(IAppRegistry* Reg, int Root, const QString& Key, QStringList& Strings, IKvError*& Error);
void AppRegGetValueNames(IAppRegistry* Reg, int Root, const QString& Key, QStringList& Strings, IKvError*& Error);
// The two Exists checks take no Error and answer with a bool.
bool AppRegKeyExists(IAppRegistry* Reg, int Root, const QString& Key);
bool AppRegValueExists(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name);
void AppRegDeleteValue(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, IKvError*& Error);

// Float, Integer and String have both a strict form reporting through Error and a Def form; Bool,
// DateTime, GUID and Single have only the Def form.
bool AppRegReadBoolDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, bool Default);
double AppRegReadFloat(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, IKvError*& Error);
double AppRegReadFloatDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, double Default);
TDateTime AppRegReadDateTimeDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, TDateTime Default);
TGUID AppRegReadGUIDDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const TGUID& Default);
int32_t AppRegReadInteger(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, IKvError*& Error);
int32_t AppRegReadIntegerDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, int32_t Default);
float AppRegReadSingleDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, float Default);
QString AppRegReadString(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, IKvError*& Error);
QString AppRegReadStringDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const QString& Default);

// One write per type, each reporting through Error.
void AppRegWriteBool(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, bool Value, IKvError*& Error);
void AppRegWriteDateTime(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, TDateTime Value, IKvError*& Error);
void AppRegWriteFloat(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, double Value, IKvError*& Error);
void AppRegWriteGUID(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const TGUID& Value, IKvError*& Error);
void AppRegWriteInteger(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, int32_t Value, IKvError*& Error);
void AppRegWriteSingle(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, float Value, IKvError*& Error);
void AppRegWriteString(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const QString& Value, IKvError*& Error);

// The program folder with a trailing "/"; "Sounds/", "Images/" ... are appended to it.
QString ProgInfoProgramFolder(IProgInfo* ProgInfo);
// The GUID and the version come back by value, copied from what the engine's program information
// points to.
TGUID ProgInfoProductGUID(IProgInfo* ProgInfo);
QString ProgInfoProductTitle(IProgInfo* ProgInfo);
uint32_t ProgInfoVersion(IProgInfo* ProgInfo);
TDateTime ProgInfoBuildDate(IProgInfo* ProgInfo);
