/*
 * Finds mounted drives that hold both a "My POIs" and a "Routes" folder, writes waypoint and route
 * files as "PMGNWPL" and "PMGNRTE" sentences, and reads those files from a drive back into a
 * waypoint database. MglWaypointSentence and MglRouteSentences build the sentence text for the
 * file writers here. Reading runs DriveFiles, then ReadDriveFile per file, which hands each
 * sentence's fields to a per-kind reader. All files are parsed before anything reaches the
 * database through the download sink.
 */
#include "KvMglDevices.h"

#include "KvNMEA.h"
#include "KvNavMsgDownload.h"
#include "KvNavMsgTransfer.h"
#include "KvNavMsgDeviceTables.h"

#include <kvlib/base/KvVolumes.h>
#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QFile>

#include <charconv>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// One found drive: Root always ends in '/', Name is the volume label or else the folder's own
// name, and the sizes are in bytes as the volume look reported them.
struct TDrive {
  std::string Root;
  std::string Name;
  int64_t Total = 0;
  int64_t Free = 0;
};

// How long the search waits for the drives to answer. A drive that takes longer (a disk still
// waking up) is left out of this search; the next one asks it again once it has answered.
constexpr std::chrono::seconds DriveLookLimit{3};

class TMglDeviceList final : public IMglDeviceList {
 public:
  // A volume is listed only if it answered within DriveLookLimit and has both folders; Looks is
  // read by the same index as Media, so the two lists must stay in step.
  TMglDeviceList() {
    // The media of the mount table, and the folders of the setting. A volume is asked only on
    // threads of the search's own and within a limit: a share that stopped answering must not
    // hold the search.
    std::vector<TMediaMount> Media = MediaMounts();
    KvString Extra;
    // The setting holds extra folders separated by ';', with empty entries skipped; they come with
    // empty label and device fields, so their name usually falls back to the folder name.
    GetAppReg()->ReadStringDef(1, "MagellanDrives", "Folders", "", &Extra);
    for (const QString& Folder : KvToQString(Extra).split(QLatin1Char(';'), Qt::SkipEmptyParts))
      Media.push_back({QDir(Folder).absolutePath(), QString(), QString()});
    std::vector<QString> Roots;
    for (const TMediaMount& M : Media) Roots.push_back(M.Root);
    const std::vector<TVolumeLook> Looks =
        LookAtVolumes(Roots, {QStringLiteral("My POIs"), QStringLiteral("Routes")}, DriveLookLimit);
    for (size_t I = 0; I < Media.size(); ++I) {
      const TVolumeLook& Look = Looks[I];
      if (!Look.Answered || !Look.Has[0] || !Look.Has[1]) continue;
      const QString& Root = Media[I].Root;
      TDrive D;
      D.Root = (Root.endsWith(QLatin1Char('/')) ? Root : Root + QLatin1Char('/')).toStdString();
      const QString Label = MediaLabel(Media[I]);
      D.Name = (Label.isEmpty() ? QDir(Root).dirName() : Label).toStdString();
      D.Total = Look.TotalBytes;
      D.Free = Look.FreeBytes;
      FDrives.push_back(std::move(D));
    }
  }
  int32_t GetCount() const override { return static_cast<int32_t>(FDrives.size()); }
  void GetDeviceInfo(int32_t Index, KvString* Drive, KvString* Name, int32_t& UnitID, uint32_t& SoftwareVersion,
                     int32_t& StorageKind, int64_t& OtherSize, int64_t& TotalBytes,
                     int64_t& FreeBytes) const override {
    // at() throws std::out_of_range for an index outside 0..GetCount()-1 instead of reading past
    // the list.
    const TDrive& D = FDrives.at(static_cast<size_t>(Index));
    if (Drive) Drive->Assign(D.Root);
    if (Name) Name->Assign(D.Name);
    // A drive has no unit number, software version, storage kind or other size, so these are zero.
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
  // Only the pointer is kept, so Items must stay alive until SaveToFile has run.
  void SetItems(const IKvObject* Items) override { FItems = Items; }
  void SaveToFile(KvStrView FileName, IKvError*& Error) override {
    std::string Text;
    if (FRoutes) {
      // A list of the wrong kind for this file fails the cast, so Text stays empty and an empty
      // file is still written.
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
    // An empty result means the whole file was saved; otherwise it holds the reason, which goes
    // into Error.
    const QString Why =
        KvSaveFileWhole(Name, QByteArray(Text.data(), static_cast<qsizetype>(Text.size())));
    if (!Why.isEmpty()) KvSetError(Error, QStringLiteral("Cannot write %1: %2").arg(Name, Why));
  }

 private:
  static std::string RouteLines(const IWaypointRoute& R) {
    std::vector<std::string> Points;
    // Points go by their own names and the route by its name, so the file's route is named and not
    // numbered as in an upload.
    for (int32_t I = 0; I < R.GetPointCount(); ++I) Points.emplace_back(R.GetPoint(I)->GetName()->View());
    std::string Text;
    for (const std::string& Line : MglRouteSentences(R.GetName()->View(), Points)) Text += Line;
    return Text;
  }

  bool FRoutes;
  const IKvObject* FItems = nullptr;
};

// The files of one kind in a folder of the drive, in name order; the drive may give the extension
// in capitals.
QStringList DriveFiles(const QString& Folder, const QString& Extension) {
  QStringList Files;
  const QDir D(Folder);
  for (const QString& Name : D.entryList(QDir::Files | QDir::Readable, QDir::Name))
    if (Name.endsWith(Extension, Qt::CaseInsensitive)) Files << D.filePath(Name);
  return Files;
}

struct TDriveRoute {
  std::string Name;
  std::vector<std::string> Points;
};

// Reads the sentences of one file; Sentence gets the fields of each and returns an empty text or
// why it cannot take them. False with Error naming the file and the line at the first bad line.
template <class F>
bool ReadDriveFile(const QString& FileName, F&& Sentence, IKvError*& Error) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) {
    KvSetError(Error, QStringLiteral("Cannot read %1: %2").arg(FileName, File.errorString()));
    return false;
  }
  const QByteArray Text = File.readAll();
  std::vector<std::string_view> Fields;
  int64_t LineNumber = 0;
  // When no '\n' is left, End is the text's size and Start moves past it, which ends the loop
  // after the last line.
  for (qsizetype Start = 0; Start < Text.size();) {
    qsizetype End = Text.indexOf('\n', Start);
    if (End < 0) End = Text.size();
    std::string_view Line(Text.constData() + Start, static_cast<size_t>(End - Start));
    Start = End + 1;
    ++LineNumber;
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ' || Line.back() == '\t')) Line.remove_suffix(1);
    if (Line.empty()) continue;
    std::string_view Body;
    bool Checked = false;
    const TNMEAResult R = NMEASentenceBody(Line, Body, Checked);
    QString Why;
    // A sentence without a checksum is refused just like one with a wrong checksum, because the
    // files are expected to carry one on every line.
    if (R == TNMEAResult::BadChecksum || (R == TNMEAResult::Decoded && !Checked)) {
      Why = QStringLiteral("the checksum is wrong or missing");
    } else if (R != TNMEAResult::Decoded) {
      Why = QStringLiteral("this is not a line of the receiver's files");
    } else {
      NMEASplitFields(Body, Fields);
      Why = Sentence(Fields);
    }
    // Reading stops at the first bad line; Error names the file and line, and lines before it have
    // already been passed to Sentence.
    if (!Why.isEmpty()) {
      KvSetError(Error, QStringLiteral("%1, line %2: %3").arg(QDir::toNativeSeparators(FileName)).arg(LineNumber).arg(Why));
      return false;
    }
  }
  return true;
}

