// The water almanac installer: registers almanac files in the machine-wide settings (root 2),
// where the program finds them at its next start and shows their harbours as waypoints.
//   AlmanacManager install FILE [--name NAME]   registers FILE (NAME: the file's name without
//                                               extension); installing a name again replaces it
//   AlmanacManager remove NAME                  forgets an almanac (the files stay)
//   AlmanacManager list                         the installed almanacs
// An almanac is installed only when it reads, all its pictures lie in its folder and exist, and
// no other installed almanac has its title or its file name (the program keeps one folder and
// one waypoint group per almanac, named after them). HARVEX_HOME is honoured.
// Exit codes: 0 done, 1 failed (the reason on stderr), 2 wrong arguments.

#include <core/AppReg.h>
#include <core/KvLibBinding.h>
#include <core/KvWaterAlmanacs.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

namespace {

constexpr int MachineRoot = 2;
const QString AlmanacsKey = QString::fromLatin1(WaterAlmanacsKey);
const QString FileNameValue = QStringLiteral("FileName");

QTextStream& Out() {
  static QTextStream S(stdout);
  return S;
}
QTextStream& Err() {
  static QTextStream S(stderr);
  return S;
}

QString SubKey(const QString& Name) { return AlmanacsKey + QLatin1Char('\\') + Name; }

QStringList Names() {
  QStringList Result;
  IKvError* Error = nullptr;
  AppRegGetSubKeyNames(GetAppReg(), MachineRoot, AlmanacsKey, Result, Error);
  RaiseKvError(Error, AlmanacsKey);
  return Result;
}

QString FileOf(const QString& Name) {
  return AppRegReadStringDef(GetAppReg(), MachineRoot, SubKey(Name), FileNameValue, QString()).trimmed();
}

// The almanac in FileName, or nullptr when it does not read (the reason on stderr).
std::unique_ptr<TWaterAlmanac> Load(const QString& FileName) {
  auto Almanac = std::make_unique<TWaterAlmanac>();
  try {
    Almanac->LoadFromFile(FileName);
  } catch (const Exception& E) {
    Err() << E.Message() << "\n";
    return nullptr;
  }
  return Almanac;
}

int Install(const QString& File, QString Name) {
  const QFileInfo Info(File);
  if (!Info.isFile()) {
    Err() << "Not a file: " << File << "\n";
    return 1;
  }
  const QString FileName = Info.canonicalFilePath();
  if (Name.isEmpty()) Name = Info.completeBaseName();
  if (Name.contains(QLatin1Char('\\')) || Name.trimmed() != Name || Name.isEmpty()) {
    Err() << "Not a usable almanac name: \"" << Name << "\"\n";
    return 2;
  }
  const auto Almanac = Load(FileName);
  if (!Almanac) return 1;
  if (!Almanac->Valid) {
    for (const auto& Group : Almanac->Groups)
      for (const auto& Entry : Group->Entries)
        if (Entry->EntryFileName.isEmpty() || !QFileInfo(Entry->EntryFileName).isFile()) {
          Err() << "Picture missing or outside the almanac's folder: \"" << Entry->Name << "\"\n";
          return 1;
        }
  }
  for (const QString& Other : Names()) {
    const QString OtherFile = FileOf(Other);
    if (Other.compare(Name, Qt::CaseInsensitive) == 0 || OtherFile.isEmpty() || !QFileInfo(OtherFile).isFile())
      continue;
    if (QFileInfo(OtherFile).completeBaseName() == Info.completeBaseName()) {
      Err() << "Almanac " << Other << " has the same file name: " << OtherFile << "\n";
      return 1;
    }
    const auto OtherAlmanac = Load(OtherFile);
    if (OtherAlmanac && OtherAlmanac->Title.compare(Almanac->Title, Qt::CaseInsensitive) == 0) {
      Err() << "Almanac " << Other << " has the same title: " << Almanac->Title << "\n";
      return 1;
    }
  }
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), MachineRoot, SubKey(Name), FileNameValue, FileName, Error);
  RaiseKvError(Error, SubKey(Name));
  Out() << "Installed " << Name << ": " << Almanac->Title << ", " << Almanac->GetGroupCount() << " harbours\n";
  return 0;
}

int Remove(const QString& Name) {
  if (!AppRegKeyExists(GetAppReg(), MachineRoot, SubKey(Name))) {
    Err() << "No almanac installed as " << Name << "\n";
    return 1;
  }
  IKvError* Error = nullptr;
  AppRegDeleteKey(GetAppReg(), MachineRoot, SubKey(Name), Error);
  RaiseKvError(Error, SubKey(Name));
  Out() << "Removed " << Name << "\n";
  return 0;
}

int List() {
  for (const QString& Name : Names()) {
    const QString File = FileOf(Name);
    const auto Almanac = QFileInfo(File).isFile() ? Load(File) : nullptr;
    Out() << Name << "\t" << File << "\t";
    if (!Almanac)
      Out() << "(cannot be read)\n";
    else
      Out() << Almanac->Title << "\t" << Almanac->GetGroupCount() << " harbours"
            << (Almanac->Valid ? "" : " (pictures missing)") << "\n";
  }
  return 0;
}

int Usage() {
  Err() << "Usage: AlmanacManager install FILE [--name NAME] | remove NAME | list\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  const QStringList Args = App.arguments().mid(1);
  KvLibInitialize("KvLib");
  int Result = 0;
  try {
    const QString Command = Args.value(0);
    if (Command == QLatin1String("install") &&
        (Args.size() == 2 || (Args.size() == 4 && Args[2] == QLatin1String("--name"))))
      Result = Install(Args[1], Args.value(3));
    else if (Command == QLatin1String("remove") && Args.size() == 2)
      Result = Remove(Args[1]);
    else if (Command == QLatin1String("list") && Args.size() == 1)
      Result = List();
    else
      Result = Usage();
  } catch (const std::exception& E) {
    Err() << E.what() << "\n";
    Result = 1;
  }
  Out().flush();
  Err().flush();
  KvLibFinalize();
  return Result;
}
