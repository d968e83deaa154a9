#pragma once
// A file replaced whole: written to a temporary file beside it, flushed and synced, and renamed
// over it only when every step succeeded, so a full disk, a quota or a kill keeps the old file as
// it was. QSaveFile alone is not enough: Qt 6.4's commit() ignores a failed flush of its buffer
// and puts the short (often empty) file in place. Any thread; one object per save.

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;
class QSaveFile;

class TKvSafeFile {
 public:
  explicit TKvSafeFile(const QString& FileName);
  // A file not committed is discarded; the old one stays.
  ~TKvSafeFile();
  TKvSafeFile(const TKvSafeFile&) = delete;
  TKvSafeFile& operator=(const TKvSafeFile&) = delete;

  // Opens the temporary file; false sets ErrorString.
  bool Open();
  // The open temporary file, for writers that stream into a device.
  QIODevice& Device();
  bool Write(const QByteArray& Bytes);
  bool Write(const char* Data, qint64 Size);
  // Flushes, checks every write, syncs and renames; false leaves the old file and sets ErrorString.
  bool Commit();
  // Discards what was written; the old file stays.
  void Cancel();
  // Why the save failed, in the user's language where it is a full disk; "" while all went well.
  QString ErrorString() const;
  const QString& FileName() const { return FFileName; }

 private:
  void Fail();

  QString FFileName;
  std::unique_ptr<QSaveFile> FFile;
  QString FError;
};

// Bytes as the whole of FileName through TKvSafeFile: "" when saved, otherwise the reason (the old
// file then stays as it was).
QString KvSaveFileWhole(const QString& FileName, const QByteArray& Bytes);

// "The disk is full." in the user's language.
QString KvDiskFullText();
// Whether a system error code means the file system (or the user's quota on it) has no room.
bool KvIsDiskFullError(int Code);
// "The file is too large." in the user's language: a write past the file size the system allows
// this process (the shell's ulimit -f).
QString KvFileTooLargeText();
// Why a write failed, for the user: a full disk and a file past the size limit in their language,
// anything else as the system words it.
QString KvWriteErrorText(int Code);
