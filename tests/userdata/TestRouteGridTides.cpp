// The route grid's tide columns with Debian's published tide stations: a passage up Chesapeake
// Bay gets a station for each point, its tide height at the ETA, the depth over the charted one
// and the under-keel clearance; the station list names every height station; a route far from
// any station says so in the status bar.
#include <core/Harvex4NavEnv.h>
#include <core/LanguageStrings.h>
#include <core/UserLocale.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tides/KvTideBlob.h>
#include <kvlib/tides/KvTideStations.h>

#include <userdata/FrameRoutes.h>

#include "RouteTestEnv.h"
#include "support/EventWait.h"
#include "support/HangingFiles.h"
#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr double Deg = M_PI / 180;
constexpr double Knot = 1852.0 / 3600;
const QString DebianFile = QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd");

// The text of the status panel that begins with Caption.
QString Panel(const QWidget& Frame, const QString& Caption) {
  for (const QLabel* L : Frame.findChildren<QLabel*>())
    if (L->text().startsWith(Caption)) return L->text();
  return QString();
}

class RouteGridTides : public TRouteTestEnv {
 protected:
  void SetUp() override {
    if (!QFile::exists(QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd")))
      GTEST_SKIP() << "xtide-data is not installed";
    FBefore = qgetenv("HARVEX_TIDE_FOLDER");
    qputenv("HARVEX_TIDE_FOLDER", "/usr/share/xtide");
    TRouteTestEnv::SetUp();
    ASSERT_NE(FEnv->WaitForTideStations(), nullptr);
    FEnv->SetStandardDraught(1.8);
  }
  void TearDown() override {
    TRouteTestEnv::TearDown();
    if (!FBefore.isNull()) qputenv("HARVEX_TIDE_FOLDER", FBefore);
  }

  // From Thomas Point into the Severn River and north up the bay, 6 m charted everywhere,
  // leaving on 1 June 2026 at 12:00 UTC.
  INavRoute* Chesapeake() {
    IKvError* Error = nullptr;
    IWaypointRoute* Stored = FEnv->UserDatabase->AddRoute(Error);
    EXPECT_TRUE(Stored) << Why(Error);
    INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(Stored, Error);
    EXPECT_TRUE(Route) << Why(Error);
    Route->SetTideSource(NavTideSourceDatabase);
    for (const auto& [Lat, Lon] : {std::pair{38.90, -76.43}, {38.96, -76.45}, {38.98, -76.47}, {39.05, -76.38},
                                   {39.15, -76.34}}) {
      INavRoutePoint* P = Route->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, Error);
      EXPECT_TRUE(P) << Why(Error);
      if (P) P->SetDepthLAT(6);
    }
    Route->SetStartTime(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1)) + 0.5);
    return Route;
  }

  // Up San Francisco Bay from the Golden Gate, leaving on 1 June 2026 at 12:00 UTC.
  INavRoute* SanFrancisco() {
    IKvError* Error = nullptr;
    INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(FEnv->UserDatabase->AddRoute(Error), Error);
    EXPECT_TRUE(Route) << Why(Error);
    if (!Route) return nullptr;
    for (const auto& [Lat, Lon] : {std::pair{37.81, -122.42}, {37.86, -122.40}, {37.92, -122.40}})
      EXPECT_TRUE(Route->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, Error)) << Why(Error);
    Route->SetStartTime(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1)) + 0.5);
    return Route;
  }

  QByteArray FBefore;
};

double Number(const QString& Text) {
  bool Ok = false;
  const double V = Text.toDouble(&Ok);
  EXPECT_TRUE(Ok) << qPrintable(Text);
  return V;
}

