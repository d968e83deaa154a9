/*
 * Implements the editable items of a waypoint database: waypoints, groups, types, routes and route
 * points. Most setters follow one path: check the item may change, validate the value, run a body
 * through the database's Run that writes the row with SQL and then updates the in-memory field,
 * and call Changed only when Run reports success. The TWpItem template holds the name, flag and
 * read-only logic shared by the four item kinds. Deletes write to the store first, then unlink
 * in-memory references, bury the object so it reads as dead, purge lists and notify listeners.
 * Groups and waypoints keep mirrored pointer lists (FMembers and FGroups) that every membership
 * change updates on both sides.
 */
#include "KvWaypointObjects.h"

#include "KvTrailingNumber.h"
#include "KvWaypointPicture.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/geo/KvGeodesic.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace {

// Gives the localized noun that fills %1 in the error texts below; a kind outside the four cases
// yields an empty string.
QString KindText(TWaypointItemKind Kind) {
  switch (Kind) {
    case TWaypointItemKind::Waypoint:
      return KvLangText(
          {"waypoint", "waypoint", "Wegpunkt", "waypoint", "waypoint", "waypoint", "waypoint", "waypoint"});
    case TWaypointItemKind::Group:
      return KvLangText({"waypoint group", "waypointgroep", "Wegpunktgruppe", "groupe de waypoints",
                         "grupo de waypoints", "gruppo di waypoint", "waypointgruppe", "waypointgrupp"});
    case TWaypointItemKind::Type:
      return KvLangText({"waypoint type", "waypointtype", "Wegpunkttyp", "type de waypoint", "tipo de waypoint",
                         "tipo di waypoint", "waypointtype", "waypointtyp"});
    case TWaypointItemKind::Route:
      return KvLangText({"route", "route", "Route", "route", "ruta", "rotta", "rute", "rutt"});
  }
  return QString();
}

// Error for any operation on an item that has been buried after deletion.
void SetDeadError(IKvError*& Error, TWaypointItemKind Kind) {
  KvSetError(Error, KvLangText({"The %1 has been deleted.", "De %1 is verwijderd.", "Der/die %1 wurde gelöscht.",
                                "Cet élément (%1) a été supprimé.", "Este elemento (%1) se ha eliminado.",
                                "Questo elemento (%1) è stato eliminato.", "Elementet (%1) er blevet slettet.",
                                "Objektet (%1) har tagits bort."})
                        .arg(KindText(Kind)));
}

// Name is dereferenced, so it must not be null; callers pass the item's own FName.
void SetReadOnlyError(IKvError*& Error, TWaypointItemKind Kind, const KvString* Name) {
  KvSetError(Error, KvLangText({"The %1 \"%2\" is read-only and cannot be changed or deleted.",
                                "De %1 \"%2\" is alleen-lezen en kan niet worden gewijzigd of verwijderd.",
                                "%1 \"%2\" ist schreibgeschützt und kann nicht geändert oder gelöscht werden.",
                                "L'élément \"%2\" (%1) est en lecture seule et ne peut être ni modifié ni supprimé.",
                                "El elemento \"%2\" (%1) es de solo lectura y no se puede modificar ni eliminar.",
                                "L'elemento \"%2\" (%1) è di sola lettura e non può essere modificato né eliminato.",
                                "Elementet \"%2\" (%1) er skrivebeskyttet og kan hverken ændres eller slettes.",
                                "Objektet \"%2\" (%1) är skrivskyddat och kan varken ändras eller tas bort."})
                        .arg(KindText(Kind), KvToQString(*Name)));
}

// Value is printed with up to 10 significant digits ('g', 10), so 0.1 shows as "0.1" and 1e-12
// shows in exponent form; Range is shown verbatim.
void SetRangeError(IKvError*& Error, const QString& What, double Value, const QString& Range) {
  KvSetError(Error, KvLangText({"%1 %2 is not in %3.", "%1 %2 ligt niet in %3.", "%1 %2 liegt nicht in %3.",
                                "%1 %2 n'est pas dans %3.", "%1 %2 no está en %3.", "%1 %2 non è in %3.",
                                "%1 %2 ligger ikke i %3.", "%1 %2 ligger inte i %3."})
                        .arg(What, QString::number(Value, 'g', 10), Range));
}

// Error for an item that comes from another database, or from another manager, than the one being
// changed.
void SetForeignError(IKvError*& Error, TWaypointItemKind Kind) {
  KvSetError(Error,
             KvLangText({"The %1 belongs to another waypoint database.", "De %1 hoort bij een andere waypointdatabase.",
                         "%1 gehört zu einer anderen Wegpunktdatenbank.",
                         "Cet élément (%1) appartient à une autre base de données des waypoints.",
                         "Este elemento (%1) pertenece a otra base de datos de waypoints.",
                         "Questo elemento (%1) appartiene a un altro database dei waypoint.",
                         "Elementet (%1) hører til en anden waypointdatabase.",
                         "Objektet (%1) hör till en annan waypointdatabas."})
                 .arg(KindText(Kind)));
}

constexpr double Pi = std::numbers::pi;
// Used only to show an out-of-range latitude in degrees in the error text, since positions are
// held in radians.
constexpr double RadToDeg = 180 / Pi;

}  // namespace

// Positions are in radians. Latitude must be finite with magnitude at most π/2; longitude and
// height only need to be finite. P is changed in place (longitude normalized), so callers pass a
// copy they are ready to store.
bool WpCheckPosition(TWaypointPosition& P, IKvError*& Error) {
  if (!std::isfinite(P.Latitude) || std::abs(P.Latitude) > Pi / 2) {
    SetRangeError(
        Error,
        KvLangText({"Latitude", "Breedte", "Breite", "Latitude", "Latitud", "Latitudine", "Breddegrad", "Latitud"}),
        P.Latitude * RadToDeg, QStringLiteral("[-90°, 90°]"));
    return false;
  }
  if (!std::isfinite(P.Longitude)) {
    SetRangeError(
        Error,
        KvLangText({"Longitude", "Lengte", "Länge", "Longitude", "Longitud", "Longitudine", "Længdegrad", "Longitud"}),
        P.Longitude, QStringLiteral("(-180°, 180°]"));
    return false;
  }
  if (!std::isfinite(P.Height)) {
    SetRangeError(Error, KvLangText({"Height", "Hoogte", "Höhe", "Hauteur", "Altura", "Altezza", "Højde", "Höjd"}),
                  P.Height, QStringLiteral("(-∞, ∞)"));
    return false;
  }
  // std::remainder maps the longitude into [-π, π], rounding the quotient to even on ties.
  // Example: 3π/2 becomes -π/2, and 3π becomes -π (3π/2π = 1.5 rounds to 2), which the next line
  // turns into π, so stored longitudes lie in (-π, π].
  P.Longitude = std::remainder(P.Longitude, 2 * Pi);
  if (P.Longitude <= -Pi) P.Longitude = Pi;
  return true;
}

