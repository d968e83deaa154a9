// The chart installer: registers chart products in the settings store (root 3) from folders of
// chart files, and keeps them up to date.
//   ZRCManager install FOLDER [--product NAME]   one module of the charts below FOLDER; a folder
//                                                of the same name as another module of the
//                                                product (downloads all unpack to one name)
//                                                becomes a module of its own, "NAME (2)" ...
//   ZRCManager remove PRODUCT                    forgets a product (the files stay)
//   ZRCManager remove-module PRODUCT MODULE      forgets one module (the product with its last)
//   ZRCManager list                              products, modules and charts
//   ZRCManager -update                           re-reads every module's folder: new files are
//                                                added, vanished ones dropped
// "-EN", "-NL", "-DE" and "-lang ID", which the program adds to every start, are accepted.
// Every run records its folder in the machine-wide key the program looks it up by, and holds a
// lock while it works, so the program can tell that it runs. HARVEX_HOME is honoured.
// Exit codes: 0 done, 1 failed (the reason on stderr), 2 wrong arguments, 3 already running.
// A run that fails or is killed leaves the registered charts as they were.
//
// A chart is a file that the chart engine reads and opens as a usable chart: its header is read
// and its georeference can place its pixels. Files below FOLDER that are not are listed on stderr
// as "refused FILE: reason", and the run ends with how many were refused. Symbolic links are not
// followed, so every registered chart lies inside its module's folder.
// Legend files (which chart headers name, relative to the chart's folder) lie beside the charts:
// a readable one is listed as "legend FILE" and kept; a damaged one is refused.

#include <kvlib/registry/KvApplication.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvProcessLock.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/charts/KvChartManager.h>
#include <kvlib/charts/KvLegends.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ChartsRoot = 3;
constexpr int InstallRoot = 0;
constexpr int MachineRoot = 2;
const QString ManagerKey = QString::fromLatin1(ChartManagerKey);
constexpr uint32_t ToolVersion = HARVEX_STAMP_VERSION;  // 1.0.1.0, the first that takes "-update"

QTextStream& Out() {
  static QTextStream S(stdout);
  return S;
}
QTextStream& Err() {
  static QTextStream S(stderr);
  return S;
}

void Check(IKvError* Error, const QString& What) {
  if (Error) throw std::runtime_error((What + QStringLiteral(": ") + QString::fromUtf8(ErrorToStr(Error)->Data(),
                                                                                        ErrorToStr(Error)->Length()))
                                          .toStdString());
}

// The settings store in program strings; every write that fails ends the run with its message.
KvStrView View(const QByteArray& Bytes) { return KvStrView(std::string_view(Bytes.constData(), size_t(Bytes.size()))); }

QStringList SubKeys(IAppRegistry* Reg, int Root, const QString& Key) {
  std::unique_ptr<IKvStrList, TKvDeleter> Names(StrListCreate());
  IKvError* Error = nullptr;
  const QByteArray K = Key.toUtf8();
  Reg->GetSubKeyNames(Root, View(K), Names.get(), Error);
  Check(Error, QStringLiteral("Reading ") + Key);
  QStringList Result;
  for (int32_t I = 0; I < Names->Count(); ++I)
    Result.append(QString::fromUtf8(Names->Get(I)->Data(), Names->Get(I)->Length()));
  return Result;
}

QString ReadString(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const QString& Default) {
  std::unique_ptr<KvString, TKvDeleter> Value(new KvString);
  const QByteArray K = Key.toUtf8(), N = Name.toUtf8(), D = Default.toUtf8();
  Reg->ReadStringDef(Root, View(K), View(N), View(D), Value.get());
  return QString::fromUtf8(Value->Data(), Value->Length());
}

void WriteString(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, const QString& Value) {
  IKvError* Error = nullptr;
  const QByteArray K = Key.toUtf8(), N = Name.toUtf8(), V = Value.toUtf8();
  Reg->WriteString(Root, View(K), View(N), View(V), Error);
  Check(Error, QStringLiteral("Writing ") + Key);
}

