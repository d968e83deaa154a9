#include "KvWaterAlmanacs.h"

#include "AppReg.h"
#include "KvGraphics.h"
#include "KvLibBinding.h"
#include "KvStreams.h"
#include "KvUtils.h"

#include <kvlib/base/KvError.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <future>
#include <utility>

namespace {

constexpr int MachineRoot = 2;
constexpr int32_t StreamBufferSize = 8192;
const QByteArray AlmanacMagic(WaterAlmanacMagic);
const QByteArray EntryFileMagic = QByteArrayLiteral("VaduWaterAlmanacEntryFile");
// The smallest group: two extended values and an entry count; the smallest entry: four empty
// strings; the smallest line: an empty string.
constexpr int64_t MinGroupSize = 10 + 10 + 4;
constexpr int64_t MinEntrySize = 4 * 4;
constexpr int64_t MinLineSize = 4;
constexpr int64_t MaxEntryFileSize = 1 << 20;

// The early volumes' titles as they were stored, and the dated titles they stand for.
const std::array<std::pair<const char*, const char*>, 5> TitleTable = {{
    {"Vadu Almanak Noord-Holland", WaterAlmanacFirstTitle},
    {"Vadu Almanak Noord Holland", WaterAlmanacFirstTitle},
    {"Vadu Almanak Zuid-Holland", "Vadu Almanak Zuid-Holland (Editie 2004/2005)"},
    {"Vadu Almanak Zuid Holland", "Vadu Almanak Zuid-Holland (Editie 2004/2005)"},
    {"Vadu Almanak Zeeland", "Vadu Almanak Zeeland (Editie 2004/2005)"},
}};

QString NormaliseTitle(const QString& Title) {
  for (const auto& [Stored, Dated] : TitleTable)
    if (Title == QLatin1String(Stored)) return QString::fromUtf8(Dated);
  return Title;
}

QString VersionText(uint32_t Version) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(Version >> 24)
      .arg((Version >> 16) & 0xFF)
      .arg((Version >> 8) & 0xFF)
      .arg(Version & 0xFF);
}

bool MagicMatches(TStream& Stream, const QByteArray& Magic) {
  QByteArray Bytes(Magic.size(), '\0');
  if (Stream.Read(Bytes.data(), Bytes.size()) != Bytes.size()) return false;
  return Bytes.compare(Magic, Qt::CaseInsensitive) == 0;
}

// Count must be one that the bytes left in the stream can hold at MinSize bytes per item.
void CheckCount(TStream& Stream, int32_t Count, int64_t MinSize, const char* Where, const char* What) {
  const int64_t Left = Stream.GetSize() - Stream.GetPosition();
  if (Count < 0 || static_cast<int64_t>(Count) > Left / MinSize)
    throw EWAError(QStringLiteral("%1: %2 %3 exceeds the size of the file")
                       .arg(QLatin1String(Where), QLatin1String(What))
                       .arg(Count));
}

QString ReadScrambled(TStream& Stream, int32_t Key) {
  return QString::fromUtf8(ScrambleStr(Key, StreamReadStr(Stream)));
}

// Folder + the stored relative name, or "" when the name is absolute or leaves Folder.
QString PicturePath(const QString& Folder, QString Stored) {
  Stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (Stored.isEmpty() || QDir::isAbsolutePath(Stored)) return {};
  // Cleaning thousands of plain names costs more than the rest of the reading.
  const bool Plain = !Stored.contains(QLatin1String("..")) && !Stored.contains(QLatin1String("//")) &&
                     !Stored.contains(QLatin1String("./")) && !Stored.endsWith(QLatin1Char('.'));
  const QString Path = Plain ? Folder + Stored : QDir::cleanPath(Folder + Stored);
  return Path.startsWith(Folder) ? Path : QString();
}

// Whether files exist, answered from one listing per folder: an almanac names thousands of
// pictures in a few folders, and a listing is much cheaper than a look-up per picture.
class TFolderListings {
 public:
  bool IsFile(const QString& Path) {
    const qsizetype Slash = Path.lastIndexOf(QLatin1Char('/'));
    const QString Folder = Path.left(Slash + 1);
    auto It = FListings.find(Folder);
    if (It == FListings.end()) It = FListings.insert(Folder, List(Folder));
    return It->contains(Path.mid(Slash + 1));
  }

