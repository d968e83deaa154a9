#include "ImportCommit.h"

#include "FormatProfileTexts.h"
#include "ImportTexts.h"

#include <algorithm>
#include <core/AppReg.h>
#include <core/Harvex4FormatTypes.h>
#include <core/HemisphereLetters.h>
#include <core/KvLibBinding.h>
#include <core/KvLibCharts.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/LanguageStrings.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvException.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace {

void Check(IKvError* Error) { RaiseKvError(Error); }

// Thrown when the user stops the step at a question; what was written stays.
struct EStopped {};

// Degrees and minutes with the hemisphere letters of the language (never a sign).
QString Degrees(double Angle, bool Latitude) {
  QString Text;
  AngleToHemisphereText(3, LangStr(Latitude ? LetterNorth : LetterEast).front(),
                        LangStr(Latitude ? LetterSouth : LetterWest).front(), Angle, 1,
                        Latitude ? AngleKindLatitude : AngleKindLongitude, AngleFlagHemisphere, Text);
  return Text;
}

QString OrNone(const QString& Text, const TLanguageStrings& None) { return Text.isEmpty() ? LangStr(None) : Text; }

TDuplicateItem Describe(const IWaypointItem* Item) {
  TDuplicateItem D;
  D.Name = OrNone(GetWaypointItemName(Item), ImportTexts::NoName);
  const QString Position = LangStr(ImportTexts::LabelPosition) + QStringLiteral(": ");
  switch (Item->GetItemKind()) {
    case TWaypointItemKind::Waypoint: {
      const auto* W = static_cast<const IWaypoint*>(Item);
      D.Lines << Position + Degrees(W->GetLatitude(), true) + QLatin1Char(' ') + Degrees(W->GetLongitude(), false);
      D.Lines << LangStr(ImportTexts::LabelSubName) + QStringLiteral(": ") +
                     OrNone(GetWaypointComment(W), ImportTexts::NoSubName);
      const IWaypointType* T = W->GetType();
      D.Lines << LangStr(ImportTexts::LabelType) + QStringLiteral(": ") +
                     (T->IsDefault() ? LangStr(ImportTexts::DefaultType) : GetWaypointItemName(T));
      break;
    }
    case TWaypointItemKind::Group: {
      const auto* G = static_cast<const IWaypointGroup*>(Item);
      D.Lines << LangStr(ImportTexts::LabelWaypoints) + QStringLiteral(": %1").arg(G->GetWaypointCount());
      break;
    }
    case TWaypointItemKind::Type:
      if (static_cast<const IWaypointType*>(Item)->IsDefault()) D.Lines << LangStr(ImportTexts::DefaultType);
      break;
    case TWaypointItemKind::Route: {
      const auto* R = static_cast<const IWaypointRoute*>(Item);
      D.Lines << LangStr(ImportTexts::LabelRoutePoints) + QStringLiteral(": %1").arg(R->GetPointCount());
      if (R->GetPointCount() > 0) {
        const IWaypointRoutePoint* P = R->GetPoint(0);
        D.Lines << Position + Degrees(P->GetLatitude(), true) + QLatin1Char(' ') + Degrees(P->GetLongitude(), false);
      }
      break;
    }
  }
  return D;
}

std::vector<TDuplicateAction> ActionsOf(TDuplicateKind Kind) {
  using A = TDuplicateAction;
  switch (Kind) {
    case TDuplicateKind::Group:
      return {A::Merge, A::AddNew, A::UseExisting, A::Overwrite};
    case TDuplicateKind::RouteProfile:
    case TDuplicateKind::WaypointProfile:
    // Collection names are unique (without regard to case): there is no second one of a name.
    case TDuplicateKind::ChartCollection:
      return {A::UseExisting, A::Overwrite};
    default:
      return {A::AddNew, A::UseExisting, A::Overwrite};
  }
}

// Asks the duplicate questions of one kind, remembering an answer given for all.
class TAsker {
 public:
  // Skipped counts the new items left out for an existing one.
  TAsker(TDuplicateKind Kind, IImportQuestions& Questions, int& Skipped)
      : FKind(Kind), FQuestions(Questions), FSkipped(Skipped) {}
  // The action and, for several existing items, the chosen index.
  TDuplicateAnswer Ask(TDuplicateItem New, std::vector<TDuplicateItem> Existing) {
    TDuplicateAnswer A = Answer(std::move(New), std::move(Existing));
    if (A.Action == TDuplicateAction::UseExisting) ++FSkipped;
    return A;
  }

 private:
  // An answer for all takes the first of the existing items listed: the caller lists them so that
  // this is the right one.
  TDuplicateAnswer Answer(TDuplicateItem New, std::vector<TDuplicateItem> Existing) {
    if (FFixed) return {*FFixed, 0, true};
    TDuplicateQuestion Q;
    Q.Kind = FKind;
    Q.New = std::move(New);
    Q.Existing = std::move(Existing);
    Q.Actions = ActionsOf(FKind);
    TDuplicateAnswer A = FQuestions.AskDuplicate(Q);
    if (A.Action == TDuplicateAction::Cancel) throw EStopped();
    if (A.ExistingIndex < 0 || A.ExistingIndex >= static_cast<int>(Q.Existing.size())) A.ExistingIndex = 0;
    if (A.ApplyToAll) FFixed = A.Action;
    return A;
  }

  TDuplicateKind FKind;
  IImportQuestions& FQuestions;
  int& FSkipped;
  std::optional<TDuplicateAction> FFixed;
};

struct TDecision {
  TDuplicateAction Action = TDuplicateAction::AddNew;
  IWaypointItem* Existing = nullptr;
  bool SameGUID = false;
};

template <class T>
int32_t CountIn(const IWaypointDatabase& Database) {
  if constexpr (std::is_same_v<T, IWaypoint>)
    return Database.GetWaypointCount();
  else if constexpr (std::is_same_v<T, IWaypointGroup>)
    return Database.GetGroupCount();
  else if constexpr (std::is_same_v<T, IWaypointType>)
    return Database.GetTypeCount();
  else
    return Database.GetRouteCount();
}

template <class T>
const T* ItemIn(const IWaypointDatabase& Database, int32_t Index) {
  if constexpr (std::is_same_v<T, IWaypoint>)
    return Database.GetWaypoint(Index);
  else if constexpr (std::is_same_v<T, IWaypointGroup>)
    return Database.GetGroup(Index);
  else if constexpr (std::is_same_v<T, IWaypointType>)
    return Database.GetType(Index);
  else
    return Database.GetRoute(Index);
}