void WriteInteger(IAppRegistry* Reg, int Root, const QString& Key, const QString& Name, int32_t Value) {
  IKvError* Error = nullptr;
  const QByteArray K = Key.toUtf8(), N = Name.toUtf8();
  Reg->WriteInteger(Root, View(K), View(N), Value, Error);
  Check(Error, QStringLiteral("Writing ") + Key);
}

void CreateKey(IAppRegistry* Reg, int Root, const QString& Key) {
  IKvError* Error = nullptr;
  const QByteArray K = Key.toUtf8();
  Reg->CreateKey(Root, View(K), Error);
  Check(Error, QStringLiteral("Writing ") + Key);
}

void DeleteKey(IAppRegistry* Reg, int Root, const QString& Key) {
  IKvError* Error = nullptr;
  const QByteArray K = Key.toUtf8();
  Reg->DeleteKey(Root, View(K), Error);
  Check(Error, QStringLiteral("Removing ") + Key);
}

// Everything a run changes in the store goes in as one group: a run that fails half-way, or is
// killed, leaves the lists as they were before it instead of a mix of old and new. The group ends
// on every way out; a write that failed inside it makes the end roll the whole group back. Only
// store writes run inside a group (folders are read before it), so that the only errors in it
// are the store's own, and another program's writes wait no longer than the writes take.
class TStoreGroup {
 public:
  explicit TStoreGroup(IAppRegistry* Reg) : FReg(Reg) {
    IKvError* Error = nullptr;
    FReg->BeginUpdate(Error);
    if (Error) {
      // Begun or not, the store wants its EndUpdate.
      End();
      Check(Error, QStringLiteral("Writing the charts"));
    }
  }
  ~TStoreGroup() { End(); }
  TStoreGroup(const TStoreGroup&) = delete;
  TStoreGroup& operator=(const TStoreGroup&) = delete;

  // Stores the group; throws when it could not be stored (nothing of it then is).
  void Commit() {
    IKvError* Error = End();
    Check(Error, QStringLiteral("Writing the charts"));
  }

 private:
  IKvError* End() {
    IKvError* Error = nullptr;
    if (FOpen) {
      FOpen = false;
      FReg->EndUpdate(Error);
    }
    return Error;
  }
  IAppRegistry* FReg;
  bool FOpen = true;
};

// Key names hold no "\" (the store's separator); blanks at either end are dropped.
QString KeyName(const QString& Name) { return QString(Name).replace(u'\\', u'_').trimmed(); }

// The program reads chart headers through its information cache ("Cache/ChartInfo.cif" in the
// user data folder). The installer reads every header anyway, so it leaves them in that cache:
// the program's next start then opens no chart file just to learn its header.
class TChartInfoCache {
 public:
  explicit TChartInfoCache(IAppRegistry* Reg)
      : FInfos(ZRC2ChartInfoManagerCreate(*GetProgInfo()->GetVersion())) {
    QString Folder = ReadString(Reg, InstallRoot, QString::fromLatin1(KvAppFoldersKey),
                                QString::fromLatin1(KvAppDataValue), KvUserDataFolder());
    if (!Folder.endsWith(u'/')) Folder += u'/';
    FFileName = Folder.toUtf8() + "Cache/ChartInfo.cif";
    IKvError* Error = nullptr;
    FInfos->LoadFromFile(View(FFileName), Error);
  }
  IZRC2ChartInfoManager* Get() const { return FInfos.get(); }
  // A cache that cannot be written costs the program time at its next start, nothing else.
  void Save() {
    IKvError* Error = nullptr;
    FInfos->SaveToFile(View(FFileName), Error);
    if (Error) Err() << "The chart information cache was not written: " << QString::fromUtf8(FFileName) << "\n";
  }

 private:
  std::unique_ptr<IZRC2ChartInfoManager, TKvDeleter> FInfos;
  QByteArray FFileName;
};

struct TFound {
  QStringList Charts;  // relative to the folder
  int Refused = 0;
  bool AllBSB = true;
};