namespace {

// Each array lists its table statements in the order waypoints, groups, types, routes; KindIndex
// maps kind value k to entry k-1, so these arrays rely on that enum order and on numbering from 1.
const char* const SetNameSql[] = {"UPDATE waypoints SET name = ? WHERE id = ?",
                                  "UPDATE groups SET name = ? WHERE id = ?", "UPDATE types SET name = ? WHERE id = ?",
                                  "UPDATE routes SET name = ? WHERE id = ?"};
const char* const SetFlagsSql[] = {
    "UPDATE waypoints SET flags = ? WHERE id = ?", "UPDATE groups SET flags = ? WHERE id = ?",
    "UPDATE types SET flags = ? WHERE id = ?", "UPDATE routes SET flags = ? WHERE id = ?"};

size_t KindIndex(TWaypointItemKind Kind) { return static_cast<size_t>(Kind) - 1; }

// Drops the height: leg lengths are computed on the surface only.
TGeoPoint GeoOf(const TWaypointPosition& P) { return {P.Latitude, P.Longitude}; }

}  // namespace

// Serializes the GUID as 16 bytes with D1, D2 and D3 big-endian followed by D4 as is; for example
// D1 = 0x01020304 gives the first four bytes 01 02 03 04. This is the blob form stored in the
// waypoints type column.
std::array<uint8_t, 16> WpGuidBytes(const TGUID& G) {
  return {uint8_t(G.D1 >> 24),
          uint8_t(G.D1 >> 16),
          uint8_t(G.D1 >> 8),
          uint8_t(G.D1),
          uint8_t(G.D2 >> 8),
          uint8_t(G.D2),
          uint8_t(G.D3 >> 8),
          uint8_t(G.D3),
          G.D4[0],
          G.D4[1],
          G.D4[2],
          G.D4[3],
          G.D4[4],
          G.D4[5],
          G.D4[6],
          G.D4[7]};
}

// Inverse of WpGuidBytes; Data must point to at least 16 readable bytes. Round-tripping a GUID
// through both functions gives it back unchanged.
TGUID WpGuidFromBytes(const void* Data) {
  const auto* B = static_cast<const uint8_t*>(Data);
  TGUID G;
  G.D1 = uint32_t(B[0]) << 24 | uint32_t(B[1]) << 16 | uint32_t(B[2]) << 8 | B[3];
  // B[4] << 8 is computed in int, so the cast back to 16 bits keeps exactly the two bytes.
  G.D2 = static_cast<uint16_t>(B[4] << 8 | B[5]);
  G.D3 = static_cast<uint16_t>(B[6] << 8 | B[7]);
  std::copy(B + 8, B + 16, G.D4.begin());
  return G;
}

// Caps a name at WaypointNameMaxLength characters, counting a UTF-16 surrogate pair as one
// character so no pair is split. If the UTF-8 byte count is within the cap, the character count
// must be too, so the text is returned unchanged without conversion.
std::string WpCutName(KvStrView Name) {
  const std::string_view V = Name.View();
  if (V.size() <= static_cast<size_t>(WaypointNameMaxLength)) return std::string(V);  // fewer bytes than the cap
  const QString Q = KvToQString(V);
  qsizetype Units = 0;
  for (int Chars = 0; Units < Q.size() && Chars < WaypointNameMaxLength; ++Chars)
    Units += (Q[Units].isHighSurrogate() && Units + 1 < Q.size()) ? 2 : 1;
  return Q.left(Units).toStdString();
}

// ---- common item part -------------------------------------------------------------------------

template <class I>
IWaypointDatabase* TWpItem<I>::GetDatabase() const {
  return FDatabase;
}

template <class I>
bool TWpItem<I>::IsReadOnly() const {
  // An item without a database counts as read-only; this reads the database's IsReadOnly, while
  // MayChange asks AcceptsChanges instead.
  return !FDatabase || (FFlags & WpFlagReadOnly) || FDatabase->IsReadOnly();
}

template <class I>
bool TWpItem<I>::IsExportable() const {
  // Exportable needs a database, no not-exportable flag on the item, and a database that is
  // listed.
  return FDatabase && !(FFlags & WpFlagNotExportable) && FDatabase->IsListed();
}

template <class I>
bool TWpItem<I>::MayChange(IKvError*& Error) const {
  // The dead check comes first, so a deleted item reports deletion rather than being read-only.
  if (FDead) {
    SetDeadError(Error, this->GetItemKind());
    return false;
  }
  if (!FDatabase || (FFlags & WpFlagReadOnly) || !FDatabase->AcceptsChanges()) {
    SetReadOnlyError(Error, this->GetItemKind(), &FName);
    return false;
  }
  return true;
}

template <class I>
template <class F>
void TWpItem<I>::Change(IKvError*& Error, F&& Body, TWaypointChangeKind Kind) {
  if (!MayChange(Error)) return;
  if (FDatabase->Run(Error, std::forward<F>(Body))) FDatabase->Changed(Kind, this);
}

template <class I>
void TWpItem<I>::AssignName(std::string Name) {
  FName.Assign(Name);
  // Invalidates the cached upper-case key so the next GetNameKey rebuilds it from the new name.
  FNameKeyValid = false;
}

template <class I>
const std::string& TWpItem<I>::GetNameKey() const {
  // The upper-case key is built lazily on first use after a rename; the returned reference stays
  // valid until the cache is rebuilt.
  if (!FNameKeyValid) {
    FNameKey = KvUpperCaseName(FName.View());
    FNameKeyValid = true;
  }
  return FNameKey;
}

template <class I>
void TWpItem<I>::SetName(KvStrView Name, IKvError*& Error) {
  // The name is cut before the write so the stored row and the in-memory name hold the same text.
  std::string N = WpCutName(Name);
  Change(Error, [&] {
    FDatabase->Store().Exec(SetNameSql[KindIndex(this->GetItemKind())], {std::string_view(N), FId});
    // Only waypoints report their new name to the database; the branch is decided at compile time.
    if constexpr (std::is_same_v<I, IWaypoint>) FDatabase->NoteWaypointName(N);
    // N is moved only after the SQL write and NoteWaypointName have read it.
    AssignName(std::move(N));
  });
}