 private:
  // The files of Folder (hidden ones too; a link counts as what it points at). The listing tells
  // most entries' kind by itself: only links and entries of an unknown kind are looked up.
  static QSet<QString> List(const QString& Folder) {
    QSet<QString> Names;
    DIR* Dir = ::opendir(QFile::encodeName(Folder).constData());
    if (!Dir) return Names;
    while (const dirent* Entry = ::readdir(Dir)) {
      bool File = Entry->d_type == DT_REG;
      if (Entry->d_type == DT_LNK || Entry->d_type == DT_UNKNOWN) {
        struct stat Status {};
        File = ::fstatat(::dirfd(Dir), Entry->d_name, &Status, 0) == 0 && S_ISREG(Status.st_mode);
      }
      if (File) Names.insert(QFile::decodeName(Entry->d_name));
    }
    ::closedir(Dir);
    return Names;
  }

  QHash<QString, QSet<QString>> FListings;
};

// The whole file, read with as few system calls as can be: a start reads thousands of these
// small files. Ours are a few hundred bytes; a far larger file is not one of them.
QByteArray ReadSmallFile(const QString& FileName, const char* Where) {
  // Non-blocking: a pipe planted in its place fails at once instead of waiting for a writer.
  const int Handle = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Handle < 0) throw EStreamError(QStringLiteral("Cannot open file ") + FileName);
  QByteArray Bytes(4096, Qt::Uninitialized);
  qsizetype Size = 0;
  for (;;) {
    if (Size == Bytes.size()) {
      if (Size >= MaxEntryFileSize) {
        ::close(Handle);
        throw EWAError(QStringLiteral("%1: File too large (%2)").arg(QLatin1String(Where), FileName));
      }
      Bytes.resize(Size * 2);
    }
    const ssize_t Count = ::read(Handle, Bytes.data() + Size, static_cast<size_t>(Bytes.size() - Size));
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) {
      ::close(Handle);
      throw EStreamError(QStringLiteral("Cannot read file ") + FileName);
    }
    if (Count == 0) break;
    Size += Count;
    // A regular file gives less than asked for only at its end: the read that would say so is
    // saved (what anything else planted in its place gives is no entry file either way).
    if (Size < Bytes.size()) break;
  }
  ::close(Handle);
  Bytes.truncate(Size);
  return Bytes;
}

QString RegString(const QString& Key, const QString& Name) {
  return AppRegReadStringDef(GetAppReg(), MachineRoot, Key, Name, QString()).trimmed();
}

// The almanac in FileName when it loads and all its pictures exist, else nullptr.
std::unique_ptr<TWaterAlmanac> LoadValid(const QString& FileName) {
  if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) return nullptr;
  auto Almanac = std::make_unique<TWaterAlmanac>();
  try {
    Almanac->LoadFromFile(FileName);
  } catch (const Exception& E) {
    // A bad almanac is not listed; the reason is only of interest to whoever installed it.
    qWarning("%s", qUtf8Printable(E.Message()));
    return nullptr;
  }
  return Almanac->Valid ? std::move(Almanac) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TWaterAlmanac

void TWaterAlmanac::LoadFromFile(const QString& AFileName) {
  TBufferedFileStream Stream(AFileName, fmOpenRead | fmShareDenyWrite, StreamBufferSize);
  FileName = AFileName;
  LoadFromStream(Stream);
}