TEST_F(RouteGridTides, AChesapeakePassageShowsTideDepthAndUKCAtEachPoint) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = Chesapeake();
  Frame.SetRoute(Route);
  const ITideStationDatabase* Tides = FEnv->TideStationDatabase();
  ASSERT_EQ(Frame.RowCount(), 5);
  for (int Row = 0; Row < Frame.RowCount(); ++Row) {
    SCOPED_TRACE(Row);
    const INavRoutePoint* P = Frame.RowPoint(Row);
    // Each new point took the nearest height station, and the grid names it.
    const ITideStation* S = Tides->FindByGUID(P->GetTideStation());
    ASSERT_TRUE(S);
    EXPECT_FALSE(S->IsCurrent());
    EXPECT_EQ(Frame.GetCellText(Row, RouteColTideStation), QString::fromUtf8(S->GetName()->View()));
    double Expected = 0;
    ASSERT_TRUE(S->GetHeight(P->GetETA(), Expected));
    EXPECT_NEAR(Number(Frame.GetCellText(Row, RouteColTideHeight)), Expected, 0.006);
    EXPECT_NEAR(Number(Frame.GetCellText(Row, RouteColDepth)), 6 + Expected, 0.006);
    EXPECT_NEAR(Number(Frame.GetCellText(Row, RouteColUKC)), 6 + Expected - 1.8, 0.006);
  }
  // The Severn River point lies at Annapolis.
  EXPECT_EQ(Frame.GetCellText(2, RouteColTideStation),
            QStringLiteral("Annapolis (US Naval Academy), Severn River, Maryland"));
  // Offset and scale of a point move and scale its station's curve.
  INavRoutePoint* P = Route->GetPoint(2);
  P->SetTideOffset(-3600);
  P->SetTideScale(2);
  double Later = 0;
  ASSERT_TRUE(Tides->FindByGUID(P->GetTideStation())->GetHeight(P->GetETA() + 1.0 / 24, Later));
  EXPECT_NEAR(Number(Frame.GetCellText(2, RouteColTideHeight)), 2 * Later, 0.006);
  EXPECT_EQ(Frame.GetCellText(2, RouteColTideOffset), QStringLiteral("-60"));
  EXPECT_EQ(Frame.GetCellText(2, RouteColTideScale), QStringLiteral("2.0"));
  // A depth that rounds to nothing is no depth below the datum; one that does not keeps its sign.
  P->SetDepthLAT(-0.001);
  EXPECT_EQ(Frame.GetCellText(2, RouteColDepthLAT), QStringLiteral("0.00"));
  P->SetDepthLAT(-0.5);
  EXPECT_EQ(Frame.GetCellText(2, RouteColDepthLAT), QStringLiteral("-0.50"));
}

// The station list: "<no tide station>", then every height station by name; the point's station is
// the one selected, and a choice reaches the point.
TEST_F(RouteGridTides, TheStationListNamesTheHeightStations) {
  QWidget Panel;
  Panel.resize(900, 300);
  auto* Layout = new QVBoxLayout(&Panel);
  auto* Frame = new TFrameRoutes(&Panel, false, nullptr, FEnv.get());
  Layout->addWidget(Frame);
  INavRoute* Route = Chesapeake();
  Frame->SetRoute(Route);
  Panel.show();
  const QStringList Items = Frame->ComboItems(RouteColTideStation);
  ASSERT_GT(Items.size(), 1000);
  EXPECT_EQ(Items[0], QStringLiteral("<no tide station>"));
  const QCollator Collator(UserLocale());
  EXPECT_TRUE(std::is_sorted(Items.begin() + 1, Items.end(),
                             [&](const QString& A, const QString& B) { return Collator.compare(A, B) < 0; }));
  EXPECT_FALSE(Items.contains(QStringLiteral("Chesapeake Bay Bridge, main channel, Chesapeake Bay, Maryland Current")));
  const int Current = Frame->ComboCurrent(2, RouteColTideStation);
  ASSERT_GT(Current, 0);
  EXPECT_EQ(Items[Current], QStringLiteral("Annapolis (US Naval Academy), Severn River, Maryland"));

  QTableView* Grid = Frame->Grid();
  const QModelIndex Cell = Grid->model()->index(2, RouteColTideStation);
  Grid->setCurrentIndex(Cell);
  Grid->edit(Cell);
  auto* Combo = Grid->viewport()->findChild<QComboBox*>();
  ASSERT_TRUE(Combo);
  EXPECT_EQ(Combo->currentIndex(), Current);
  const int Baltimore = int(Items.indexOf(QStringLiteral("Baltimore (Fort McHenry), Maryland")));
  ASSERT_GT(Baltimore, 0);
  Combo->setCurrentIndex(Baltimore);
  QTest::keyClick(Combo, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Frame->GetCellText(2, RouteColTideStation), Items[Baltimore]);
  // "<no tide station>" takes the station away: no tide, no depth.
  Frame->ApplyComboCell(2, RouteColTideStation, 0);
  EXPECT_TRUE(Route->GetPoint(2)->GetTideStation().IsNull());
  EXPECT_EQ(Frame->GetCellText(2, RouteColTideHeight), QStringLiteral("---"));
  EXPECT_EQ(Frame->GetCellText(2, RouteColDepth), QStringLiteral("---"));
}

