/*
 * Implements file attributes, wildcard enumeration and reading of the version stamp, on POSIX
 * calls. AttributesAt turns lstat and stat results into Windows-style attribute bits for both
 * FileGetAttributes and FileFindFirst. FileFindFirst reads the whole folder at once, keeps the
 * matching entries, sorts them and hands back a TKvFileFind that replays them through Next.
 * VersionInfoGetProgNameAndVersion opens a regular file and has ReadElfSection locate the stamp
 * section through the header, section table and name table, each read with ReadAt.
 */
#include "KvFiles.h"

#include "KvInternal.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Reason(int Code) { return QString::fromStdString(std::generic_category().message(Code)); }

// Attributes of Name in the folder DirFd (AT_FDCWD for a path), from lstat and, for a link, the
// target's stat.
bool AttributesAt(int DirFd, const char* Name, int32_t& Attributes) {
  struct stat St {};
  if (::fstatat(DirFd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0) return false;
  int32_t Result = 0;
  if (S_ISLNK(St.st_mode)) {
    Result |= KvFileAttributeSymLink;
    struct stat Target {};
    // If the target cannot be stat'ed, St keeps the link's own lstat data, so a dangling link is
    // never reported as a directory.
    if (::fstatat(DirFd, Name, &Target, 0) == 0) St = Target;
  }
  if (S_ISDIR(St.st_mode)) Result |= KvFileAttributeDirectory;
  // 0222 masks the write bits of owner, group and others: mode 0444 gives read-only, 0644 does
  // not.
  if ((St.st_mode & 0222) == 0) Result |= KvFileAttributeReadOnly;
  const char* Slash = std::strrchr(Name, '/');
  // Only the last path component counts, so "/a/.b" is hidden while "/.a/b" is not.
  if ((Slash ? Slash + 1 : Name)[0] == '.') Result |= KvFileAttributeHidden;
  // Normal is given only when no other bit was set.
  Attributes = Result == 0 ? KvFileAttributeNormal : Result;
  return true;
}

struct TFoundEntry {
  QByteArray Name;
  int32_t Attributes = 0;
};

class TKvFileFind final : public IKvFileFind {
 public:
  explicit TKvFileFind(std::vector<TFoundEntry> Entries) : FEntries(std::move(Entries)) {}
  bool Next(int32_t& Attributes, KvString* Name) {
    if (FNext >= FEntries.size()) return false;
    const TFoundEntry& Entry = FEntries[FNext++];
    Attributes = Entry.Attributes;
    if (Name) Name->Assign(std::string_view(Entry.Name.constData(), static_cast<size_t>(Entry.Name.size())));
    return true;
  }

 private:
  std::vector<TFoundEntry> FEntries;
  size_t FNext = 0;
};

uint16_t Le16(const unsigned char* P) { return static_cast<uint16_t>(P[0] | P[1] << 8); }
uint32_t Le32(const unsigned char* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}
uint64_t Le64(const unsigned char* P) { return Le32(P) | static_cast<uint64_t>(Le32(P + 4)) << 32; }

// Reads Size bytes at Offset, all of them or none.
bool ReadAt(QFile& File, uint64_t Offset, uint64_t Size, QByteArray& Bytes) {
  const auto FileSize = static_cast<uint64_t>(File.size());
  if (Offset > FileSize || Size > FileSize - Offset) return false;
  if (!File.seek(static_cast<qint64>(Offset))) return false;
  Bytes = File.read(static_cast<qint64>(Size));
  return static_cast<uint64_t>(Bytes.size()) == Size;
}

const unsigned char* Raw(const QByteArray& Data) { return reinterpret_cast<const unsigned char*>(Data.constData()); }

// The contents of the section SectionName, or an error text.
bool ReadElfSection(QFile& File, const char* SectionName, QByteArray& Section, QString& Problem) {
  constexpr uint64_t HeaderSize = 64;
  constexpr uint64_t SectionHeaderSize = 64;
  constexpr uint32_t NoBits = 8;  // SHT_NOBITS: the section takes no room in the file
  QByteArray Header;
  if (!ReadAt(File, 0, HeaderSize, Header) || std::memcmp(Header.constData(),
                                                          "\x7f"
                                                          "ELF",
                                                          4) != 0) {
    Problem = QStringLiteral("is not a program file");
    return false;
  }
  // Bytes 4 and 5 are the ELF class (2 means 64-bit) and data encoding (1 means little-endian);
  // the Le readers below assume both.
  if (Header[4] != 2 || Header[5] != 1) {
    Problem = QStringLiteral("is not a 64-bit little-endian program file");
    return false;
  }
  // ELF64 header fields: section table offset, entry size, entry count, and the index of the
  // section holding the section names.
  const uint64_t TableOffset = Le64(Raw(Header) + 0x28);
  const uint16_t EntrySize = Le16(Raw(Header) + 0x3A);
  const uint16_t Count = Le16(Raw(Header) + 0x3C);
  const uint16_t NamesIndex = Le16(Raw(Header) + 0x3E);
  QByteArray Table;
  // EntrySize may exceed 64 and entries are stepped by it; the product is at most 65535 * 65535,
  // so it cannot overflow. NamesIndex < Count keeps Entry(NamesIndex) inside Table.
  if (Count == 0 || EntrySize < SectionHeaderSize || NamesIndex >= Count ||
      !ReadAt(File, TableOffset, static_cast<uint64_t>(EntrySize) * Count, Table)) {
    Problem = QStringLiteral("is damaged: its section table is missing or incomplete");
    return false;
  }
  const auto Entry = [&](uint32_t Index) { return Raw(Table) + static_cast<size_t>(Index) * EntrySize; };
  const unsigned char* NamesEntry = Entry(NamesIndex);
  QByteArray Names;
  // Section header fields at +4 type, +24 file offset, +32 size. The name table is capped at 1 MiB
  // and the wanted section below at 64 KiB before anything is read.
  if (Le32(NamesEntry + 4) == NoBits || Le64(NamesEntry + 32) > (1u << 20) ||
      !ReadAt(File, Le64(NamesEntry + 24), Le64(NamesEntry + 32), Names)) {
    Problem = QStringLiteral("is damaged: its section names cannot be read");
    return false;
  }
  const size_t Wanted = std::strlen(SectionName);
  for (uint32_t I = 0; I < Count; ++I) {
    const unsigned char* E = Entry(I);
    const uint32_t NameOffset = Le32(E);
    // An offset past the name table is skipped rather than refused, so one bad entry does not hide
    // the wanted section.
    if (NameOffset >= static_cast<uint32_t>(Names.size())) continue;
    const char* Name = Names.constData() + NameOffset;
    const size_t Room = static_cast<size_t>(Names.size()) - NameOffset;
    // strnlen is bounded by Room, so a name left unterminated at the table's end stops there; the
    // length test makes ".harvex_version2" no match.
    if (::strnlen(Name, Room) != Wanted || std::memcmp(Name, SectionName, Wanted) != 0) continue;
    if (Le32(E + 4) == NoBits || Le64(E + 32) > (1u << 16) || !ReadAt(File, Le64(E + 24), Le64(E + 32), Section)) {
      Problem = QStringLiteral("is damaged: its version information cannot be read");
      return false;
    }
    return true;
  }
  Problem = QStringLiteral("carries no version information");
  return false;
}

}  // namespace