template <class I>
void TWpItem<I>::SetFlag(int32_t Flag, bool On, IKvError*& Error) {
  // Flags bypass MayChange: only a dead item or one without a database is refused, so the
  // read-only flag can be cleared on a read-only item.
  if (FDead) return SetDeadError(Error, this->GetItemKind());
  if (!FDatabase) return SetReadOnlyError(Error, this->GetItemKind(), &FName);
  const int32_t Flags = On ? (FFlags | Flag) : (FFlags & ~Flag);
  // Setting a flag to the state it already has is a no-op and sends no notice.
  if (Flags == FFlags) return;
  if (FDatabase->Run(Error, [&] {
        FDatabase->Store().Exec(SetFlagsSql[KindIndex(this->GetItemKind())], {int64_t(Flags), FId});
        FFlags = Flags;
      }))
    FDatabase->Changed(TWaypointChangeKind::ItemChanged, this);
}

template <class I>
void TWpItem<I>::SetReadOnly(bool ReadOnly, IKvError*& Error) {
  SetFlag(WpFlagReadOnly, ReadOnly, Error);
}

template <class I>
void TWpItem<I>::SetExportable(bool Exportable, IKvError*& Error) {
  // The stored flag is the negative one, so exportable true clears WpFlagNotExportable.
  SetFlag(WpFlagNotExportable, !Exportable, Error);
}

// Explicit instantiations for the four item kinds, since the template members are defined only in
// this file.
template class TWpItem<IWaypoint>;
template class TWpItem<IWaypointGroup>;
template class TWpItem<IWaypointType>;
template class TWpItem<IWaypointRoute>;

// ---- waypoint ---------------------------------------------------------------------------------

void TWpWaypoint::SetPosition(const TWaypointPosition& Position, IKvError*& Error) {
  // Copied because WpCheckPosition normalizes the longitude in place.
  TWaypointPosition P = Position;
  // MayChange runs before validation so a dead or read-only waypoint reports that instead of a
  // range error.
  if (!MayChange(Error) || !WpCheckPosition(P, Error)) return;
  Change(Error, [&] {
    Db()->Store().Exec("UPDATE waypoints SET latitude = ?, longitude = ?, height = ? WHERE id = ?",
                       {P.Latitude, P.Longitude, P.Height, FId});
    FPosition = P;
  });
}

// Latitude, longitude and height setters change one coordinate, keep the other two and go through
// SetPosition for validation; SetLongitude(4), for example, stores 4 − 2π ≈ -2.283.
void TWpWaypoint::SetLatitude(double Latitude, IKvError*& Error) {
  TWaypointPosition P = FPosition;
  P.Latitude = Latitude;
  SetPosition(P, Error);
}

void TWpWaypoint::SetLongitude(double Longitude, IKvError*& Error) {
  TWaypointPosition P = FPosition;
  P.Longitude = Longitude;
  SetPosition(P, Error);
}

void TWpWaypoint::SetHeight(double Height, IKvError*& Error) {
  TWaypointPosition P = FPosition;
  P.Height = Height;
  SetPosition(P, Error);
}

// Any finite time is accepted.
bool WpCheckTime(TDateTime Time, IKvError*& Error) {
  if (std::isfinite(Time)) return true;
  SetRangeError(Error, KvLangText({"Time", "Tijd", "Zeit", "Heure", "Hora", "Ora", "Tid", "Tid"}), Time,
                QStringLiteral("(-∞, ∞)"));
  return false;
}

// Zero is a valid proximity; negative, infinite and NaN values are rejected.
bool WpCheckProximity(float Proximity, IKvError*& Error) {
  if (std::isfinite(Proximity) && Proximity >= 0) return true;
  SetRangeError(Error,
                KvLangText({"Proximity distance", "Naderingsafstand", "Annäherungsabstand", "Distance de proximité",
                            "Distancia de proximidad", "Distanza di prossimità", "Nærhedsafstand", "Närhetsavstånd"}),
                Proximity, QStringLiteral("[0, ∞)"));
  return false;
}

// Makes the file-local foreign-item error available to other files.
void WpSetForeignError(IKvError*& Error, TWaypointItemKind Kind) { SetForeignError(Error, Kind); }

void TWpWaypoint::SetTime(TDateTime Time, IKvError*& Error) {
  if (!WpCheckTime(Time, Error)) return;
  Change(Error, [&] {
    Db()->Store().Exec("UPDATE waypoints SET time = ? WHERE id = ?", {Time, FId});
    FTime = Time;
  });
}

// Comments are stored as given, with no length cap or validation.
void TWpWaypoint::SetComment(KvStrView Comment, IKvError*& Error) {
  Change(Error, [&] {
    Db()->Store().Exec("UPDATE waypoints SET comment = ? WHERE id = ?", {Comment.View(), FId});
    FComment.Assign(Comment.View());
  });
}

void TWpWaypoint::SetProximity(float Proximity, IKvError*& Error) {
  if (!WpCheckProximity(Proximity, Error)) return;
  Change(Error, [&] {
    Db()->Store().Exec("UPDATE waypoints SET proximity = ? WHERE id = ?", {double(Proximity), FId});
    FProximity = Proximity;
  });
}

bool WpCheckNamePosition(int32_t Position, IKvError*& Error) {
  // Accepts 0 up to WaypointNamePositionCount − 1.
  if (Position >= 0 && Position < WaypointNamePositionCount) return true;
  SetRangeError(Error,
                KvLangText({"Name position", "Naampositie", "Namensposition", "Position du nom", "Posición del nombre",
                            "Posizione del nome", "Navnets position", "Namnets position"}),
                Position, QStringLiteral("[0, 8]"));
  return false;
}

void TWpWaypoint::SetNamePosition(int32_t Position, IKvError*& Error) {
  if (!WpCheckNamePosition(Position, Error)) return;
  Change(Error, [&] {
    Db()->Store().Exec("UPDATE waypoints SET name_position = ? WHERE id = ?", {int64_t(Position), FId});
    FNamePosition = Position;
  });
}

// The light character text is stored as given, with no length cap.
void TWpWaypoint::SetLightChar(KvStrView Text, IKvError*& Error) {
  Change(Error, [&] {
    Db()->Store().Exec("UPDATE waypoints SET light_char = ? WHERE id = ?", {Text.View(), FId});
    FLightChar.Assign(Text.View());
  });
}

void TWpWaypoint::SetScale(float Scale, IKvError*& Error) {
  // Scale must be strictly positive: zero is rejected, unlike proximity.
  if (!std::isfinite(Scale) || Scale <= 0)
    return SetRangeError(Error,
                         KvLangText({"Scale", "Schaal", "Maßstab", "Échelle", "Escala", "Scala", "Skala", "Skala"}),
                         Scale, QStringLiteral("(0, ∞)"));
  Change(Error, [&] {
    Db()->Store().Exec("UPDATE waypoints SET scale = ? WHERE id = ?", {double(Scale), FId});
    FScale = Scale;
  });
}

// The type is resolved from the stored GUID on every call; ResolveType decides what a null or
// unknown GUID yields.
IWaypointType* TWpWaypoint::GetType() const { return Manager()->ResolveType(Db(), FTypeGuid); }