// Names are sorted as the user's language sorts them, not by their bytes: "Peñuelas" comes among the
// "Pen…" names, before "Pettegrove Point" (by bytes "ñ" comes after every plain letter).
TEST_F(RouteGridTides, TheStationListIsSortedAsTheLanguageSorts) {
  QWidget Host;
  TFrameRoutes Frame(&Host, false, nullptr, FEnv.get());
  Frame.SetRoute(Chesapeake());
  const QString Penuelas = QStringLiteral("Peñuelas (Punta Guayanilla), Puerto Rico");
  for (int Language = 1; Language <= KvLanguageCount; ++Language) {
    SCOPED_TRACE(Language);
    const TLanguageScope Scope(Language);
    const QStringList Items = Frame.ComboItems(RouteColTideStation);
    const QCollator Collator(UserLocale());
    EXPECT_EQ(Collator.locale().name().left(2), LanguageID(Language));
    EXPECT_TRUE(std::is_sorted(Items.begin() + 1, Items.end(),
                               [&](const QString& A, const QString& B) { return Collator.compare(A, B) < 0; }));
    const qsizetype At = Items.indexOf(Penuelas);
    ASSERT_GT(At, 0);
    EXPECT_EQ(Items[At - 1], QStringLiteral("Pensacola, Florida"));
    EXPECT_EQ(Items[At + 1], QStringLiteral("Peoria Point, Doctors Lake, Florida"));
    EXPECT_LT(At, Items.indexOf(QStringLiteral("Pettegrove Point, Dochet Island, Maine")));
  }
}

// Far from every station (the free file covers US waters) the tide columns stay empty and the
// status bar says why.
TEST_F(RouteGridTides, NoStationNearTheRouteIsSaid) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = AddRoute(QStringLiteral("Baltic"), 3);
  Frame.SetRoute(Route);
  Frame.SetTideSource(NavTideSourceDatabase);
  const auto TidePanel = [&] {
    for (const QLabel* L : Frame.findChildren<QLabel*>())
      if (L->text().startsWith(QStringLiteral("Tide: "))) return L->text();
    return QString();
  };
  EXPECT_EQ(TidePanel(), QStringLiteral("Tide: Tide stations (no tide station near the route)"));
  EXPECT_EQ(Frame.GetCellText(1, RouteColTideStation), QStringLiteral("<no tide station>"));
  EXPECT_EQ(Frame.GetCellText(1, RouteColDepth), QStringLiteral("---"));
  Frame.SetTideSource(NavTideSourceNone);
  EXPECT_EQ(TidePanel(), QStringLiteral("Tide: None"));
}

// A route up San Francisco Bay: the free file has no current station there, so the streams are
// not known ("---", never slack water) and the status bar says why.
TEST_F(RouteGridTides, StreamsFarFromAnyCurrentStationAreUnknown) {
  QWidget Host;
  TFrameRoutes Frame(&Host, false, nullptr, FEnv.get());
  INavRoute* Route = SanFrancisco();
  ASSERT_TRUE(Route);
  Frame.SetRoute(Route);
  Frame.SetStreamSource(NavStreamSourceTideDatabase);
  for (int Row = 1; Row < 3; ++Row) {
    EXPECT_EQ(Frame.GetCellText(Row, RouteColStreamDirection), QStringLiteral("---")) << Row;
    EXPECT_EQ(Frame.GetCellText(Row, RouteColStreamRate), QStringLiteral("---")) << Row;
  }
  EXPECT_EQ(Panel(Frame, QStringLiteral("STREAM: ")),
            QStringLiteral("STREAM: Tide stations (no current station with a stream direction near the route)"));
  // The same legs with the streams set by hand show them; with no source, nothing is said.
  Frame.SetStreamSource(NavStreamSourceManual);
  EXPECT_EQ(Frame.GetCellText(1, RouteColStreamRate), QStringLiteral("0.0"));
  EXPECT_EQ(Panel(Frame, QStringLiteral("STREAM: ")), QStringLiteral("STREAM: Manual"));
}

