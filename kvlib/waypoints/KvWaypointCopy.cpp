#include "KvWaypointObjects.h"

#include <kvlib/base/KvInternal.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// One list's duplicate answers, with the answer that holds for all once the caller says so.
class TAsker {
 public:
  TAsker(TWaypointDuplicateAnswer Answer, void* Data) : FAnswer(Answer), FData(Data) {}
  int32_t Ask(const IWaypointItem* Source, IWaypointItem* Existing) {
    if (FFixed >= 0) return FFixed;
    if (!FAnswer) return WaypointCopyKeep;
    // A batch that failed is copied again item by item: nobody is asked twice.
    if (const auto It = FGiven.find(Source); It != FGiven.end()) return It->second;
    bool All = false;
    const int32_t A = FAnswer(FData, Source, Existing, All);
    if (All) FFixed = A;
    FGiven.emplace(Source, A);
    return A;
  }

 private:
  TWaypointDuplicateAnswer FAnswer;
  void* FData;
  int32_t FFixed = -1;
  std::unordered_map<const IWaypointItem*, int32_t> FGiven;
};

[[noreturn]] void Cancelled() {
  throw EWaypointStore(
      KvLangText({"The copy was cancelled.", "Het kopiëren is afgebroken.", "Das Kopieren wurde abgebrochen.",
                  "La copie a été annulée.", "La copia se ha cancelado.", "La copia è stata annullata.",
                  "Kopieringen blev afbrudt.", "Kopieringen avbröts."}));
}

[[noreturn]] void ReadOnlyTarget(const IWaypointItem* Item) {
  throw EWaypointStore(
      KvLangText({"\"%1\" is read-only and cannot be replaced.", "\"%1\" is alleen-lezen en kan niet worden vervangen.",
                  "\"%1\" ist schreibgeschützt und kann nicht ersetzt werden.",
                  "\"%1\" est en lecture seule et ne peut pas être remplacé.",
                  "\"%1\" es de solo lectura y no se puede reemplazar.",
                  "\"%1\" è di sola lettura e non può essere sostituito.",
                  "\"%1\" er skrivebeskyttet og kan ikke erstattes.", "\"%1\" är skrivskyddad och kan inte ersättas."})
          .arg(KvToQString(*Item->GetName())));
}

[[noreturn]] void NotCopyable() {
  throw EWaypointStore(KvLangText(
      {"An item to copy has been deleted.", "Een te kopiëren item is verwijderd.",
       "Ein zu kopierendes Element wurde gelöscht.", "Un élément à copier a été supprimé.",
       "Se ha eliminado un elemento que se iba a copiar.", "Un elemento da copiare è stato eliminato.",
       "Et element, der skulle kopieres, er blevet slettet.", "Ett objekt som skulle kopieras har tagits bort."}));
}

// Copies items into one database, remembering what each source became so that everything is
// copied once and references (types, groups, route waypoints) follow.
class TCopier {
 public:
  TCopier(TWpDatabase& Target, const TWaypointCopyItems& Items)
      : FTarget(Target),
        FTypeAsk(Items.TypeAnswer, Items.TypeData),
        FWaypointAsk(Items.WaypointAnswer, Items.WaypointData),
        FGroupAsk(Items.GroupAnswer, Items.GroupData),
        FRouteAsk(Items.RouteAnswer, Items.RouteData),
        FCounterpart(Items.Counterpart),
        FCounterpartData(Items.CounterpartData) {}

  void Run(const TWaypointCopyItems& Items) {
    // Types and groups first, so that waypoints find what they refer to.
    Batched(Items.Types, [&](IWaypointType* T) { CopyType(Source<TWpType>(T)); });
    Batched(Items.Groups, [&](IWaypointGroup* G) { CopyGroup(Source<TWpGroup>(G)); });
    if (Items.Waypoints) {
      const auto Count = static_cast<size_t>(Items.Waypoints->GetCount());
      FTarget.ReserveWaypoints(Count);
      FWaypoints.reserve(static_cast<qsizetype>(Count));
    }
    Batched(Items.Waypoints, [&](IWaypoint* W) { CopyWaypoint(Source<TWpWaypoint>(W)); });
    Batched(Items.Routes, [&](IWaypointRoute* R) { CopyRoute(Source<TWpRoute>(R)); });
  }
  bool Changed() const { return FChanged; }