// The items of List in the order of their own database, which is the order of the file they were
// read from: the item pickers hand their choice over in the order of the objects' addresses, and
// a passage must come in as a passage, with ids, list and export in the file's order. Items of
// several databases go database by database, in the order the list first names each; an item its
// database does not hold (none should be) goes last.
template <class T>
std::vector<T*> InSourceOrder(const IWaypointItemList<T>* List) {
  std::vector<T*> Result;
  if (!List) return Result;
  const auto Count = static_cast<size_t>(List->GetCount());
  std::unordered_set<const IWaypointDatabase*> Databases;
  std::unordered_map<const T*, int64_t> Place;  // database rank in the high half, index in the low
  std::vector<std::pair<int64_t, T*>> Keyed;
  Keyed.reserve(Count);
  for (size_t I = 0; I < Count; ++I) {
    T* Item = List->GetItem(static_cast<int32_t>(I));
    const IWaypointDatabase* Database = Item ? Item->GetDatabase() : nullptr;
    if (Database && !Databases.contains(Database)) {
      const int64_t Base = int64_t(Databases.size()) << 32;
      Databases.insert(Database);
      const int32_t Held = CountIn<T>(*Database);
      Place.reserve(Place.size() + static_cast<size_t>(Held));
      for (int32_t K = 0; K < Held; ++K) Place.emplace(ItemIn<T>(*Database, K), Base + K);
    }
    const auto It = Place.find(Item);
    Keyed.emplace_back(It == Place.end() ? std::numeric_limits<int64_t>::max() : It->second, Item);
  }
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  Result.reserve(Count);
  for (const auto& K : Keyed) Result.push_back(K.second);
  return Result;
}

// The user database's items of one kind by name, made on first use.
class TNameIndex {
 public:
  using TGetter = std::function<IWaypointItem*(int32_t)>;
  TNameIndex(int32_t Count, TGetter Get) : FCount(Count), FGet(std::move(Get)) {}
  std::vector<IWaypointItem*> Find(const QString& Name) {
    if (!FMade) {
      for (int32_t I = 0; I < FCount; ++I) {
        IWaypointItem* Item = FGet(I);
        FNames[GetWaypointItemName(Item)].push_back(Item);
      }
      FMade = true;
    }
    return FNames.value(Name);
  }

 private:
  int32_t FCount;
  TGetter FGet;
  bool FMade = false;
  QHash<QString, std::vector<IWaypointItem*>> FNames;
};

// The waypoint data: decisions first, then the copy.
class TWaypointImport {
 public:
  TWaypointImport(const TImportRequest& Request, IWaypointDatabase* User, IImportQuestions& Questions)
      : FRequest(Request), FUser(User), FQuestions(Questions) {}
  // New items left out for an existing one of the same name.
  int Skipped = 0;
  // Items added as new, unasked, because every user's item of their name was overwritten.
  int AddedBesideTaken = 0;

  void Plan() {
    Decide(FTypes, TDuplicateKind::Type, FUser->GetTypeCount(),
           [this](int32_t I) { return FUser->GetType(I); },
           [this](const TGUID& G) -> IWaypointItem* {
             const int32_t I = FUser->FindTypeByGUID(G);
             return I < 0 ? nullptr : FUser->GetType(I);
           });
    Decide(FGroups, TDuplicateKind::Group, FUser->GetGroupCount(),
           [this](int32_t I) { return FUser->GetGroup(I); },
           [this](const TGUID& G) -> IWaypointItem* {
             const int32_t I = FUser->FindGroupByGUID(G);
             return I < 0 ? nullptr : FUser->GetGroup(I);
           });
    Decide(FWaypoints, TDuplicateKind::Waypoint, FUser->GetWaypointCount(),
           [this](int32_t I) { return FUser->GetWaypoint(I); },
           [this](const TGUID& G) -> IWaypointItem* {
             const int32_t I = FUser->FindWaypointByGUID(G);
             return I < 0 ? nullptr : FUser->GetWaypoint(I);
           });
    Decide(FRoutes, TDuplicateKind::Route, FUser->GetRouteCount(),
           [this](int32_t I) { return FUser->GetRoute(I); },
           [this](const TGUID& G) -> IWaypointItem* {
             const int32_t I = FUser->FindRouteByGUID(G);
             return I < 0 ? nullptr : FUser->GetRoute(I);
           });
  }

  void Apply(TImportSummary& Summary) {
    CopyAll(Summary);
    FollowGroups(Summary);
    ApplyDownloadChoices();
  }

 private:
  // Only an overwrite takes a user's item for one item of the file; keeping it ("use the
  // existing") or merging into it (groups) leaves it to every further item that meets it. The
  // items of the file whose GUID the user database holds are asked about first, each about the
  // user's item of its GUID: so the others of their names know which of the user's items are
  // overwritten before they are asked. The others then meet, in their order, the user's items of
  // their name not overwritten, in the user database's order, so that a question's first row (the
  // one preselected, and the one an answer for all takes) is the next one free; an item all of
  // whose user's items of its name are overwritten comes as new, unasked, and is counted.
  template <class T, class GetByIndex, class GetByGUID>
  void Decide(const std::vector<T*>& Sources, TDuplicateKind Kind, int32_t Count, GetByIndex ByIndex,
              GetByGUID ByGUID) {
    TAsker Asker(Kind, FQuestions, Skipped);
    TNameIndex Names(Count, ByIndex);
    const auto Asked = [](const T* S) {
      if constexpr (std::is_same_v<T, IWaypointType>)
        return S && !S->IsDefault();
      else
        return S != nullptr;
    };
    std::unordered_set<const IWaypointItem*> Overwritten;
    const auto Ask = [&](T* S, std::vector<IWaypointItem*> Existing, bool SameGUID) {
      std::vector<TDuplicateItem> Shown;
      Shown.reserve(Existing.size());
      for (const IWaypointItem* E : Existing) Shown.push_back(Describe(E));
      const TDuplicateAnswer A = Asker.Ask(Describe(S), std::move(Shown));
      TDecision D;
      D.Action = A.Action;
      D.Existing = Existing[static_cast<size_t>(A.ExistingIndex)];
      D.SameGUID = SameGUID;
      if (D.Action == TDuplicateAction::Overwrite) Overwritten.insert(D.Existing);
      FDecisions[S] = D;
    };
    for (T* S : Sources)
      if (Asked(S))
        if (IWaypointItem* Same = ByGUID(S->GetGUID())) Ask(S, {Same}, true);
    for (T* S : Sources) {
      if (!Asked(S) || ByGUID(S->GetGUID())) continue;
      const std::vector<IWaypointItem*> Named = Names.Find(GetWaypointItemName(S));
      std::vector<IWaypointItem*> Existing;
      for (IWaypointItem* E : Named)
        if (!Overwritten.contains(E)) Existing.push_back(E);
      if (!Existing.empty())
        Ask(S, std::move(Existing), false);
      else if (!Named.empty())
        ++AddedBesideTaken;
    }
  }

  const TDecision* DecisionOf(const IWaypointItem* Item) const {
    const auto It = FDecisions.find(Item);
    return It == FDecisions.end() ? nullptr : &It->second;
  }

