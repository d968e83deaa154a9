// Writes the seeds of the fuzz targets whose inputs the tests make at run time (tracks, logbooks,
// backups, databases, the settings store, charts, device packets, texts) with the engine and the
// tests' chart fixtures: fuzz_seeds FOLDER writes FOLDER/<target>/<seed>.

#include "FuzzSupport.h"

#include <support/ChartFixtures.h>

#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvError.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/devices/KvGarmin.h>
#include <kvlib/devices/KvGarminUSB.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

// Root folder of the seeds, set by main before any seed is written.
QString Out;

// Creates the target's folder on each call, so callers never need to make it first.
QString SeedPath(const char* Target, const char* Name) {
  QDir().mkpath(Out + u'/' + QLatin1String(Target));
  return Out + u'/' + QLatin1String(Target) + u'/' + QLatin1String(Name);
}

// A failed open or short write aborts the run with the seed's name as the message.
void WriteSeed(const char* Target, const char* Name, const QByteArray& Bytes) {
  QFile F(SeedPath(Target, Name));
  FuzzCheck(F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size(), Name);
}

// Prints the engine's error text before FuzzCheck aborts, since the abort message carries only
// What.
void Check(IKvError* Error, const char* What) {
  if (Error) std::fprintf(stderr, "%s: %s\n", What, std::string(ErrorToStr(Error)->View()).c_str());
  FuzzCheck(Error == nullptr, What);
}

// Five points one fourteen-hundred-fortieth of a day apart, i.e. one minute each, with small
// coordinate steps; the track is saved straight into the seed folder and that path is returned for
// the backup seed.
QString TrackSeed() {
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  Track->SetName("Seed");
  IKvError* Error = nullptr;
  for (int I = 0; I < 5; ++I) Track->AddPoint(46000.5 + I / 1440.0, {0.95 + I * 1e-4, 0.17 + I * 2e-4}, Error);
  Track->SaveToFile(SeedPath("track", "five-points.trk").toStdString(), Error);
  Check(Error, "track");
  return SeedPath("track", "five-points.trk");
}

// The logbook is created in a fresh target folder and chooses its own file name, which is read
// back and copied to the seed folder; the original path is returned because the backup seed lists
// it.
QString LogbookSeed() {
  IKvError* Error = nullptr;
  const QString Folder = FuzzTargetFolder();
  TKvPtr<INavLogbook> Logbook(NavLogbookCreate(Folder.toStdString(), 46000.5, 60, nullptr, Error));
  Check(Error, "logbook");
  Logbook->AddEntry("Departure", "Left the harbour", 0, nullptr, false, false);
  Logbook->Save(Error);
  Check(Error, "logbook save");
  const QString File = QString::fromUtf8(Logbook->GetFileName()->Data(), Logbook->GetFileName()->Length());
  QFile::copy(File, SeedPath("logbook", "Logbook.hvlb"));
  return File;
}