QString ReadWaypointSentence(const std::vector<std::string_view>& F, std::vector<TGarminWaypoint>& Out) {
  // Other sentences are accepted and ignored, so they never make the file fail.
  if (F[0] != "PMGNWPL") return {};  // the receivers' other sentences say nothing we keep
  TGarminWaypoint W;
  if (F.size() < 8 || !NMEAReadAngle(F[1], F[2], 2, W.Latitude) || !NMEAReadAngle(F[3], F[4], 3, W.Longitude))
    return QStringLiteral("the waypoint's position cannot be read");
  if (!F[5].empty()) {
    const auto [Ptr, Ec] = std::from_chars(F[5].data(), F[5].data() + F[5].size(), W.Height);
    if (Ec != std::errc() || Ptr != F[5].data() + F[5].size() || !std::isfinite(W.Height))
      return QStringLiteral("the waypoint's altitude cannot be read");
    // Altitude in feet is converted to meters, e.g. 100 F gives 30.48; any other unit is taken as
    // meters.
    if (F[6] == "F") W.Height *= 0.3048;
  }
  W.Ident = std::string(F[7]);
  if (F.size() > 8) W.Comment = std::string(F[8]);
  // The name is checked after the altitude, so a waypoint that has neither a readable altitude nor
  // a name reports the altitude.
  if (W.Ident.empty()) return QStringLiteral("the waypoint has no name");
  Out.push_back(std::move(W));
  return {};
}