// A greedy match that remembers the last "*". On a mismatch it retries with the star taking one
// more character: "ab.trk" against "*.trk" fails at "a" and "b", then matches from ".".
bool FileNameMatchesMask(QStringView Name, QStringView Mask) {
  // Handled apart because the general match would demand a dot.
  if (Mask == u"*.*") return true;
  qsizetype N = 0;
  qsizetype M = 0;
  qsizetype StarM = -1;
  qsizetype StarN = 0;
  while (N < Name.size()) {
    // Case is folded per UTF-16 unit.
    if (M < Mask.size() && (Mask[M] == u'?' || Mask[M].toCaseFolded() == Name[N].toCaseFolded())) {
      ++N;
      ++M;
    } else if (M < Mask.size() && Mask[M] == u'*') {
      StarM = M++;
      StarN = N;
    } else if (StarM >= 0) {
      M = StarM + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == u'*') ++M;
  return M == Mask.size();
}

int32_t FileGetAttributes(KvStrView FileName, IKvError*& Error) {
  // Cleared first, so on success Error is nullptr.
  Error = nullptr;
  const std::string Path(FileName.View());
  int32_t Attributes = KvInvalidFileAttributes;
  if (!AttributesAt(AT_FDCWD, Path.c_str(), Attributes)) {
    // errno is saved before the message is built, as building it can change errno.
    const int Code = errno;
    KvSetError(Error, QStringLiteral("Cannot read the attributes of ") + KvToQString(FileName) + QStringLiteral(": ") +
                          Reason(Code));
    return KvInvalidFileAttributes;
  }
  return Attributes;
}

bool FileFindFirst(KvStrView Mask, IKvFileFind*& Handle, int32_t& Attributes, KvString* Name) {
  Handle = nullptr;
  const std::string_view Whole = Mask.View();
  const size_t Slash = Whole.rfind('/');
  // With no slash the folder is "."; a mask such as "/x.trk" leaves an empty folder, which means
  // the root.
  std::string Folder = Slash == std::string_view::npos ? std::string(".") : std::string(Whole.substr(0, Slash));
  if (Folder.empty()) Folder = "/";
  const QString Wildcard = KvToQString(Slash == std::string_view::npos ? Whole : Whole.substr(Slash + 1));
  DIR* Dir = ::opendir(Folder.c_str());
  if (!Dir) return false;
  std::vector<TFoundEntry> Entries;
  while (const dirent* Entry = ::readdir(Dir)) {
    const QByteArray EntryName(Entry->d_name);
    // "." and ".." are never given, whatever the mask.
    if (EntryName == "." || EntryName == "..") continue;
    if (!FileNameMatchesMask(QFile::decodeName(EntryName), Wildcard)) continue;
    TFoundEntry Found{EntryName, 0};
    // An entry gone since readdir is left out, as it would be had we come a moment later.
    if (AttributesAt(::dirfd(Dir), Entry->d_name, Found.Attributes)) Entries.push_back(std::move(Found));
  }
  ::closedir(Dir);
  // Case-insensitive order with byte order breaking ties, so "B" and "b" always come in the same
  // order.
  std::sort(Entries.begin(), Entries.end(), [](const TFoundEntry& A, const TFoundEntry& B) {
    const int Order = QString::fromUtf8(A.Name).compare(QString::fromUtf8(B.Name), Qt::CaseInsensitive);
    return Order != 0 ? Order < 0 : A.Name < B.Name;
  });
  // Also reached when nothing matched; Handle stays nullptr.
  if (Entries.empty()) return false;
  auto* Find = new TKvFileFind(std::move(Entries));
  // The first entry is given here, so the first FileFindNext returns the second.
  Find->Next(Attributes, Name);
  Handle = Find;
  return true;
}

bool FileFindNext(IKvFileFind* Handle, int32_t& Attributes, KvString* Name) {
  // The cast relies on every handle coming from FileFindFirst.
  return Handle && static_cast<TKvFileFind*>(Handle)->Next(Attributes, Name);
}

void FileFindClose(IKvFileFind* Handle) { ObjectDelete(Handle); }

bool VersionInfoGetProgNameAndVersion(KvStrView FileName, KvString* Name, uint32_t& Version, IKvError*& Error) {
  Error = nullptr;
  const QString Path = KvToQString(FileName);
  QFile File(Path);
  // Only a regular file: opening a named pipe or a device could wait for ever.
  if (const QFileInfo Info(Path); !Path.isEmpty() && Info.exists() && !Info.isFile()) {
    KvSetError(Error, QStringLiteral("Cannot open ") + Path + QStringLiteral(": not a regular file"));
    return false;
  }
  if (Path.isEmpty() || !File.open(QIODevice::ReadOnly)) {
    KvSetError(Error, QStringLiteral("Cannot open ") + Path + QStringLiteral(": ") + File.errorString());
    return false;
  }
  QByteArray Section;
  QString Problem;
  if (!ReadElfSection(File, KvVersionSectionName, Section, Problem)) {
    KvSetError(Error, Path + u' ' + Problem);
    return false;
  }
  TKvVersionStamp Stamp{};
  // A longer section is accepted and only its first 64 bytes are used.
  if (static_cast<size_t>(Section.size()) < sizeof(Stamp)) {
    KvSetError(Error, Path + QStringLiteral(" is damaged: its version information is incomplete"));
    return false;
  }
  std::memcpy(&Stamp, Section.constData(), sizeof(Stamp));
  const size_t NameLength = ::strnlen(Stamp.Name, sizeof(Stamp.Name));
  // NameLength equal to the buffer size means no zero byte in the 52 bytes, which is refused.
  if (std::memcmp(Stamp.Magic, KvVersionStampMagic, sizeof(Stamp.Magic)) != 0 || NameLength == sizeof(Stamp.Name)) {
    KvSetError(Error, Path + QStringLiteral(" is damaged: its version information is not ours"));
    return false;
  }
  // Read byte by byte from offset 8, so the value does not depend on the host's byte order.
  Version = Le32(reinterpret_cast<const unsigned char*>(Section.constData()) + offsetof(TKvVersionStamp, Version));
  if (Name) Name->Assign(std::string_view(Stamp.Name, NameLength));
  return true;
}