  // What each source became, as far as it stayed.
  void Report(TWaypointCopyMap& Result) const {
    Result.reserve(Result.size() + static_cast<size_t>(FTypes.size() + FGroups.size() + FWaypoints.size() +
                                                       FRoutes.size()));
    for (auto It = FTypes.cbegin(); It != FTypes.cend(); ++It) Result[It.key()] = {It->Target, It->How};
    for (auto It = FGroups.cbegin(); It != FGroups.cend(); ++It) Result[It.key()] = {It->Target, It->How};
    for (auto It = FWaypoints.cbegin(); It != FWaypoints.cend(); ++It) Result[It.key()] = {It->Target, It->How};
    for (auto It = FRoutes.cbegin(); It != FRoutes.cend(); ++It)
      if (It->Target) Result[It.key()] = {It->Target, It->How};
  }

 private:
  // Items per transaction: one commit each would make a large copy take seconds.
  static constexpr int32_t BatchSize = 10000;

  // What a source became in the target.
  template <class T>
  struct TNote {
    T* Target = nullptr;
    int32_t How = WaypointCopyKeep;
  };
  struct TTypeNote : TNote<TWpType> {
    TGUID Guid;  // the GUID a copied waypoint refers to it by
  };

  // Each listed item with what it brings is copied as if in a transaction of its own: batches
  // are committed whole, and a batch that fails is rolled back and copied again item by item, so
  // that exactly the items before the failing one stay. Memory follows each commit.
  template <class L, class F>
  void Batched(const L* List, F&& Body) {
    if (!List) return;
    const int32_t Count = List->GetCount();
    for (int32_t First = 0; First < Count;) {
      const int32_t Last = std::min(Count, First + BatchSize);
      try {
        Attempt(List, First, Last, Body);
      } catch (...) {
        if (Last - First == 1) throw;
        for (int32_t I = First; I < Last; ++I) Attempt(List, I, I + 1, Body);
      }
      First = Last;
    }
  }

  // Items First..Last - 1 in one transaction; a failure rolls them back with what was noted of them.
  template <class L, class F>
  void Attempt(const L* List, int32_t First, int32_t Last, F& Body) {
    const bool Changed = FChanged;
    FBatch = {};
    FInBatch = true;
    try {
      FTarget.Atomically([&] {
        for (int32_t I = First; I < Last; ++I) Body(List->GetItem(I));
      });
      FInBatch = false;
    } catch (...) {
      FInBatch = false;
      ForgetBatch();
      FChanged = Changed;
      throw;
    }
  }

  // The results noted during a batch that was rolled back name items that are gone.
  void ForgetBatch() {
    for (const auto* T : FBatch.Types) FTypes.remove(T);
    for (const auto* G : FBatch.Groups) FGroups.remove(G);
    for (const auto* W : FBatch.Waypoints) FWaypoints.remove(W);
    for (const auto* R : FBatch.Routes) FRoutes.remove(R);
    for (const auto* T : FBatch.Taken) {
      FReplaced.remove(T);
      FAdded.remove(T);
    }
    FBatch = {};
  }

  template <class M, class K, class V>
  void Note(M& Map, std::vector<K>& Keys, K Key, V Value) {
    Map.emplace(Key, Value);
    if (FInBatch) Keys.push_back(Key);
  }

  template <class T, class I>
  static const T* Source(I* Item) {
    const auto* S = dynamic_cast<const T*>(Item);
    if (!S || S->FDead) NotCopyable();
    return S;
  }