  // The engine's question for an item it meets in the user database (by GUID, or the item the user
  // was asked about by name): as planned; an item that comes along with another (a waypoint's type,
  // a route's waypoints) and was not asked about keeps the existing one.
  static int32_t AnswerAsPlanned(void* Data, const IWaypointItem* Source, IWaypointItem*, bool&) {
    const TDecision* D = static_cast<const TWaypointImport*>(Data)->DecisionOf(Source);
    if (!D) return WaypointCopyKeep;
    switch (D->Action) {
      case TDuplicateAction::AddNew:
        return WaypointCopyAddNew;
      case TDuplicateAction::Overwrite:
        return WaypointCopyReplace;
      default:
        return WaypointCopyKeep;
    }
  }

  // The user's item that a source item met by name, for the engine to ask about as if of its GUID.
  static IWaypointItem* CounterpartByName(void* Data, const IWaypointItem* Source) {
    const TDecision* D = static_cast<const TWaypointImport*>(Data)->DecisionOf(Source);
    return D && !D->SameGUID ? D->Existing : nullptr;
  }

  // What the import made of a source item; nullptr when it did not come.
  const TWaypointCopied* CopiedOf(const IWaypointItem* Source) const {
    const auto It = FCopied.find(Source);
    return It == FCopied.end() ? nullptr : &It->second;
  }

  // The whole choice in one copy, so that everything is copied once and every reference (a
  // waypoint's type and groups, a route's points) follows what the import made of its item: a new
  // copy, the user's item kept, or the user's item overwritten. What stayed of a copy that failed
  // part way is counted before the failure is raised.
  void CopyAll(TImportSummary& Summary) {
    TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(WaypointListUnique));
    for (IWaypointType* T : FTypes)
      if (T && !T->IsDefault()) Types->Add(T);
    TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(WaypointListUnique));
    for (IWaypointGroup* G : FGroups)
      if (G && !G->IsUngrouped()) Groups->Add(G);
    TKvPtr<IWaypointList> Waypoints(WaypointListCreate(WaypointListUnique));
    for (IWaypoint* W : FWaypoints)
      if (W) Waypoints->Add(W);
    TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(WaypointListUnique));
    for (IWaypointRoute* R : FRoutes)
      if (R) Routes->Add(R);
    TWaypointCopyItems C;
    C.Types = Types.get();
    C.Groups = Groups.get();
    C.Waypoints = Waypoints.get();
    C.Routes = Routes.get();
    C.TypeAnswer = C.WaypointAnswer = C.GroupAnswer = C.RouteAnswer = &TWaypointImport::AnswerAsPlanned;
    C.TypeData = C.WaypointData = C.GroupData = C.RouteData = this;
    C.Counterpart = &TWaypointImport::CounterpartByName;
    C.CounterpartData = this;
    C.Result = &FCopied;
    IKvError* Error = nullptr;
    FUser->CopyItems(C, Error);
    for (const auto& [Source, Copied] : FCopied) {
      if (Copied.How == WaypointCopyKeep) continue;
      switch (Source->GetItemKind()) {
        case TWaypointItemKind::Type:
          ++Summary.Types;
          break;
        case TWaypointItemKind::Group:
          ++Summary.Groups;
          break;
        case TWaypointItemKind::Waypoint:
          ++Summary.Waypoints;
          break;
        case TWaypointItemKind::Route:
          ++Summary.Routes;
          break;
      }
    }
    Check(Error);
  }

  // A group the import made, merged into or overwrote holds what the import made of each of its
  // waypoints that came: the copies joined it in the copy, the user's waypoints kept for them join
  // now. An overwritten group also holds each of its waypoints that did not come but that the user
  // database holds (of its GUID). When that gives every waypoint of the new group, the group ends
  // as its question showed the new one, and no others. When some of them have nothing in the user
  // data (a group of another home's file, other GUIDs, chosen without its waypoints), the new
  // group cannot be shown whole: the group keeps the members it had beside the new ones, and drops
  // only those that the import overwrote with a waypoint that is not of the group. Members it had
  // and keeps keep their place. A group kept as it was ("use the existing") takes only the copies.
  void FollowGroups(TImportSummary& Summary) {
    IKvError* Error = nullptr;
    std::unordered_set<const IWaypointItem*> Overwritten;
    for (const auto& [Source, Copied] : FCopied)
      if (Copied.How == WaypointCopyReplace && Source->GetItemKind() == TWaypointItemKind::Waypoint)
        Overwritten.insert(Copied.Target);
    for (IWaypointGroup* G : FGroups) {
      const TWaypointCopied* Copied = G ? CopiedOf(G) : nullptr;
      if (!Copied) continue;
      const TDecision* D = DecisionOf(G);
      const bool Merged = Copied->How == WaypointCopyKeep && D && D->Action == TDuplicateAction::Merge;
      if (Copied->How == WaypointCopyKeep && !Merged) continue;
      auto* Target = static_cast<IWaypointGroup*>(Copied->Target);
      TKvPtr<IWaypointList> Members(WaypointListCreate(WaypointListUnique));
      std::unordered_set<const IWaypoint*> Held;
      bool Whole = true;
      for (int32_t I = 0; I < G->GetWaypointCount(); ++I) {
        const IWaypoint* Member = G->GetWaypoint(I);
        IWaypoint* T = nullptr;
        if (const TWaypointCopied* W = CopiedOf(Member))
          T = static_cast<IWaypoint*>(W->Target);
        else if (Copied->How == WaypointCopyReplace)
          if (const int32_t Index = FUser->FindWaypointByGUID(Member->GetGUID()); Index >= 0)
            T = FUser->GetWaypoint(Index);
        if (T) {
          Members->Add(T);
          Held.insert(T);
        } else {
          Whole = false;
        }
      }
      FUser->SetGroupMembers(Members.get(), Target, true, nullptr, nullptr, Error);
      Check(Error);
      if (Copied->How == WaypointCopyReplace) {
        TKvPtr<IWaypointList> Others(WaypointListCreate(WaypointListUnique));
        for (int32_t I = 0; I < Target->GetWaypointCount(); ++I)
          if (IWaypoint* W = Target->GetWaypoint(I); !Held.contains(W) && (Whole || Overwritten.contains(W)))
            Others->Add(W);
        FUser->SetGroupMembers(Others.get(), Target, false, nullptr, nullptr, Error);
        Check(Error);
      }
      if (Merged) ++Summary.Groups;
    }
  }

  // The user's item that the download's choices go to: a copy, or the user's item that the copy
  // overwrote; never one the user chose to keep as it was.
  IWaypointItem* ChosenTarget(const IWaypointItem* S) const {
    const TWaypointCopied* Copied = CopiedOf(S);
    return Copied && Copied->How != WaypointCopyKeep ? Copied->Target : nullptr;
  }

  void ApplyDownloadChoices() {
    IWaypointGroup* Group = FRequest.Group;
    IKvError* Error = nullptr;
    if (!Group && !FRequest.GroupName.trimmed().isEmpty() && FRequest.Waypoints && FRequest.Waypoints->GetCount() > 0) {
      Group = FUser->AddGroup(Error);
      Check(Error);
      SetWaypointItemName(Group, FRequest.GroupName.trimmed(), Error);
      Check(Error);
    }
    if (Group || FRequest.Type)
      for (IWaypoint* S : FWaypoints) {
        auto* W = static_cast<IWaypoint*>(S ? ChosenTarget(S) : nullptr);
        if (!W) continue;
        if (FRequest.Type) {
          W->SetType(FRequest.Type, Error);
          Check(Error);
        }
        if (Group) {
          Group->AddWaypoint(W, Error);
          Check(Error);
        }
      }
    if (FRequest.RouteRadius > 0)
      for (IWaypointRoute* S : FRoutes) {
        auto* R = static_cast<IWaypointRoute*>(S ? ChosenTarget(S) : nullptr);
        if (!R) continue;
        for (int32_t I = 0; I < R->GetPointCount(); ++I) {
          R->GetPoint(I)->SetRadius(static_cast<float>(FRequest.RouteRadius), Error);
          Check(Error);
        }
      }
  }

  const TImportRequest& FRequest;
  IWaypointDatabase* FUser;
  IImportQuestions& FQuestions;
  // The request's items in their database's order, taken once: every step goes through them.
  const std::vector<IWaypointType*> FTypes = InSourceOrder(FRequest.Types);
  const std::vector<IWaypointGroup*> FGroups = InSourceOrder(FRequest.Groups);
  const std::vector<IWaypoint*> FWaypoints = InSourceOrder(FRequest.Waypoints);
  const std::vector<IWaypointRoute*> FRoutes = InSourceOrder(FRequest.Routes);
  std::unordered_map<const IWaypointItem*, TDecision> FDecisions;
  TWaypointCopyMap FCopied;
};