// Why the chart engine cannot use File; "" when it can (its header is read and the chart opens).
QString RefusalOf(const QString& File, IZRC2ChartInfoManager* Infos) {
  int32_t Status = 0;
  const IZRC2ChartInfo* Info = Infos->GetChartInfo(File.toStdString(), Status);
  if (Status != ZRC2StatusOk) return QString::fromUtf8(Info->GetStatusText()->Data(), Info->GetStatusText()->Length());
  int32_t Extra = 0;
  std::unique_ptr<IZRC2Chart, TKvDeleter> Chart(ZRC2ChartCreate1(Info, Extra, Status));
  if (!Chart) return QStringLiteral("The chart cannot be opened (status $%1)").arg(Status, 0, 16);
  return {};
}

// Whether File starts as a legend file does; Reason then says why it cannot be read ("" when it can).
bool IsLegendFile(const QString& File, QString& Reason) {
  QFile F(File);
  if (!F.open(QIODevice::ReadOnly) || QString::fromLatin1(F.read(16)).compare(QLatin1String("LegendFileHeader"), Qt::CaseInsensitive) != 0)
    return false;
  F.seek(0);
  TLegend Legend;
  Reason = Legend.LoadFromBytes(F.readAll()) ? QString() : QStringLiteral("A damaged legend file or one of another version");
  return true;
}

TFound FindCharts(const QString& Folder, IZRC2ChartInfoManager* Infos) {
  TFound Found;
  const QDir Root(Folder);
  QDirIterator It(Folder, QDir::Files | QDir::NoSymLinks | QDir::Readable, QDirIterator::Subdirectories);
  QStringList Files;
  while (It.hasNext()) Files.append(It.next());
  Files.sort();
  for (const QString& File : Files) {
    const QString Relative = Root.relativeFilePath(File);
    if (Relative.contains(u'\\') || Relative.startsWith(QLatin1String(".."))) {
      Err() << "skipped " << File << ": the name cannot be registered\n";
      continue;
    }
    if (QString Reason; IsLegendFile(File, Reason)) {
      if (Reason.isEmpty())
        Out() << "legend " << File << "\n";
      else
        Err() << "refused " << File << ": " << Reason << "\n";
      Found.Refused += Reason.isEmpty() ? 0 : 1;
      continue;
    }
    if (const QString Reason = RefusalOf(File, Infos); !Reason.isEmpty()) {
      Err() << "refused " << File << ": " << Reason << "\n";
      ++Found.Refused;
      continue;
    }
    if (!File.endsWith(QLatin1String(".kap"), Qt::CaseInsensitive)) Found.AllBSB = false;
    Found.Charts.append(Relative);
  }
  return Found;
}

void WriteModule(IAppRegistry* Reg, const QString& ModuleKey, const QString& Name, const QString& Path,
                 const QStringList& Charts) {
  WriteString(Reg, ChartsRoot, ModuleKey, QStringLiteral("Name"), Name);
  WriteString(Reg, ChartsRoot, ModuleKey, QStringLiteral("Path"), Path);
  WriteInteger(Reg, ChartsRoot, ModuleKey, QStringLiteral("ZRC1Type"), 0);
  DeleteKey(Reg, ChartsRoot, ModuleKey + QStringLiteral("\\Charts"));
  CreateKey(Reg, ChartsRoot, ModuleKey + QStringLiteral("\\Charts"));
  for (const QString& Chart : Charts) CreateKey(Reg, ChartsRoot, ModuleKey + QStringLiteral("\\Charts\\") + Chart);
}

// The module key of the folder Path in Product: the key that holds that folder already (a second
// install updates it), else BaseID, or "BaseID (2)", "BaseID (3)" ... when another folder of the
// same name has it.
QString ModuleIDFor(IAppRegistry* Reg, const QString& Product, const QString& BaseID, const QString& Path) {
  const QString Modules = Product + QStringLiteral("\\Modules");
  const QStringList Taken = SubKeys(Reg, ChartsRoot, Modules);
  for (const QString& M : Taken)
    if (ReadString(Reg, ChartsRoot, Modules + u'\\' + M, QStringLiteral("Path"), QString()) == Path) return M;
  QString ID = BaseID;
  for (int N = 2; Taken.contains(ID, Qt::CaseInsensitive); ++N) ID = QStringLiteral("%1 (%2)").arg(BaseID).arg(N);
  return ID;
}