  // The target's item that S meets: the one of its GUID (SameGuid), else the one the caller says
  // it meets. Within one copy an item of the target is written for one source at most: an item
  // that another source was added as is not met again, and S is added as new (under a new GUID
  // when SameGuid holds its own); an item that another source replaced is met, but only keeping
  // it stands (Answer), so that any number of sources may stand for one kept item while nothing
  // is written twice and every source lands once.
  template <class T>
  T* Met(T* SameGuid, const T* S) const {
    T* C = SameGuid;
    if (!C && FCounterpart) {
      auto* P = dynamic_cast<T*>(FCounterpart(FCounterpartData, S));
      C = P && !P->FDead && P->Db() == &FTarget ? P : nullptr;
    }
    return C && !FAdded.contains(C) ? C : nullptr;
  }
  int32_t Answer(TAsker& Asker, const IWaypointItem* S, IWaypointItem* Existing) const {
    const int32_t A = Asker.Ask(S, Existing);
    return FReplaced.contains(Existing) && (A == WaypointCopyReplace || A == WaypointCopyAddNew) ? WaypointCopyAddNew
                                                                                                 : A;
  }
  void Take(const IWaypointItem* Target, int32_t How) {
    if (!Target || How == WaypointCopyKeep) return;
    (How == WaypointCopyReplace ? FReplaced : FAdded).insert(Target);
    if (FInBatch) FBatch.Taken.push_back(Target);
  }

  // Replacing changes the existing item, which its own read-only flag refuses (the database's
  // was checked before the copy began).
  static void CheckReplaceable(const IWaypointItem* Existing) {
    if (OwnReadOnly(Existing)) ReadOnlyTarget(Existing);
  }

  static bool OwnReadOnly(const IWaypointItem* Item) {
    if (const auto* W = dynamic_cast<const TWpWaypoint*>(Item)) return W->FFlags & WpFlagReadOnly;
    if (const auto* G = dynamic_cast<const TWpGroup*>(Item)) return G->FFlags & WpFlagReadOnly;
    if (const auto* T = dynamic_cast<const TWpType*>(Item)) return T->FFlags & WpFlagReadOnly;
    if (const auto* R = dynamic_cast<const TWpRoute*>(Item)) return R->FFlags & WpFlagReadOnly;
    return true;
  }

  // The GUID the copy of S has in the target; null for a default type.
  TGUID CopyType(const TWpType* S) {
    if (S->IsDefault()) return TGUID{};
    if (const auto It = FTypes.constFind(S); It != FTypes.cend()) return It->Guid;
    TWpType* SameGuid = FTarget.TypeByGuid(S->FGuid);
    TWpType* Existing = Met(SameGuid, S);
    TTypeNote Result;
    if (Existing && Existing != S) {
      Result.Target = Existing;
      switch (Answer(FTypeAsk, S, Existing)) {
        case WaypointCopyKeep:
          break;
        case WaypointCopyReplace:
          CheckReplaceable(Existing);
          ReplaceType(Existing, *S);
          Result.How = WaypointCopyReplace;
          break;
        case WaypointCopyAddNew:
          Result.Target = Insert(S, SameGuid ? KvCreateGUID() : S->FGuid);
          Result.How = WaypointCopyAddNew;
          break;
        default:
          Cancelled();
      }
    } else if (!Existing) {
      Result.Target = Insert(S, SameGuid ? KvCreateGUID() : S->FGuid);
      Result.How = WaypointCopyAddNew;
    } else {
      Result.Target = Existing;
    }
    Result.Guid = Result.Target->FGuid;
    Note(FTypes, FBatch.Types, S, Result);
    Take(Result.Target, Result.How);
    return Result.Guid;
  }

  TWpType* Insert(const TWpType* S, const TGUID& Guid) {
    FChanged = true;
    return FTarget.InsertType(Guid, std::string(S->GetName()->View()), S->FFlags, *S);
  }