// Turns a type pointer into the GUID to store. A null Type and the default type both give the null
// GUID. A type that is not a TWpType, or that belongs to another manager, is refused; a type of
// another database under the same manager is accepted.
bool WpTypeGuid(const TWpManager* Manager, IWaypointType* Type, TGUID& Guid, IKvError*& Error) {
  auto* T = dynamic_cast<TWpType*>(Type);
  if (Type && (!T || T->Manager() != Manager)) {
    SetForeignError(Error, TWaypointItemKind::Type);
    return false;
  }
  if (T && T->FDead) {
    SetDeadError(Error, TWaypointItemKind::Type);
    return false;
  }
  Guid = (T && !T->IsDefault()) ? T->FGuid : TGUID{};
  return true;
}

void TWpWaypoint::SetType(IWaypointType* Type, IKvError*& Error) {
  TGUID Guid;
  if (!WpTypeGuid(Manager(), Type, Guid, Error)) return;
  Change(Error, [&] {
    const auto Bytes = WpGuidBytes(Guid);
    // The null GUID is stored as SQL NULL rather than as 16 zero bytes.
    if (Guid.IsNull())
      Db()->Store().Exec("UPDATE waypoints SET type = NULL WHERE id = ?", {FId});
    else
      Db()->Store().Exec("UPDATE waypoints SET type = ? WHERE id = ?", {TSqlBlob{Bytes.data(), 16}, FId});
    FTypeGuid = Guid;
  });
}

IWaypointGroup* TWpWaypoint::GetGroup(int32_t Index) const {
  // An index outside [0, count) gives nullptr.
  return Index >= 0 && Index < GetGroupCount() ? FGroups[static_cast<size_t>(Index)] : nullptr;
}

// Lists only the real groups; a waypoint in no group yields an empty list, not the ungrouped
// group.
void TWpWaypoint::GetGroups(IWaypointGroupList* Groups) const {
  if (!Groups) return;
  Groups->Clear();
  for (TWpGroup* G : FGroups) Groups->Add(G);
}

void TWpWaypoint::GetHiddenGroups(IWaypointGroupList* Groups, uint16_t Mask) const {
  if (!Groups) return;
  Groups->Clear();
  // A waypoint in no group is treated as a member of the default group, so that group's visibility
  // decides.
  if (FGroups.empty()) {
    if (!Manager()->GetDefaultGroup()->IsVisible(Mask)) Groups->Add(Manager()->GetDefaultGroup());
    return;
  }
  for (TWpGroup* G : FGroups)
    if (!G->IsVisible(Mask)) Groups->Add(G);
}

// Visible if any of its groups is visible under Mask; with groups A hidden and B visible the
// waypoint shows.
bool TWpWaypoint::IsVisible(uint16_t Mask) const {
  if (FGroups.empty()) return Manager()->GetDefaultGroup()->IsVisible(Mask);
  return std::any_of(FGroups.begin(), FGroups.end(), [Mask](const TWpGroup* G) { return G->IsVisible(Mask); });
}

IWaypointLink* TWpWaypoint::GetLink(int32_t Index) const {
  return Index >= 0 && Index < GetLinkCount() ? FLinks[static_cast<size_t>(Index)].get() : nullptr;
}

// Make takes LastInsertId, so it must read the id right after the INSERT. Added stays null if the
// change is refused or Run fails; the link is owned by FLinks.
IWaypointLink* TWpWaypoint::AddLink(KvStrView Kind, KvStrView Target, IKvError*& Error) {
  TWpLink* Added = nullptr;
  Change(Error, [&] {
    Db()->Store().Exec("INSERT INTO links(waypoint, kind, target) VALUES(?, ?, ?)", {FId, Kind.View(), Target.View()});
    FLinks.push_back(TWpLink::Make(Db()->Store().LastInsertId(), Kind.View(), Target.View()));
    Added = FLinks.back().get();
  });
  return Added;
}

void TWpWaypoint::DeleteLink(int32_t Index, IKvError*& Error) {
  // The range check comes before MayChange; with no links the range shown is "[0, -1]".
  if (Index < 0 || Index >= GetLinkCount())
    return SetRangeError(Error,
                         KvLangText({"Link number", "Linknummer", "Verweisnummer", "Numéro de lien", "Número de enlace",
                                     "Numero di collegamento", "Linknummer", "Länknummer"}),
                         Index, QStringLiteral("[0, %1]").arg(GetLinkCount() - 1));
  Change(Error, [&] {
    // The row is deleted first; erase then destroys the link object, so pointers from GetLink for
    // it become invalid.
    Db()->Store().Exec("DELETE FROM links WHERE id = ?", {FLinks[static_cast<size_t>(Index)]->FId});
    FLinks.erase(FLinks.begin() + Index);
  });
}

void TWpWaypoint::Delete(IKvError*& Error) {
  if (!MayChange(Error)) return;
  TWpDatabase* D = Db();
  // Points of routes at this waypoint stay where it was, under its name: the routes keep their
  // shape.
  std::vector<TWpRoutePoint*> Points;
  std::vector<TWpRoute*> Routes;
  // Points are collected before any store change so both the SQL and the in-memory updates touch
  // the same set; Routes holds each route using the waypoint once.
  for (const auto& R : D->FRoutes) {
    bool Uses = false;
    for (const auto& P : R->FPoints)
      if (P->FWaypoint == this) {
        Points.push_back(P.get());
        Uses = true;
      }
    if (Uses) Routes.push_back(R.get());
  }
  // Name views the waypoint's own name, so it is used only before the waypoint is buried.
  const std::string_view Name = GetName()->View();
  const bool Stored = D->Run(Error, [&] {
    // Detaching the points and deleting the waypoint share one transaction, so the store never
    // holds route points that refer to a deleted waypoint.
    D->Store().Transaction([&] {
      for (TWpRoutePoint* P : Points)
        D->Store().Exec(
            "UPDATE route_points SET waypoint = NULL, name = ?, latitude = ?, longitude = ?, height = ? "
            "WHERE id = ?",
            {Name, FPosition.Latitude, FPosition.Longitude, FPosition.Height, P->FId});
      D->Store().Exec("DELETE FROM waypoints WHERE id = ?", {FId});
    });
  });
  // If the store was not changed, the in-memory objects are left alone too.
  if (!Stored) return;
  for (TWpRoutePoint* P : Points) {
    P->FWaypoint = nullptr;
    P->FName.Assign(Name);
    P->FPosition = FPosition;
  }
  // Removes the waypoint from each of its groups so no group member list points at a buried
  // waypoint.
  for (TWpGroup* G : FGroups) std::erase(G->FMembers, this);
  FGroups.clear();
  D->BuryWaypoint(this);  // dead from here on; owned by the graveyard
  WpPurgeLists();
  // A listener may delete a route meanwhile, or the whole database (and this waypoint with it).
  if (!D->Changed(TWaypointChangeKind::ItemDeleted, this)) return;
  // Each route that used the waypoint gets a change notice, skipping routes a listener has deleted
  // meanwhile.
  for (TWpRoute* R : Routes)
    if (!R->FDead && !D->Changed(TWaypointChangeKind::ItemChanged, R)) return;
}