// Through Puget Sound most current stations give no flood or ebb direction; a station that gives
// them lies at the same places (Edmonds, Ballard Locks, Alki Point, Harbor Island West). Each leg
// takes the stream of the nearest station that gives one, and the status bar has nothing to excuse.
TEST_F(RouteGridTides, APugetSoundPassageTakesStationsThatGiveAStream) {
  QWidget Host;
  TFrameRoutes Frame(&Host, false, nullptr, FEnv.get());
  IKvError* Error = nullptr;
  INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(FEnv->UserDatabase->AddRoute(Error), Error);
  ASSERT_TRUE(Route) << Why(Error);
  // Short legs across the four places (their middles are the stations), legs between them.
  const std::pair<double, double> Places[] = {
      {47.80712, -122.44413}, {47.67098, -122.40700}, {47.58368, -122.45175}, {47.58313, -122.36022}};
  for (const auto& [Lat, Lon] : Places)
    for (const double Step : {-0.004, 0.004})
      ASSERT_TRUE(Route->AddPoint({(Lat + Step) * Deg, Lon * Deg, 0}, 100, Error)) << Why(Error);
  Route->SetStartTime(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1)) + 0.5);
  Route->SetStreamSource(NavStreamSourceTideDatabase);
  Frame.SetRoute(Route);
  const ITideStationDatabase* Tides = FEnv->TideStationDatabase();
  for (int Row = 1; Row < Frame.RowCount(); ++Row) {
    SCOPED_TRACE(Row);
    EXPECT_NE(Frame.GetCellText(Row, RouteColStreamDirection), QStringLiteral("---"));
    EXPECT_NE(Frame.GetCellText(Row, RouteColStreamRate), QStringLiteral("---"));
  }
  for (int I = 0; I < 4; ++I) {
    SCOPED_TRACE(I);
    // The station of the short leg: one with directions, at the place, nearest the surface.
    const ITideStation* S = Tides->FindNearest(Places[I].first * Deg, Places[I].second * Deg, 100, true);
    ASSERT_TRUE(S);
    const INavRoutePoint* End = Route->GetPoint(2 * I + 1);
    const TDateTime Middle = Route->GetPoint(2 * I)->GetETA() + End->GetLegDistance() / 2 / End->GetSpeed() / 86400;
    TTideStream Expected;
    ASSERT_TRUE(S->GetStream(Middle, Expected));
    TNavVector Stream;
    ASSERT_TRUE(End->GetStream(Stream));
    EXPECT_NEAR(Stream.Speed, std::abs(Expected.Rate), 0.01 * Knot);
    EXPECT_NEAR(Stream.Direction, Expected.Direction, 1e-6);
  }
  EXPECT_EQ(Tides->FindNearest(Places[2].first * Deg, Places[2].second * Deg, 100, true)->GetName()->View(),
            "Alki Point, 1 mile west of (Depth 76.2ft), Puget Sound, Washington Current");
  EXPECT_EQ(Panel(Frame, QStringLiteral("STREAM: ")), QStringLiteral("STREAM: Tide stations"));
}

// Point Hammond's stream weakens to a few hundredths of a knot with its reference's ebb on
// 3 March 2027: a leg across it leaving at 12:00 UTC meets that weak ebb, not 1.9 kn.
TEST_F(RouteGridTides, ALegAtPointHammondMeetsTheWeakEbb) {
  const ITideStationDatabase* Tides = FEnv->TideStationDatabase();
  const ITideStation* Hammond = nullptr;
  for (int32_t I = 0; I < Tides->GetCount() && !Hammond; ++I)
    if (Tides->GetItem(I)->IsCurrent() && Tides->GetItem(I)->GetName()->View().starts_with("Point Hammond"))
      Hammond = Tides->GetItem(I);
  ASSERT_TRUE(Hammond);
  QWidget Host;
  TFrameRoutes Frame(&Host, false, nullptr, FEnv.get());
  IKvError* Error = nullptr;
  INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(FEnv->UserDatabase->AddRoute(Error), Error);
  ASSERT_TRUE(Route) << Why(Error);
  const double Lat = Hammond->GetLatitude(), Lon = Hammond->GetLongitude();
  ASSERT_TRUE(Route->AddPoint({Lat - 0.5 / 60 * Deg, Lon, 0}, 100, Error)) << Why(Error);
  ASSERT_TRUE(Route->AddPoint({Lat + 0.5 / 60 * Deg, Lon, 0}, 100, Error)) << Why(Error);
  Route->SetStreamSource(NavStreamSourceTideDatabase);
  Route->SetStartTime(QDate(1899, 12, 30).daysTo(QDate(2027, 3, 3)) + 0.5);
  Frame.SetRoute(Route);
  EXPECT_EQ(Tides->FindNearest(Lat, Lon, 100, true), Hammond);
  TNavVector Stream;
  ASSERT_TRUE(Route->GetPoint(1)->GetStream(Stream));
  EXPECT_LT(Stream.Speed, 0.2 * Knot);
  EXPECT_LT(Number(Frame.GetCellText(1, RouteColStreamRate)), 0.25);
}

