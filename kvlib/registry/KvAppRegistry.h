#pragma once
// The settings store: a tree of keys per root, each key holding typed values, kept in one SQLite
// database ($XDG_CONFIG_HOME/harvex/registry.sqlite). Roots: 0 installation, 1 the program's
// settings, 2 machine-wide data written by our tools, 3 installed charts. Key paths use "\"
// (empty parts ignored; "" is the root itself) and compare without case, as do value names;
// subkeys and values list in the order they were first created; an empty key stays. Every write
// is its own transaction, durable against a crash of the process, unless it is part of a group
// (BeginUpdate .. EndUpdate). UI thread only.
//
// Kinds: values read back with the kind they were written with. Numeric reads (Bool, Integer,
// Single, Float, DateTime) accept any numeric kind; string and GUID reads want their own kind.
// Def reads never fail and return Default for a missing or mismatched value; strict reads fail.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>

#include <QString>

enum class TKvRegKind { None = 0, Bool = 1, Integer = 2, Single = 3, Float = 4, DateTime = 5, GUID = 6, String = 7 };

class IAppRegistry {
public:
  virtual ~IAppRegistry() = default;

  // Groups the writes and deletes that follow, up to the matching EndUpdate, into one transaction:
  // they are stored together or not at all, also when the process dies in between. Groups nest;
  // the outermost EndUpdate stores the group. Reads inside see the group's changes. When a change
  // inside fails (or BeginUpdate itself fails, as when another program holds the store), the
  // group has failed: the changes after it fail at once, and EndUpdate rolls the whole group back
  // and gives Error with the first failure. Every BeginUpdate needs its EndUpdate, also after an
  // error; the store serves no other thread meanwhile.
  virtual void BeginUpdate(IKvError*& Error) = 0;
  virtual void EndUpdate(IKvError*& Error) = 0;

  virtual void CreateKey(int Root, KvStrView Key, IKvError*& Error) = 0;
  // Deletes every value and subkey of Key except the subkey KeepSubKey (and what lies below it).
  virtual void ClearKeyExcept(int Root, KvStrView Key, KvStrView KeepSubKey, IKvError*& Error) = 0;
  // Deletes Key with everything below it; a missing key is no error.
  virtual void DeleteKey(int Root, KvStrView Key, IKvError*& Error) = 0;
  // The full path, "<root name>\<key>" (root names: Installation, Program, Machine, Charts).
  virtual void GetKeyPath(int Root, KvStrView Key, KvString* Path, IKvError*& Error) = 0;
  // Deletes every value and subkey of Key; Key "" clears the whole root.
  virtual void ClearKey(int Root, KvStrView Key, IKvError*& Error) = 0;
  // Both clear Names first; a missing key gives an empty list and no error.
  virtual void GetSubKeyNames(int Root, KvStrView Key, IKvStrList* Names, IKvError*& Error) = 0;
  virtual void GetValueNames(int Root, KvStrView Key, IKvStrList* Names, IKvError*& Error) = 0;
  virtual bool KeyExists(int Root, KvStrView Key) = 0;
  virtual bool ValueExists(int Root, KvStrView Key, KvStrView Name) = 0;
  virtual TKvRegKind GetValueKind(int Root, KvStrView Key, KvStrView Name) = 0;
  virtual void DeleteValue(int Root, KvStrView Key, KvStrView Name, IKvError*& Error) = 0;

  virtual bool ReadBoolDef(int Root, KvStrView Key, KvStrView Name, uint8_t Default) = 0;
  virtual double ReadFloat(int Root, KvStrView Key, KvStrView Name, IKvError*& Error) = 0;
  virtual double ReadFloatDef(int Root, KvStrView Key, KvStrView Name, double Default) = 0;
  virtual TDateTime ReadDateTimeDef(int Root, KvStrView Key, KvStrView Name, TDateTime Default) = 0;
  virtual TGUID ReadGUIDDef(int Root, KvStrView Key, KvStrView Name, const TGUID& Default) = 0;
  virtual int32_t ReadInteger(int Root, KvStrView Key, KvStrView Name, IKvError*& Error) = 0;
  virtual int32_t ReadIntegerDef(int Root, KvStrView Key, KvStrView Name, int32_t Default) = 0;
  virtual float ReadSingleDef(int Root, KvStrView Key, KvStrView Name, float Default) = 0;
  virtual void ReadString(int Root, KvStrView Key, KvStrView Name, KvString* Value, IKvError*& Error) = 0;
  virtual void ReadStringDef(int Root, KvStrView Key, KvStrView Name, KvStrView Default, KvString* Value) = 0;

  // Writes create the key when missing.
  virtual void WriteBool(int Root, KvStrView Key, KvStrView Name, bool Value, IKvError*& Error) = 0;
  virtual void WriteDateTime(int Root, KvStrView Key, KvStrView Name, TDateTime Value, IKvError*& Error) = 0;
  virtual void WriteFloat(int Root, KvStrView Key, KvStrView Name, double Value, IKvError*& Error) = 0;
  virtual void WriteGUID(int Root, KvStrView Key, KvStrView Name, const TGUID& Value, IKvError*& Error) = 0;
  virtual void WriteInteger(int Root, KvStrView Key, KvStrView Name, int32_t Value, IKvError*& Error) = 0;
  virtual void WriteSingle(int Root, KvStrView Key, KvStrView Name, float Value, IKvError*& Error) = 0;
  virtual void WriteString(int Root, KvStrView Key, KvStrView Name, KvStrView Value, IKvError*& Error) = 0;
};

// The store, opened on first use below KvSettingsFolder(); global, never released.
IAppRegistry* GetAppReg();
// Why the store could not be opened ("" when it is open); the store then fails every write.
QString AppRegOpenError();
// The database file of the store.
QString AppRegFileName();
// Where a damaged store was kept aside when the store opened ("" when it was sound); the store
// then starts empty, as at the first start.
QString AppRegSetAsideFile();
// How long a write waits for another program's write to the store to end before it fails
// (5000 ms when the store opens); for tools and tests that must not wait that long.
void AppRegSetBusyTimeout(int Milliseconds);
// Splits a full path of GetKeyPath back into root and key; false for an unknown root name.
bool AppRegSplitKeyPath(KvStrView FullPath, int& Root, QString& Key);