// ---- group ------------------------------------------------------------------------------------

namespace {

// Error for renaming, emptying, deleting or taking waypoints out of the ungrouped group, whose
// members are derived rather than stored.
void SetUngroupedError(IKvError*& Error) {
  KvSetError(
      Error,
      KvLangText({"The group of ungrouped waypoints holds the waypoints that are in no group; it cannot "
                  "be renamed, emptied or deleted, and no waypoint can be taken out of it.",
                  "De groep van niet-gegroepeerde waypoints bevat de waypoints die in geen groep zitten; "
                  "hij kan niet worden hernoemd, geleegd of verwijderd.",
                  "Die Gruppe der nicht gruppierten Wegpunkte enthält die Wegpunkte ohne Gruppe; sie "
                  "kann nicht umbenannt, geleert oder gelöscht werden.",
                  "Le groupe des waypoints non groupés contient les waypoints qui ne sont dans aucun groupe ; il ne "
                  "peut être ni renommé, ni vidé, ni supprimé, et aucun waypoint ne peut en être retiré.",
                  "El grupo de waypoints sin agrupar contiene los waypoints que no están en ningún grupo; no se puede "
                  "renombrar, vaciar ni eliminar, y no se puede sacar ningún waypoint de él.",
                  "Il gruppo dei waypoint non raggruppati contiene i waypoint che non fanno parte di alcun gruppo; non "
                  "può essere rinominato, svuotato né eliminato, e nessun waypoint può esserne tolto.",
                  "Gruppen med ugrupperede waypoints indeholder de waypoints, der ikke er i nogen gruppe; den kan ikke "
                  "omdøbes, tømmes eller slettes, og ingen waypoint kan tages ud af den.",
                  "Gruppen med ogrupperade waypoints innehåller de waypoints som inte ingår i någon grupp; den kan "
                  "inte byta namn, tömmas eller tas bort, och ingen waypoint kan tas ut ur den."}));
}

}  // namespace

int32_t TWpGroup::GetWaypointCount() const {
  // The ungrouped group keeps no member list: its members come from Manager()->Ungrouped(), so
  // count and GetWaypoint use the same source.
  return static_cast<int32_t>(IsUngrouped() ? Manager()->Ungrouped().size() : FMembers.size());
}

IWaypoint* TWpGroup::GetWaypoint(int32_t Index) const {
  if (Index < 0 || Index >= GetWaypointCount()) return nullptr;
  return IsUngrouped() ? Manager()->Ungrouped()[static_cast<size_t>(Index)] : FMembers[static_cast<size_t>(Index)];
}

// False for null, non-TWpWaypoint, dead, or other-manager waypoints; the ungrouped group contains
// exactly the waypoints with no group.
bool TWpGroup::Contains(const IWaypoint* Waypoint) const {
  const auto* W = dynamic_cast<const TWpWaypoint*>(Waypoint);
  if (!W || W->FDead || W->Manager() != Manager()) return false;
  if (IsUngrouped()) return W->FGroups.empty();
  return std::find(W->FGroups.begin(), W->FGroups.end(), this) != W->FGroups.end();
}

void TWpGroup::AddWaypoint(IWaypoint* Waypoint, IKvError*& Error) {
  auto* W = dynamic_cast<TWpWaypoint*>(Waypoint);
  // The dead check comes first, so even the ungrouped group reports a dead waypoint.
  if (W && W->FDead) return SetDeadError(Error, TWaypointItemKind::Waypoint);
  // This return precedes the foreign check, so even a foreign waypoint is silently accepted here.
  if (IsUngrouped()) return;  // a waypoint in no group is in it already; nothing else changes
  if (!W || W->Db() != Db()) return SetForeignError(Error, TWaypointItemKind::Waypoint);
  // Adding a waypoint that is already a member is a no-op without a notice.
  if (Contains(W)) return;
  Change(
      Error,
      [&] {
        // seq is one more than the group's highest, or 1 for an empty group; ?1 is bound once and
        // used twice.
        Db()->Store().Exec(
            "INSERT INTO members(grp, waypoint, seq) VALUES(?1, ?2, (SELECT coalesce(max(seq), 0) + 1 "
            "FROM members WHERE grp = ?1))",
            {FId, W->FId});
        // Both sides are linked: FMembers of the group and FGroups of the waypoint must mirror
        // each other.
        FMembers.push_back(W);
        W->FGroups.push_back(this);
      },
      TWaypointChangeKind::MembersChanged);
}

void TWpGroup::RemoveWaypoint(IWaypoint* Waypoint, IKvError*& Error) {
  if (IsUngrouped()) return SetUngroupedError(Error);
  auto* W = dynamic_cast<TWpWaypoint*>(Waypoint);
  // Waypoints that are not members, including dead ones, are ignored silently.
  if (!W || !Contains(W)) return;
  Change(
      Error,
      [&] {
        Db()->Store().Exec("DELETE FROM members WHERE grp = ? AND waypoint = ?", {FId, W->FId});
        std::erase(FMembers, W);
        std::erase(W->FGroups, this);
      },
      TWaypointChangeKind::MembersChanged);
}

void TWpGroup::Clear(IKvError*& Error) {
  if (IsUngrouped()) return SetUngroupedError(Error);
  // Emptying an empty group sends no notice.
  if (FMembers.empty()) return;
  Change(
      Error,
      [&] {
        Db()->Store().Exec("DELETE FROM members WHERE grp = ?", {FId});
        for (TWpWaypoint* W : FMembers) std::erase(W->FGroups, this);
        FMembers.clear();
      },
      TWaypointChangeKind::MembersChanged);
}

// Only the in-memory mask changes: nothing is stored and no notice is sent. Example: mask 0b0101
// hidden with Mask 0b0001 becomes 0b0100.
void TWpGroup::SetVisible(bool Visible, uint16_t Mask) {
  FVisibleMask = Visible ? (FVisibleMask | Mask) : (FVisibleMask & ~Mask);
}