// Pollock Rip Channel's east end is a subordinate current station: the leg through it meets its stream, which
// between slack and the maximum follows the current tables' rule (checked against the station's
// own slack and maximum around the time the leg's middle is reached).
TEST_F(RouteGridTides, AStreamAtASubordinateStationFollowsTheSineRule) {
  const ITideStationDatabase* Tides = FEnv->WaitForTideStations();
  const ITideStation* Rip = nullptr;
  for (int32_t I = 0; I < Tides->GetCount() && !Rip; ++I) {
    const ITideStation* S = Tides->GetItem(I);
    if (S->IsCurrent() && S->GetName()->View().starts_with("Pollock Rip Channel, east end")) Rip = S;
  }
  ASSERT_TRUE(Rip);
  ASSERT_FALSE(Rip->IsReference());
  QWidget Host;
  TFrameRoutes Frame(&Host, false, nullptr, FEnv.get());
  IKvError* Error = nullptr;
  INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(FEnv->UserDatabase->AddRoute(Error), Error);
  ASSERT_TRUE(Route) << Why(Error);
  // A short leg across the station, so that its middle is the station's place.
  const double Lat = Rip->GetLatitude(), Lon = Rip->GetLongitude();
  ASSERT_TRUE(Route->AddPoint({Lat - 0.5 / 60 * Deg, Lon, 0}, 100, Error)) << Why(Error);
  ASSERT_TRUE(Route->AddPoint({Lat + 0.5 / 60 * Deg, Lon, 0}, 100, Error)) << Why(Error);
  Route->SetStreamSource(NavStreamSourceTideDatabase);
  Frame.SetRoute(Route);
  const INavRoutePoint* End = Route->GetPoint(1);
  const TDateTime Day = QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1));
  const auto Events = Rip->GetEvents(Day, Day + 1);
  int Checked = 0;
  for (size_t I = 0; I + 1 < Events.size(); ++I) {
    const TTideEvent& A = Events[I];
    const TTideEvent& B = Events[I + 1];
    const bool AIsSlack = A.Kind == TTideEventKind::SlackBeforeFlood || A.Kind == TTideEventKind::SlackBeforeEbb;
    const bool BIsSlack = B.Kind == TTideEventKind::SlackBeforeFlood || B.Kind == TTideEventKind::SlackBeforeEbb;
    if (AIsSlack == BIsSlack) continue;
    const TTideEvent& Slack = AIsSlack ? A : B;
    const TTideEvent& Max = AIsSlack ? B : A;
    // Half way from slack to the maximum: sin 45°, 0.71 of the maximum (half a cosine gives 0.50).
    const TDateTime Middle = (Slack.Time + Max.Time) / 2;
    // The leg's stream is met at its middle: the start half the leg's time earlier.
    const double Speed = End->GetSpeed();
    Route->SetStartTime(Middle - (Speed > 0 ? End->GetLegDistance() / 2 / Speed : 0) / 86400);
    TNavVector Stream;
    ASSERT_TRUE(End->GetStream(Stream));
    EXPECT_NEAR(Stream.Speed, std::abs(Max.Value) * std::sin(M_PI / 4), 0.01 * Knot) << I;
    EXPECT_NEAR(Number(Frame.GetCellText(1, RouteColStreamRate)), Stream.Speed / Knot, 0.051) << I;
    ++Checked;
  }
  EXPECT_GE(Checked, 6);
}

