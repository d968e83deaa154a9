#include "KvPackedHTML.h"

#include "KvStreams.h"

#include <kvlib/base/KvException.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t PackedHTMLVersion = 0x01000000;  // 1.0.0.0
constexpr int32_t StreamBufferSize = 8192;
// The smallest directory entry: two Int64 values and the length of an empty name.
constexpr int64_t MinEntrySize = 8 + 8 + 4;

struct TFileInfo {
  int64_t Stamp = 0;
  int64_t Size = 0;
  QString Name;  // relative to the target folder, parts separated by "/"
};

QString Prefix(const QString& FileName) { return QStringLiteral("UnpackFiles: ") + FileName; }

[[noreturn]] void RaiseDamaged(const QString& FileName, const QString& What) {
  throw Exception(Prefix(FileName) + QStringLiteral(" is damaged: ") + What + QLatin1Char('.'));
}

// The name with "/" between its parts, or empty when it would leave the folder (absolute, drive
// letter, "..", "." or empty parts) or holds control characters.
QString CheckedRelativeName(const QByteArray& Raw) {
  QString Name = QString::fromUtf8(Raw);
  Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (Name.isEmpty() || Name.startsWith(QLatin1Char('/'))) return {};
  if (Name.size() >= 2 && Name[1] == QLatin1Char(':') && Name[0].isLetter()) return {};
  if (std::any_of(Name.cbegin(), Name.cend(), [](QChar C) { return C.unicode() < 0x20 || C.unicode() == 0x7F; }))
    return {};
  for (const QString& Part : Name.split(QLatin1Char('/')))
    if (Part.isEmpty() || Part == QLatin1String(".") || Part == QLatin1String("..")) return {};
  return Name;
}

// Sub-folders that are links could still lead out: the folder a file lands in must lie inside Root.
bool LandsInside(const QString& Root, const QString& Target) {
  const QString Parent = QFileInfo(Target).absolutePath();
  const QString CanonicalParent = QFileInfo(Parent).canonicalFilePath();
  if (CanonicalParent.isEmpty()) return true;  // a missing sub-folder fails when the file is created
  return CanonicalParent == Root || CanonicalParent.startsWith(Root + QLatin1Char('/'));
}

void CopyBytes(TBufferedFileStream& From, TBufferedFileStream& To, int64_t Count) {
  std::vector<char> Buffer(static_cast<size_t>(std::min<int64_t>(Count, 65536)));
  while (Count > 0) {
    const int64_t Piece = std::min<int64_t>(Count, static_cast<int64_t>(Buffer.size()));
    if (From.Read(Buffer.data(), Piece) != Piece)
      throw EStreamError(From.FileName() + QStringLiteral(": Read beyond end of stream."));
    if (To.Write(Buffer.data(), Piece) != Piece) throw EStreamError(To.FileName() + QStringLiteral(": Cannot write to stream."));
    Count -= Piece;
  }
}

}  // namespace

void UnpackFiles(const QString& FileName, const QString& Folder) {
  TBufferedFileStream Container(FileName, fmOpenRead | fmShareDenyWrite, StreamBufferSize);
  if (!StreamCheckSignature(Container, QByteArrayLiteral("PckdHTML")))
    throw Exception(Prefix(FileName) + QStringLiteral(" is not valid a Packed HTML file."));
  if (StreamReadVersion(Container) != PackedHTMLVersion) throw Exception(Prefix(FileName) + QStringLiteral(" invalid version."));

  const int32_t FileCount = StreamReadLongint(Container);
  if (FileCount < 0 || FileCount > (Container.GetSize() - Container.GetPosition()) / MinEntrySize)
    RaiseDamaged(FileName, QStringLiteral("%1 files cannot be listed in it").arg(FileCount));

  const QString Root = QFileInfo(Folder).canonicalFilePath();
  if (Root.isEmpty()) throw EStreamError(QStringLiteral("Cannot create file ") + Folder);
  std::vector<TFileInfo> Files(static_cast<size_t>(FileCount));
  for (TFileInfo& F : Files) {
    F.Stamp = StreamReadInt64(Container);
    F.Size = StreamReadInt64(Container);
    const QByteArray Raw = StreamReadStr(Container);
    F.Name = CheckedRelativeName(Raw);
    if (F.Name.isEmpty() || !LandsInside(Root, Root + QLatin1Char('/') + F.Name))
      RaiseDamaged(FileName, QStringLiteral("the file name \"%1\" lies outside the target folder").arg(QString::fromUtf8(Raw)));
  }
  // Every size is checked before the first file is written, so a damaged directory writes nothing.
  int64_t Left = Container.GetSize() - Container.GetPosition();
  for (const TFileInfo& F : Files) {
    if (F.Size < 0 || F.Size > Left)
      RaiseDamaged(FileName, QStringLiteral("the file \"%1\" is larger than the data it holds").arg(F.Name));
    Left -= F.Size;
  }

  for (const TFileInfo& F : Files) {
    // A file of no bytes is written as an empty file; the position stays on the next file's data.
    TBufferedFileStream Out(Root + QLatin1Char('/') + F.Name, fmCreate, StreamBufferSize);
    CopyBytes(Container, Out, F.Size);
    Out.Close();
  }
}