int Install(IAppRegistry* Reg, const QString& FolderArg, const QString& ProductArg) {
  const QFileInfo Folder(FolderArg);
  if (!Folder.isDir()) {
    Err() << "Not a folder: " << FolderArg << "\n";
    return 1;
  }
  const QString Path = QDir::cleanPath(Folder.absoluteFilePath()) + u'/';
  TChartInfoCache Infos(Reg);
  const TFound Found = FindCharts(Path, Infos.Get());
  Infos.Save();
  if (Found.Charts.isEmpty()) {
    Err() << "No charts found in " << Path << "\n";
    return 1;
  }
  // The folder's own name, also when it was given with a trailing "/".
  const QString FolderName = QDir(Path).dirName();
  const QString BaseID = KeyName(FolderName);
  QString ProductID = KeyName(ProductArg);
  if (ProductArg.isEmpty()) ProductID = Found.AllBSB ? QStringLiteral("_BSB") : BaseID;
  if (ProductID.isEmpty() || BaseID.isEmpty()) {
    Err() << "The product needs a name\n";
    return 1;
  }
  const QString ProductName = ProductArg.isEmpty()
                                  ? (ProductID == QLatin1String("_BSB") ? QStringLiteral("BSB charts") : BaseID)
                                  : ProductArg.trimmed();
  const QString ModuleID = ModuleIDFor(Reg, ProductID, BaseID, Path);
  const QString ModuleKey = ProductID + QStringLiteral("\\Modules\\") + ModuleID;
  TStoreGroup Group(Reg);
  WriteString(Reg, ChartsRoot, ProductID, QStringLiteral("Name"), ProductName);
  WriteModule(Reg, ModuleKey, FolderName, Path, Found.Charts);
  Group.Commit();
  Out() << "Installed " << Found.Charts.size() << " charts as " << ProductID << "\\" << ModuleID << "\n";
  if (Found.Refused > 0) Out() << "Refused " << Found.Refused << " files (the reasons are above)\n";
  return 0;
}

int RemoveModule(IAppRegistry* Reg, const QString& Product, const QString& Module) {
  const QString ProductKey = KeyName(Product), ModuleID = KeyName(Module);
  const QString ModuleKey = ProductKey + QStringLiteral("\\Modules\\") + ModuleID;
  const QByteArray Key = ModuleKey.toUtf8();
  if (ProductKey.isEmpty() || ModuleID.isEmpty() || !Reg->KeyExists(ChartsRoot, View(Key))) {
    Err() << "No such module: " << Product << "\\" << Module << "\n";
    return 1;
  }
  // A product without modules offers no charts: it goes with its last one.
  const bool Last = SubKeys(Reg, ChartsRoot, ProductKey + QStringLiteral("\\Modules")).size() == 1;
  TStoreGroup Group(Reg);
  DeleteKey(Reg, ChartsRoot, Last ? ProductKey : ModuleKey);
  Group.Commit();
  Out() << "Removed " << ProductKey << "\\" << ModuleID << (Last ? QStringLiteral(" and its product") : QString())
        << "\n";
  return 0;
}

int Remove(IAppRegistry* Reg, const QString& Product) {
  const QByteArray Key = KeyName(Product).toUtf8();
  // A name of blanks is no name: its key would be the root of every product.
  if (Key.isEmpty() || !Reg->KeyExists(ChartsRoot, View(Key))) {
    Err() << "No such product: " << Product << "\n";
    return 1;
  }
  TStoreGroup Group(Reg);
  DeleteKey(Reg, ChartsRoot, KeyName(Product));
  Group.Commit();
  Out() << "Removed " << Product << "\n";
  return 0;
}

int List(IAppRegistry* Reg) {
  const QStringList Products = SubKeys(Reg, ChartsRoot, QString());
  for (const QString& P : Products) {
    Out() << P << "\t" << ReadString(Reg, ChartsRoot, P, QStringLiteral("Name"), QString()) << "\n";
    const QStringList Modules = SubKeys(Reg, ChartsRoot, P + QStringLiteral("\\Modules"));
    for (const QString& M : Modules) {
      const QString Key = P + QStringLiteral("\\Modules\\") + M;
      Out() << "  " << M << "\t" << ReadString(Reg, ChartsRoot, Key, QStringLiteral("Path"), QString()) << "\n";
      for (const QString& C : SubKeys(Reg, ChartsRoot, Key + QStringLiteral("\\Charts"))) Out() << "    " << C << "\n";
    }
  }
  return 0;
}