// Route sentences of up to two points each, numbered within the route.
QString ReadRouteSentence(const std::vector<std::string_view>& F, TDriveRoute& Pending, int32_t& Next,
                          std::vector<TDriveRoute>& Out) {
  if (F[0] != "PMGNRTE") return {};
  int32_t Total = 0;
  int32_t Number = 0;
  const auto Int = [](std::string_view S, int32_t& V) {
    const auto [Ptr, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
    return Ec == std::errc() && Ptr == S.data() + S.size() && V > 0;
  };
  // Int takes only a whole positive field: "0", "-1" and "2a" all fail, and so does a sentence
  // number above the total.
  if (F.size() < 5 || !Int(F[1], Total) || !Int(F[2], Number) || Number > Total)
    return QStringLiteral("the route sentence's numbers cannot be read");
  // Sentence 1 opens a route; each later one must carry Next and the same name. For a total of 3,
  // Next goes 2, 3 and back to 1 once the route is stored.
  if (Number == 1) {
    Pending = TDriveRoute{std::string(F[4]), {}};
  } else if (Number != Next || Pending.Name != F[4]) {
    return QStringLiteral("a part of the route \"%1\" is missing").arg(QString::fromUtf8(F[4].data(), static_cast<qsizetype>(F[4].size())));
  }
  // Names sit at fields 5, 7, …; the icon fields between them are skipped, and so are empty names,
  // such as the empty second slot of a route's last sentence.
  for (size_t I = 5; I < F.size(); I += 2)
    if (!F[I].empty()) Pending.Points.emplace_back(F[I]);
  Next = Number + 1;
  if (Number == Total) {
    Out.push_back(std::move(Pending));
    Pending = TDriveRoute();
    Next = 1;
  }
  return {};
}

}  // namespace