void TWpGroup::Delete(IKvError*& Error) {
  if (IsUngrouped()) return SetUngroupedError(Error);
  if (!MayChange(Error)) return;
  TWpDatabase* D = Db();
  if (!D->Run(Error, [&] { D->Store().Exec("DELETE FROM groups WHERE id = ?", {FId}); })) return;
  // Former members left with no other group now count as ungrouped.
  for (TWpWaypoint* W : FMembers) std::erase(W->FGroups, this);
  FMembers.clear();
  D->BuryGroup(this);
  WpPurgeLists();
  D->Changed(TWaypointChangeKind::ItemDeleted, this);
}

// ---- type -------------------------------------------------------------------------------------

const IBmp32* TWpType::GetIcon() const {
  // The composed icon is built lazily and reused until a change to picture, overlay, origin or
  // overlay switch clears FComposedValid; the returned bitmap is owned by the type.
  if (!FComposedValid) {
    if (FDrawOverlay)
      FComposed->AssignImage(WpComposeIcon(FIcon->GetImage(), FOverlay->GetImage(), FOriginX, FOriginY));
    else
      FComposed->Assign(*FIcon);
    FComposedValid = true;
  }
  return FComposed.get();
}

// Keeps both the decoded images and the PNG bytes, so the bytes can be written back without
// encoding again.
void TWpType::LoadPictures(QByteArray IconPng, QByteArray OverlayPng) {
  FIcon->AssignImage(WpDecodePicture(IconPng));
  FOverlay->AssignImage(WpDecodePicture(OverlayPng));
  FIconPng = std::move(IconPng);
  FOverlayPng = std::move(OverlayPng);
  FComposedValid = false;
}

// Copies the whole look, fonts included, into memory only; nothing is written to the store.
void TWpType::AssignLook(const TWpType& Source) {
  FIcon->Assign(*Source.FIcon);
  FOverlay->Assign(*Source.FOverlay);
  FIconPng = Source.FIconPng;
  FOverlayPng = Source.FOverlayPng;
  FDrawOverlay = Source.FDrawOverlay;
  FOriginX = Source.FOriginX;
  FOriginY = Source.FOriginY;
  std::copy(std::begin(Source.FFonts), std::end(Source.FFonts), std::begin(FFonts));
  FComposedValid = false;
}

void TWpType::SetIcon(const IBmp32* IconPicture, const IBmp32* OverlayPicture, bool DrawOverlay, float OriginX,
                      float OriginY, IKvError*& Error) {
  // Both pictures and the origin are checked, and both encoded, before Change, so a bad value
  // leaves store and fields untouched.
  const QImage Icon = WpPictureOf(IconPicture), Overlay = WpPictureOf(OverlayPicture);
  if (!WpCheckPicture(Icon, Error) || !WpCheckPicture(Overlay, Error)) return;
  if (!WpCheckOrigin(OriginX, OriginY, Error)) return;
  const QByteArray IconPng = WpEncodePicture(Icon), OverlayPng = WpEncodePicture(Overlay);
  Change(Error, [&] {
    Db()->Store().Exec(
        "UPDATE types SET icon = ?, overlay = ?, draw_overlay = ?, origin_x = ?, origin_y = ? "
        "WHERE id = ?",
        {WpPictureValue(IconPng), WpPictureValue(OverlayPng), int64_t(DrawOverlay), double(OriginX), double(OriginY),
         FId});
    FIcon->AssignImage(Icon);
    FOverlay->AssignImage(Overlay);
    FIconPng = IconPng;
    FOverlayPng = OverlayPng;
    FDrawOverlay = DrawOverlay;
    FOriginX = OriginX;
    FOriginY = OriginY;
    FComposedValid = false;
  });
}

// Which selects both the statement and the FFonts entry: 0 main text, 1 subtext, 2 light
// character.
void TWpType::SetFont(int Which, const TWaypointLabelFont& Font, IKvError*& Error) {
  static const char* const Sql[] = {"UPDATE types SET main_size = ?, main_style = ?, main_color = ? WHERE id = ?",
                                    "UPDATE types SET sub_size = ?, sub_style = ?, sub_color = ? WHERE id = ?",
                                    "UPDATE types SET light_size = ?, light_style = ?, light_color = ? WHERE id = ?"};
  if (!WpCheckFont(Font, Error)) return;
  // Style bits outside WaypointFontStyleMask are dropped, so the stored and in-memory style match.
  const TWaypointLabelFont F = {Font.Size, static_cast<uint8_t>(Font.Style & WaypointFontStyleMask), Font.Color};
  Change(Error, [&] {
    Db()->Store().Exec(Sql[Which], {int64_t(F.Size), int64_t(F.Style), int64_t(F.Color), FId});
    FFonts[Which] = F;
  });
}

void TWpType::Delete(IKvError*& Error) {
  if (!MayChange(Error)) return;
  TWpDatabase* D = Db();
  const auto Bytes = WpGuidBytes(FGuid);
  // Waypoints of this database fall back to the default type; those of other databases that
  // name the type find it no more and get the default type too.
  if (!D->Run(Error, [&] {
        // Clearing the type from this database's waypoints and deleting the type row share one
        // transaction.
        D->Store().Transaction([&] {
          D->Store().Exec("UPDATE waypoints SET type = NULL WHERE type = ?", {TSqlBlob{Bytes.data(), 16}});
          D->Store().Exec("DELETE FROM types WHERE id = ?", {FId});
        });
      }))
    return;
  // Mirrors the SQL in memory: waypoints naming this GUID fall back to the null GUID.
  for (const auto& W : D->FWaypoints)
    if (W->FTypeGuid == FGuid) W->FTypeGuid = TGUID{};
  D->BuryType(this);
  WpPurgeLists();
  D->Changed(TWaypointChangeKind::ItemDeleted, this);
}

namespace {

// Changes one property of one label font. Which: 0 main text, 1 subtext, 2 light character.
template <class F>
void ChangeFont(IWaypointType& T, int Which, IKvError*& Error, F&& Modify) {
  // Read-modify-write of the whole font, so every single-property setter goes through the type's
  // font validation.
  TWaypointLabelFont Font = Which == 0 ? T.GetMainTextFont() : Which == 1 ? T.GetSubtextFont() : T.GetLightCharFont();
  Modify(Font);
  if (Which == 0) T.SetMainTextFont(Font, Error);
  if (Which == 1) T.SetSubtextFont(Font, Error);
  if (Which == 2) T.SetLightCharFont(Font, Error);
}

}  // namespace