// A track file to import: where it is, its name, and what becomes of it.
struct TTrackJob {
  QString Source;
  QString Name;
  TDuplicateAction Action = TDuplicateAction::AddNew;
  QString Existing;  // the file it overwrites
};

QString UniqueFileName(const QString& Folder, const QString& Base, const QString& Suffix) {
  const QDir Dir(Folder);
  QString Name = Base + Suffix;
  for (int N = 2; QFileInfo::exists(Dir.filePath(Name)) || QFileInfo(Dir.filePath(Name)).isSymLink(); ++N)
    Name = QStringLiteral("%1 (%2)%3").arg(Base).arg(N).arg(Suffix);
  return Dir.filePath(Name);
}

// The step's file work: tracks, logbooks and profiles, through a private folder of extracted items.
class TFileImport {
 public:
  TFileImport(const TImportRequest& Request, const TImportTarget& Target, IImportQuestions& Questions)
      : FRequest(Request), FTarget(Target), FQuestions(Questions) {}
  // New items left out for an existing one of the same name.
  int Skipped = 0;
  // Items added as new, unasked, because every user's item of their name was taken by another.
  int AddedBesideTaken = 0;

  void Plan(TImportSummary& Summary) {
    PlanTracks(Summary);
    PlanProfiles(FRequest.RouteProfiles, FTarget.RouteProfiles, TDuplicateKind::RouteProfile, FRouteProfiles);
    PlanProfiles(FRequest.WaypointProfiles, FTarget.WaypointProfiles, TDuplicateKind::WaypointProfile,
                 FWaypointProfiles);
    PlanCollections();
  }

  void ApplyTracks(TImportSummary& Summary) {
    if (FTracks.empty()) return;
    QDir().mkpath(FTarget.TracksFolder);
    const QString Folder = QFileInfo(FTarget.TracksFolder).canonicalFilePath();
    for (const TTrackJob& Job : FTracks) {
      if (Job.Action == TDuplicateAction::UseExisting) continue;
      try {
        IKvError* Error = nullptr;
        TKvPtr<INavTrack> Track = CreateNavTrackFromFile(Job.Source, Error);
        Check(Error);
        if (GetNavTrackName(Track.get()) != Job.Name) SetNavTrackName(Track.get(), Job.Name);
        const QString File = Job.Action == TDuplicateAction::Overwrite
                                 ? Job.Existing
                                 : UniqueFileName(FTarget.TracksFolder, SafeFileBaseName(Job.Name, QStringLiteral("Track")),
                                                  QStringLiteral(".trk"));
        // The name is ours, but the folder must still hold what we write.
        if (Folder.isEmpty() || QFileInfo(QFileInfo(File).absolutePath()).canonicalFilePath() != Folder)
          throw Exception(LangStr(ImportTexts::CannotCreateTrackFolder) + QStringLiteral("\r\n\r\n") + FTarget.TracksFolder);
        SaveNavTrackToFile(Track.get(), File, Error);
        Check(Error);
        ++Summary.Tracks;
      } catch (const Exception& E) {
        ++Summary.TracksNotCopied;
        if (!FQuestions.AskContinue(LangStr(ImportTexts::TrackCopyFailed).arg(Job.Name, E.Message())))
          throw EStopped();
      }
    }
  }

  // Each table is read (a bad one is told with its line) and written anew to the polar folder
  // under its diagram's name. A name the folder gives already (whatever the file's extension)
  // gets the "imported" prefix, and a number when that is taken too: a diagram that routes name
  // is never replaced.
  void ApplyPolars(TImportSummary& Summary) {
    if (FRequest.PolarFiles.isEmpty()) return;
    QDir().mkpath(FTarget.PolarFolder);
    const QDir Folder(FTarget.PolarFolder);
    for (const QString& Source : FRequest.PolarFiles) {
      const TKvPtr<IPolarDiagram> Diagram(NavPolarDiagramCreate());
      IKvError* Error = nullptr;
      LoadPolarDiagramFromFile(Diagram.get(), Source, Error);
      QString Name = SafeFileBaseName(Error ? QString() : GetPolarDiagramName(Diagram.get()), QStringLiteral("Polar"));
      const auto Taken = [&Folder](const QString& Base) {
        for (const QFileInfo& F : Folder.entryInfoList(QDir::Files))
          if (F.completeBaseName() == Base) return true;
        return false;
      };
      if (!Error && Taken(Name)) {
        const QString Imported = LangStr(ImportTexts::ImportedPolar) + u' ' + Name;
        Name = Imported;
        for (int N = 2; Taken(Name); ++N) Name = QStringLiteral("%1 (%2)").arg(Imported).arg(N);
      }
      if (!Error) SavePolarDiagramToFile(Diagram.get(), Folder.filePath(Name + QStringLiteral(".spd")), Error);
      if (Error) {
        if (!FQuestions.AskContinue(
                LangStr(ImportTexts::PolarImportFailed).arg(QFileInfo(Source).fileName(), KvErrorToStr(Error))))
          throw EStopped();
        continue;
      }
      ++Summary.Polars;
    }
  }