// A tide file whose header asks the reader for gigabytes (the header size of Debian's file raised to
// 2·10⁹: 1.9 GB and 25 s before it is found damaged) is refused within the reader's limits while
// the other files load beside it; the route grid never waits for them: it answers while they are
// read, says so, and fills in when they come.
TEST_F(RouteGridTides, AHostileTideFileIsRefusedAndTheGridNeverWaits) {
  QByteArray Bytes = ReadFileBytes(DebianFile);
  const QByteArray Was("[HEADER SIZE] = 4096"), Crafted("[HEADER SIZE] = 2000000000");
  ASSERT_TRUE(Bytes.contains(Was));
  Bytes.replace(Was, Crafted);
  // The ASCII header is padded with zeros to its size: the binary part stays where it was.
  Bytes.remove(4096 - (Crafted.size() - Was.size()), Crafted.size() - Was.size());
  const QString Tides = QDir(KvUserDataFolder()).filePath(QStringLiteral("Tides"));
  ASSERT_TRUE(WriteFileBytes(Tides + QStringLiteral("/crafted.tcd"), Bytes));
  // Every file takes a second more, so that the grid is surely asked while they are read.
  const QString Slow = TestHome() + QStringLiteral("/slow-reader");
  ASSERT_TRUE(WriteFileBytes(Slow, QByteArray("#!/bin/sh\nsleep 1\nexec \"") + HARVEX_BIN_DIR +
                                       "/TideFileReader\" \"$@\"\n"));
  ASSERT_TRUE(QFile::setPermissions(Slow, QFile::ReadOwner | QFile::ExeOwner));
  const QByteArray Reader = qgetenv("HARVEX_TIDE_READER");
  qputenv("HARVEX_TIDE_READER", Slow.toLocal8Bit());
  QElapsedTimer Clock;
  Clock.start();
  MakeEnv();
  qputenv("HARVEX_TIDE_READER", Reader);
  TMessageWatch Watch;
  QWidget Host;
  TFrameRoutes Frame(&Host, false, nullptr, FEnv.get());
  FEnv->OnNavChange = [&Frame](TNavChange& C) { Frame.NavEnvEvent(C); };
  INavRoute* Route = Chesapeake();
  Route->SetStreamSource(NavStreamSourceTideDatabase);
  Frame.SetRoute(Route);
  // Answered while the files are being read: nothing waited for them.
  EXPECT_EQ(Frame.GetCellText(1, RouteColStreamRate), QStringLiteral("---"));
  EXPECT_EQ(Frame.GetCellText(1, RouteColTideStation), QStringLiteral("<no tide station>"));
  EXPECT_EQ(Panel(Frame, QStringLiteral("STREAM: ")),
            QStringLiteral("STREAM: Tide stations (tide stations are being read)"));
  EXPECT_EQ(Panel(Frame, QStringLiteral("Tide: ")),
            QStringLiteral("Tide: Tide stations (tide stations are being read)"));
  EXPECT_TRUE(FEnv->TideStationsLoading());
  EXPECT_EQ(FEnv->RoutePlannerManager->GetTideStationDatabase(), nullptr);

  // They come through the event loop; the crafted file is left out within its limits.
  QTRY_VERIFY_WITH_TIMEOUT(FEnv->RoutePlannerManager->GetTideStationDatabase() != nullptr, 60000);
  // Each file's stations come as soon as it is read; the crafted one is told with the last.
  QTRY_VERIFY_WITH_TIMEOUT(!FEnv->TideStationsLoading(), 60000);
  EXPECT_LT(Clock.elapsed(), 1000 * (1 + 2 * qint64(TideReaderMaxSeconds)));
  const ITideStationDatabase* Db = FEnv->TideStationDatabase();
  ASSERT_EQ(Db->GetLoadErrorCount(), 1);
  EXPECT_NE(Db->GetLoadError(0)->View().find("crafted.tcd"), std::string_view::npos);
  EXPECT_GT(Db->GetCount(), 3000);
  QTRY_COMPARE(Watch.Texts.size(), 1);
  EXPECT_TRUE(Watch.Texts[0].contains(QStringLiteral("crafted.tcd"))) << qPrintable(Watch.Texts[0]);
  // The grid filled in: the streams of the legs near the Bay Bridge's station, no more "being read".
  EXPECT_FALSE(Panel(Frame, QStringLiteral("STREAM: ")).contains(QStringLiteral("being read")));
  int Known = 0;
  for (int Row = 1; Row < Frame.RowCount(); ++Row) Known += Frame.GetCellText(Row, RouteColStreamRate) != "---";
  EXPECT_GT(Known, 0);
}