QString TWaterAlmanac::Folder() const {
  const QString Path = QFileInfo(FileName).absolutePath();
  return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

void TWaterAlmanac::LoadFromStream(TStream& Stream) {
  static constexpr char Where[] = "TWaterAlmanac.LoadFromStream";
  Groups.clear();
  Valid = true;
  if (!MagicMatches(Stream, AlmanacMagic))
    throw EWAError(QStringLiteral("TWaterAlmanac.LoadFromStream: Not a valid Water Almanac file"));
  Version = StreamReadVersion(Stream);
  if (Version != WaterAlmanacVersion10 && Version != WaterAlmanacVersion11)
    throw EWAError(QStringLiteral("TWaterAlmanac.LoadFromStream: Unsupported Water Almanac version (") +
                   VersionText(Version) + QLatin1Char(')'));
  const int32_t GroupCount = StreamReadLongint(Stream);
  Title = Version == WaterAlmanacVersion11 ? NormaliseTitle(QString::fromUtf8(StreamReadStr(Stream)))
                                           : QString::fromUtf8(WaterAlmanacFirstTitle);
  CheckCount(Stream, GroupCount, MinGroupSize, Where, "GroupCount");
  const QString Base = Folder();
  TFolderListings Listings;
  Groups.reserve(static_cast<size_t>(GroupCount));
  for (int32_t G = 0; G < GroupCount; ++G) {
    auto Group = std::make_unique<TWAEntryList>();
    Group->Almanac = this;
    Group->Position[0] = StreamReadExtended(Stream);
    Group->Position[1] = StreamReadExtended(Stream);
    // A position off the globe would be refused by the waypoint store in the middle of a start.
    if (!(std::abs(Group->Position[0]) <= 90) || !(std::abs(Group->Position[1]) <= 180))
      throw EWAError(QStringLiteral("%1: Position %2, %3 of group %4 is not on the globe")
                         .arg(QLatin1String(Where))
                         .arg(Group->Position[0])
                         .arg(Group->Position[1])
                         .arg(G));
    const int32_t EntryCount = StreamReadLongint(Stream);
    CheckCount(Stream, EntryCount, MinEntrySize, Where, "EntryCount");
    Group->Entries.reserve(static_cast<size_t>(EntryCount));
    for (int32_t I = 0; I < EntryCount; ++I) {
      auto Entry = std::make_unique<TWAEntry>();
      Entry->Group = Group.get();
      Entry->Name = ReadScrambled(Stream, WaterAlmanacKeyText);
      const QString Picture = ReadScrambled(Stream, WaterAlmanacKeyFile);
      Entry->Text3 = ReadScrambled(Stream, WaterAlmanacKeyFile);
      Entry->Text4 = ReadScrambled(Stream, WaterAlmanacKeyText);
      Entry->EntryFileName = PicturePath(Base, Picture);
      if (Valid) Valid = !Entry->EntryFileName.isEmpty() && Listings.IsFile(Entry->EntryFileName);
      Group->Entries.push_back(std::move(Entry));
    }
    Groups.push_back(std::move(Group));
  }
}

// ---------------------------------------------------------------------------------------------
// TWAEntryFile

std::unique_ptr<TWAEntryFile> TWAEntryFile::CreateFromFile(const QString& FileName) {
  return QFileInfo::exists(FileName) ? LoadFromFile(FileName) : std::make_unique<TWAEntryFile>();
}

std::unique_ptr<TWAEntryFile> TWAEntryFile::LoadFromFile(const QString& FileName) {
  static constexpr char Where[] = "TWaterAlmanacEntryFile.CreateFromFile";
  auto Result = std::make_unique<TWAEntryFile>();
  TMemoryStream Stream(ReadSmallFile(FileName, Where));
  if (!MagicMatches(Stream, EntryFileMagic))
    throw EWAError(QStringLiteral("TWaterAlmanacEntryFile.CreateFromFile: Not a valid Water Almanac Entry file"));
  const uint32_t Version = StreamReadVersion(Stream);
  if (Version != WaterAlmanacEntryFileVersion)
    throw EWAError(
        QStringLiteral("TWaterAlmanacEntryFile.CreateFromFile: Unsupported Water Almanac Entry file version (") +
        VersionText(Version) + QLatin1Char(')'));
  const int32_t LineCount = StreamReadLongint(Stream);
  CheckCount(Stream, LineCount, MinLineSize, Where, "LineCount");
  Result->Lines.reserve(LineCount);
  for (int32_t I = 0; I < LineCount; ++I) Result->Lines.append(QString::fromUtf8(StreamReadStr(Stream)));
  return Result;
}

std::unique_ptr<TWAEntryFile> TWAEntryFile::CreateFromEntryList(const TWAEntryList& Group) {
  auto Result = std::make_unique<TWAEntryFile>();
  for (const auto& Entry : Group.Entries) Result->Lines.append(Entry->EntryFileName);
  return Result;
}

void TWAEntryFile::SaveToFile(const QString& FileName) const {
  TBufferedFileStream Stream(FileName, fmCreate, StreamBufferSize);
  if (Stream.Write(EntryFileMagic.constData(), EntryFileMagic.size()) != EntryFileMagic.size())
    throw EStreamError(QStringLiteral("TWAEntryFile.SaveToFile: Cannot write to stream."));
  StreamWriteVersion(Stream, WaterAlmanacEntryFileVersion);
  StreamWriteLongint(Stream, GetLineCount());
  for (const QString& Line : Lines) StreamWriteStr(Stream, Line.toUtf8());
  Stream.Close();
}

// ---------------------------------------------------------------------------------------------
// TInstalledWaterAlmanacs

TInstalledWaterAlmanacs::TInstalledWaterAlmanacs() : TInstalledWaterAlmanacs(Begin()) {}

TWaterAlmanacScan TInstalledWaterAlmanacs::Begin() {
  TWaterAlmanacScan Scan;
  const QString Key = QString::fromLatin1(WaterAlmanacsKey);
  if (AppRegKeyExists(GetAppReg(), MachineRoot, Key)) {
    QStringList Names;
    IKvError* Error = nullptr;
    AppRegGetSubKeyNames(GetAppReg(), MachineRoot, Key, Names, Error);
    // An unreadable list means no almanac; the scan never stops the start.
    if (Error) {
      qWarning("%s: %s", qUtf8Printable(Key), qUtf8Printable(KvErrorToStr(Error)));
      Names.clear();
    }
    // The settings are read here; the files are read side by side, as every start reads all of
    // them, and listed in the settings' order.
    for (const QString& Name : std::as_const(Names)) {
      const QString FileName = RegString(Key + QLatin1Char('\\') + Name.trimmed(), QStringLiteral("FileName"));
      Scan.Loads.push_back(std::async(std::launch::async, [FileName] { return LoadValid(FileName); }));
    }
  }
  const QString Root = RegString(QString::fromLatin1(WaterAlmanacLegacyKey), QStringLiteral("RootDir"));
  if (!Root.isEmpty()) {
    const QString Legacy =
        (Root.endsWith(QLatin1Char('/')) ? Root : Root + QLatin1Char('/')) + QLatin1String(WaterAlmanacLegacyFile);
    Scan.Legacy = std::async(std::launch::async, [Legacy] { return LoadValid(Legacy); });
  }
  return Scan;
}

TInstalledWaterAlmanacs::TInstalledWaterAlmanacs(TWaterAlmanacScan&& Scan) {
  for (auto& Load : Scan.Loads)
    if (auto Almanac = Load.get()) Items.push_back(std::move(Almanac));
  if (!Scan.Legacy.valid()) return;
  if (auto Almanac = Scan.Legacy.get())
    if (!FindByTitle(Almanac->Title)) Items.push_back(std::move(Almanac));
}

TWaterAlmanac* TInstalledWaterAlmanacs::GetItem(int32_t Index) const {
  return Index >= 0 && Index < GetCount() ? Items[static_cast<size_t>(Index)].get() : nullptr;
}

TWaterAlmanac* TInstalledWaterAlmanacs::FindByTitle(const QString& Title) const {
  for (auto It = Items.rbegin(); It != Items.rend(); ++It)
    if ((*It)->Title.compare(Title, Qt::CaseInsensitive) == 0) return It->get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Links and pictures

bool ParseAlmanacLink(const QString& Link, QString& FileName) {
  FileName.clear();
  static const QString Scheme = QStringLiteral("file://");
  if (!Link.startsWith(Scheme, Qt::CaseInsensitive)) return false;
  const QString Rest = Link.mid(Scheme.size());
  if (!Rest.endsWith(QLatin1String(".wal"), Qt::CaseInsensitive)) return false;
  FileName = Rest;
  return true;
}

bool IsFileInsideFolder(const QString& FileName, const QString& Folder) {
  const QFileInfo File(FileName);
  if (!File.isFile()) return false;
  const QString Real = File.canonicalFilePath();
  const QString Root = QDir(Folder).canonicalPath();
  if (Real.isEmpty() || Root.isEmpty()) return false;
  return Real.startsWith(Root.endsWith(QLatin1Char('/')) ? Root : Root + QLatin1Char('/'));
}

void ReadAlmanacImage(const QString& FileName, IBmp32& Bmp, IKvError*& Error) {
  Error = nullptr;
  if (!QFileInfo(FileName).isFile()) {
    KvSetError(Error, QStringLiteral("Not a picture file: ") + QDir::toNativeSeparators(FileName));
    return;
  }
  LoadImageIntoBmp32(Bmp, FileName, 0, Error, nullptr, KvFormatByContent);
}
