#pragma once
// The engine's file functions: attributes, folder enumeration with Windows wildcards, and the
// product name and version stamped into our executables. Names are UTF-8 paths with "/".
// Any thread; one enumeration handle is used by one thread at a time.

#include "KvError.h"
#include "KvObject.h"
#include "KvString.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// File attributes, with the values of the Windows file API. Read-only means no write permission
// for anyone; hidden means a leading "."; a symbolic link has KvFileAttributeSymLink and the
// other attributes of its target (none more when the target is gone).
constexpr int32_t KvFileAttributeReadOnly = 0x01;
constexpr int32_t KvFileAttributeHidden = 0x02;
constexpr int32_t KvFileAttributeDirectory = 0x10;
constexpr int32_t KvFileAttributeNormal = 0x80;
constexpr int32_t KvFileAttributeSymLink = 0x400;
constexpr int32_t KvInvalidFileAttributes = -1;

// Whether a file name matches a Windows wildcard: "*" any run, "?" one character, case ignored;
// "*.*" matches every name, also one without a dot.
bool FileNameMatchesMask(QStringView Name, QStringView Mask);

// The attributes above, or KvInvalidFileAttributes with Error set.
int32_t FileGetAttributes(KvStrView FileName, IKvError*& Error);

// An enumeration in progress; released with FileFindClose.
class IKvFileFind : public IKvObject {};

// Mask is a folder and a wildcard ("/charts/*.trk"; no folder means the current one). The first
// entry that matches, in name order with case ignored ("." and ".." are never given), with its
// attributes and its name without the folder. False when the folder cannot be read or nothing
// matches; Handle is then nullptr. Otherwise Handle continues with FileFindNext and is released
// with FileFindClose. Entries are those present at FileFindFirst.
bool FileFindFirst(KvStrView Mask, IKvFileFind*& Handle, int32_t& Attributes, KvString* Name);
// The next matching entry; false after the last one (and for nullptr).
bool FileFindNext(IKvFileFind* Handle, int32_t& Attributes, KvString* Name);
// Releases Handle; nullptr does nothing.
void FileFindClose(IKvFileFind* Handle);

// The product name and packed version (major<<24 | minor<<16 | release<<8 | build) stamped into
// one of our executables (a 64-bit little-endian ELF file with a ".harvex_version" section).
// Any other file, or one without the section, sets Error and leaves Name and Version alone.
bool VersionInfoGetProgNameAndVersion(KvStrView FileName, KvString* Name, uint32_t& Version, IKvError*& Error);

// The stamp's layout, shared with the source that emits it.
constexpr char KvVersionSectionName[] = ".harvex_version";
constexpr char KvVersionStampMagic[8] = {'H', 'V', 'X', 'V', 'E', 'R', '1', '\0'};
struct TKvVersionStamp {
  char Magic[8];
  uint32_t Version;  // little-endian
  char Name[52];     // UTF-8, zero-terminated
};
static_assert(sizeof(TKvVersionStamp) == 64);
