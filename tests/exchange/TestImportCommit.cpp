#include <exchange/ImportCommit.h>

#include <core/Harvex4FormatTypes.h>
#include <core/KvLibBinding.h>
#include <core/KvLibCharts.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUtils.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/profiles/KvTxtFormatProfileList.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <tuple>

namespace {

constexpr double Deg = 0.017453292519943295;

// Answers in order; every question and message is kept.
class TScriptedQuestions final : public IImportQuestions {
 public:
  TDuplicateAnswer AskDuplicate(const TDuplicateQuestion& Question) override {
    Asked.push_back(Question);
    if (Answers.empty()) return {TDuplicateAction::Cancel};
    const TDuplicateAnswer A = Answers.front();
    Answers.pop_front();
    return A;
  }
  bool AskContinue(const QString& Message) override {
    Messages << Message;
    if (WhileAsked) WhileAsked();
    return Continue;
  }
  // Called while a question stops the step half way, as a kill there would find it.
  std::function<void()> WhileAsked;
  std::deque<TDuplicateAnswer> Answers;
  std::vector<TDuplicateQuestion> Asked;
  QStringList Messages;
  bool Continue = true;
};

class TImportCommitTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    FUserManager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    FUser = FindWaypointDatabase(FUserManager.get(), QStringLiteral("User"));
    FImportManager = CreateWaypointManagerLike(FUserManager.get());
    FImport = FindWaypointDatabase(FImportManager.get(), QStringLiteral("Import database"));
    FTarget.UserDatabase = FUser;
    FTarget.TracksFolder = FHome + QStringLiteral("/data/Tracks");
    FTarget.LogbookFolder = FHome + QStringLiteral("/data/Logbooks");
    FTarget.TempFolder = FHome + QStringLiteral("/temp");
    QDir().mkpath(FTarget.TracksFolder);
    FWaypoints.reset(WaypointListCreate(0));
    FRoutes.reset(WaypointRouteListCreate(0));
    FRequest = {};
    FQuestions = {};
  }
  void TearDown() override {
    FWaypoints.reset();
    FRoutes.reset();
    FImportManager.reset();
    FUserManager.reset();
    TKvLibTest::TearDown();
  }

  IWaypoint* AddWaypoint(IWaypointDatabase* D, const char* Name, double LatDeg) {
    IKvError* Error = nullptr;
    IWaypoint* W = D->AddWaypoint({LatDeg * Deg, 4 * Deg, 0}, nullptr, Error);
    SetWaypointItemName(W, QString::fromUtf8(Name), Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return W;
  }

  IWaypointRoute* AddRoute(IWaypointDatabase* D, const char* Name, int Points) {
    IKvError* Error = nullptr;
    IWaypointRoute* R = D->AddRoute(Error);
    SetWaypointItemName(R, QString::fromUtf8(Name), Error);
    for (int I = 0; I < Points; ++I) R->AddPoint({(50 + I) * Deg, 3 * Deg, 0}, 50, Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return R;
  }

  QString WriteTrack(const QString& Folder, const QString& FileName, const QString& Name, int Points) {
    TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
    SetNavTrackName(Track.get(), Name);
    IKvError* Error = nullptr;
    for (int I = 0; I < Points; ++I) Track->AddPoint(46000 + I / 1440.0, {52 * Deg + I * 1e-4, 4 * Deg}, Error);
    QDir().mkpath(Folder);
    const QString File = QDir(Folder).filePath(FileName);
    SaveNavTrackToFile(Track.get(), File, Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return File;
  }

  int WaypointsNamed(const char* Name) const {
    int N = 0;
    for (int32_t I = 0; I < FUser->GetWaypointCount(); ++I) N += GetWaypointItemName(FUser->GetWaypoint(I)) == Name;
    return N;
  }

  // A data file holding one logbook of that name.
  TKvPtr<INavBackup> DataFileWithLogbook(const char* Name) {
    IKvError* Error = nullptr;
    TKvPtr<INavLogbook> Book(
        NavLogbookCreate((FHome + QStringLiteral("/source")).toStdString(), 46000, 60, nullptr, Error));
    EXPECT_NE(Book, nullptr) << Why(Error);
    if (!Book) return nullptr;
    Book->SetName(Name);
    Book->Save(Error);
    TKvPtr<IKvStrList> Logbooks(StrListCreate());
    Logbooks->Add(KvStrToString(Book->GetFileName()).toStdString());
    const QString DataFile = FHome + QStringLiteral("/data.hvdb");
    EXPECT_TRUE(NavBackupWrite(DataFile.toStdString(), NavBackupLogbooks, 0, "", nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, Logbooks.get(), nullptr, nullptr, nullptr, nullptr, Error))
        << Why(Error);
    TKvPtr<INavBackup> Backup(NavBackupCreate(DataFile.toStdString(), NavBackupModeImport, nullptr, Error));
    EXPECT_NE(Backup, nullptr) << Why(Error);
    return Backup;
  }

  // A data file holding a chart collection for each name with that many charts; each comes from a
  // store of its own, so that a name may come twice.
  TKvPtr<INavBackup> DataFileWithCollections(const std::vector<std::pair<const char*, int>>& Collections) {
    std::vector<TKvPtr<IZRC2ChartCollectionManager>> Stores;
    TKvPtr<IZRC2ChartCollectionList> List(ZRC2ChartCollectionListCreate());
    for (const auto& [Name, Charts] : Collections) {
      Stores.emplace_back(ZRC2ChartCollectionManagerCreateEmpty());
      IZRC2ChartCollection* C = AddChartCollection(Stores.back().get(), QString::fromUtf8(Name));
      for (int I = 0; I < Charts; ++I) {
        const TGUID Chart = KvCreateGUID();
        C->AddChart(&Chart);
      }
      List->Add(C);
    }
    IKvError* Error = nullptr;
    const QString DataFile = FHome + QStringLiteral("/collections.hvdb");
    EXPECT_TRUE(NavBackupWrite(DataFile.toStdString(), NavBackupCollections, 0, "", nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, List.get(), nullptr, nullptr, Error))
        << Why(Error);
    TKvPtr<INavBackup> Backup(NavBackupCreate(DataFile.toStdString(), NavBackupModeImport, nullptr, Error));
    EXPECT_NE(Backup, nullptr) << Why(Error);
    if (Backup)
      for (int32_t I = 0; I < Backup->GetCollectionCount(); ++I) FRequest.Collections.push_back(Backup->GetCollection(I));
    return Backup;
  }

  // The user's collection store, its file below the user data folder.
  IZRC2ChartCollectionManager* UserCollections() {
    FCollections.reset(ZRC2ChartCollectionManagerCreateEmpty());
    SetChartCollectionFileName(FCollections.get(), FHome + QStringLiteral("/data/Harvex 4.Collections"));
    FTarget.Collections = FCollections.get();
    return FCollections.get();
  }

  // Name and chart count of each collection, as the store holds them and as its file does.
  static QStringList Describe(const IZRC2ChartCollectionManager* Store) {
    QStringList L;
    for (int32_t I = 0; I < Store->GetCount(); ++I)
      L << QStringLiteral("%1 %2").arg(GetChartCollectionName(Store->GetCollection(I))).arg(Store->GetCollection(I)->GetChartCount());
    return L;
  }
  static QStringList DescribeFile(const QString& File) {
    IKvError* Error = nullptr;
    TKvPtr<IZRC2ChartCollectionManager> Saved(CreateChartCollectionManager(File, Error));
    if (!Saved) return {QStringLiteral("unreadable: ") + QString::fromStdString(Why(Error))};
    return Describe(Saved.get());
  }

  TImportSummary Run() {
    FRequest.Waypoints = FWaypoints.get();
    FRequest.Routes = FRoutes.get();
    return RunImportCommit(FRequest, FTarget, FQuestions);
  }

  TKvPtr<IWaypointManager> FUserManager, FImportManager;
  IWaypointDatabase* FUser = nullptr;
  IWaypointDatabase* FImport = nullptr;
  TKvPtr<IWaypointList> FWaypoints;
  TKvPtr<IWaypointRouteList> FRoutes;
  // The tracks folder cannot be made: a file stands where its parent should be.
  void BlockTracksFolder() {
    QFile Blocker(FHome + QStringLiteral("/blocked"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    FTarget.TracksFolder = FHome + QStringLiteral("/blocked/Tracks");
  }

  TImportRequest FRequest;
  TImportTarget FTarget;
  TScriptedQuestions FQuestions;
  TKvPtr<IZRC2ChartCollectionManager> FCollections;
};

struct TDuplicateCase {
  const char* Name;
  TDuplicateAction Action;
  int SameNamed;     // items of the duplicate's name afterwards
  bool NewContents;  // the imported contents are there
  int Counted;       // the summary's count of the kind
};

constexpr TDuplicateCase DuplicateCases[] = {
    {"keep both", TDuplicateAction::AddNew, 2, true, 2},
    {"skip", TDuplicateAction::UseExisting, 1, false, 1},
    {"replace", TDuplicateAction::Overwrite, 1, true, 2},
};

TEST_F(TImportCommitTest, DuplicateWaypoints) {
  for (const TDuplicateCase& C : DuplicateCases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    IWaypoint* Existing = AddWaypoint(FUser, "Harbour", 52);
    const TGUID ExistingGUID = Existing->GetGUID();
    FWaypoints->Add(AddWaypoint(FImport, "Harbour", 53));
    FWaypoints->Add(AddWaypoint(FImport, "Buoy", 54));
    FQuestions.Answers = {{C.Action}};
    const TImportSummary S = Run();
    EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
    ASSERT_EQ(FQuestions.Asked.size(), 1u);
    EXPECT_EQ(FQuestions.Asked[0].Kind, TDuplicateKind::Waypoint);
    EXPECT_EQ(FQuestions.Asked[0].New.Name, "Harbour");
    ASSERT_EQ(FQuestions.Asked[0].Existing.size(), 1u);
    EXPECT_EQ(WaypointsNamed("Harbour"), C.SameNamed);
    EXPECT_EQ(WaypointsNamed("Buoy"), 1);
    EXPECT_EQ(S.Waypoints, C.Counted);
    EXPECT_EQ(S.DuplicatesSkipped, C.Action == TDuplicateAction::UseExisting ? 1 : 0);
    bool Found53 = false;
    for (int32_t I = 0; I < FUser->GetWaypointCount(); ++I)
      Found53 |= std::abs(FUser->GetWaypoint(I)->GetLatitude() - 53 * Deg) < 1e-9;
    EXPECT_EQ(Found53, C.NewContents);
    if (C.Action == TDuplicateAction::Overwrite) {
      // Overwriting keeps the user's item (its GUID, so routes and lists keep pointing at it).
      EXPECT_GE(FUser->FindWaypointByGUID(ExistingGUID), 0);
      EXPECT_DOUBLE_EQ(Existing->GetLatitude(), 53 * Deg);
    }
  }
}

// The question shows positions with hemisphere letters, as everywhere else: south and west too.
TEST_F(TImportCommitTest, DuplicatePositionsCarryHemisphereLetters) {
  AddWaypoint(FUser, "Cape", -0.5);
  IKvError* Error = nullptr;
  IWaypoint* W = FImport->AddWaypoint({-0.5 * Deg, -3.25 * Deg, 0}, nullptr, Error);
  SetWaypointItemName(W, QStringLiteral("Cape"), Error);
  FWaypoints->Add(W);
  FQuestions.Answers = {{TDuplicateAction::UseExisting}};
  Run();
  ASSERT_EQ(FQuestions.Asked.size(), 1u);
  EXPECT_EQ(FQuestions.Asked[0].New.Lines.value(0).toStdString(), "Position: 00° 30.000' S 003° 15.000' W");
  EXPECT_EQ(FQuestions.Asked[0].Existing[0].Lines.value(0).toStdString(), "Position: 00° 30.000' S 004° 00.000' E");
}

TEST_F(TImportCommitTest, DuplicateRoutes) {
  for (const TDuplicateCase& C : DuplicateCases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    AddRoute(FUser, "Trip", 2);
    FRoutes->Add(AddRoute(FImport, "Trip", 3));
    FQuestions.Answers = {{C.Action}};
    const TImportSummary S = Run();
    EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
    ASSERT_EQ(FQuestions.Asked.size(), 1u);
    EXPECT_EQ(FQuestions.Asked[0].Kind, TDuplicateKind::Route);
    ASSERT_EQ(FUser->GetRouteCount(), C.SameNamed);
    bool ThreePoints = false;
    for (int32_t I = 0; I < FUser->GetRouteCount(); ++I) {
      EXPECT_EQ(GetWaypointItemName(FUser->GetRoute(I)), "Trip");
      ThreePoints |= FUser->GetRoute(I)->GetPointCount() == 3;
    }
    EXPECT_EQ(ThreePoints, C.NewContents);
    EXPECT_EQ(S.Routes, C.Counted - 1);
  }
}

// A route through a waypoint that is a duplicate by name: the route goes through the waypoint the
// answer leaves, and never brings a copy of its own along.
TEST_F(TImportCommitTest, ARouteGoesThroughTheWaypointTheDuplicateAnswerLeaves) {
  for (const TDuplicateCase& C : DuplicateCases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    IWaypoint* Existing = AddWaypoint(FUser, "Harbour", 52);
    IWaypoint* Harbour = AddWaypoint(FImport, "Harbour", 53);
    IWaypoint* Buoy = AddWaypoint(FImport, "Buoy", 54);
    IKvError* Error = nullptr;
    IWaypointRoute* Route = FImport->AddRoute(Error);
    SetWaypointItemName(Route, QStringLiteral("Out"), Error);
    Route->InsertPoint(0, Harbour->GetPosition(), 50, Harbour, Error);
    Route->InsertPoint(1, Buoy->GetPosition(), 50, Buoy, Error);
    ASSERT_EQ(Error, nullptr) << Why(Error);
    FWaypoints->Add(Harbour);
    FWaypoints->Add(Buoy);
    FRoutes->Add(Route);
    FQuestions.Answers = {{C.Action}};
    const TImportSummary S = Run();
    EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
    EXPECT_EQ(FQuestions.Asked.size(), 1u);
    EXPECT_EQ(WaypointsNamed("Harbour"), C.SameNamed);
    EXPECT_EQ(WaypointsNamed("Buoy"), 1);
    ASSERT_EQ(FUser->GetRouteCount(), 1);
    const IWaypoint* First = FUser->GetRoute(0)->GetPoint(0)->GetWaypoint();
    ASSERT_NE(First, nullptr);
    if (C.Action == TDuplicateAction::AddNew)
      EXPECT_NE(First, Existing);
    else
      EXPECT_EQ(First, Existing);
    EXPECT_NEAR(First->GetLatitude(), (C.NewContents ? 53 : 52) * Deg, 1e-9);
  }
}

TEST_F(TImportCommitTest, DuplicateTracks) {
  for (const TDuplicateCase& C : DuplicateCases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    const QString Existing = WriteTrack(FTarget.TracksFolder, QStringLiteral("Day 1.trk"), QStringLiteral("Day 1"), 2);
    FRequest.TrackFiles << WriteTrack(FHome + QStringLiteral("/gpx"), QStringLiteral("t1.trk"), QStringLiteral("Day 1"), 5);
    FQuestions.Answers = {{C.Action}};
    const TImportSummary S = Run();
    EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
    ASSERT_EQ(FQuestions.Asked.size(), 1u);
    EXPECT_EQ(FQuestions.Asked[0].Kind, TDuplicateKind::Track);
    const QStringList Files = QDir(FTarget.TracksFolder).entryList({QStringLiteral("*.trk")}, QDir::Files);
    EXPECT_EQ(Files.size(), C.SameNamed) << Files.join(',').toStdString();
    EXPECT_EQ(S.Tracks, C.Counted - 1);
    bool FivePoints = false;
    for (const QString& F : Files) {
      IKvError* Error = nullptr;
      TKvPtr<INavTrack> T = CreateNavTrackFromFile(QDir(FTarget.TracksFolder).filePath(F), Error);
      ASSERT_NE(T, nullptr) << Why(Error);
      FivePoints |= T->GetPointCount() == 5;
      if (C.Action == TDuplicateAction::AddNew && T->GetPointCount() == 5) {
        EXPECT_EQ(GetNavTrackName(T.get()), "Day 1 (2)");
      }
    }
    EXPECT_EQ(FivePoints, C.NewContents);
    EXPECT_TRUE(QFileInfo::exists(Existing));
  }
}

TEST_F(TImportCommitTest, AnIdenticalTrackIsNotAskedAbout) {
  WriteTrack(FTarget.TracksFolder, QStringLiteral("Day 1.trk"), QStringLiteral("Day 1"), 3);
  FRequest.TrackFiles << WriteTrack(FHome + QStringLiteral("/gpx"), QStringLiteral("t1.trk"), QStringLiteral("Day 1"), 3);
  const TImportSummary S = Run();
  EXPECT_TRUE(FQuestions.Asked.empty());
  EXPECT_EQ(S.TracksAlreadyThere, 1);
  EXPECT_EQ(S.Tracks, 0);
}

TEST_F(TImportCommitTest, ApplyToAllAsksOncePerKind) {
  AddWaypoint(FUser, "A", 50);
  AddWaypoint(FUser, "B", 51);
  AddWaypoint(FUser, "C", 52);
  for (const char* Name : {"A", "B", "C"}) FWaypoints->Add(AddWaypoint(FImport, Name, 60));
  AddRoute(FUser, "R", 2);
  FRoutes->Add(AddRoute(FImport, "R", 4));
  FQuestions.Answers = {{TDuplicateAction::UseExisting, 0, true}, {TDuplicateAction::AddNew}};
  const TImportSummary S = Run();
  EXPECT_FALSE(S.Aborted);
  ASSERT_EQ(FQuestions.Asked.size(), 2u);  // once for the waypoints, once for the route
  EXPECT_EQ(FQuestions.Asked[1].Kind, TDuplicateKind::Route);
  EXPECT_EQ(FUser->GetWaypointCount(), 3);
  EXPECT_EQ(FUser->GetRouteCount(), 2);
  EXPECT_EQ(S.Waypoints, 0);
  // The summary counts every waypoint left out, also those the answer for all decided.
  EXPECT_EQ(S.DuplicatesSkipped, 3);
  EXPECT_TRUE(S.Text().endsWith(QStringLiteral("3 item(s) skipped: already there under the same name.")))
      << S.Text().toStdString();
}

TEST_F(TImportCommitTest, SeveralExistingOnesAreListedAndTheChosenOneIsReplaced) {
  AddWaypoint(FUser, "Buoy", 50);
  IWaypoint* Second = AddWaypoint(FUser, "Buoy", 51);
  FWaypoints->Add(AddWaypoint(FImport, "Buoy", 60));
  FQuestions.Answers = {{TDuplicateAction::Overwrite, 1}};
  Run();
  ASSERT_EQ(FQuestions.Asked.size(), 1u);
  EXPECT_EQ(FQuestions.Asked[0].Existing.size(), 2u);
  EXPECT_EQ(FUser->GetWaypointCount(), 2);
  EXPECT_DOUBLE_EQ(Second->GetLatitude(), 60 * Deg);
}

TEST_F(TImportCommitTest, CancellingAQuestionWritesNothing) {
  AddWaypoint(FUser, "Z", 50);
  FWaypoints->Add(AddWaypoint(FImport, "New one", 60));
  FWaypoints->Add(AddWaypoint(FImport, "Z", 61));
  FRequest.TrackFiles << WriteTrack(FHome + QStringLiteral("/gpx"), QStringLiteral("t1.trk"), QStringLiteral("T"), 3);
  FQuestions.Answers = {{TDuplicateAction::Cancel}};
  const TImportSummary S = Run();
  EXPECT_TRUE(S.Aborted);
  EXPECT_EQ(FUser->GetWaypointCount(), 1);
  EXPECT_TRUE(QDir(FTarget.TracksFolder).isEmpty());
  EXPECT_TRUE(S.Text().startsWith("Import aborted."));
}

TEST_F(TImportCommitTest, GroupsMergeIntoTheExistingGroup) {
  IKvError* Error = nullptr;
  IWaypointGroup* UserGroup = FUser->AddGroup(Error);
  SetWaypointItemName(UserGroup, QStringLiteral("Coast"), Error);
  IWaypointGroup* ImportGroup = FImport->AddGroup(Error);
  SetWaypointItemName(ImportGroup, QStringLiteral("Coast"), Error);
  IWaypoint* W = AddWaypoint(FImport, "Light", 55);
  ImportGroup->AddWaypoint(W, Error);
  FWaypoints->Add(W);
  TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
  Groups->Add(ImportGroup);
  FRequest.Groups = Groups.get();
  FQuestions.Answers = {{TDuplicateAction::Merge}};
  const TImportSummary S = Run();
  EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
  EXPECT_EQ(FUser->GetGroupCount(), 1);
  EXPECT_EQ(UserGroup->GetWaypointCount(), 1);
  EXPECT_EQ(S.Groups, 1);
}

enum class TOneNameKind { Route, Waypoint, Group, Type, Track, Profile };
enum class TOneNameAnswer {
  OverwriteEach,
  OverwriteForAll,
  UseExistingEach,
  UseExistingForAll,
  MergeEach,
  MergeForAll
};
using TOneNameCase = std::tuple<TOneNameKind, int, int, TOneNameAnswer>;  // kind, in the file, at home, answer

// Items of one name ("Street"), several in the file and one to three in the user data, every
// question answered alike with its preselected row, or once for all. Only an overwrite takes a
// user's item for one item of the file: each question lists the user's items that no item of the
// file overwrote, the next one free first. Overwritten, every item of the file lands once (on the
// user's item of its place, or, when none is left, as a new one, unasked and told), none of the
// user's items is written twice, and those left unpaired are unchanged. Kept ("use the existing")
// or merged into (groups), every item of the file is asked about and goes to the user's item the
// answer names; nothing is added that the user refused.
class TOneNameTest : public TImportCommitTest {
 protected:
  // One of the user's items, or one of the file's, as the test tells them apart: Key names the
  // item (the object and its GUID, a track's file, a profile), Mark what it holds.
  struct TSeen {
    QString Key, Mark;
  };

  // An item of the kind named "Street" with its mark, in the user data (Home) or in the file: a
  // waypoint at Mark degrees of latitude, a route whose first point lies there, a group whose one
  // member is the waypoint "m<Mark>", a type of text size Mark given to the waypoint "m<Mark>" of
  // the file, a track of Mark points, a waypoint profile of Mark header lines.
  void AddMarked(bool Home, TOneNameKind Kind, int Mark) {
    IKvError* Error = nullptr;
    IWaypointDatabase* D = Home ? FUser : FImport;
    const QByteArray Member = QStringLiteral("m%1").arg(Mark).toUtf8();
    switch (Kind) {
      case TOneNameKind::Waypoint: {
        IWaypoint* W = AddWaypoint(D, "Street", Mark);
        if (!Home) FWaypoints->Add(W);
        break;
      }
      case TOneNameKind::Route: {
        IWaypointRoute* R = D->AddRoute(Error);
        SetWaypointItemName(R, QStringLiteral("Street"), Error);
        R->AddPoint({Mark * Deg, 3 * Deg, 0}, 50, Error);
        R->AddPoint({Mark * Deg, 4 * Deg, 0}, 50, Error);
        if (!Home) FRoutes->Add(R);
        break;
      }
      case TOneNameKind::Group: {
        IWaypointGroup* G = D->AddGroup(Error);
        SetWaypointItemName(G, QStringLiteral("Street"), Error);
        IWaypoint* W = AddWaypoint(D, Member.constData(), Mark);
        G->AddWaypoint(W, Error);
        if (!Home) {
          FWaypoints->Add(W);
          FGroups->Add(G);
        }
        break;
      }
      case TOneNameKind::Type: {
        TKvPtr<IBmp32> Icon(Bmp32Create(16, 16, 0));
        const TWaypointLabelFont Font;
        IWaypointType* T = D->AddType(Icon.get(), nullptr, false, 7.5f, 7.5f, Font, Font, Font, Error);
        SetWaypointItemName(T, QStringLiteral("Street"), Error);
        T->SetMainTextSize(Mark, Error);
        if (!Home) {
          IWaypoint* W = AddWaypoint(D, Member.constData(), Mark);
          W->SetType(T, Error);
          FWaypoints->Add(W);
          FTypes->Add(T);
        }
        break;
      }
      case TOneNameKind::Track:
        if (Home)
          FHomeTracks << WriteTrack(FTarget.TracksFolder, QStringLiteral("h%1.trk").arg(Mark), QStringLiteral("Street"),
                                    Mark);
        else
          FRequest.TrackFiles << WriteTrack(FHome + QStringLiteral("/gpx"), QStringLiteral("f%1.trk").arg(Mark),
                                            QStringLiteral("Street"), Mark);
        break;
      case TOneNameKind::Profile:
        TxtFormatProfileManagerAddProfile(Home ? FUserProfiles.get() : FFileProfiles.get(), QStringLiteral("Street"))
            ->SetHeaderLines(Mark);
        break;
    }
    EXPECT_EQ(Error, nullptr) << Why(Error);
  }

  // The file's profiles as a data file holds them, one item each.
  void StoreFileProfiles() {
    TKvPtr<ITxtFormatProfileList> List(TxtFormatProfileListCreate());
    for (int32_t I = 0; I < FFileProfiles->GetCount(); ++I)
      if (!FFileProfiles->GetProfile(I)->IsDefault()) List->Add(FFileProfiles->GetProfile(I));
    IKvError* Error = nullptr;
    const QString DataFile = FHome + QStringLiteral("/profiles.hvdb");
    ASSERT_TRUE(NavBackupWrite(DataFile.toStdString(), NavBackupWaypointProfiles, 0, "", nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, List.get(), Error))
        << Why(Error);
    FBackup.reset(NavBackupCreate(DataFile.toStdString(), NavBackupModeImport, nullptr, Error));
    ASSERT_NE(FBackup, nullptr) << Why(Error);
    for (int32_t I = 0; I < FBackup->GetWaypointProfileCount(); ++I)
      FRequest.WaypointProfiles.push_back(FBackup->GetWaypointProfile(I));
  }

  // The mark of an item of the waypoint data as the user database holds it now; a group's: its
  // members' names.
  static QString MarkOf(const IWaypointItem* Item) {
    switch (Item->GetItemKind()) {
      case TWaypointItemKind::Waypoint:
        return QString::number(std::lround(static_cast<const IWaypoint*>(Item)->GetLatitude() / Deg));
      case TWaypointItemKind::Route:
        return QString::number(std::lround(static_cast<const IWaypointRoute*>(Item)->GetPoint(0)->GetLatitude() / Deg));
      case TWaypointItemKind::Group: {
        const auto* G = static_cast<const IWaypointGroup*>(Item);
        QStringList Members;
        for (int32_t I = 0; I < G->GetWaypointCount(); ++I) Members << GetWaypointItemName(G->GetWaypoint(I));
        Members.sort();
        return Members.join(QLatin1Char('+'));
      }
      case TWaypointItemKind::Type:
        return QString::number(static_cast<const IWaypointType*>(Item)->GetMainTextSize());
    }
    return {};
  }

  // The user's items of the kind named "Street" (a track also "Street (n)"), in the user's order:
  // the database's, the profile manager's, the track folder's by file name.
  std::vector<TSeen> UserItems(TOneNameKind Kind) const {
    std::vector<TSeen> Items;
    const auto Take = [&](const IWaypointItem* I) {
      if (GetWaypointItemName(I) == QStringLiteral("Street"))
        Items.push_back({QStringLiteral("%1 %2").arg(quintptr(I)).arg(GUIDToStr(I->GetGUID())), MarkOf(I)});
    };
    switch (Kind) {
      case TOneNameKind::Waypoint:
        for (int32_t I = 0; I < FUser->GetWaypointCount(); ++I) Take(FUser->GetWaypoint(I));
        break;
      case TOneNameKind::Route:
        for (int32_t I = 0; I < FUser->GetRouteCount(); ++I) Take(FUser->GetRoute(I));
        break;
      case TOneNameKind::Group:
        for (int32_t I = 0; I < FUser->GetGroupCount(); ++I) Take(FUser->GetGroup(I));
        break;
      case TOneNameKind::Type:
        for (int32_t I = 0; I < FUser->GetTypeCount(); ++I) Take(FUser->GetType(I));
        break;
      case TOneNameKind::Track:
        for (const QFileInfo& F :
             QDir(FTarget.TracksFolder)
                 .entryInfoList({QStringLiteral("*.trk")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
          IKvError* Error = nullptr;
          TKvPtr<INavTrack> T = CreateNavTrackFromFile(F.filePath(), Error);
          EXPECT_NE(T, nullptr) << Why(Error);
          if (T && GetNavTrackName(T.get()).startsWith(QStringLiteral("Street")))
            Items.push_back({F.filePath(), QString::number(T->GetPointCount())});
        }
        break;
      case TOneNameKind::Profile:
        for (int32_t I = 0; I < FUserProfiles->GetCount(); ++I) {
          const ITxtFormatProfile* P = FUserProfiles->GetProfile(I);
          if (!P->IsDefault() && TxtFormatProfileGetName(P) == QStringLiteral("Street"))
            Items.push_back({QString::number(quintptr(P)), QString::number(P->GetHeaderLines())});
        }
        break;
    }
    return Items;
  }

  // The marks of the types of the file's waypoints "m<mark>" as the user database holds them.
  QString TypesOfTheFilesWaypoints() const {
    QStringList Types;
    for (int32_t I = 0; I < FUser->GetWaypointCount(); ++I) {
      const IWaypoint* W = FUser->GetWaypoint(I);
      Types << GetWaypointItemName(W) + QLatin1Char(':') + MarkOf(W->GetType());
    }
    return Types.join(' ');
  }

  TKvPtr<IWaypointGroupList> FGroups{WaypointGroupListCreate(0)};
  TKvPtr<IWaypointTypeList> FTypes{WaypointTypeListCreate(0)};
  TKvPtr<ITxtFormatProfileManager> FUserProfiles{TxtFormatProfileManagerCreateEmpty()};
  TKvPtr<ITxtFormatProfileManager> FFileProfiles{TxtFormatProfileManagerCreateEmpty()};
  TKvPtr<INavBackup> FBackup;
  QStringList FHomeTracks;
};

class ItemsOfOneName : public TOneNameTest, public ::testing::WithParamInterface<TOneNameCase> {};

TEST_P(ItemsOfOneName, EachItemOfTheFileLandsOnceAndNoneOfTheUsersIsWrittenTwice) {
  const auto [Kind, InFile, AtHome, Answer] = GetParam();
  const bool Overwrite = Answer == TOneNameAnswer::OverwriteEach || Answer == TOneNameAnswer::OverwriteForAll;
  const bool Merge = Answer == TOneNameAnswer::MergeEach || Answer == TOneNameAnswer::MergeForAll;
  const bool ForAll = Answer == TOneNameAnswer::OverwriteForAll || Answer == TOneNameAnswer::UseExistingForAll ||
                      Answer == TOneNameAnswer::MergeForAll;
  const bool Grouped = Kind == TOneNameKind::Group;
  const auto Mark = [Grouped](int M) { return Grouped ? QStringLiteral("m%1").arg(M) : QString::number(M); };
  // The user's items marked 11, 12, ..., the file's 21, 22, ...
  for (int I = 1; I <= AtHome; ++I) AddMarked(true, Kind, 10 + I);
  for (int I = 1; I <= InFile; ++I) AddMarked(false, Kind, 20 + I);
  if (Kind == TOneNameKind::Profile) {
    ASSERT_NO_FATAL_FAILURE(StoreFileProfiles());
    SetTxtFormatProfileManagerFileName(FUserProfiles.get(), FHome + QStringLiteral("/data/Harvex 4.ProfilesWPT"));
    FTarget.WaypointProfiles = FUserProfiles.get();
  }
  FRequest.Groups = FGroups.get();
  FRequest.Types = FTypes.get();
  const std::vector<TSeen> Home = UserItems(Kind);
  ASSERT_EQ(Home.size(), size_t(AtHome));
  const int Paired = std::min(InFile, AtHome);
  const TDuplicateAction Action = Overwrite ? TDuplicateAction::Overwrite
                                  : Merge   ? TDuplicateAction::Merge
                                            : TDuplicateAction::UseExisting;
  const int Asked = ForAll ? 1 : Overwrite ? Paired : InFile;
  for (int I = 0; I < Asked; ++I) FQuestions.Answers.push_back({Action, 0, ForAll});

  const TImportSummary S = Run();
  EXPECT_FALSE(S.Aborted) << S.Error.toStdString();

  // Each question listed the user's items not overwritten, the next one free first.
  ASSERT_EQ(FQuestions.Asked.size(), size_t(Asked));
  for (size_t K = 0; K < FQuestions.Asked.size(); ++K)
    EXPECT_EQ(FQuestions.Asked[K].Existing.size(), size_t(AtHome) - (Overwrite ? K : 0));
  EXPECT_TRUE(FQuestions.Answers.empty());

  // The user's items stay where they were, under their GUIDs; the file's items left over follow.
  const std::vector<TSeen> After = UserItems(Kind);
  ASSERT_EQ(After.size(), size_t(Overwrite ? AtHome + InFile - Paired : AtHome));
  QStringList Marks, Expected;
  for (int I = 0; I < int(After.size()); ++I) {
    Marks << After[size_t(I)].Mark;
    if (I < AtHome) {
      EXPECT_EQ(After[size_t(I)].Key, Home[size_t(I)].Key);
      if (Overwrite)
        Expected << Mark(I < Paired ? 21 + I : 11 + I);
      else if (Grouped && I == 0) {  // a group kept or merged into takes the copies of the new ones' waypoints
        QStringList Members = {Mark(11)};
        for (int K = 1; K <= InFile; ++K) Members << Mark(20 + K);
        Expected << Members.join('+');
      } else
        Expected << Mark(11 + I);
    } else {
      for (const TSeen& H : Home) EXPECT_NE(After[size_t(I)].Key, H.Key);
      Expected << Mark(21 + I - AtHome + Paired);
    }
  }
  EXPECT_EQ(Marks.join(' ').toStdString(), Expected.join(' ').toStdString());
  if (Kind == TOneNameKind::Type) {
    // Each waypoint of the file follows what became of its type.
    QStringList Types;
    for (int K = 1; K <= InFile; ++K) Types << QStringLiteral("m%1:%2").arg(20 + K).arg(Overwrite ? 20 + K : 11);
    EXPECT_EQ(TypesOfTheFilesWaypoints().toStdString(), Types.join(' ').toStdString());
  }

  // The counts told.
  const int Counted = Kind == TOneNameKind::Route      ? S.Routes
                      : Kind == TOneNameKind::Waypoint ? S.Waypoints
                      : Kind == TOneNameKind::Group    ? S.Groups
                      : Kind == TOneNameKind::Type     ? S.Types
                      : Kind == TOneNameKind::Track    ? S.Tracks
                                                       : S.WaypointProfiles;
  EXPECT_EQ(Counted, Overwrite || Merge ? InFile : 0);
  EXPECT_EQ(S.DuplicatesSkipped, Overwrite || Merge ? 0 : InFile);
  EXPECT_EQ(S.AddedBesideTaken, Overwrite ? InFile - Paired : 0);
  const QString Beside = QStringLiteral(
                             "%1 item(s) added as new: each item of the same name in the user data already "
                             "stands for another item of this import.")
                             .arg(InFile - Paired);
  EXPECT_EQ(S.Text().contains(Beside), Overwrite && InFile > Paired) << S.Text().toStdString();
  if (Kind == TOneNameKind::Group || Kind == TOneNameKind::Type) {
    EXPECT_EQ(S.Waypoints, InFile);  // every waypoint of the file came new
  }
}

std::string OneNameCaseName(const ::testing::TestParamInfo<TOneNameCase>& Info) {
  const auto [Kind, InFile, AtHome, Answer] = Info.param;
  const char* Kinds[] = {"Routes", "Waypoints", "Groups", "Types", "Tracks", "Profiles"};
  const char* Answers[] = {"OverwriteEach",        "OverwriteForAll", "UseTheExistingEach",
                           "UseTheExistingForAll", "MergeEach",       "MergeForAll"};
  return std::string(Kinds[int(Kind)]) + "_" + std::to_string(InFile) + "InTheFile_" + std::to_string(AtHome) +
         "AtHome_" + Answers[int(Answer)];
}

// Every kind with every answer it offers: "Merge" ("Add the waypoints ... to the existing group")
// only for groups.
std::vector<TOneNameCase> OneNameCases() {
  using K = TOneNameKind;
  using A = TOneNameAnswer;
  std::vector<TOneNameCase> Cases;
  for (const K Kind : {K::Route, K::Waypoint, K::Group, K::Type, K::Track, K::Profile})
    for (const int InFile : {2, 3})
      for (const int AtHome : {1, 2, 3})
        for (const A Answer : {A::OverwriteEach, A::OverwriteForAll, A::UseExistingEach, A::UseExistingForAll,
                               A::MergeEach, A::MergeForAll})
          if (Kind == K::Group || (Answer != A::MergeEach && Answer != A::MergeForAll))
            Cases.emplace_back(Kind, InFile, AtHome, Answer);
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ItemsOfOneName, ::testing::ValuesIn(OneNameCases()), OneNameCaseName);

// Tracks and profiles of one name, the same file imported twice, the second time answered
// alike: the home ends as the first import left it, with nothing lost and no copy more. A track
// equal to one of the user's is that track, whatever "(n)" the folder gave it: nothing is asked
// or written. Profiles pair one for one; the count told is what was written.
using TTwiceCase = std::tuple<TOneNameKind, TOneNameAnswer>;
class OneNameImportedTwice : public TOneNameTest, public ::testing::WithParamInterface<TTwiceCase> {};

TEST_P(OneNameImportedTwice, LeavesTheHomeAsTheFirstImportDid) {
  const auto [Kind, Answer] = GetParam();
  const bool Overwrite = Answer == TOneNameAnswer::OverwriteEach || Answer == TOneNameAnswer::OverwriteForAll;
  const bool ForAll = Answer == TOneNameAnswer::OverwriteForAll || Answer == TOneNameAnswer::UseExistingForAll;
  for (int I = 1; I <= 3; ++I) AddMarked(false, Kind, 20 + I);
  if (Kind == TOneNameKind::Profile) {
    ASSERT_NO_FATAL_FAILURE(StoreFileProfiles());
    SetTxtFormatProfileManagerFileName(FUserProfiles.get(), FHome + QStringLiteral("/data/Harvex 4.ProfilesWPT"));
    FTarget.WaypointProfiles = FUserProfiles.get();
  }
  const TImportSummary First = Run();
  EXPECT_FALSE(First.Aborted) << First.Error.toStdString();
  EXPECT_TRUE(FQuestions.Asked.empty());
  const std::vector<TSeen> Imported = UserItems(Kind);
  QStringList Names;
  if (Kind == TOneNameKind::Track) {
    for (const QString& F : QDir(FTarget.TracksFolder).entryList({QStringLiteral("*.trk")}, QDir::Files, QDir::Name))
      Names << F;
    EXPECT_EQ(Names.join(" | ").toStdString(), "Street (2).trk | Street (3).trk | Street.trk");
  }
  ASSERT_EQ(Imported.size(), 3u);

  const TDuplicateAction Action = Overwrite ? TDuplicateAction::Overwrite : TDuplicateAction::UseExisting;
  const int Asked = Kind == TOneNameKind::Track ? 0 : ForAll ? 1 : 3;
  FQuestions = {};
  for (int I = 0; I < (ForAll ? 1 : 3); ++I) FQuestions.Answers.push_back({Action, 0, ForAll});
  const TImportSummary Second = Run();
  EXPECT_FALSE(Second.Aborted) << Second.Error.toStdString();
  ASSERT_EQ(FQuestions.Asked.size(), size_t(Asked));
  for (size_t K = 0; K < FQuestions.Asked.size(); ++K)
    EXPECT_EQ(FQuestions.Asked[K].Existing.size(), 3 - (Overwrite ? K : 0));

  const std::vector<TSeen> After = UserItems(Kind);
  ASSERT_EQ(After.size(), Imported.size());
  for (size_t I = 0; I < After.size(); ++I) {
    EXPECT_EQ(After[I].Key, Imported[I].Key);
    EXPECT_EQ(After[I].Mark, Imported[I].Mark);
  }
  if (Kind == TOneNameKind::Track) {
    EXPECT_EQ(QDir(FTarget.TracksFolder).entryList({QStringLiteral("*.trk")}, QDir::Files, QDir::Name), Names);
    EXPECT_EQ(Second.Tracks, 0);
    EXPECT_EQ(Second.TracksAlreadyThere, 3);
    EXPECT_EQ(Second.Text().toStdString(), "Import completed.\r\n3 track(s) already in the track folder.");
  } else {
    EXPECT_EQ(Second.WaypointProfiles, Overwrite ? 3 : 0);
    EXPECT_EQ(Second.Text().toStdString(),
              Overwrite ? "Import completed.\r\n3 waypoint profile(s) imported."
                        : "Import completed.\r\n3 item(s) skipped: already there under the same name.");
    IKvError* Error = nullptr;
    TKvPtr<ITxtFormatProfileManager> Saved =
        LoadTxtFormatProfileManager(FHome + QStringLiteral("/data/Harvex 4.ProfilesWPT"), Error);
    ASSERT_NE(Saved, nullptr) << Why(Error);
    QStringList Lines;
    for (int32_t I = 0; I < Saved->GetCount(); ++I)
      if (!Saved->GetProfile(I)->IsDefault())
        Lines << TxtFormatProfileGetName(Saved->GetProfile(I)) + QLatin1Char(' ') +
                     QString::number(Saved->GetProfile(I)->GetHeaderLines());
    EXPECT_EQ(Lines.join(", ").toStdString(), "Street 21, Street 22, Street 23");
  }
}

std::string TwiceCaseName(const ::testing::TestParamInfo<TTwiceCase>& Info) {
  const auto [Kind, Answer] = Info.param;
  return std::string(Kind == TOneNameKind::Track ? "Tracks_" : "Profiles_") +
         (Answer == TOneNameAnswer::OverwriteEach     ? "OverwriteEach"
          : Answer == TOneNameAnswer::OverwriteForAll ? "OverwriteForAll"
                                                      : "UseTheExistingEach");
}

INSTANTIATE_TEST_SUITE_P(Table, OneNameImportedTwice,
                         ::testing::Combine(::testing::Values(TOneNameKind::Track, TOneNameKind::Profile),
                                            ::testing::Values(TOneNameAnswer::OverwriteEach,
                                                              TOneNameAnswer::OverwriteForAll,
                                                              TOneNameAnswer::UseExistingEach)),
                         TwiceCaseName);

// Tracks the folder gave a number to are those of the file: a track equal to the user's "Street
// (2)" is that track, and the other track of the file, answered "Overwrite", may not take it: it
// overwrites the user's "Street" when that is left, and comes as new when not.
TEST_F(TOneNameTest, ATrackEqualToOneOfTheUsersIsThatTrackWhateverItsNumber) {
  for (const bool StreetLeft : {true, false}) {
    SCOPED_TRACE(StreetLeft ? "the user's Street is left" : "the user's Street is gone");
    TearDown();
    SetUp();
    FRequest.TrackFiles << WriteTrack(FHome + QStringLiteral("/gpx"), QStringLiteral("a.trk"), QStringLiteral("Street"),
                                      5)
                        << WriteTrack(FHome + QStringLiteral("/gpx"), QStringLiteral("b.trk"), QStringLiteral("Street"),
                                      7);
    // The user's copy of the second one, numbered by an earlier import; and another "Street".
    WriteTrack(FTarget.TracksFolder, QStringLiteral("Street (2).trk"), QStringLiteral("Street (2)"), 7);
    if (StreetLeft) WriteTrack(FTarget.TracksFolder, QStringLiteral("Street.trk"), QStringLiteral("Street"), 3);
    FQuestions.Answers = {{TDuplicateAction::Overwrite, 0, true}};
    const TImportSummary S = Run();
    EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
    ASSERT_EQ(FQuestions.Asked.size(), StreetLeft ? 1u : 0u);
    if (StreetLeft) {
      ASSERT_EQ(FQuestions.Asked[0].Existing.size(), 1u);
      EXPECT_EQ(FQuestions.Asked[0].Existing[0].Lines.value(2).toStdString(), "Points: 3");
    }
    QStringList Found;
    for (const QFileInfo& F :
         QDir(FTarget.TracksFolder).entryInfoList({QStringLiteral("*.trk")}, QDir::Files, QDir::Name)) {
      IKvError* Error = nullptr;
      TKvPtr<INavTrack> T = CreateNavTrackFromFile(F.filePath(), Error);
      ASSERT_NE(T, nullptr) << Why(Error);
      Found << QStringLiteral("%1: %2 %3").arg(F.fileName(), GetNavTrackName(T.get())).arg(T->GetPointCount());
    }
    EXPECT_EQ(Found.join(" | ").toStdString(), "Street (2).trk: Street (2) 7 | Street.trk: Street 5");
    EXPECT_EQ(S.TracksAlreadyThere, 1);
    EXPECT_EQ(S.Tracks, 1);
    EXPECT_EQ(S.AddedBesideTaken, 0);
  }
}

// An item of the file whose GUID the user database holds, kept ("use the existing"), and another
// of its name answered "Overwrite": the other overwrites the user's item, and the first stands
// for it; nothing is added, whichever comes first in the file.
TEST_F(TImportCommitTest, AnItemKeptForItsGUIDMayBeOverwrittenByAnotherOfItsName) {
  for (const bool OtherFirst : {true, false}) {
    SCOPED_TRACE(OtherFirst ? "the other first" : "the other last");
    TearDown();
    SetUp();
    IWaypoint* Harbour = AddWaypoint(FUser, "Harbour", 11);
    TKvPtr<IWaypointList> Own(WaypointListCreate(0));
    Own->Add(Harbour);
    TWaypointCopyItems Copy;
    Copy.Waypoints = Own.get();
    IKvError* Error = nullptr;
    if (OtherFirst) FWaypoints->Add(AddWaypoint(FImport, "Harbour", 21));
    FImport->CopyItems(Copy, Error);
    ASSERT_EQ(Error, nullptr) << Why(Error);
    IWaypoint* Again = FImport->GetWaypoint(FImport->FindWaypointByGUID(Harbour->GetGUID()));
    Again->SetLatitude(12 * Deg, Error);
    FWaypoints->Add(Again);
    if (!OtherFirst) FWaypoints->Add(AddWaypoint(FImport, "Harbour", 21));
    // A route through the kept one goes through the user's.
    IWaypointRoute* Route = FImport->AddRoute(Error);
    SetWaypointItemName(Route, QStringLiteral("Out"), Error);
    Route->InsertPoint(0, Again->GetPosition(), 50, Again, Error);
    Route->AddPoint({30 * Deg, 3 * Deg, 0}, 50, Error);
    FRoutes->Add(Route);
    ASSERT_EQ(Error, nullptr) << Why(Error);
    FQuestions.Answers = {{TDuplicateAction::UseExisting}, {TDuplicateAction::Overwrite}};
    const TImportSummary S = Run();
    EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
    ASSERT_EQ(FQuestions.Asked.size(), 2u);
    EXPECT_EQ(FQuestions.Asked[0].New.Lines.value(0).toStdString(), "Position: 12° 00.000' N 004° 00.000' E");
    EXPECT_EQ(FQuestions.Asked[1].New.Lines.value(0).toStdString(), "Position: 21° 00.000' N 004° 00.000' E");
    ASSERT_EQ(FQuestions.Asked[1].Existing.size(), 1u);
    EXPECT_EQ(FUser->GetWaypointCount(), 1);
    EXPECT_EQ(FUser->GetWaypoint(0), Harbour);
    EXPECT_NEAR(Harbour->GetLatitude(), 21 * Deg, 1e-9);
    ASSERT_EQ(FUser->GetRouteCount(), 1);
    EXPECT_EQ(FUser->GetRoute(0)->GetPoint(0)->GetWaypoint(), Harbour);
    EXPECT_EQ(S.Waypoints, 1);
    EXPECT_EQ(S.DuplicatesSkipped, 1);
  }
}

// A group of another home's file (the same places under other GUIDs), overwritten: it takes the
// file group's name and the members the import brought in. Chosen without its waypoints, it
// cannot be shown whole, and keeps every member of the user's.
TEST_F(TImportCommitTest, AGroupOfAnotherHomesFileOverwrittenKeepsItsMembers) {
  struct TCase {
    const char* Name;
    int Members;                             // of the group's waypoints chosen with it
    std::optional<TDuplicateAction> Places;  // their answer
    const char* Group;                       // the user's group afterwards: its members' marks
    int Waypoints;                           // the user's waypoints afterwards
    const char* Told;
  };
  const TCase Cases[] = {
      {"the group alone", 0, std::nullopt, "11 12 13 14 15", 6, "Import completed.\r\n1 waypointgroup(s) imported."},
      {"with two of its waypoints, overwritten", 2, TDuplicateAction::Overwrite, "13 14 15 21 22", 6,
       "Import completed.\r\n1 waypointgroup(s) imported.\r\n2 waypoint(s) imported."},
      {"with its waypoints, overwritten", 5, TDuplicateAction::Overwrite, "21 22 23 24 25", 6,
       "Import completed.\r\n1 waypointgroup(s) imported.\r\n5 waypoint(s) imported."},
      {"with its waypoints, the existing used", 5, TDuplicateAction::UseExisting, "11 12 13 14 15", 6,
       "Import completed.\r\n1 waypointgroup(s) imported.\r\n5 item(s) skipped: already there under the same name."},
      // Every waypoint of the file group came: the group ends as the new one, as a text import's does.
      {"with its waypoints, new ones", 5, TDuplicateAction::AddNew, "21 22 23 24 25", 11,
       "Import completed.\r\n1 waypointgroup(s) imported.\r\n5 waypoint(s) imported."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    IKvError* Error = nullptr;
    TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
    for (IWaypointDatabase* D : {FUser, FImport}) {
      const int Base = D == FUser ? 10 : 20;
      IWaypointGroup* G = D->AddGroup(Error);
      SetWaypointItemName(G, QStringLiteral("Häfen"), Error);
      for (int I = 1; I <= 5; ++I) {
        IWaypoint* W = AddWaypoint(D, QStringLiteral("Hafen %1").arg(I).toUtf8().constData(), Base + I);
        G->AddWaypoint(W, Error);
        if (D == FImport && I <= C.Members) FWaypoints->Add(W);
      }
      if (D == FImport) Groups->Add(G);
    }
    AddWaypoint(FUser, "Loose", 30);
    ASSERT_EQ(Error, nullptr) << Why(Error);
    FRequest.Groups = Groups.get();
    FQuestions.Answers = {{TDuplicateAction::Overwrite}};
    if (C.Places) FQuestions.Answers.push_back({*C.Places, 0, true});
    const TImportSummary S = Run();
    EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
    ASSERT_EQ(FQuestions.Asked.size(), C.Places ? 2u : 1u);
    EXPECT_EQ(FQuestions.Asked[0].Existing[0].Lines.value(0).toStdString(), "Waypoints: 5");
    ASSERT_EQ(FUser->GetGroupCount(), 1);
    const IWaypointGroup* G = FUser->GetGroup(0);
    EXPECT_EQ(GetWaypointItemName(G), "Häfen");
    QStringList Marks;
    for (int32_t I = 0; I < G->GetWaypointCount(); ++I)
      Marks << QString::number(std::lround(G->GetWaypoint(I)->GetLatitude() / Deg));
    Marks.sort();
    EXPECT_EQ(Marks.join(' ').toStdString(), C.Group);
    EXPECT_EQ(FUser->GetWaypointCount(), C.Waypoints);
    EXPECT_EQ(S.Text().toStdString(), C.Told);
  }
}

// A row the user chose is not offered again: the next question lists the others, and its
// preselected row is the first of them.
TEST_F(TImportCommitTest, AnExistingItemChosenIsNotOfferedAgain) {
  IWaypointRoute* Home[] = {AddRoute(FUser, "Street", 2), AddRoute(FUser, "Street", 3), AddRoute(FUser, "Street", 4)};
  FRoutes->Add(AddRoute(FImport, "Street", 5));
  FRoutes->Add(AddRoute(FImport, "Street", 6));
  FQuestions.Answers = {{TDuplicateAction::Overwrite, 2}, {TDuplicateAction::Overwrite, 0}};
  const TImportSummary S = Run();
  EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
  ASSERT_EQ(FQuestions.Asked.size(), 2u);
  ASSERT_EQ(FQuestions.Asked[1].Existing.size(), 2u);
  EXPECT_EQ(FQuestions.Asked[1].Existing[0].Lines.value(0).toStdString(), "Route points: 2");
  EXPECT_EQ(FQuestions.Asked[1].Existing[1].Lines.value(0).toStdString(), "Route points: 3");
  ASSERT_EQ(FUser->GetRouteCount(), 3);
  EXPECT_EQ(Home[0]->GetPointCount(), 6);
  EXPECT_EQ(Home[1]->GetPointCount(), 3);
  EXPECT_EQ(Home[2]->GetPointCount(), 5);
  EXPECT_EQ(S.Routes, 2);
}

// An item of the file of a user's item's GUID is that item's: once it overwrote it, another of
// its name is not paired with it by name, even when that one comes first in the file.
TEST_F(TImportCommitTest, AnItemOfTheSameGUIDIsNotPairedByNameWithAnother) {
  IWaypoint* First = AddWaypoint(FUser, "Buoy", 11);
  IWaypoint* Second = AddWaypoint(FUser, "Buoy", 12);
  FWaypoints->Add(AddWaypoint(FImport, "Buoy", 21));
  TKvPtr<IWaypointList> Own(WaypointListCreate(0));
  Own->Add(First);
  TWaypointCopyItems Copy;
  Copy.Waypoints = Own.get();
  IKvError* Error = nullptr;
  FImport->CopyItems(Copy, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  IWaypoint* FirstAgain = FImport->GetWaypoint(FImport->FindWaypointByGUID(First->GetGUID()));
  FirstAgain->SetLatitude(22 * Deg, Error);
  FWaypoints->Add(FirstAgain);
  FQuestions.Answers = {{TDuplicateAction::Overwrite, 0, true}};
  const TImportSummary S = Run();
  EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
  ASSERT_EQ(FQuestions.Asked.size(), 1u);
  EXPECT_EQ(FQuestions.Asked[0].Existing.size(),
            1u);  // the item of its GUID; the answer for all then pairs the other with the second
  EXPECT_EQ(FUser->GetWaypointCount(), 2);
  EXPECT_NEAR(Second->GetLatitude(), 21 * Deg, 1e-9);
  EXPECT_NEAR(First->GetLatitude(), 22 * Deg, 1e-9);
  EXPECT_EQ(S.Waypoints, 2);
}

// Tracks of one name (a receiver names every day's log alike) overwrite one file each; the one
// left over comes renamed.
TEST_F(TImportCommitTest, TracksOfOneNameOverwriteOneFileEach) {
  WriteTrack(FTarget.TracksFolder, QStringLiteral("a.trk"), QStringLiteral("ACTIVE LOG"), 2);
  WriteTrack(FTarget.TracksFolder, QStringLiteral("b.trk"), QStringLiteral("ACTIVE LOG"), 3);
  for (int I = 0; I < 3; ++I)
    FRequest.TrackFiles << WriteTrack(FHome + QStringLiteral("/gpx"), QStringLiteral("t%1.trk").arg(I),
                                      QStringLiteral("ACTIVE LOG"), 5 + I);
  FQuestions.Answers = {{TDuplicateAction::Overwrite, 0, true}};
  const TImportSummary S = Run();
  EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
  ASSERT_EQ(FQuestions.Asked.size(), 1u);
  EXPECT_EQ(FQuestions.Asked[0].Existing.size(), 2u);
  EXPECT_EQ(S.Tracks, 3);
  QStringList Found;
  for (const QFileInfo& F : QDir(FTarget.TracksFolder).entryInfoList({QStringLiteral("*.trk")}, QDir::Files, QDir::Name)) {
    IKvError* Error = nullptr;
    TKvPtr<INavTrack> T = CreateNavTrackFromFile(F.filePath(), Error);
    ASSERT_NE(T, nullptr) << Why(Error);
    Found << QStringLiteral("%1: %2 %3").arg(F.fileName(), GetNavTrackName(T.get())).arg(T->GetPointCount());
  }
  EXPECT_EQ(Found.join(" | ").toStdString(),
            "ACTIVE LOG (2).trk: ACTIVE LOG (2) 7 | a.trk: ACTIVE LOG 5 | b.trk: ACTIVE LOG 6");
}

// Data files come from anywhere: the names stored in them never choose where a file goes.
TEST_F(TImportCommitTest, StoredTrackNamesStayInTheTracksFolder) {
  const QString Evil = WriteTrack(FHome + QStringLiteral("/source"), QStringLiteral("evil.trk"),
                                  QStringLiteral("../../outside"), 3);
  const QString Hidden = WriteTrack(FHome + QStringLiteral("/source"), QStringLiteral("dot.trk"),
                                    QStringLiteral(".."), 3);
  TKvPtr<IKvStrList> Tracks(StrListCreate());
  Tracks->Add(Evil.toStdString());
  Tracks->Add(Hidden.toStdString());
  IKvError* Error = nullptr;
  const QString DataFile = FHome + QStringLiteral("/source/data.hvdb");
  ASSERT_TRUE(NavBackupWrite(DataFile.toStdString(), NavBackupTracks, 0, "", nullptr, nullptr, nullptr, nullptr,
                             Tracks.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error))
      << Why(Error);
  TKvPtr<INavBackup> Backup(NavBackupCreate(DataFile.toStdString(), NavBackupModeImport, nullptr, Error));
  ASSERT_NE(Backup, nullptr) << Why(Error);
  for (int32_t I = 0; I < Backup->GetTrackCount(); ++I) FRequest.Tracks.push_back(Backup->GetTrack(I));
  FRequest.TrackFiles << Evil;

  const TImportSummary S = Run();
  EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
  EXPECT_EQ(S.Tracks, 2);  // the second copy of "../../outside" is identical: already there
  EXPECT_EQ(S.TracksAlreadyThere, 1);
  const QStringList Files = QDir(FTarget.TracksFolder).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(Files, QStringList({QStringLiteral("_.._outside.trk"), QStringLiteral("Track.trk")}));
  // Nothing else was written anywhere below the home folder but the tracks and the sources.
  QDirIterator It(FHome, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (It.hasNext()) {
    const QString F = It.next();
    EXPECT_TRUE(F.startsWith(FTarget.TracksFolder + '/') || F.startsWith(FHome + QStringLiteral("/source/")) ||
                !F.startsWith(FHome + QStringLiteral("/data")))
        << F.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(FHome + QStringLiteral("/outside.trk")));
  EXPECT_FALSE(QFileInfo::exists(FHome + QStringLiteral("/data/outside.trk")));
}

// A failure part-way: what was copied stays and is reported, the kinds after it are not touched.
TEST_F(TImportCommitTest, AFailurePartWayLeavesTheRestUntouched) {
  FWaypoints->Add(AddWaypoint(FImport, "Kept", 50));
  FRequest.TrackFiles << WriteTrack(FHome + QStringLiteral("/gpx"), QStringLiteral("t1.trk"), QStringLiteral("T"), 3);
  ASSERT_NO_FATAL_FAILURE(BlockTracksFolder());

  TKvPtr<INavBackup> Backup = DataFileWithLogbook("Summer");
  ASSERT_NE(Backup, nullptr);
  FRequest.Logbooks.push_back(Backup->GetLogbook(0));

  FQuestions.Continue = false;
  const TImportSummary S = Run();
  EXPECT_TRUE(S.Aborted);
  ASSERT_EQ(FQuestions.Messages.size(), 1);
  EXPECT_TRUE(FQuestions.Messages[0].startsWith("Failed to copy the track file 'T'.")) << FQuestions.Messages[0].toStdString();
  EXPECT_EQ(S.Waypoints, 1);
  EXPECT_EQ(FUser->GetWaypointCount(), 1);
  EXPECT_EQ(S.TracksNotCopied, 1);
  EXPECT_EQ(S.Logbooks, 0);
  EXPECT_FALSE(QFileInfo::exists(FTarget.LogbookFolder));
  const QString Text = S.Text();
  EXPECT_TRUE(Text.startsWith("Import aborted.\r\n")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("1 waypoint(s) imported.")) << Text.toStdString();
}

// A kill half way (here: what the next start finds while the step waits after the waypoints) is told
// with what came in; a step that ended, either way, leaves nothing to tell.
TEST_F(TImportCommitTest, AnImportStoppedHalfWayIsToldAtTheNextStart) {
  FWaypoints->Add(AddWaypoint(FImport, "First", 50));
  FWaypoints->Add(AddWaypoint(FImport, "Second", 51));
  FRequest.TrackFiles << WriteTrack(FHome + QStringLiteral("/gpx"), QStringLiteral("t1.trk"), QStringLiteral("T"), 3);
  ASSERT_NO_FATAL_FAILURE(BlockTracksFolder());
  QString AtTheNextStart;
  FQuestions.WhileAsked = [&] { AtTheNextStart = InterruptedImportText(FUser); };
  FQuestions.Continue = false;
  const TImportSummary S = Run();
  EXPECT_TRUE(S.Aborted);
  EXPECT_TRUE(AtTheNextStart.startsWith(QStringLiteral("An import was stopped half way")))
      << AtTheNextStart.toStdString();
  EXPECT_TRUE(AtTheNextStart.contains(QStringLiteral(": 2 waypoints, 0 routes and 0 groups.")))
      << AtTheNextStart.toStdString();
  EXPECT_EQ(InterruptedImportText(FUser), QString());

  FRequest.TrackFiles.clear();
  FWaypoints->Add(AddWaypoint(FImport, "Third", 52));
  FQuestions.Answers = {{TDuplicateAction::AddNew, 0, true}};
  Run();
  EXPECT_EQ(InterruptedImportText(FUser), QString());
}

TEST_F(TImportCommitTest, LogbooksGoIntoFoldersOfTheirOwn) {
  TKvPtr<INavBackup> Backup = DataFileWithLogbook("../Summer");
  ASSERT_NE(Backup, nullptr);
  FRequest.Logbooks = {Backup->GetLogbook(0), Backup->GetLogbook(0)};
  const TImportSummary S = Run();
  EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
  EXPECT_EQ(S.Logbooks, 2);
  EXPECT_EQ(QDir(FTarget.LogbookFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList({QStringLiteral("_Summer"), QStringLiteral("_Summer (2)")}));
  EXPECT_TRUE(QFileInfo::exists(FTarget.LogbookFolder + QStringLiteral("/_Summer/Logbook.hvlb")));
}

// Polar files come into the polar folder as tables under their diagram's name; a name the folder
// gives already is kept and the new one prefixed; a bad table is told with its line and the rest
// goes on.
TEST_F(TImportCommitTest, PolarDiagramFilesGoIntoThePolarFolder) {
  FTarget.PolarFolder = FHome + QStringLiteral("/data/Polars");
  const QByteArray Table = ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")));
  ASSERT_TRUE(WriteFileBytes(FTarget.PolarFolder + QStringLiteral("/Cruiser.txt"), "TWA\\TWS 6\n90 5\n"));
  const QString In = FHome + QStringLiteral("/in/");
  ASSERT_TRUE(WriteFileBytes(In + QStringLiteral("Cruiser.pol"), Table));
  ASSERT_TRUE(WriteFileBytes(In + QStringLiteral("Racer.csv"), "TWA\\TWS;6\n52;6,5\n"));
  ASSERT_TRUE(WriteFileBytes(In + QStringLiteral("Broken.pol"), "TWA\\TWS 6\n52 fast\n"));
  FRequest.PolarFiles = {In + QStringLiteral("Broken.pol"), In + QStringLiteral("Cruiser.pol"),
                         In + QStringLiteral("Racer.csv")};
  const TImportSummary S = Run();
  EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
  EXPECT_EQ(S.Polars, 2);
  EXPECT_TRUE(S.Text().contains(QStringLiteral("2 Polar diagram(s)"))) << S.Text().toStdString();
  ASSERT_EQ(FQuestions.Messages.size(), 1);
  EXPECT_TRUE(FQuestions.Messages[0].contains(QStringLiteral("Broken.pol")));
  EXPECT_TRUE(FQuestions.Messages[0].contains(QStringLiteral("Line 2 "))) << FQuestions.Messages[0].toStdString();
  EXPECT_EQ(QDir(FTarget.PolarFolder).entryList(QDir::Files),
            QStringList({QStringLiteral("Cruiser.txt"), QStringLiteral("Imported polar diagram - Cruiser.spd"),
                         QStringLiteral("Racer.spd")}));
  EXPECT_EQ(ReadFileBytes(FTarget.PolarFolder + QStringLiteral("/Imported polar diagram - Cruiser.spd")), Table);
  EXPECT_EQ(ReadFileBytes(FTarget.PolarFolder + QStringLiteral("/Racer.spd")), QByteArray("TWA\\TWS\t6\n52\t6.5\n"));
}

// A polar import onto a full disk writes nothing: no empty table is left in the folder, the
// diagrams already there keep their bytes, and the message says the disk is full.
TEST_F(TImportCommitTest, APolarImportOnAFullDiskLeavesNoEmptyFile) {
  TSmallFileSystem Small(256 * 1024);
  // A file size limit would fail the import's other writes too: this needs a disk of its own.
  if (!Small.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
  FTarget.PolarFolder = Small.Path() + QStringLiteral("/Polars");
  const QByteArray Old("TWA\\TWS\t6\n90\t5\n");
  ASSERT_TRUE(WriteFileBytes(FTarget.PolarFolder + QStringLiteral("/Cruiser.spd"), Old));
  const QString In = FHome + QStringLiteral("/in/");
  ASSERT_TRUE(WriteFileBytes(In + QStringLiteral("Cruiser.pol"),
                             ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")))));
  ASSERT_TRUE(WriteFileBytes(In + QStringLiteral("Racer.csv"), "TWA\\TWS;6\n52;6,5\n"));
  FRequest.PolarFiles = {In + QStringLiteral("Cruiser.pol"), In + QStringLiteral("Racer.csv")};
  Small.Fill(0);
  const TImportSummary S = Run();
  Small.Empty();
  EXPECT_EQ(S.Polars, 0);
  ASSERT_EQ(FQuestions.Messages.size(), 2);
  for (const QString& M : FQuestions.Messages)
    EXPECT_TRUE(M.contains(QStringLiteral("The disk is full."))) << M.toStdString();
  EXPECT_TRUE(FQuestions.Messages[0].contains(QStringLiteral("Cruiser.pol"))) << FQuestions.Messages[0].toStdString();
  EXPECT_EQ(QDir(FTarget.PolarFolder).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("Cruiser.spd")});
  EXPECT_EQ(ReadFileBytes(FTarget.PolarFolder + QStringLiteral("/Cruiser.spd")), Old);
}

// A collection of a name the user has (names compare without regard to case) is asked about; the
// others are added; the store's file holds the outcome.
TEST_F(TImportCommitTest, DuplicateChartCollections) {
  const struct {
    const char* Name;
    TDuplicateAction Action;
    QStringList After;
    int Counted;
  } Cases[] = {
      {"skip", TDuplicateAction::UseExisting, {"Coast 1", "Harbours 3"}, 1},
      {"replace", TDuplicateAction::Overwrite, {"coast 2", "Harbours 3"}, 2},
      {"cancel", TDuplicateAction::Cancel, {"Coast 1"}, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    IZRC2ChartCollectionManager* Store = UserCollections();
    const TGUID Chart = KvCreateGUID();
    AddChartCollection(Store, QStringLiteral("Coast"))->AddChart(&Chart);
    IKvError* Error = nullptr;
    Store->Save(Error);
    ASSERT_EQ(Error, nullptr) << Why(Error);
    FWaypoints->Add(AddWaypoint(FImport, "Buoy", 54));
    TKvPtr<INavBackup> Backup = DataFileWithCollections({{"coast", 2}, {"Harbours", 3}});
    ASSERT_EQ(FRequest.Collections.size(), 2u);
    FQuestions.Answers = {{C.Action}};
    const TImportSummary S = Run();
    ASSERT_EQ(FQuestions.Asked.size(), 1u);
    EXPECT_EQ(FQuestions.Asked[0].Kind, TDuplicateKind::ChartCollection);
    EXPECT_EQ(FQuestions.Asked[0].New.Name, "coast");
    ASSERT_EQ(FQuestions.Asked[0].Existing.size(), 1u);
    EXPECT_EQ(FQuestions.Asked[0].Existing[0].Name, "Coast");
    EXPECT_EQ(FQuestions.Asked[0].Actions,
              std::vector<TDuplicateAction>({TDuplicateAction::UseExisting, TDuplicateAction::Overwrite}));
    EXPECT_EQ(S.Aborted, C.Action == TDuplicateAction::Cancel);
    EXPECT_EQ(Describe(Store), C.After);
    EXPECT_EQ(DescribeFile(GetChartCollectionFileName(Store)), C.After);
    EXPECT_EQ(S.Collections, C.Counted);
    // Cancelled: the waypoint, asked about nothing, was not copied either.
    EXPECT_EQ(FUser->GetWaypointCount(), C.Action == TDuplicateAction::Cancel ? 0 : 1);
    if (C.Counted > 0) {
      const QString Skipped = C.Action == TDuplicateAction::UseExisting
                                  ? QStringLiteral("\r\n1 item(s) skipped: already there under the same name.")
                                  : QString();
      EXPECT_TRUE(S.Text().endsWith(QStringLiteral("%1 chart collection(s) imported.").arg(C.Counted) + Skipped))
          << S.Text().toStdString();
    }
  }
}

// Two collections of one name in the same data file: the second is asked about against the first.
TEST_F(TImportCommitTest, TheSameCollectionNameTwiceInADataFile) {
  for (const TDuplicateAction Action : {TDuplicateAction::UseExisting, TDuplicateAction::Overwrite}) {
    TearDown();
    SetUp();
    IZRC2ChartCollectionManager* Store = UserCollections();
    TKvPtr<INavBackup> Backup = DataFileWithCollections({{"Reef", 1}, {"REEF", 4}});
    FQuestions.Answers = {{Action}};
    const TImportSummary S = Run();
    EXPECT_FALSE(S.Aborted) << S.Error.toStdString();
    ASSERT_EQ(FQuestions.Asked.size(), 1u);
    EXPECT_EQ(FQuestions.Asked[0].Existing[0].Name, "Reef");
    EXPECT_EQ(Describe(Store),
              QStringList({Action == TDuplicateAction::Overwrite ? QStringLiteral("REEF 4") : QStringLiteral("Reef 1")}));
    EXPECT_EQ(S.Collections, 1);
  }
}

// The collection file cannot be written: the store is as before, the summary says why, and what
// was copied before (the waypoint) stays and is reported.
TEST_F(TImportCommitTest, ACollectionFileThatCannotBeWrittenLeavesTheStoreAsItWas) {
  IZRC2ChartCollectionManager* Store = UserCollections();
  const TGUID Chart = KvCreateGUID();
  AddChartCollection(Store, QStringLiteral("Coast"))->AddChart(&Chart);
  QFile Blocker(FHome + QStringLiteral("/blocked"));
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  SetChartCollectionFileName(Store, FHome + QStringLiteral("/blocked/Harvex 4.Collections"));
  FWaypoints->Add(AddWaypoint(FImport, "Kept", 50));
  TKvPtr<INavBackup> Backup = DataFileWithCollections({{"Coast", 5}, {"Harbours", 3}});
  FQuestions.Answers = {{TDuplicateAction::Overwrite}};
  const TImportSummary S = Run();
  EXPECT_TRUE(S.Aborted);
  EXPECT_FALSE(S.Error.isEmpty());
  EXPECT_EQ(Describe(Store), QStringList({QStringLiteral("Coast 1")}));
  EXPECT_EQ(S.Collections, 0);
  EXPECT_EQ(S.Waypoints, 1);
  const QString Text = S.Text();
  EXPECT_TRUE(Text.startsWith("Import aborted.\r\n")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("1 waypoint(s) imported.")) << Text.toStdString();
  EXPECT_FALSE(Text.contains("chart collection")) << Text.toStdString();
}

TEST_F(TImportCommitTest, SafeFileBaseNames) {
  const struct {
    const char* Name;
    const char* Expected;
  } Cases[] = {{"Day 1", "Day 1"}, {"../../x", "_.._x"}, {"..", "F"}, {"a\tb/c", "ab_c"}, {"  ", "F"}, {"C:\\x", "C__x"}};
  for (const auto& C : Cases) EXPECT_EQ(SafeFileBaseName(QString::fromUtf8(C.Name), QStringLiteral("F")), C.Expected) << C.Name;
}

}  // namespace