  void ApplyLogbooks(TImportSummary& Summary) {
    if (FRequest.Logbooks.empty()) return;
    QDir().mkpath(FTarget.LogbookFolder);
    for (const INavBackupItem* Item : FRequest.Logbooks) {
      const QString Name = BackupItemGetName(Item);
      const QString Folder = UniqueFileName(FTarget.LogbookFolder, SafeFileBaseName(Name, QStringLiteral("Logbook")), {});
      try {
        if (!QDir().mkdir(Folder))
          throw Exception(LangStr(ImportTexts::CannotCreateFolder) + QStringLiteral("\r\n\r\n") + Folder);
        IKvError* Error = nullptr;
        if (!Item->ExtractTo(TKvStrArg(Folder), nullptr, Error)) Check(Error);
        ++Summary.Logbooks;
      } catch (const Exception& E) {
        QDir(Folder).removeRecursively();  // made by us just now
        if (!FQuestions.AskContinue(LangStr(ImportTexts::LogbookFailed).arg(Name, E.Message()))) throw EStopped();
      }
    }
  }

  void ApplyProfiles(TImportSummary& Summary) {
    ApplyProfiles(FRouteProfiles, FTarget.RouteProfiles, Summary.RouteProfiles);
    ApplyProfiles(FWaypointProfiles, FTarget.WaypointProfiles, Summary.WaypointProfiles);
  }

  // All or nothing: when the collection file cannot be written, the store is put back as it was,
  // so that it never holds what the summary does not report (it is saved again at the end).
  void ApplyCollections(TImportSummary& Summary) {
    if (FCollections.empty()) return;
    IZRC2ChartCollectionManager* Target = FTarget.Collections;
    std::vector<IZRC2ChartCollection*> Added;
    std::vector<std::pair<IZRC2ChartCollection*, TKvPtr<IZRC2ChartCollection>>> Replaced;
    for (const TCollectionJob& Job : FCollections) {
      if (Job.Existing) {
        Replaced.emplace_back(Job.Existing, TKvPtr<IZRC2ChartCollection>(Target->CopyCollection(Job.Existing)));
        Job.Existing->Assign(Job.Source);
      } else {
        Added.push_back(AddChartCollection(Target, GetChartCollectionName(Job.Source)));
        Added.back()->Assign(Job.Source);
      }
    }
    IKvError* Error = nullptr;
    Target->Save(Error);
    if (Error) {
      for (IZRC2ChartCollection* C : Added) Target->DeleteCollection(C);
      for (const auto& [C, Before] : Replaced) C->Assign(Before.get());
      Check(Error);
    }
    Summary.Collections += static_cast<int>(FCollections.size());
  }

 private:
  struct TProfileJob {
    ITxtFormatProfile* Profile = nullptr;  // of a manager in FLoaded
    ITxtFormatProfile* Existing = nullptr;
  };
  struct TCollectionJob {
    const IZRC2ChartCollection* Source = nullptr;  // of a manager in FLoadedCollections
    IZRC2ChartCollection* Existing = nullptr;      // the user's collection it overwrites
  };

  QString Staging() {
    if (!FStaging) {
      QDir().mkpath(FTarget.TempFolder);
      FStaging = std::make_unique<QTemporaryDir>(QDir(FTarget.TempFolder).filePath(QStringLiteral("import-XXXXXX")));
      if (!FStaging->isValid())
        throw Exception(LangStr(ImportTexts::CannotCreateFolder) + QStringLiteral("\r\n\r\n") + FTarget.TempFolder);
    }
    return FStaging->path();
  }

  // Each stored item in a folder of its own, so that equal plain names never meet.
  QString Extract(const INavBackupItem* Item) {
    const QString Folder = QDir(Staging()).filePath(QString::number(++FExtracted));
    QDir().mkdir(Folder);
    TKvStringPtr Main = KvStrCreateEmpty();
    IKvError* Error = nullptr;
    if (!Item->ExtractTo(TKvStrArg(Folder), Main.get(), Error)) Check(Error);
    return KvStrToString(Main.get());
  }

  // What a track's points are, to find an equal one without holding it: a match is confirmed
  // point by point.
  struct TTrackPrint {
    bool HasTimes = false;
    int32_t Count = 0;
    size_t Hash = 0;
    bool operator==(const TTrackPrint&) const = default;
  };
  static TTrackPrint PrintOf(const INavTrack& Track) {
    TTrackPrint P{Track.HasTimes(), Track.GetPointCount(), 0};
    TNavTrackPoint Point;
    for (int32_t I = 0; I < P.Count; ++I)
      if (Track.GetPoint(I, Point)) P.Hash = qHashMulti(P.Hash, Point.Time, Point.Latitude, Point.Longitude);
    return P;
  }
  // Equal points and times, whatever the names.
  static bool SamePoints(const INavTrack& A, const INavTrack& B) {
    if (A.HasTimes() != B.HasTimes() || A.GetPointCount() != B.GetPointCount()) return false;
    TNavTrackPoint P, Q;
    for (int32_t I = 0; I < A.GetPointCount(); ++I)
      if (!A.GetPoint(I, P) || !B.GetPoint(I, Q) || !(P == Q)) return false;
    return true;
  }
  static bool SamePoints(const INavTrack& Track, const QString& File) {
    IKvError* Error = nullptr;
    const TKvPtr<INavTrack> Other = CreateNavTrackFromFile(File, Error);
    return Other && SamePoints(Track, *Other);
  }
  // The name a track has without the " (n)" that a folder gives a second one of a name.
  static QString FamilyOf(const QString& Name) {
    static const QRegularExpression Numbered(QStringLiteral("^(.*) \\(\\d+\\)$"));
    const QRegularExpressionMatch M = Numbered.match(Name);
    return M.hasMatch() ? M.captured(1) : Name;
  }