// The stations of the files read so far do not settle whether a station is near: until the last
// file is read (here the user's, whose read waits), the grid says the stations are being read, then
// that none is near.
TEST_F(RouteGridTides, TheStationsAreBeingReadUntilTheLastFileIs) {
  const QString Tides = QDir(KvUserDataFolder()).filePath(QStringLiteral("Tides"));
  ASSERT_TRUE(QDir().mkpath(Tides));
  ASSERT_TRUE(QFile::copy(DebianFile, Tides + QStringLiteral("/waits.tcd")));
  TWaitingTideReader Reader(QStringLiteral("waits.tcd"));
  ASSERT_TRUE(Reader.Valid());
  MakeEnv();
  QWidget Host;
  TFrameRoutes Frame(&Host, false, nullptr, FEnv.get());
  FEnv->OnNavChange = [&Frame](TNavChange& C) { Frame.NavEnvEvent(C); };
  Frame.SetRoute(AddRoute(QStringLiteral("Baltic"), 3));
  Frame.SetTideSource(NavTideSourceDatabase);
  ASSERT_TRUE(WaitUntil([&] { return FEnv->TideStationDatabase() != nullptr; }));
  ASSERT_TRUE(FEnv->TideStationsLoading());
  EXPECT_GT(FEnv->TideStationDatabase()->GetCount(), 3000);
  EXPECT_EQ(Panel(Frame, QStringLiteral("Tide: ")), QStringLiteral("Tide: Tide stations (tide stations are being read)"));
  Reader.Release();
  ASSERT_TRUE(WaitUntil([&] { return !FEnv->TideStationsLoading(); }));
  EXPECT_EQ(Panel(Frame, QStringLiteral("Tide: ")),
            QStringLiteral("Tide: Tide stations (no tide station near the route)"));
}

TEST_F(RouteGridTides, Pictures) {
  SaveWindowPictures(QStringLiteral("RouteGridTides"), 4, [this]() -> std::unique_ptr<QWidget> {
    auto Panel = std::make_unique<QWidget>();
    Panel->resize(1100, 260);
    auto* Layout = new QVBoxLayout(Panel.get());
    auto* Frame = new TFrameRoutes(Panel.get(), false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    INavRoute* Route = FEnv->RoutePlannerManager->GetCount() ? FEnv->RoutePlannerManager->GetRoute(0) : Chesapeake();
    Frame->SetRoute(Route);
    // The tide columns first, so that the picture shows them.
    QHeaderView* Header = Frame->Grid()->horizontalHeader();
    int To = 1;
    for (int Column : {RouteColName, RouteColDepthLAT, RouteColDepth, RouteColUKC, RouteColTideHeight,
                       RouteColTideStation, RouteColTideOffset, RouteColTideScale, RouteColETA})
      Header->moveSection(Header->visualIndex(Column), To++);
    return Panel;
  });
}

TEST_F(RouteGridTides, UnknownStreamPictures) {
  SaveWindowPictures(QStringLiteral("RouteGridUnknownStreams"), 3, [this]() -> std::unique_ptr<QWidget> {
    auto Panel = std::make_unique<QWidget>();
    Panel->resize(900, 260);
    auto* Layout = new QVBoxLayout(Panel.get());
    auto* Frame = new TFrameRoutes(Panel.get(), false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    INavRoute* Route = FEnv->RoutePlannerManager->GetCount() ? FEnv->RoutePlannerManager->GetRoute(0) : SanFrancisco();
    Route->SetStreamSource(NavStreamSourceTideDatabase);
    Frame->SetRoute(Route);
    QHeaderView* Header = Frame->Grid()->horizontalHeader();
    int To = 1;
    for (int Column : {RouteColName, RouteColStreamDirection, RouteColStreamRate, RouteColSpeed, RouteColTTG,
                       RouteColETA})
      Header->moveSection(Header->visualIndex(Column), To++);
    return Panel;
  });
}

}  // namespace