  void ReplaceType(TWpType* T, const TWpType& S) {
    const TWaypointLabelFont* F = S.FFonts;
    FTarget.Store().Exec(
        "UPDATE types SET name = ?, icon = ?, overlay = ?, draw_overlay = ?, origin_x = ?, "
        "origin_y = ?, main_size = ?, main_style = ?, main_color = ?, sub_size = ?, sub_style = ?, "
        "sub_color = ?, light_size = ?, light_style = ?, light_color = ? WHERE id = ?",
        {S.GetName()->View(), Blob(S.FIconPng), Blob(S.FOverlayPng), int64_t(S.FDrawOverlay), double(S.FOriginX),
         double(S.FOriginY), int64_t(F[0].Size), int64_t(F[0].Style), int64_t(F[0].Color), int64_t(F[1].Size),
         int64_t(F[1].Style), int64_t(F[1].Color), int64_t(F[2].Size), int64_t(F[2].Style), int64_t(F[2].Color),
         T->FId});
    FTarget.Later([T, &S] {
      T->AssignName(std::string(S.GetName()->View()));
      T->AssignLook(S);
    });
    FChanged = true;
  }

  static TSqlValue Blob(const QByteArray& Png) {
    if (Png.isEmpty()) return std::monostate();
    return TSqlBlob{Png.constData(), static_cast<int>(Png.size())};
  }

  // The group in the target that S became; nullptr for the default group.
  TWpGroup* CopyGroup(const TWpGroup* S) {
    if (S->IsUngrouped()) return nullptr;
    if (const auto It = FGroups.constFind(S); It != FGroups.cend()) return It->Target;
    const int32_t Index = FTarget.FindGroupByGUID(S->FGuid);
    TWpGroup* SameGuid = Index < 0 ? nullptr : FTarget.FGroups[static_cast<size_t>(Index)].get();
    TWpGroup* Existing = Met(SameGuid, S);
    TNote<TWpGroup> Result{Existing, WaypointCopyKeep};
    if (Existing && Existing != S) {
      switch (Answer(FGroupAsk, S, Existing)) {
        case WaypointCopyKeep:
          break;
        case WaypointCopyReplace:
          CheckReplaceable(Existing);
          FTarget.Store().Exec("UPDATE groups SET name = ? WHERE id = ?", {S->GetName()->View(), Existing->FId});
          FTarget.Later([Existing, S] { Existing->AssignName(std::string(S->GetName()->View())); });
          FChanged = true;
          Result.How = WaypointCopyReplace;
          break;
        case WaypointCopyAddNew:
          Result = {InsertGroup(S, SameGuid ? KvCreateGUID() : S->FGuid), WaypointCopyAddNew};
          break;
        default:
          Cancelled();
      }
    } else if (!Existing) {
      Result = {InsertGroup(S, SameGuid ? KvCreateGUID() : S->FGuid), WaypointCopyAddNew};
    }
    Note(FGroups, FBatch.Groups, S, Result);
    Take(Result.Target, Result.How);
    return Result.Target;
  }

  TWpGroup* InsertGroup(const TWpGroup* S, const TGUID& Guid) {
    FChanged = true;
    return FTarget.InsertGroup(Guid, std::string(S->GetName()->View()), S->FFlags);
  }

  // The group of the target that a membership of S in G becomes: what the copy made of G, or one
  // of the same GUID already there when G is not copied.
  TWpGroup* TargetGroup(const TWpGroup* G) {
    if (const auto It = FGroups.constFind(G); It != FGroups.cend()) return It->Target;
    const int32_t Index = FTarget.FindGroupByGUID(G->FGuid);
    return Index < 0 ? nullptr : FTarget.FGroups[static_cast<size_t>(Index)].get();
  }