  // A track of the import equal to one of the user's (points and times; whatever "(n)" the folder
  // gave its name) is that track: nothing is written, and no other track of the import overwrites
  // it or stands for it; one equal to an earlier track of the import of its name, numbered or not,
  // is that one. The others meet the user's tracks of their name as the waypoint data do: only an
  // overwrite takes a user's track for one of the import, every one whose name the folder holds
  // is asked about (or takes the answer for all) while a track of that name is left, and one whose
  // namesakes are all taken comes renamed, unasked, and is counted.
  void PlanTracks(TImportSummary& Summary) {
    QStringList Sources = FRequest.TrackFiles;
    for (const INavBackupItem* Item : FRequest.Tracks) {
      try {
        Sources << Extract(Item);
      } catch (const Exception& E) {
        ++Summary.TracksUnreadable;
        if (!FQuestions.AskContinue(LangStr(ImportTexts::TrackImportFailed).arg(BackupItemGetName(Item), E.Message())))
          throw EStopped();
      }
    }
    if (Sources.isEmpty()) return;
    std::vector<TUserTrack> User = UserTracks();
    QHash<QString, QStringList> Existing;  // the user's track files by name
    QHash<QString, std::vector<size_t>> Families;
    for (size_t I = 0; I < User.size(); ++I) {
      Existing[User[I].Name] << User[I].File;
      Families[FamilyOf(User[I].Name)].push_back(I);
    }
    // The user's track files that a track of the import is, or overwrites: one each.
    QSet<QString> Taken;
    // First every track is read and those already there are found, so that no question offers a
    // track that a later one of the import turns out to be.
    struct TSource {
      QString File, Name;
      TDuplicateItem Shown;
    };
    std::vector<TSource> Left;
    struct TKept {
      QString File, Family;
      TTrackPrint Print;
    };
    std::vector<TKept> Kept;  // the import's tracks not already there
    for (const QString& Source : Sources) {
      IKvError* Error = nullptr;
      TKvPtr<INavTrack> Track = CreateNavTrackFromFile(Source, Error);
      if (!Track) {
        ++Summary.TracksUnreadable;
        if (!FQuestions.AskContinue(
                LangStr(ImportTexts::TrackImportFailed).arg(QFileInfo(Source).fileName(), KvErrorToStr(Error))))
          throw EStopped();
        continue;
      }
      const QString Name = GetNavTrackName(Track.get());
      const QString Family = FamilyOf(Name);
      const TTrackPrint Print = PrintOf(*Track);
      const auto Is = [&](const QString& File, const std::optional<TTrackPrint>& Other) {
        return Other == Print && SamePoints(*Track, File);
      };
      bool There = false;
      for (const size_t I : Families.value(Family))
        if (!Taken.contains(User[I].File) && Is(User[I].File, PrintOf(User[I]))) {
          Taken.insert(User[I].File);
          There = true;
          break;
        }
      for (size_t K = 0; K < Kept.size() && !There; ++K)
        There = Kept[K].Family == Family && Is(Kept[K].File, Kept[K].Print);
      if (There) {
        ++Summary.TracksAlreadyThere;
        continue;
      }
      Kept.push_back({Source, Family, Print});
      Left.push_back({Source, Name, DescribeTrack(Track.get(), Name)});
    }
    QSet<QString> Planned;  // names of the import's tracks as they will be
    TAsker Asker(TDuplicateKind::Track, FQuestions, Skipped);
    for (TSource& S : Left) {
      TTrackJob Job;
      Job.Source = S.File;
      Job.Name = S.Name;
      const QStringList Named = Existing.value(Job.Name);
      QStringList Same = Named;
      Same.removeIf([&Taken](const QString& File) { return Taken.contains(File); });
      if (!Same.isEmpty()) {
        std::vector<TDuplicateItem> Shown;
        for (const QString& File : Same) {
          IKvError* LoadError = nullptr;
          TKvPtr<INavTrack> Other = CreateNavTrackFromFile(File, LoadError);
          Shown.push_back(DescribeTrack(Other.get(), Job.Name));
        }
        const TDuplicateAnswer A = Asker.Ask(std::move(S.Shown), std::move(Shown));
        Job.Action = A.Action;
        Job.Existing = Same[A.ExistingIndex];
        if (Job.Action == TDuplicateAction::Overwrite) Taken.insert(Job.Existing);
      } else if (!Named.isEmpty()) {
        ++AddedBesideTaken;
      }
      if (Job.Action == TDuplicateAction::AddNew && (Existing.contains(Job.Name) || Planned.contains(Job.Name)))
        Job.Name = UniqueTrackName(Job.Name, Existing, Planned);
      if (Job.Action != TDuplicateAction::UseExisting) Planned.insert(Job.Name);
      FTracks.push_back(Job);
    }
  }

  static TDuplicateItem DescribeTrack(const INavTrack* Track, const QString& Name) {
    TDuplicateItem D;
    D.Name = OrNone(Name, ImportTexts::NoName);
    if (!Track) {
      D.Lines << LangStr(ImportTexts::Unknown);
      return D;
    }
    D.Lines << LangStr(ImportTexts::LabelStartTime) + QStringLiteral(": ") +
                   (Track->HasTimes() ? FormatDateTimeUTC(Track->GetStartTime()) : LangStr(ImportTexts::Unknown));
    const int64_t S = Track->GetDuration();
    D.Lines << LangStr(ImportTexts::LabelDuration) +
                   QStringLiteral(": %1:%2:%3").arg(S / 3600).arg(S / 60 % 60, 2, 10, QLatin1Char('0')).arg(S % 60, 2, 10, QLatin1Char('0'));
    D.Lines << LangStr(ImportTexts::LabelPoints) + QStringLiteral(": %1").arg(Track->GetPointCount());
    return D;
  }