void MglReadData(KvStrView Drive, IWaypointDatabase* Target, int32_t Kinds, IKvError*& Error) {
  // Proximity waypoints count as waypoints here, since the drive files keep only one kind.
  const bool Waypoints = (Kinds & (NavMsgDownloadWaypoints | NavMsgDownloadProximity)) != 0;
  const bool Routes = (Kinds & NavMsgDownloadRoutes) != 0;
  // The drive keeps no track files that we know; tracks give nothing.
  if (!Target || (!Waypoints && !Routes)) return;
  QString Root = KvToQString(Drive);
  if (!Root.endsWith(QLatin1Char('/'))) Root += QLatin1Char('/');
  TNavMsgDownloadSink Sink(*Target, nullptr, Kinds);
  // Read whole before any goes in, so that the routes find their points in every file.
  std::vector<TGarminWaypoint> Read;
  bool Complete = true;
  // Waypoint files are read even when only routes are asked for, because route points are looked
  // up among them.
  for (const QString& File : DriveFiles(Root + QStringLiteral("My POIs"), QStringLiteral(".upt"))) {
    Complete = ReadDriveFile(File, [&](const auto& F) { return ReadWaypointSentence(F, Read); }, Error);
    if (!Complete) break;
  }
  std::vector<TDriveRoute> DriveRoutes;
  if (Complete && Routes) {
    for (const QString& File : DriveFiles(Root + QStringLiteral("Routes"), QStringLiteral(".rte"))) {
      TDriveRoute Pending;
      int32_t Next = 1;
      Complete = ReadDriveFile(File, [&](const auto& F) { return ReadRouteSentence(F, Pending, Next, DriveRoutes); },
                               Error);
      // A file that ends while Next is not 1 has left its last route open, which is reported even
      // though every line read well.
      if (Complete && Next != 1) {
        KvSetError(Error, QStringLiteral("%1: the route \"%2\" ends early").arg(QDir::toNativeSeparators(File),
                                                                              QString::fromStdString(Pending.Name)));
        Complete = false;
      }
      if (!Complete) break;
    }
  }
  // Whatever was read before a failure is still added; Complete only stopped further reading, and
  // Error already holds the reason.
  IKvError* E = nullptr;
  bool New = false;
  if (Waypoints) {
    for (const TGarminWaypoint& W : Read) Sink.AddWaypoint(W, false, New, E);
  } else {
    // Only routes: the waypoints their points lie at.
    for (const TDriveRoute& R : DriveRoutes)
      for (const std::string& Name : R.Points) {
        if (Sink.Knows(Name)) continue;
        const auto It = std::find_if(Read.begin(), Read.end(), [&](const TGarminWaypoint& W) { return W.Ident == Name; });
        if (It != Read.end()) Sink.AddWaypoint(*It, false, New, E);
      }
  }
  for (const TDriveRoute& R : DriveRoutes) Sink.AddNamedRoute(R.Name, R.Points, E);
  // A sink error is passed on only when reading set no error of its own.
  if (E && !Error) Error = E;
}

std::string MglWaypointSentence(std::string_view Name, std::string_view Comment, double Lat, double Lon,
                                double Height) {
  char Alt[32];
  // Altitude is written rounded to whole meters, with a non-finite value written as 0; the
  // trailing "a" is the icon field.
  std::snprintf(Alt, sizeof Alt, "%.0f", std::isfinite(Height) ? Height : 0.0);
  return NMEAMakeSentence("PMGNWPL," + NMEAAngleField(Lat, 2, 3, 'N', 'S') + "," + NMEAAngleField(Lon, 3, 3, 'E', 'W') +
                          "," + Alt + ",M," + NMEAPlainField(Name) + "," + NMEAPlainField(Comment) + ",a");
}

std::vector<std::string> MglRouteSentences(std::string_view Route, const std::vector<std::string>& Points) {
  // One sentence per two points, rounded up and never fewer than one: 5 points give 3 sentences
  // holding 2, 2 and 1; 0 points give a single sentence with no points.
  const size_t Total = std::max<size_t>(1, (Points.size() + 1) / 2);
  std::vector<std::string> Lines;
  for (size_t K = 0; K < Total; ++K) {
    std::string Body = "PMGNRTE," + std::to_string(Total) + "," + std::to_string(K + 1) + ",c," + NMEAPlainField(Route);
    // Every point is followed by the icon field "a", so a point always takes two fields.
    for (size_t J = 2 * K; J < std::min(Points.size(), 2 * K + 2); ++J) Body += "," + NMEAPlainField(Points[J]) + ",a";
    Lines.push_back(NMEAMakeSentence(Body));
  }
  return Lines;
}

// Each of these allocates with new and hands the object to the caller.
IMglDeviceList* MglDeviceListCreate() { return new TMglDeviceList(); }
IMglFile* MglUPTFileCreate() { return new TMglFile(false); }
IMglFile* MglRTEFileCreate() { return new TMglFile(true); }

// Both caps queries ask the same device table entry and keep only their own half of the answer.
void MglExploristGetCapsRoute(TRouteCaps& Caps) {
  TWaypointCaps W;
  NavMsgGetDeviceCaps(4, 2, W, Caps);
}

void MglExploristGetCapsWaypoint(TWaypointCaps& Caps) {
  TRouteCaps R;
  NavMsgGetDeviceCaps(4, 2, Caps, R);
}
