#include "KvMglDevices.h"

#include "KvNMEA.h"
#include "KvNavMsgDeviceTables.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStorageInfo>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct TDrive {
  std::string Root;
  std::string Name;
  int64_t Total = 0;
  int64_t Free = 0;
};

bool IsMagellanDrive(const QString& Root) {
  const QDir D(Root);
  return D.exists(QStringLiteral("My POIs")) && D.exists(QStringLiteral("Routes"));
}

class TMglDeviceList final : public IMglDeviceList {
 public:
  TMglDeviceList() {
    QStringList Roots;
    for (const QStorageInfo& S : QStorageInfo::mountedVolumes()) {
      const QString Root = S.rootPath();
      if (Root.startsWith(QLatin1String("/media/")) || Root.startsWith(QLatin1String("/run/media/")) ||
          Root.startsWith(QLatin1String("/mnt/")))
        Roots << Root;
    }
    KvString Extra;
    GetAppReg()->ReadStringDef(1, "MagellanDrives", "Folders", "", &Extra);
    Roots += KvToQString(Extra).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& R : Roots) {
      const QString Root = QDir(R).absolutePath();
      if (!IsMagellanDrive(Root)) continue;
      const QStorageInfo S(Root);
      TDrive D;
      D.Root = (Root.endsWith(QLatin1Char('/')) ? Root : Root + QLatin1Char('/')).toStdString();
      const QString Label = S.name();
      D.Name = (Label.isEmpty() ? QDir(Root).dirName() : Label).toStdString();
      D.Total = S.bytesTotal() > 0 ? S.bytesTotal() : 0;
      D.Free = S.bytesAvailable() > 0 ? S.bytesAvailable() : 0;
      FDrives.push_back(std::move(D));
    }
  }
  int32_t GetCount() const override { return static_cast<int32_t>(FDrives.size()); }
  void GetDeviceInfo(int32_t Index, KvString* Drive, KvString* Name, int32_t& UnitID, uint32_t& SoftwareVersion,
                     int32_t& StorageKind, int64_t& OtherSize, int64_t& TotalBytes,
                     int64_t& FreeBytes) const override {
    const TDrive& D = FDrives.at(static_cast<size_t>(Index));
    if (Drive) Drive->Assign(D.Root);
    if (Name) Name->Assign(D.Name);
    UnitID = 0;
    SoftwareVersion = 0;
    StorageKind = 0;
    OtherSize = 0;
    TotalBytes = D.Total;
    FreeBytes = D.Free;
  }

 private:
  std::vector<TDrive> FDrives;
};

class TMglFile final : public IMglFile {
 public:
  explicit TMglFile(bool Routes) : FRoutes(Routes) {}
  void SetItems(const IKvObject* Items) override { FItems = Items; }
  void SaveToFile(KvStrView FileName, IKvError*& Error) override {
    std::string Text;
    if (FRoutes) {
      if (const auto* List = dynamic_cast<const IWaypointRouteList*>(FItems))
        for (int32_t I = 0; I < List->GetCount(); ++I) Text += RouteLines(*List->GetItem(I));
    } else if (const auto* List = dynamic_cast<const IWaypointList*>(FItems)) {
      for (int32_t I = 0; I < List->GetCount(); ++I) {
        const IWaypoint* W = List->GetItem(I);
        Text += MglWaypointSentence(W->GetName()->View(), W->GetComment()->View(), W->GetLatitude(), W->GetLongitude(),
                                    W->GetHeight());
      }
    }
    const QString Name = KvToQString(FileName);
    QSaveFile F(Name);
    if (!F.open(QIODevice::WriteOnly) || F.write(Text.data(), static_cast<qint64>(Text.size())) !=
                                             static_cast<qint64>(Text.size()) || !F.commit())
      KvSetError(Error, QStringLiteral("Cannot write %1: %2").arg(Name, F.errorString()));
  }

 private:
  static std::string RouteLines(const IWaypointRoute& R) {
    std::vector<std::string> Points;
    for (int32_t I = 0; I < R.GetPointCount(); ++I) Points.emplace_back(R.GetPoint(I)->GetName()->View());
    std::string Text;
    for (const std::string& Line : MglRouteSentences(R.GetName()->View(), Points)) Text += Line;
    return Text;
  }

  bool FRoutes;
  const IKvObject* FItems = nullptr;
};

}  // namespace

std::string MglWaypointSentence(std::string_view Name, std::string_view Comment, double Lat, double Lon,
                                double Height) {
  char Alt[32];
  std::snprintf(Alt, sizeof Alt, "%.0f", std::isfinite(Height) ? Height : 0.0);
  return NMEAMakeSentence("PMGNWPL," + NMEAAngleField(Lat, 2, 3, 'N', 'S') + "," + NMEAAngleField(Lon, 3, 3, 'E', 'W') +
                          "," + Alt + ",M," + NMEAPlainField(Name) + "," + NMEAPlainField(Comment) + ",a");
}

std::vector<std::string> MglRouteSentences(std::string_view Route, const std::vector<std::string>& Points) {
  const size_t Total = std::max<size_t>(1, (Points.size() + 1) / 2);
  std::vector<std::string> Lines;
  for (size_t K = 0; K < Total; ++K) {
    std::string Body = "PMGNRTE," + std::to_string(Total) + "," + std::to_string(K + 1) + ",c," + NMEAPlainField(Route);
    for (size_t J = 2 * K; J < std::min(Points.size(), 2 * K + 2); ++J) Body += "," + NMEAPlainField(Points[J]) + ",a";
    Lines.push_back(NMEAMakeSentence(Body));
  }
  return Lines;
}

IMglDeviceList* MglDeviceListCreate() { return new TMglDeviceList(); }
IMglFile* MglUPTFileCreate() { return new TMglFile(false); }
IMglFile* MglRTEFileCreate() { return new TMglFile(true); }

void MglExploristGetCapsRoute(TRouteCaps& Caps) {
  TWaypointCaps W;
  NavMsgGetDeviceCaps(4, 2, W, Caps);
}

void MglExploristGetCapsWaypoint(TWaypointCaps& Caps) {
  TRouteCaps R;
  NavMsgGetDeviceCaps(4, 2, Caps, R);
}