int Update(IAppRegistry* Reg) {
  struct TModule {
    QString Product, ID, Key, Name, Path;
    QStringList Charts;
  };
  std::vector<TModule> Modules;
  TChartInfoCache Infos(Reg);
  for (const QString& P : SubKeys(Reg, ChartsRoot, QString())) {
    for (const QString& M : SubKeys(Reg, ChartsRoot, P + QStringLiteral("\\Modules"))) {
      const QString Key = P + QStringLiteral("\\Modules\\") + M;
      const QString Path = ReadString(Reg, ChartsRoot, Key, QStringLiteral("Path"), QString());
      if (Path.isEmpty() || !QFileInfo(Path).isDir()) {
        Err() << "Folder missing, left as it is: " << P << "\\" << M << "\n";
        continue;
      }
      Modules.push_back({P, M, Key, ReadString(Reg, ChartsRoot, Key, QStringLiteral("Name"), M), Path,
                         FindCharts(Path, Infos.Get()).Charts});
    }
  }
  Infos.Save();
  TStoreGroup Group(Reg);
  for (const TModule& M : Modules) WriteModule(Reg, M.Key, M.Name, M.Path, M.Charts);
  Group.Commit();
  for (const TModule& M : Modules)
    Out() << "Updated " << M.Product << "\\" << M.ID << ": " << M.Charts.size() << " charts\n";
  return 0;
}

void RegisterSelf(IAppRegistry* Reg) {
  WriteString(Reg, MachineRoot, ManagerKey, QStringLiteral("RootDir"), QCoreApplication::applicationDirPath());
  WriteInteger(Reg, MachineRoot, ManagerKey, QStringLiteral("Version"), static_cast<int32_t>(ToolVersion));
}

int Usage() {
  Err() << "Usage: ZRCManager install FOLDER [--product NAME] | remove PRODUCT | remove-module PRODUCT MODULE | list"
           " | -update\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  QStringList Args = App.arguments().mid(1);
  // The language arguments the program always passes.
  for (int I = 0; I < Args.size();) {
    if (Args[I] == QLatin1String("-lang") && I + 1 < Args.size())
      Args.remove(I, 2);
    else if (Args[I] == QLatin1String("-EN") || Args[I] == QLatin1String("-NL") || Args[I] == QLatin1String("-DE"))
      Args.remove(I);
    else
      ++I;
  }
  KvLibInitialize("KvLib");
  int Result = 0;
  try {
    QDir().mkpath(KvSettingsFolder());
    TKvProcessLock Lock;
    const TKvProcessLock::TResult Locked = Lock.TryLock(ChartManagerLockFileName());
    if (Locked != TKvProcessLock::Locked) {
      if (Locked == TKvProcessLock::HeldByOther) Err() << "ZRC Manager is already running.\n";
      else Err() << "Could not lock " << ChartManagerLockFileName() << ": " << Lock.ErrorString() << "\n";
      KvLibFinalize();
      return Locked == TKvProcessLock::HeldByOther ? 3 : 1;
    }
    IAppRegistry* Reg = GetAppReg();
    RegisterSelf(Reg);
    const QString Command = Args.value(0);
    if (Command == QLatin1String("install") && (Args.size() == 2 || (Args.size() == 4 && Args[2] == QLatin1String("--product"))))
      Result = Install(Reg, Args[1], Args.value(3));
    else if (Command == QLatin1String("remove") && Args.size() == 2)
      Result = Remove(Reg, Args[1]);
    else if (Command == QLatin1String("remove-module") && Args.size() == 3)
      Result = RemoveModule(Reg, Args[1], Args[2]);
    else if (Command == QLatin1String("list") && Args.size() == 1)
      Result = List(Reg);
    else if (Command == QLatin1String("-update") && Args.size() == 1)
      Result = Update(Reg);
    else if (!Command.isEmpty())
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
