/*
 * Offers the world base chart once. When no chart product is installed and the offer has not been
 * marked before, it runs the chart manager to install the chart from the program's Charts/World
 * folder, then marks the offer in the settings. SelectWorldBaseChart then ORs a use mask into
 * every valid chart of that product in a TInstalledCharts. Failures come back as text in the
 * result, not as exceptions.
 */
#include "WorldBaseChart.h"

#include <core/AppReg.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibBinding.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/charts/KvChartManager.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// Root 1 holds the offered mark; root 3 lists the installed chart products as subkeys.
constexpr int SettingsRoot = 1;
constexpr int ChartsRoot = 3;
const QString OfferedKey = QStringLiteral("Charts");
const QString OfferedName = QStringLiteral("WorldBaseChartOffered");
// The installer reads every header of the chart's few hundred files: seconds, not minutes.
constexpr int InstallerTimeout = 120000;

}  // namespace

QString WorldBaseChartFolder() { return KvProgramFolder() + QStringLiteral("Charts/World"); }

bool AnyChartInstalled() {
  QStringList Products;
  IKvError* Error = nullptr;
  AppRegGetSubKeyNames(GetAppReg(), ChartsRoot, QString(), Products, Error);
  // A store that cannot be read is no proof of an empty one: better no world chart than a second.
  return Error != nullptr || !Products.isEmpty();
}

TWorldBaseChartResult InstallWorldBaseChart(const QString& Installer) {
  TWorldBaseChartResult Result;
  IAppRegistry* Reg = GetAppReg();
  // When the offer is already marked, or any chart is installed, the result is returned untouched
  // and nothing is run.
  if (AppRegReadBoolDef(Reg, SettingsRoot, OfferedKey, OfferedName, false) || AnyChartInstalled()) return Result;
  const QString Folder = WorldBaseChartFolder();
  if (!QFileInfo(Folder).isDir()) {
    Result.Error = QStringLiteral("The world base chart is missing: %1").arg(Folder);
    return Result;
  }
  // With no installer given, the chart manager is taken from the executable's own folder.
  const QString Program =
      Installer.isEmpty()
          ? QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(ChartManagerFileName))
          : Installer;
  QProcess Process;
  Process.setProcessChannelMode(QProcess::SeparateChannels);
  // The arguments are: install <folder> --product <product name>.
  Process.start(Program, {QStringLiteral("install"), Folder, QStringLiteral("--product"),
                          QString::fromLatin1(WorldBaseChartProduct)});
  if (!Process.waitForStarted()) {
    Result.Error = QStringLiteral("The chart installer could not be started: %1").arg(Program);
    return Result;
  }
  // On timeout the process is killed and waited for, so it has ended before the error is returned.
  if (!Process.waitForFinished(InstallerTimeout)) {
    Process.kill();
    Process.waitForFinished();
    Result.Error = QStringLiteral("The chart installer did not finish: %1").arg(Program);
    return Result;
  }
  // A crash reports exit code -1. The installer's error output, trimmed, becomes part of the
  // message.
  if (Process.exitStatus() != QProcess::NormalExit || Process.exitCode() != 0) {
    Result.Error = QStringLiteral("The chart installer could not install the world base chart (exit code %1): %2")
                       .arg(Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1)
                       .arg(QString::fromLocal8Bit(Process.readAllStandardError()).trimmed());
    return Result;
  }
  // The chart counts as installed even if writing the mark fails below.
  Result.Installed = true;
  IKvError* Error = nullptr;
  AppRegWriteBool(Reg, SettingsRoot, OfferedKey, OfferedName, true, Error);
  // Unwritten, the mark only lets a later start with no charts offer the chart once more.
  if (Error) qWarning("The world base chart's mark was not written: %s", qUtf8Printable(KvErrorToStr(Error)));
  return Result;
}

// Returns false only when the product is not installed. Invalid charts are skipped. The mask is
// ORed in, so other bits of UseMask are kept.
bool SelectWorldBaseChart(TInstalledCharts& Charts, uint16_t Mask) {
  TInstalledChartProduct* Product = nullptr;
  if (!Charts.FindProduct(QString::fromLatin1(WorldBaseChartProduct), Product)) return false;
  for (int32_t M = 0; M < Product->ModuleCount(); ++M) {
    const TInstalledChartModule* Module = Product->GetModule(M);
    for (int32_t C = 0; C < Module->ChartCount(); ++C)
      if (TInstalledChart* Chart = Module->GetChart(C); Chart->IsValid()) Chart->UseMask |= Mask;
  }
  return true;
}