// Each setter changes one property; SetSubtextSize(12), for example, reads the subtext font, sets
// its size to 12 and stores it through SetSubtextFont.
void IWaypointType::SetMainTextColor(uint32_t V, IKvError*& E) {
  ChangeFont(*this, 0, E, [V](auto& F) { F.Color = V; });
}
void IWaypointType::SetMainTextSize(int32_t V, IKvError*& E) {
  ChangeFont(*this, 0, E, [V](auto& F) { F.Size = V; });
}
void IWaypointType::SetMainTextStyle(uint8_t V, IKvError*& E) {
  ChangeFont(*this, 0, E, [V](auto& F) { F.Style = V; });
}
void IWaypointType::SetSubtextColor(uint32_t V, IKvError*& E) {
  ChangeFont(*this, 1, E, [V](auto& F) { F.Color = V; });
}
void IWaypointType::SetSubtextSize(int32_t V, IKvError*& E) {
  ChangeFont(*this, 1, E, [V](auto& F) { F.Size = V; });
}
void IWaypointType::SetSubtextStyle(uint8_t V, IKvError*& E) {
  ChangeFont(*this, 1, E, [V](auto& F) { F.Style = V; });
}
void IWaypointType::SetLightCharColor(uint32_t V, IKvError*& E) {
  ChangeFont(*this, 2, E, [V](auto& F) { F.Color = V; });
}
void IWaypointType::SetLightCharSize(int32_t V, IKvError*& E) {
  ChangeFont(*this, 2, E, [V](auto& F) { F.Size = V; });
}
void IWaypointType::SetLightCharStyle(uint8_t V, IKvError*& E) {
  ChangeFont(*this, 2, E, [V](auto& F) { F.Style = V; });
}

// ---- route and route point --------------------------------------------------------------------

namespace {

// Radius must be strictly positive.
bool CheckRadius(float Radius, IKvError*& Error) {
  if (std::isfinite(Radius) && Radius > 0) return true;
  SetRangeError(Error, KvLangText({"Radius", "Straal", "Radius", "Rayon", "Radio", "Raggio", "Radius", "Radie"}),
                Radius, QStringLiteral("(0, ∞)"));
  return false;
}

// Error: Index is no point number in [0, Last].
void SetPointNumberError(IKvError*& Error, int32_t Index, int32_t Last) {
  SetRangeError(Error,
                KvLangText({"Point number", "Puntnummer", "Punktnummer", "Numéro de point", "Número de punto",
                            "Numero del punto", "Punktnummer", "Punktnummer"}),
                Index, QStringLiteral("[0, %1]").arg(Last));
}

}  // namespace

IWaypointRoutePoint* TWpRoute::GetPoint(int32_t Index) const {
  // An index outside [0, count) gives nullptr.
  return Index >= 0 && Index < GetPointCount() ? FPoints[static_cast<size_t>(Index)].get() : nullptr;
}

IWaypointRoutePoint* TWpRoute::AddPoint(const TWaypointPosition& Position, float Radius, IKvError*& Error) {
  // Index equal to the point count appends; the point is free, not bound to a waypoint.
  return InsertPoint(GetPointCount(), Position, Radius, nullptr, Error);
}

// Index may be anything in [0, count]. A point bound to a waypoint takes the waypoint's position
// and ignores Position; a free point has Position validated. The cross-track limit starts equal to
// the radius. Returns nullptr on any refusal or failure.
IWaypointRoutePoint* TWpRoute::InsertPoint(int32_t Index, const TWaypointPosition& Position, float Radius,
                                           IWaypoint* Waypoint, IKvError*& Error) {
  if (!MayChange(Error)) return nullptr;
  if (Index < 0 || Index > GetPointCount()) {
    SetPointNumberError(Error, Index, GetPointCount());
    return nullptr;
  }
  if (!CheckRadius(Radius, Error)) return nullptr;
  // Values is a temporary that carries the new point's fields to InsertRoutePoint.
  TWpRoutePoint Values(this);
  Values.FPosition = Position;
  if (Waypoint) {
    auto* W = dynamic_cast<TWpWaypoint*>(Waypoint);
    if (!W || W->Db() != Db()) {
      SetForeignError(Error, TWaypointItemKind::Waypoint);
      return nullptr;
    }
    if (W->FDead) {
      SetDeadError(Error, TWaypointItemKind::Waypoint);
      return nullptr;
    }
    Values.FWaypoint = W;
    Values.FPosition = W->FPosition;
  } else if (!WpCheckPosition(Values.FPosition, Error)) {
    return nullptr;
  }
  Values.FRadius = Radius;
  Values.FXTELimit = Radius;
  TWpRoutePoint* Added = nullptr;
  Change(Error, [&] { Added = Db()->InsertRoutePoint(this, Index, Values); });
  return Added;
}

void TWpRoute::DeletePoint(int32_t Index, IKvError*& Error) {
  if (!MayChange(Error)) return;
  // The error shows the last valid index, count − 1.
  if (Index < 0 || Index >= GetPointCount()) return SetPointNumberError(Error, Index, GetPointCount() - 1);
  Change(Error, [&] {
    TWaypointStore& S = Db()->Store();
    // Deleting the row and renumbering the later points share one transaction; this relies on each
    // point's seq equalling its index. Example: deleting index 2 of seq 0..4 turns 3 and 4 into 2
    // and 3.
    S.Transaction([&] {
      S.Exec("DELETE FROM route_points WHERE id = ?", {FPoints[static_cast<size_t>(Index)]->FId});
      S.Exec("UPDATE route_points SET seq = seq - 1 WHERE route = ? AND seq > ?", {FId, int64_t(Index)});
    });
    // The point is moved out before erase and handed to the graveyard, so pointers to it still
    // find a dead object.
    std::unique_ptr<TWpRoutePoint> P = std::move(FPoints[static_cast<size_t>(Index)]);
    FPoints.erase(FPoints.begin() + Index);
    Db()->BuryPoint(std::move(P));
  });
}

// Out-of-range indexes give 0; the order of the indexes does not matter and equal indexes give 0.
// Example: (3, 1) sums legs 1 and 2. Heights are ignored.
double TWpRoute::GetDistanceBetween(int32_t Index1, int32_t Index2) const {
  if (Index1 < 0 || Index2 < 0 || Index1 >= GetPointCount() || Index2 >= GetPointCount()) return 0;
  if (Index1 > Index2) std::swap(Index1, Index2);
  if (FLegLengths.size() < FPoints.size()) FLegLengths.resize(FPoints.size());
  double D = 0;
  for (int32_t I = Index1; I < Index2; ++I) {
    const TGeoPoint A = GeoOf(FPoints[static_cast<size_t>(I)]->GetPosition());
    const TGeoPoint B = GeoOf(FPoints[static_cast<size_t>(I) + 1]->GetPosition());
    TLegLength& Leg = FLegLengths[static_cast<size_t>(I)];
    // Each cached leg is keyed by its endpoint coordinates, so a leg is recomputed only when an
    // endpoint moved or the points were reordered by insertion or deletion.
    if (Leg.Lat1 != A.Latitude || Leg.Lon1 != A.Longitude || Leg.Lat2 != B.Latitude || Leg.Lon2 != B.Longitude)
      Leg = {A.Latitude, A.Longitude, B.Latitude, B.Longitude, DistAlongGreatCircle(A, B)};
    D += Leg.Length;
  }
  return D;
}