  TWpWaypoint* CopyWaypoint(const TWpWaypoint* S) {
    if (const auto It = FWaypoints.constFind(S); It != FWaypoints.cend()) return It->Target;
    TWpWaypoint* SameGuid = FTarget.WaypointByGuid(S->FGuid);
    if (SameGuid == S) return SameGuid;
    TWpWaypoint* Existing = Met(SameGuid, S);
    const auto* SourceType = static_cast<const TWpType*>(S->GetType());
    TNote<TWpWaypoint> Result{Existing, WaypointCopyKeep};
    if (Existing) {
      switch (Answer(FWaypointAsk, S, Existing)) {
        case WaypointCopyKeep:
          break;
        case WaypointCopyReplace:
          CheckReplaceable(Existing);
          ReplaceWaypoint(Existing, *S, CopyType(SourceType));
          AddMemberships(Existing, *S);
          Result.How = WaypointCopyReplace;
          break;
        case WaypointCopyAddNew:
          Result = {InsertWaypoint(*S, SameGuid ? KvCreateGUID() : S->FGuid, CopyType(SourceType)),
                    WaypointCopyAddNew};
          break;
        default:
          Cancelled();
      }
    } else {
      Result = {InsertWaypoint(*S, SameGuid ? KvCreateGUID() : S->FGuid, CopyType(SourceType)), WaypointCopyAddNew};
    }
    Note(FWaypoints, FBatch.Waypoints, S, Result);
    Take(Result.Target, Result.How);
    return Result.Target;
  }
  TWpWaypoint* InsertWaypoint(const TWpWaypoint& S, const TGUID& Guid, const TGUID& Type) {
    TWpWaypoint Values(FTarget.Manager(), &FTarget);
    CopyValues(Values, S);
    Values.FGuid = Guid;
    Values.FTypeGuid = Type;
    for (const auto& L : S.FLinks) Values.FLinks.push_back(TWpLink::Make(0, L->FKind.View(), L->FTarget.View()));
    TWpWaypoint* W = FTarget.InsertWaypoint(Values);
    FChanged = true;
    AddMemberships(W, S);
    return W;
  }

  static void CopyValues(TWpWaypoint& W, const TWpWaypoint& S) {
    W.AssignName(std::string(S.GetName()->View()));
    W.FFlags = S.FFlags;
    W.FPosition = S.FPosition;
    W.FTime = S.FTime;
    W.FComment.Assign(S.FComment.View());
    W.FProximity = S.FProximity;
    W.FNamePosition = S.FNamePosition;
    W.FLightChar.Assign(S.FLightChar.View());
    W.FScale = S.FScale;
  }

  void ReplaceWaypoint(TWpWaypoint* W, const TWpWaypoint& S, const TGUID& Type) {
    TWaypointStore& Store = FTarget.Store();
    const auto TypeBytes = WpGuidBytes(Type);
    std::vector<int64_t> LinkIds;
    Store.Transaction([&] {
      Store.Exec(
          "UPDATE waypoints SET name = ?, latitude = ?, longitude = ?, height = ?, time = ?, comment = ?, "
          "proximity = ?, name_position = ?, light_char = ?, scale = ?, type = ? WHERE id = ?",
          {S.GetName()->View(), S.FPosition.Latitude, S.FPosition.Longitude, S.FPosition.Height, S.FTime,
           S.FComment.View(), double(S.FProximity), int64_t(S.FNamePosition), S.FLightChar.View(), double(S.FScale),
           Type.IsNull() ? TSqlValue() : TSqlValue(TSqlBlob{TypeBytes.data(), 16}), W->FId});
      Store.Exec("DELETE FROM links WHERE waypoint = ?", {W->FId});
      for (const auto& L : S.FLinks) {
        Store.Exec("INSERT INTO links(waypoint, kind, target) VALUES(?, ?, ?)",
                   {W->FId, L->FKind.View(), L->FTarget.View()});
        LinkIds.push_back(Store.LastInsertId());
      }
    });
    FTarget.Later([this, W, &S, Type, LinkIds] {
      const int32_t Flags = W->FFlags;
      CopyValues(*W, S);
      W->FFlags = Flags;
      W->FTypeGuid = Type;
      W->FLinks.clear();
      for (size_t I = 0; I < LinkIds.size(); ++I)
        W->FLinks.push_back(TWpLink::Make(LinkIds[I], S.FLinks[I]->FKind.View(), S.FLinks[I]->FTarget.View()));
      FTarget.NoteWaypointName(W->GetName()->View());
    });
    FChanged = true;
  }