// Saves the database the private manager gives for the name Seed, with nothing added here.
QString DatabaseSeed() {
  TKvPtr<IWaypointManager> Manager(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  IWaypointDatabase* Database = Manager->FindDatabase("Seed");
  IKvError* Error = nullptr;
  Database->SaveToFile(SeedPath("waypointdb", "empty.hvdb").toStdString(), Error);
  Check(Error, "database");
  return SeedPath("waypointdb", "empty.hvdb");
}

// The backup lists exactly the one track and one logbook written by the seeds before it.
void BackupSeed(const QString& Track, const QString& Logbook) {
  TKvPtr<IKvStrList> Tracks(StrListCreate()), Logbooks(StrListCreate());
  Tracks->Add(Track.toStdString());
  Logbooks->Add(Logbook.toStdString());
  IKvError* Error = nullptr;
  NavBackupWrite(SeedPath("backup", "tracks-logbook.hvbu").toStdString(),
                 NavBackupTracks | NavBackupLogbooks | NavBackupDatabase, 0, "Seed", nullptr, nullptr, nullptr, nullptr,
                 Tracks.get(), nullptr, Logbooks.get(), nullptr, nullptr, nullptr, nullptr, Error);
  Check(Error, "backup");
}

// Writes two settings, then closes the engine so the settings store is not copied while open, and
// starts the engine again because the chart and device seeds still need it.
void RegistrySeed() {
  IKvError* Error = nullptr;
  GetAppReg()->WriteString(1, "Boat\\Log", "Name", "Zeegat", Error);
  GetAppReg()->WriteFloat(1, "Boat", "Draught", 1.8, Error);
  Check(Error, "settings");
  const QString File = AppRegFileName();
  KvLibFinalize();
  QFile::copy(File, SeedPath("registry", "registry.sqlite"));
  KvLibInitialize("KvLib");
}

void ChartSeeds() {
  const TTestChart Chart{.Width = 64, .Height = 48};
  // The chart target reads its first byte as the kind of file: 0 a KAP, 1 a GeoTIFF, 2 a cache.
  const auto Prefixed = [](char Kind, const QString& File) {
    QFile F(File);
    F.open(QIODevice::ReadOnly);
    return QByteArray(1, Kind) + F.readAll();
  };
  // FuzzTargetFolder wipes the target folder, which held the logbook; this is safe only because
  // the backup seed has already read it.
  const QString Kap = FuzzTargetFolder() + QStringLiteral("/chart.kap");
  WriteTestKap(Kap, Chart);
  WriteSeed("chartheader", "chart.kap", Prefixed(0, Kap));
  const QString Tif = FuzzHome() + QStringLiteral("/chart.tif");
  WriteTestGeoTiff(Tif, Chart);
  WriteSeed("chartheader", "chart.tif", Prefixed(1, Tif));
  TKvPtr<IZRC2ChartInfoManager> Manager(ZRC2ChartInfoManagerCreate(0x04000000));
  int32_t Status = 0;
  // Reading the KAP's chart info fills the manager, so the saved cache holds one entry instead of
  // none.
  Manager->GetChartInfo(Kap.toStdString(), Status);
  IKvError* Error = nullptr;
  const QString Cache = FuzzHome() + QStringLiteral("/ChartInfo.cif");
  Manager->SaveToFile(Cache.toStdString(), Error);
  Check(Error, "chart cache");
  WriteSeed("chartheader", "ChartInfo.cif", Prefixed(2, Cache));
}

void DeviceSeeds() {
  const uint8_t Product[] = {0x9A, 0x01, 0xC8, 0x00, 'G', 'P', 'S', ' ', '7', '2', 0};
  const std::string Packets =
      GarminMakePacket(GarminProductData, Product) + GarminMakeAck(10) + GarminMakeCommand(GarminStartPVT);
  WriteSeed("garmin", "product-ack-command.bin", QByteArray::fromStdString(Packets));
  const uint8_t Protocols[] = {'P', 0, 0, 'L', 1, 0, 'A', 100, 0, 'D', 108, 0, 'A', 201, 0, 'D', 202, 0, 'D', 108, 0,
                               'D', 210, 0, 'A', 0x2D, 1, 'D', 0x36, 1, 'D', 0x2D, 1};
  WriteSeed("garmintransfer", "product-protocols.bin",
            QByteArray::fromStdString(GarminMakePacket(GarminProductData, Product) +
                                      GarminMakePacket(GarminProtocolArray, Protocols)));
  WriteSeed("garmintransfer", "protocols.bin", QByteArray(reinterpret_cast<const char*>(Protocols), sizeof Protocols));
  // USB: session started on the interrupt endpoint, then data available and the product data in
  // bulk transfers of 16 bytes and one of length zero; each transfer a length byte and its bytes.
  QByteArray Usb;
  // Each transfer is framed by one length byte, enough here because no transfer exceeds 16 bytes.
  const auto Transfer = [&](const std::vector<uint8_t>& Bytes) {
    Usb += static_cast<char>(Bytes.size());
    Usb += QByteArray(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size()));
  };
  const uint8_t Unit[4] = {1, 2, 3, 4};
  Transfer(GarminUSBMakePacket(GarminUSBLayer, GarminUSBSessionStarted, Unit));
  Transfer(GarminUSBMakePacket(GarminUSBLayer, GarminUSBDataAvailable, {}));
  const std::vector<uint8_t> Answer = GarminUSBMakePacket(GarminUSBApplication, GarminProductData, Product);
  // Splits the answer into chunks of at most 16 bytes, the last one clamped by min; an answer of
  // 37 bytes would give transfers of 16, 16 and 5 bytes.
  for (size_t At = 0; At < Answer.size(); At += 16)
    Transfer({Answer.begin() + static_cast<std::ptrdiff_t>(At),
              Answer.begin() + static_cast<std::ptrdiff_t>(std::min(Answer.size(), At + 16))});
  // A zero-length transfer after the chunks, as the stream above describes.
  Transfer({});
  WriteSeed("garminusb", "session-product.bin", Usb);
}

void TextSeeds() {
  // The first byte: bit 0 longitude, bit 1 hemisphere letters.
  WriteSeed("angletext", "latitude.txt", QByteArray("\x02") + "54\xC2\xB0 10.123' N");
  // Bit 0 only: a longitude given with a sign instead of a letter.
  WriteSeed("angletext", "longitude.txt", QByteArray("\x01") + "-010 30 15.5");
  // The first byte: bit 0 the file convention, the rest a value type.
  WriteSeed("numbers", "decimal.txt", QByteArray("\x01") + " -12.5 ");
  WriteSeed("numbers", "hex.txt", QByteArray("\x08") + "0x1F");
}

}  // namespace

// The seed order matters: the track and logbook must exist before the backup seed lists them, and
// the chart seeds wipe the target folder that holds the logbook, so they come after the backup.
int main(int argc, char** argv) {
  // A wrong argument count ends with exit code 2, before any engine state is started.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  Out = QString::fromLocal8Bit(argv[1]);
  // FuzzStart comes after Out is read, so the engine's own files, such as the settings store, go
  // into the private home and not into the seed folder.
  FuzzStart(&argc, &argv);
  const QString Track = TrackSeed();
  const QString Logbook = LogbookSeed();
  DatabaseSeed();
  BackupSeed(Track, Logbook);
  RegistrySeed();
  ChartSeeds();
  DeviceSeeds();
  TextSeeds();
  return 0;
}
