/*
 * Thin wrappers that let the program talk to the engine's settings store and program information
 * in Qt types. Each function wraps its QString keys, names and string values with A (TKvStrArg)
 * and makes exactly one call on Reg or ProgInfo. Strings and string lists come back through an
 * engine object created empty here, filled by the engine, converted to Qt types and released when
 * the function returns. Error is handed to the engine by reference and never looked at here, so
 * the caller must check it after every strict call.
 */
#include "AppReg.h"

#include "KvLibBinding.h"

#include <kvlib/base/KvProgInfo.h>
#include <kvlib/registry/KvAppRegistry.h>

using A = TKvStrArg;

// A(Key) builds the engine's string argument from the QString for this one call; every key, name
// and string value below is wrapped the same way.
void AppRegCreateKey(IAppRegistry* Reg, int Root, const QString& Key, IKvError*& Error) {
  Reg->CreateKey(Root, A(Key), Error);
}

// KeepSubKey names the one subkey the engine is asked to keep while it clears Key.
void AppRegClearKeyExcept(IAppRegistry* Reg, int Root, const QString& Key, const QString& KeepSubKey, IKvError*& Error) {
  Reg->ClearKeyExcept(Root, A(Key), A(KeepSubKey), Error);
}

void AppRegDeleteKey(IAppRegistry* Reg, int Root, const QString& Key, IKvError*& Error) {
  Reg->DeleteKey(Root, A(Key), Error);
}

QString AppRegGetKeyPath(IAppRegistry* Reg, int Root, const QString& Key, IKvError*& Error) {
  // The engine writes the path into this empty engine string, which the smart pointer frees on
  // return; if nothing is written, the result is an empty QString.
  const TKvStringPtr Path = KvStrCreateEmpty();
  Reg->GetKeyPath(Root, A(Key), Path.get(), Error);
  return KvStrToString(Path.get());
}

void AppRegClearKey(IAppRegistry* Reg, int Root, const QString& Key, IKvError*& Error) {
  Reg->ClearKey(Root, A(Key), Error);
}

void AppRegGetSubKeyNames(IAppRegistry* Reg, int Root, const QString& Key, QStringList& Strings, IKvError*& Error) {
  // The list is created empty, filled by the engine, then converted into Strings; the same steps
  // serve GetValueNames below.
  const TKvPtr<IKvStrList> List(StrListCreate());
  Reg->GetSubKeyNames(Root, A(Key), List.get(), Error);
  KvStrListToStrings(List.get(), Strings);
}

void AppRegGetValueNames(IAppRegistry* Reg, int Root, const QString& Key, QStringList& Strings, IKvError*& Error) {
  const TKvPtr<IKvStrList> List(StrListCreate());
  Reg->GetValueNames(Root, A(Key), List.get(), Error);
  KvStrListToStrings(List.get(), Strings);
}

// Takes no Error: the engine's answer comes back directly as a bool.
bool AppRegKeyExists(IAppRegistry* Reg, int Root, const QString& Key) { return Reg->KeyExists(Root, A(Key)); }

bool AppRegValueExists(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name) {
  return Reg->ValueExists(Root, A(Key), A(Name));
}

void AppRegDeleteValue(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, IKvError*& Error) {
  Reg->DeleteValue(Root, A(Key), A(Name), Error);
}

// The engine takes the default as the number 1 or 0, so the bool is mapped here; the answer comes
// back as a bool.
bool AppRegReadBoolDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, bool Default) {
  return Reg->ReadBoolDef(Root, A(Key), A(Name), Default ? 1 : 0);
}

double AppRegReadFloat(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, IKvError*& Error) {
  return Reg->ReadFloat(Root, A(Key), A(Name), Error);
}

double AppRegReadFloatDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, double Default) {
  return Reg->ReadFloatDef(Root, A(Key), A(Name), Default);
}

TDateTime AppRegReadDateTimeDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, TDateTime Default) {
  return Reg->ReadDateTimeDef(Root, A(Key), A(Name), Default);
}

TGUID AppRegReadGUIDDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const TGUID& Default) {
  return Reg->ReadGUIDDef(Root, A(Key), A(Name), Default);
}

int32_t AppRegReadInteger(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, IKvError*& Error) {
  return Reg->ReadInteger(Root, A(Key), A(Name), Error);
}

int32_t AppRegReadIntegerDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, int32_t Default) {
  return Reg->ReadIntegerDef(Root, A(Key), A(Name), Default);
}

float AppRegReadSingleDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, float Default) {
  return Reg->ReadSingleDef(Root, A(Key), A(Name), Default);
}

// An empty result alone does not show a failure, since a stored empty string also gives ""; only
// Error tells them apart.
QString AppRegReadString(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, IKvError*& Error) {
  const TKvStringPtr Value = KvStrCreateEmpty();
  Reg->ReadString(Root, A(Key), A(Name), Value.get(), Error);
  return KvStrToString(Value.get());
}

// The default is wrapped as a string argument as well, and the answer is read from Value after the
// call.
QString AppRegReadStringDef(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const QString& Default) {
  const TKvStringPtr Value = KvStrCreateEmpty();
  Reg->ReadStringDef(Root, A(Key), A(Name), A(Default), Value.get());
  return KvStrToString(Value.get());
}

// Writes pass the value through unchanged; only strings need wrapping with A.
void AppRegWriteBool(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, bool Value, IKvError*& Error) {
  Reg->WriteBool(Root, A(Key), A(Name), Value, Error);
}

void AppRegWriteDateTime(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, TDateTime Value,
                         IKvError*& Error) {
  Reg->WriteDateTime(Root, A(Key), A(Name), Value, Error);
}

void AppRegWriteFloat(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, double Value, IKvError*& Error) {
  Reg->WriteFloat(Root, A(Key), A(Name), Value, Error);
}

void AppRegWriteGUID(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const TGUID& Value,
                     IKvError*& Error) {
  Reg->WriteGUID(Root, A(Key), A(Name), Value, Error);
}

void AppRegWriteInteger(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, int32_t Value,
                        IKvError*& Error) {
  Reg->WriteInteger(Root, A(Key), A(Name), Value, Error);
}

void AppRegWriteSingle(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, float Value, IKvError*& Error) {
  Reg->WriteSingle(Root, A(Key), A(Name), Value, Error);
}

void AppRegWriteString(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const QString& Value,
                       IKvError*& Error) {
  Reg->WriteString(Root, A(Key), A(Name), A(Value), Error);
}

// The engine returns its own string here, converted at once; no buffer is created in this
// function.
QString ProgInfoProgramFolder(IProgInfo* ProgInfo) { return KvStrToString(ProgInfo->GetProgramFolder()); }

// GetProductGUID and GetVersion return pointers; the value is copied out, so callers keep no
// pointer into the engine's data.
TGUID ProgInfoProductGUID(IProgInfo* ProgInfo) { return *ProgInfo->GetProductGUID(); }

QString ProgInfoProductTitle(IProgInfo* ProgInfo) { return KvStrToString(ProgInfo->GetProductTitle()); }

uint32_t ProgInfoVersion(IProgInfo* ProgInfo) { return *ProgInfo->GetVersion(); }

TDateTime ProgInfoBuildDate(IProgInfo* ProgInfo) { return ProgInfo->GetBuildDate(); }
