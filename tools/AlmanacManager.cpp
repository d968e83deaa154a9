// The water almanac installer: registers almanac files in the machine-wide settings (root 2),
// where the program finds them at its next start and shows their harbours as waypoints.
//   AlmanacManager install FILE [--name NAME]   registers FILE (NAME: the file's name without
//                                               extension); installing a name again replaces it
//   AlmanacManager remove NAME                  forgets an almanac (the files stay)
//   AlmanacManager list                         the installed almanacs and their files
// Only the beginning of the file is checked here (an almanac of a version the program reads);
// the program reads the whole almanac at its start and leaves out one that is damaged or whose
// pictures are missing. Two almanacs of the same file name are refused: the program keeps the
// entry files of an almanac in a folder named after its file. HARVEX_HOME is honoured.
// Exit codes: 0 done, 1 failed (the reason on stderr), 2 wrong arguments.

#include <kvlib/base/KvString.h>
#include <kvlib/base/KvWaterAlmanacFormat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/registry/KvLib.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <memory>
#include <stdexcept>

namespace {

constexpr int MachineRoot = 2;
const QString AlmanacsKey = QString::fromLatin1(WaterAlmanacsKey);
const QByteArray FileNameValue = QByteArrayLiteral("FileName");

QTextStream& Out() {
  static QTextStream S(stdout);
  return S;
}
QTextStream& Err() {
  static QTextStream S(stderr);
  return S;
}

KvStrView View(const QByteArray& Bytes) { return KvStrView(std::string_view(Bytes.constData(), size_t(Bytes.size()))); }

void Check(IKvError* Error, const QString& What) {
  if (Error)
    throw std::runtime_error(
        (What + QStringLiteral(": ") + QString::fromUtf8(ErrorToStr(Error)->Data(), ErrorToStr(Error)->Length()))
            .toStdString());
}

QString SubKey(const QString& Name) { return AlmanacsKey + QLatin1Char('\\') + Name; }

QStringList Names() {
  std::unique_ptr<IKvStrList, TKvDeleter> List(StrListCreate());
  IKvError* Error = nullptr;
  const QByteArray K = AlmanacsKey.toUtf8();
  GetAppReg()->GetSubKeyNames(MachineRoot, View(K), List.get(), Error);
  Check(Error, AlmanacsKey);
  QStringList Result;
  for (int32_t I = 0; I < List->Count(); ++I)
    Result.append(QString::fromUtf8(List->Get(I)->Data(), List->Get(I)->Length()));
  return Result;
}

QString FileOf(const QString& Name) {
  std::unique_ptr<KvString, TKvDeleter> Value(new KvString);
  const QByteArray K = SubKey(Name).toUtf8();
  GetAppReg()->ReadStringDef(MachineRoot, View(K), View(FileNameValue), View({}), Value.get());
  return QString::fromUtf8(Value->Data(), Value->Length()).trimmed();
}

// "" when FileName begins as an almanac of a version the program reads, else the reason.
QString HeaderProblem(const QString& FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return QStringLiteral("Cannot open ") + FileName;
  const QByteArray Magic(WaterAlmanacMagic);
  const QByteArray Head = File.read(Magic.size() + 4);
  if (Head.size() < Magic.size() + 4 || Head.left(Magic.size()).compare(Magic, Qt::CaseInsensitive) != 0)
    return QStringLiteral("Not a water almanac: ") + FileName;
  uint32_t Version = 0;
  for (int I = 3; I >= 0; --I) Version = Version << 8 | static_cast<uint8_t>(Head[Magic.size() + I]);
  if (Version != WaterAlmanacVersion10 && Version != WaterAlmanacVersion11)
    return QStringLiteral("Unsupported water almanac version %1.%2.%3.%4: %5")
        .arg(Version >> 24)
        .arg((Version >> 16) & 0xFF)
        .arg((Version >> 8) & 0xFF)
        .arg(Version & 0xFF)
        .arg(FileName);
  return {};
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
  if (const QString Problem = HeaderProblem(FileName); !Problem.isEmpty()) {
    Err() << Problem << "\n";
    return 1;
  }
  for (const QString& Other : Names()) {
    const QString OtherFile = FileOf(Other);
    if (Other.compare(Name, Qt::CaseInsensitive) != 0 && !OtherFile.isEmpty() &&
        QFileInfo(OtherFile).completeBaseName() == Info.completeBaseName()) {
      Err() << "Almanac " << Other << " has the same file name: " << OtherFile << "\n";
      return 1;
    }
  }
  IKvError* Error = nullptr;
  const QByteArray K = SubKey(Name).toUtf8(), V = FileName.toUtf8();
  GetAppReg()->WriteString(MachineRoot, View(K), View(FileNameValue), View(V), Error);
  Check(Error, SubKey(Name));
  Out() << "Installed " << Name << ": " << FileName << "\n";
  return 0;
}

int Remove(const QString& Name) {
  const QByteArray K = SubKey(Name).toUtf8();
  if (!GetAppReg()->KeyExists(MachineRoot, View(K))) {
    Err() << "No almanac installed as " << Name << "\n";
    return 1;
  }
  IKvError* Error = nullptr;
  GetAppReg()->DeleteKey(MachineRoot, View(K), Error);
  Check(Error, SubKey(Name));
  Out() << "Removed " << Name << "\n";
  return 0;
}

int List() {
  for (const QString& Name : Names()) {
    const QString File = FileOf(Name);
    const QString Problem = QFileInfo(File).isFile() ? HeaderProblem(File) : QStringLiteral("file missing");
    Out() << Name << "\t" << File << (Problem.isEmpty() ? QString() : QStringLiteral("\t(") + Problem + u')') << "\n";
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