  static QString FormatDateTimeUTC(TDateTime Time) {
    const qint64 Ms = std::llround((Time - 25569.0) * 86400000.0);
    return QDateTime::fromMSecsSinceEpoch(Ms, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  }

  static QString UniqueTrackName(const QString& Name, const QHash<QString, QStringList>& Existing,
                                 const QSet<QString>& Planned) {
    for (int N = 2;; ++N) {
      const QString Candidate = QStringLiteral("%1 (%2)").arg(Name).arg(N);
      if (!Existing.contains(Candidate) && !Planned.contains(Candidate)) return Candidate;
    }
  }

  // A track of the user's: its file and its name, and what its points are once it was compared
  // with one of the import (a folder of many long tracks is not read whole for a track or two).
  struct TUserTrack {
    QString File, Name;
    bool Read = false;
    std::optional<TTrackPrint> Print;  // none for a file that cannot be read as a track
  };
  std::vector<TUserTrack> UserTracks() const {
    std::vector<TUserTrack> Tracks;
    const QDir Dir(FTarget.TracksFolder);
    for (const QFileInfo& Info : Dir.entryInfoList({QStringLiteral("*.trk")}, QDir::Files | QDir::NoSymLinks)) {
      TKvStringPtr Name = KvStrCreateEmpty();
      IKvError* Error = nullptr;
      if (NavTrackGetNameFromFile(TKvStrArg(Info.filePath()), *Name, Error))
        Tracks.push_back({Info.filePath(), KvStrToString(Name.get())});
    }
    return Tracks;
  }
  static const std::optional<TTrackPrint>& PrintOf(TUserTrack& Track) {
    if (!Track.Read) {
      Track.Read = true;
      IKvError* Error = nullptr;
      const TKvPtr<INavTrack> Read = CreateNavTrackFromFile(Track.File, Error);
      if (Read) Track.Print = PrintOf(*Read);
    }
    return Track.Print;
  }

  // A profile's name with its separators, which tell profiles of one name apart.
  static TDuplicateItem DescribeProfile(const ITxtFormatProfile* Profile) {
    TDuplicateItem D;
    D.Name = OrNone(TxtFormatProfileGetName(Profile), ImportTexts::NoName);
    const char32_t Field = Profile->GetFieldSeparator();
    const QString FieldText = Field == U'\t'  ? LangStr(FormatProfileTexts::Tab)
                              : Field == U';' ? LangStr(FormatProfileTexts::Semicolon)
                              : Field == U',' ? LangStr(FormatProfileTexts::Comma)
                              : Field == 0    ? QString()
                                              : QStringLiteral("\"%1\"").arg(QString::fromUcs4(&Field, 1));
    D.Lines << LangStr(FormatProfileTexts::Separator) + u' ' + FieldText;
    D.Lines << LangStr(FormatProfileTexts::DecimalSeparator) + u' ' +
                   LangStr(Profile->GetDecimalSeparator() == U'.' ? FormatProfileTexts::DecimalPoint
                                                                  : FormatProfileTexts::DecimalComma);
    return D;
  }

  // The user's profiles of one name pair with the import's as the waypoint data do: only an
  // overwrite takes one of the user's profiles for one of the import; every profile whose name the
  // user has is asked about (or takes the answer for all) while a profile of that name is left,
  // and one whose namesakes are all overwritten is added, unasked, and counted.
  void PlanProfiles(const std::vector<const INavBackupItem*>& Items, ITxtFormatProfileManager* Target,
                    TDuplicateKind Kind, std::vector<TProfileJob>& Jobs) {
    if (Items.empty() || !Target) return;
    TAsker Asker(Kind, FQuestions, Skipped);
    std::unordered_set<const ITxtFormatProfile*> Overwritten;
    for (const INavBackupItem* Item : Items) {
      IKvError* Error = nullptr;
      TKvPtr<ITxtFormatProfileManager> Loaded = LoadTxtFormatProfileManager(Extract(Item), Error);
      Check(Error);
      for (int32_t I = 0; I < Loaded->GetCount(); ++I) {
        ITxtFormatProfile* P = Loaded->GetProfile(I);
        if (P->IsDefault()) continue;
        const QString Name = TxtFormatProfileGetName(P);
        bool Named = false;
        std::vector<ITxtFormatProfile*> Existing;
        for (int32_t K = 0; K < Target->GetCount(); ++K) {
          ITxtFormatProfile* E = Target->GetProfile(K);
          if (!E || E->IsDefault() || TxtFormatProfileGetName(E) != Name) continue;
          Named = true;
          if (!Overwritten.contains(E)) Existing.push_back(E);
        }
        ITxtFormatProfile* Over = nullptr;
        if (!Existing.empty()) {
          std::vector<TDuplicateItem> Shown;
          for (const ITxtFormatProfile* E : Existing) Shown.push_back(DescribeProfile(E));
          const TDuplicateAnswer A = Asker.Ask(DescribeProfile(P), std::move(Shown));
          if (A.Action == TDuplicateAction::UseExisting) continue;
          Over = Existing[static_cast<size_t>(A.ExistingIndex)];
          Overwritten.insert(Over);
        } else if (Named) {
          ++AddedBesideTaken;
        }
        Jobs.push_back({P, Over});
      }
      FLoaded.push_back(std::move(Loaded));
    }
  }

  static TDuplicateItem DescribeCollection(const IZRC2ChartCollection* Collection) {
    return {OrNone(GetChartCollectionName(Collection), ImportTexts::NoName), {}};
  }

  void PlanCollections() {
    if (FRequest.Collections.empty()) return;
    Q_ASSERT(FTarget.Collections);
    if (!FTarget.Collections) return;
    TAsker Asker(TDuplicateKind::ChartCollection, FQuestions, Skipped);
    // The import's own collections by name without regard to case (as the store compares them).
    QHash<QString, size_t> Planned;
    for (const INavBackupItem* Item : FRequest.Collections) {
      IKvError* Error = nullptr;
      TKvPtr<IZRC2ChartCollectionManager> Loaded(CreateChartCollectionManager(Extract(Item), Error));
      Check(Error);
      for (int32_t I = 0; I < Loaded->GetCount(); ++I) {
        const IZRC2ChartCollection* C = Loaded->GetCollection(I);
        const QString Name = GetChartCollectionName(C);
        if (const auto It = Planned.constFind(Name.toCaseFolded()); It != Planned.cend()) {
          // A second one of a name in the same data file meets the first, not the store.
          TCollectionJob& Earlier = FCollections[*It];
          if (Asker.Ask(DescribeCollection(C), {DescribeCollection(Earlier.Source)}).Action ==
              TDuplicateAction::Overwrite)
            Earlier.Source = C;
          continue;
        }
        IZRC2ChartCollection* Existing = FindChartCollection(FTarget.Collections, Name);
        if (Existing && Asker.Ask(DescribeCollection(C), {DescribeCollection(Existing)}).Action ==
                            TDuplicateAction::UseExisting)
          continue;
        Planned.insert(Name.toCaseFolded(), FCollections.size());
        FCollections.push_back({C, Existing});
      }
      FLoadedCollections.push_back(std::move(Loaded));
    }
  }

  static void ApplyProfiles(std::vector<TProfileJob>& Jobs, ITxtFormatProfileManager* Target, int& Count) {
    if (Jobs.empty()) return;
    for (TProfileJob& Job : Jobs) {
      ITxtFormatProfile* P = Job.Existing ? Job.Existing
                                          : TxtFormatProfileManagerAddProfile(Target, TxtFormatProfileGetName(Job.Profile));
      P->Assign(Job.Profile);
      ++Count;
    }
    IKvError* Error = nullptr;
    Target->Save(Error);
    Check(Error);
  }

  const TImportRequest& FRequest;
  const TImportTarget& FTarget;
  IImportQuestions& FQuestions;
  std::unique_ptr<QTemporaryDir> FStaging;
  int FExtracted = 0;
  std::vector<TTrackJob> FTracks;
  std::vector<TProfileJob> FRouteProfiles, FWaypointProfiles;
  std::vector<TKvPtr<ITxtFormatProfileManager>> FLoaded;
  std::vector<TCollectionJob> FCollections;
  std::vector<TKvPtr<IZRC2ChartCollectionManager>> FLoadedCollections;
};

void AddLine(QStringList& Lines, int Count, const TLanguageStrings& Noun) {
  if (Count > 0) Lines << QStringLiteral("%1 %2 %3").arg(Count).arg(LangStr(Noun), LangStr(ImportTexts::Imported));
}

}  // namespace

QString SafeFileBaseName(const QString& Name, const QString& Fallback) {
  QString S;
  S.reserve(Name.size());
  for (const QChar C : Name) {
    if (C.category() == QChar::Other_Control || C.category() == QChar::Other_Format) continue;
    S += QStringLiteral("/\\:*?\"<>|").contains(C) ? QChar('_') : C;
  }
  S = S.trimmed();
  while (S.startsWith(QLatin1Char('.'))) S.remove(0, 1);
  S = S.left(120).trimmed();
  return S.isEmpty() ? Fallback : S;
}

