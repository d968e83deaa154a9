#include "KvSafeSave.h"

#include "KvInternal.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString ReasonText(int Code) { return KvWriteErrorText(Code); }

// A device's error text back to its code, for the errors Qt words with the system's text.
QString DeviceReason(const QString& Text) {
  for (const int Code : {ENOSPC, EDQUOT, EFBIG})
    if (Text == qt_error_string(Code)) return KvWriteErrorText(Code);
  return Text;
}

// The rename reaches the disk only with its folder; a failure here no longer risks the data (the
// new file is complete either way), so it is not reported.
void SyncFolder(const QString& FileName) {
  const int Fd = ::open(QFile::encodeName(QFileInfo(FileName).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (Fd < 0) return;
  ::fsync(Fd);
  ::close(Fd);
}

}  // namespace

TKvSafeFile::TKvSafeFile(const QString& FileName)
    : FFileName(FileName), FFile(std::make_unique<QSaveFile>(FileName)) {}

TKvSafeFile::~TKvSafeFile() {
  if (FFile->isOpen()) FFile->cancelWriting();
}

bool TKvSafeFile::Open() {
  FError.clear();
  if (FFile->open(QIODevice::WriteOnly)) return true;
  Fail();
  return false;
}

QIODevice& TKvSafeFile::Device() { return *FFile; }

bool TKvSafeFile::Write(const QByteArray& Bytes) { return Write(Bytes.constData(), Bytes.size()); }

bool TKvSafeFile::Write(const char* Data, qint64 Size) {
  if (!FError.isEmpty() || !FFile->isOpen()) return false;
  if (FFile->write(Data, Size) == Size) return true;
  Fail();
  return false;
}

bool TKvSafeFile::Commit() {
  if (!FFile->isOpen()) {
    if (FError.isEmpty()) FError = FFile->errorString();
    return false;
  }
  // Each step is checked before the next: the buffer reaches the file, no write went wrong on the
  // way (a streaming writer may not have looked), and the data is on the disk before the rename
  // makes it the file.
  if (!FError.isEmpty() || !FFile->flush() || FFile->error() != QFileDevice::NoError) {
    Fail();
    return false;
  }
  if (::fsync(FFile->handle()) != 0) {
    FError = ReasonText(errno);
    FFile->cancelWriting();
    return false;
  }
  if (!FFile->commit()) {
    FError = DeviceReason(FFile->errorString());
    return false;
  }
  SyncFolder(FFileName);
  return true;
}

void TKvSafeFile::Cancel() {
  if (FFile->isOpen()) FFile->cancelWriting();
}

QString TKvSafeFile::ErrorString() const { return FError; }

void TKvSafeFile::Fail() {
  if (FError.isEmpty()) FError = DeviceReason(FFile->errorString());
  if (FError.isEmpty()) FError = qt_error_string(EIO);
  if (FFile->isOpen()) FFile->cancelWriting();
}

QString KvSaveFileWhole(const QString& FileName, const QByteArray& Bytes) {
  TKvSafeFile File(FileName);
  if (File.Open() && File.Write(Bytes) && File.Commit()) return {};
  return File.ErrorString();
}

QString KvDiskFullText() {
  return KvLangText({"The disk is full.", "De schijf is vol.", "Der Datenträger ist voll.", "Le disque est plein.",
                     "El disco está lleno.", "Il disco è pieno.", "Disken er fuld.", "Disken är full."});
}

bool KvIsDiskFullError(int Code) { return Code == ENOSPC || Code == EDQUOT; }

QString KvFileTooLargeText() {
  return KvLangText({"The file is too large.", "Het bestand is te groot.", "Die Datei ist zu groß.",
                     "Le fichier est trop volumineux.", "El archivo es demasiado grande.", "Il file è troppo grande.",
                     "Filen er for stor.", "Filen är för stor."});
}

QString KvWriteErrorText(int Code) {
  if (KvIsDiskFullError(Code)) return KvDiskFullText();
  if (Code == EFBIG) return KvFileTooLargeText();
  return qt_error_string(Code);
}