// An empty route passes (0, -1) and a one-point route (0, 0); both give 0.
double TWpRoute::GetLength() const { return GetDistanceBetween(0, GetPointCount() - 1); }

void TWpRoute::Delete(IKvError*& Error) {
  if (!MayChange(Error)) return;
  TWpDatabase* D = Db();
  if (!D->Run(Error, [&] { D->Store().Exec("DELETE FROM routes WHERE id = ?", {FId}); })) return;
  // Points are buried before the route, so each point already reads as dead when the route does.
  for (auto& P : FPoints) D->BuryPoint(std::move(P));
  FPoints.clear();
  D->BuryRoute(this);
  WpPurgeLists();
  D->Changed(TWaypointChangeKind::ItemDeleted, this);
}

IWaypointRoute* TWpRoutePoint::GetRoute() const { return FRoute; }

// Linear search of the route's points; -1 for a dead point or one not in the list.
int32_t TWpRoutePoint::GetIndex() const {
  if (FDead) return -1;
  const auto& Points = FRoute->FPoints;
  const auto It = std::find_if(Points.begin(), Points.end(), [this](const auto& P) { return P.get() == this; });
  return It == Points.end() ? -1 : static_cast<int32_t>(It - Points.begin());
}

// A bound point shows the waypoint's current name, a free point its own.
const KvString* TWpRoutePoint::GetName() const { return FWaypoint ? FWaypoint->GetName() : &FName; }

TWaypointPosition TWpRoutePoint::GetPosition() const { return FWaypoint ? FWaypoint->FPosition : FPosition; }

namespace {

// A dead point is reported first; otherwise the route's own read-only and dead checks decide.
bool PointMayChange(const TWpRoutePoint& P, IKvError*& Error) {
  if (P.FDead) {
    KvSetError(Error, KvLangText({"The route point has been deleted.", "Het routepunt is verwijderd.",
                                  "Der Routenpunkt wurde gelöscht.", "Le point de route a été supprimé.",
                                  "El punto de ruta se ha eliminado.", "Il punto della rotta è stato eliminato.",
                                  "Rutepunktet er blevet slettet.", "Ruttpunkten har tagits bort."}));
    return false;
  }
  return P.FRoute->MayChange(Error);
}

}  // namespace

void TWpRoutePoint::SetName(KvStrView Name, IKvError*& Error) {
  if (!PointMayChange(*this, Error)) return;
  // A bound point renames its waypoint instead, under the waypoint's own checks, which renames it
  // for every point bound to it.
  if (FWaypoint) return FWaypoint->SetName(Name, Error);
  std::string N = WpCutName(Name);
  FRoute->ChangePoint(Error, [&] {
    FRoute->Db()->Store().Exec("UPDATE route_points SET name = ? WHERE id = ?", {std::string_view(N), FId});
    FName.Assign(N);
  });
}

void TWpRoutePoint::SetPosition(const TWaypointPosition& Position, IKvError*& Error) {
  if (!PointMayChange(*this, Error)) return;
  // A bound point moves its waypoint, which moves every point bound to that waypoint.
  if (FWaypoint) return FWaypoint->SetPosition(Position, Error);
  TWaypointPosition P = Position;
  if (!WpCheckPosition(P, Error)) return;
  FRoute->ChangePoint(Error, [&] {
    FRoute->Db()->Store().Exec("UPDATE route_points SET latitude = ?, longitude = ?, height = ? WHERE id = ?",
                               {P.Latitude, P.Longitude, P.Height, FId});
    FPosition = P;
  });
}

void TWpRoutePoint::SetRadius(float Radius, IKvError*& Error) {
  if (!PointMayChange(*this, Error) || !CheckRadius(Radius, Error)) return;
  FRoute->ChangePoint(Error, [&] {
    FRoute->Db()->Store().Exec("UPDATE route_points SET radius = ? WHERE id = ?", {double(Radius), FId});
    FRadius = Radius;
  });
}

void TWpRoutePoint::SetXTELimit(double Limit, IKvError*& Error) {
  // The limit may be zero, unlike the radius.
  if (!PointMayChange(*this, Error)) return;
  if (!std::isfinite(Limit) || Limit < 0)
    return SetRangeError(
        Error,
        KvLangText({"Cross-track limit", "Koersafwijkingsgrens", "Querablagegrenze", "Limite d'écart latéral",
                    "Límite de desviación lateral", "Limite di deviazione laterale", "Grænse for kursafvigelse",
                    "Gräns för kursavvikelse"}),
        Limit, QStringLiteral("[0, ∞)"));
  FRoute->ChangePoint(Error, [&] {
    FRoute->Db()->Store().Exec("UPDATE route_points SET xte_limit = ? WHERE id = ?", {Limit, FId});
    FXTELimit = Limit;
  });
}

void TWpRoutePoint::SetWaypoint(IWaypoint* Waypoint, IKvError*& Error) {
  if (!PointMayChange(*this, Error)) return;
  auto* W = dynamic_cast<TWpWaypoint*>(Waypoint);
  if (Waypoint && (!W || W->Db() != FRoute->Db())) return SetForeignError(Error, TWaypointItemKind::Waypoint);
  if (W && W->FDead) return SetDeadError(Error, TWaypointItemKind::Waypoint);
  // Binding to the current waypoint, or freeing an already free point, is a no-op.
  if (W == FWaypoint) return;
  // Freed, the point keeps where it is and what it is called.
  const TWaypointPosition P = W ? W->FPosition : GetPosition();
  // Copied into a std::string because the view points into the waypoint's name.
  const std::string Name(W ? std::string_view() : GetName()->View());
  FRoute->ChangePoint(Error, [&] {
    TWaypointStore& S = FRoute->Db()->Store();
    // Binding also writes the waypoint's position into the row, so the stored coordinates match
    // it.
    if (W)
      S.Exec("UPDATE route_points SET waypoint = ?, latitude = ?, longitude = ?, height = ? WHERE id = ?",
             {W->FId, P.Latitude, P.Longitude, P.Height, FId});
    else
      S.Exec("UPDATE route_points SET waypoint = NULL, name = ?, latitude = ?, longitude = ?, height = ? WHERE id = ?",
             {std::string_view(Name), P.Latitude, P.Longitude, P.Height, FId});
    // When binding, the point's own FName is kept as it was.
    if (!W) FName.Assign(Name);
    FWaypoint = W;
    FPosition = P;
  });
}

// Distance from the first point along the route; 0 for the first point and for a dead point.
double TWpRoutePoint::GetDistance() const {
  const int32_t I = GetIndex();
  return I > 0 ? FRoute->GetDistanceBetween(0, I) : 0;
}