QString TImportSummary::Text() const {
  QStringList Lines;
  Lines << LangStr(Aborted ? ImportTexts::ImportAborted : ImportTexts::ImportCompleted);
  if (!Error.isEmpty()) Lines << Error;
  AddLine(Lines, Types, ImportTexts::NounTypes);
  AddLine(Lines, Groups, ImportTexts::NounGroups);
  AddLine(Lines, Waypoints, ImportTexts::NounWaypoints);
  AddLine(Lines, Routes, ImportTexts::NounRoutes);
  if (Tracks > 0) Lines << LangStr(ImportTexts::TrackFilesImported).arg(Tracks);
  if (TracksAlreadyThere > 0)
    Lines << QStringLiteral("%1 %2 %3").arg(TracksAlreadyThere).arg(LangStr(ImportTexts::NounTracks),
                                                                   LangStr(ImportTexts::AlreadyInTrackFolder));
  if (TracksUnreadable > 0) Lines << LangStr(ImportTexts::TracksUnreadable).arg(TracksUnreadable);
  if (TracksNotCopied > 0) Lines << LangStr(ImportTexts::TracksNotCopied).arg(TracksNotCopied);
  AddLine(Lines, Logbooks, ImportTexts::NounLogbooks);
  AddLine(Lines, RouteProfiles, ImportTexts::NounRouteProfiles);
  AddLine(Lines, WaypointProfiles, ImportTexts::NounWaypointProfiles);
  AddLine(Lines, Collections, ImportTexts::NounCollections);
  AddLine(Lines, Polars, ImportTexts::NounPolars);
  if (DuplicatesSkipped > 0) Lines << LangStr(ImportTexts::DuplicatesSkipped).arg(DuplicatesSkipped);
  if (AddedBesideTaken > 0) Lines << LangStr(ImportTexts::AddedBesideTaken).arg(AddedBesideTaken);
  return Lines.join(QStringLiteral("\r\n"));
}

namespace {

const QString KeyImportMark = QStringLiteral("Import\\Running");

const TLanguageStrings TextImportInterrupted = {
    "An import was stopped half way when Harvex ended. What came in before it stopped has been kept: %1 "
    "waypoints, %2 routes and %3 groups. Check the imported items, and import the rest again.",
    "Een import is halverwege gestopt toen Harvex werd beëindigd. Wat er voor het stoppen binnenkwam, is "
    "bewaard: %1 waypoints, %2 routes en %3 groepen. Controleer de geïmporteerde onderdelen en importeer de rest "
    "opnieuw.",
    "Ein Import wurde beim Beenden von Harvex mittendrin abgebrochen. Was bis dahin hinzukam, wurde behalten: %1 "
    "Wegpunkte, %2 Routen und %3 Gruppen. Prüfen Sie die importierten Elemente und importieren Sie den Rest erneut.",
    "Une importation s'est arrêtée à mi-chemin lorsque Harvex s'est fermé. Ce qui était arrivé avant l'arrêt a été "
    "conservé : %1 waypoints, %2 routes et %3 groupes. Vérifiez les éléments importés et importez à nouveau le "
    "reste.",
    "Una importación se detuvo a medias cuando Harvex se cerró. Se ha conservado lo que llegó antes de la "
    "detención: %1 waypoints, %2 rutas y %3 grupos. Compruebe los elementos importados e importe de nuevo el resto.",
    "Un'importazione si è interrotta a metà quando Harvex è terminato. Ciò che era arrivato prima è stato "
    "conservato: %1 waypoint, %2 rotte e %3 gruppi. Controllare gli elementi importati e importare di nuovo il "
    "resto.",
    "En import blev stoppet halvvejs, da Harvex sluttede. Det, der kom ind før stoppet, er beholdt: %1 waypoints, "
    "%2 ruter og %3 grupper. Kontrollér de importerede elementer, og importér resten igen.",
    "En import stoppades halvvägs när Harvex avslutades. Det som kom in innan dess har behållits: %1 waypoints, %2 "
    "rutter och %3 grupper. Kontrollera de importerade objekten och importera resten igen."};

// The import's mark in the settings store: written, with the counts of the user database, before
// the first item is written and removed after the step, whichever way it ended. A kill or a crash
// in between leaves it for the next start. Writing it is best effort: an import goes on without.
class TImportMark {
 public:
  explicit TImportMark(const IWaypointDatabase* Database) {
    IAppRegistry* Reg = GetAppReg();
    if (!Reg || !Database) return;
    IKvError* Error = nullptr;
    AppRegWriteInteger(Reg, 1, KeyImportMark, QStringLiteral("Waypoints"), Database->GetWaypointCount(), Error);
    AppRegWriteInteger(Reg, 1, KeyImportMark, QStringLiteral("Routes"), Database->GetRouteCount(), Error);
    AppRegWriteInteger(Reg, 1, KeyImportMark, QStringLiteral("Groups"), Database->GetGroupCount(), Error);
    if (Error) qWarning("The import's mark was not written: %s", qUtf8Printable(KvErrorToStr(Error)));
  }
  ~TImportMark() {
    IAppRegistry* Reg = GetAppReg();
    IKvError* Error = nullptr;
    if (Reg && AppRegKeyExists(Reg, 1, KeyImportMark)) AppRegDeleteKey(Reg, 1, KeyImportMark, Error);
    if (Error) qWarning("The import's mark was not removed: %s", qUtf8Printable(KvErrorToStr(Error)));
  }
  TImportMark(const TImportMark&) = delete;
  TImportMark& operator=(const TImportMark&) = delete;
};

}  // namespace

QString InterruptedImportText(const IWaypointDatabase* UserDatabase) {
  IAppRegistry* Reg = GetAppReg();
  if (!Reg || !AppRegKeyExists(Reg, 1, KeyImportMark)) return {};
  const auto Came = [&](const QString& Name, int32_t Now) {
    return std::max(0, Now - AppRegReadIntegerDef(Reg, 1, KeyImportMark, Name, Now));
  };
  const QString Text = UserDatabase ? LangStr(TextImportInterrupted)
                                          .arg(Came(QStringLiteral("Waypoints"), UserDatabase->GetWaypointCount()))
                                          .arg(Came(QStringLiteral("Routes"), UserDatabase->GetRouteCount()))
                                          .arg(Came(QStringLiteral("Groups"), UserDatabase->GetGroupCount()))
                                    : QString();
  IKvError* Error = nullptr;
  AppRegDeleteKey(Reg, 1, KeyImportMark, Error);
  return Text;
}

TImportSummary RunImportCommit(const TImportRequest& Request, const TImportTarget& Target,
                               IImportQuestions& Questions) {
  TImportSummary Summary;
  TWaypointImport Waypoints(Request, Target.UserDatabase, Questions);
  TFileImport Files(Request, Target, Questions);
  try {
    // Every question first: nothing is written until all are answered.
    if (Target.UserDatabase) Waypoints.Plan();
    Files.Plan(Summary);
    const TImportMark Mark(Target.UserDatabase);
    if (Target.UserDatabase) Waypoints.Apply(Summary);
    Files.ApplyTracks(Summary);
    Files.ApplyLogbooks(Summary);
    Files.ApplyProfiles(Summary);
    Files.ApplyCollections(Summary);
    Files.ApplyPolars(Summary);
    Summary.DuplicatesSkipped = Waypoints.Skipped + Files.Skipped;
    Summary.AddedBesideTaken = Waypoints.AddedBesideTaken + Files.AddedBesideTaken;
  } catch (const EStopped&) {
    Summary.Aborted = true;
  } catch (const Exception& E) {
    Summary.Aborted = true;
    Summary.Error = E.Message();
  } catch (const std::exception& E) {
    Summary.Aborted = true;
    Summary.Error = QString::fromLocal8Bit(E.what());
  }
  return Summary;
}