  void AddMemberships(TWpWaypoint* W, const TWpWaypoint& S) {
    for (const TWpGroup* G : S.FGroups) {
      TWpGroup* T = TargetGroup(G);
      if (T && std::find(W->FGroups.begin(), W->FGroups.end(), T) == W->FGroups.end()) {
        FTarget.InsertMember(T, W);
        FChanged = true;
      }
    }
  }

  void CopyRoute(const TWpRoute* S) {
    if (FRoutes.contains(S)) return;
    // Noted at once: a route is copied once even when it is listed twice.
    Note(FRoutes, FBatch.Routes, S, TNote<TWpRoute>{});
    const int32_t Index = FTarget.FindRouteByGUID(S->FGuid);
    TWpRoute* SameGuid = Index < 0 ? nullptr : FTarget.FRoutes[static_cast<size_t>(Index)].get();
    if (SameGuid == S) return;
    TWpRoute* Existing = Met(SameGuid, S);
    TNote<TWpRoute> Result{nullptr, WaypointCopyAddNew};
    if (Existing) {
      switch (Answer(FRouteAsk, S, Existing)) {
        case WaypointCopyKeep:
          FRoutes[S] = {Existing, WaypointCopyKeep};
          return;
        case WaypointCopyReplace:
          CheckReplaceable(Existing);
          FTarget.Store().Exec("UPDATE routes SET name = ? WHERE id = ?", {S->GetName()->View(), Existing->FId});
          FTarget.Later([Existing, S] { Existing->AssignName(std::string(S->GetName()->View())); });
          Result = {Existing, WaypointCopyReplace};
          break;
        case WaypointCopyAddNew:
          break;
        default:
          Cancelled();
      }
    }
    // The points' waypoints come first: a route never points outside its database.
    std::vector<TWpRoutePoint> Points;
    for (const auto& P : S->FPoints) {
      TWpRoutePoint V(nullptr);
      V.FWaypoint = P->FWaypoint ? CopyWaypoint(P->FWaypoint) : nullptr;
      V.FName.Assign(P->FName.View());
      V.FPosition = P->GetPosition();
      V.FRadius = P->FRadius;
      V.FXTELimit = P->FXTELimit;
      Points.push_back(std::move(V));
    }
    if (!Result.Target)
      Result.Target =
          FTarget.InsertRoute(SameGuid ? KvCreateGUID() : S->FGuid, std::string(S->GetName()->View()), S->FFlags);
    FTarget.ReplaceRoutePoints(Result.Target, Points);
    FRoutes[S] = Result;
    Take(Result.Target, Result.How);
    FChanged = true;
  }

  TWpDatabase& FTarget;
  TAsker FTypeAsk, FWaypointAsk, FGroupAsk, FRouteAsk;
  TWaypointCounterpart FCounterpart;
  void* FCounterpartData;
  // Open hashing: a large copy notes every waypoint, and a node allocated for each was a
  // noticeable part of it.
  QHash<const TWpType*, TTypeNote> FTypes;
  QHash<const TWpGroup*, TNote<TWpGroup>> FGroups;
  QHash<const TWpWaypoint*, TNote<TWpWaypoint>> FWaypoints;
  QHash<const TWpRoute*, TNote<TWpRoute>> FRoutes;
  // The target's items that sources replaced, and those they were added as.
  QSet<const IWaypointItem*> FReplaced, FAdded;
  bool FChanged = false;
  struct {
    std::vector<const TWpType*> Types;
    std::vector<const TWpGroup*> Groups;
    std::vector<const TWpWaypoint*> Waypoints;
    std::vector<const TWpRoute*> Routes;
    std::vector<const IWaypointItem*> Taken;
  } FBatch;
  bool FInBatch = false;
};

}  // namespace

void TWpDatabase::CopyItems(const TWaypointCopyItems& Items, IKvError*& Error) {
  if (!AcceptsChanges()) return WpSetReadOnlyDatabaseError(Error, FName);
  TCopier Copier(*this, Items);
  Run(Error, [&] { Copier.Run(Items); });
  if (Items.Result) Copier.Report(*Items.Result);
  if (Copier.Changed()) ChangedMany();
}
