/*
 * Builds a wizard frame of four tabs (waypoints, groups, types, routes), each holding a
 * TFrameDataSelectItems picker that is filled from one borrowed source, either a waypoint manager
 * or a database. The waypoints tab also holds a group filter panel and an 8-pixel strip that
 * collapses it. FillList and FillWaypoints copy the offered source items into the pickers'
 * available lists, and every change in the filter refills only the waypoints list. GetSelection
 * reads the chosen items back for the pages in FPages, adds the types of chosen waypoints and the
 * waypoints of chosen routes, and then puts each list into source order. Validate runs
 * GetSelection on temporary lists to decide what is missing.
 */
#include <exchange/FraDataSelect.h>
#include <exchange/SourceOrder.h>

#include <core/AppReg.h>
#include <core/GroupedTreeView.h>
#include <core/KvControls.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FraDataFilter.h>
#include <userdata/FraDataSelectItems.h>

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace {

// Registry root used with SettingsKey for the filter-visibility setting; the constructor reads it
// and SetFilterVisible writes it.
constexpr int RootProgram = 1;
const QString SettingsKey = QStringLiteral("Desktop\\DataSelectSettings");
const QString SettingFilterVisible = QStringLiteral("FilterVisible");

// Tab captions in TPageIndex order; LangStr picks the entry for the current language.
constexpr TLanguageStrings TextTabs[4] = {
    {"Waypoints", "Waypoints", "Wegpunkte", "Waypoints", "Waypoints", "Waypoint", "Waypoints", "Waypoints"},
    {"Waypoint groups", "Waypointgroepen", "Wegpunktgruppen", "Groupes de waypoints", "Grupos de waypoints",
     "Gruppi di waypoint", "Waypointgrupper", "Waypointgrupper"},
    {"Waypoint types", "Waypointtypen", "Wegpunkttypen", "Types de waypoints", "Tipos de waypoints", "Tipi di waypoint",
     "Waypointtyper", "Waypointtyper"},
    {"Routes", "Routes", "Routen", "Routes", "Rutas", "Rotte", "Ruter", "Rutter"}};

// Hint above each picker, in TPageIndex order; the constructor fills %1 with
// DataSelectVerb(FMode).
constexpr TLanguageStrings TextInformation[4] = {
    {"Add the waypoints you want to %1 to the list on the right",
     "Voeg de waypoints die u wilt %1 toe aan de lijst rechts",
     "Fügen Sie die Wegpunkte, die Sie %1 möchten, der Liste rechts hinzu",
     "Ajoutez les waypoints que vous voulez %1 à la liste de droite",
     "Añada los waypoints que desea %1 a la lista de la derecha",
     "Aggiungete i waypoint che volete %1 all'elenco a destra", "Tilføj de waypoints, du vil %1, til listen til højre",
     "Lägg till de waypoints du vill %1 i listan till höger"},
    {"Add the waypoint groups you want to %1 to the list on the right",
     "Voeg de waypointgroepen die u wilt %1 toe aan de lijst rechts",
     "Fügen Sie die Wegpunktgruppen, die Sie %1 möchten, der Liste rechts hinzu",
     "Ajoutez les groupes de waypoints que vous voulez %1 à la liste de droite",
     "Añada los grupos de waypoints que desea %1 a la lista de la derecha",
     "Aggiungete i gruppi di waypoint che volete %1 all'elenco a destra",
     "Tilføj de waypointgrupper, du vil %1, til listen til højre",
     "Lägg till de waypointgrupper du vill %1 i listan till höger"},
    {"Add the waypoint types you want to %1 to the list on the right",
     "Voeg de waypointtypen die u wilt %1 toe aan de lijst rechts",
     "Fügen Sie die Wegpunkttypen, die Sie %1 möchten, der Liste rechts hinzu",
     "Ajoutez les types de waypoints que vous voulez %1 à la liste de droite",
     "Añada los tipos de waypoints que desea %1 a la lista de la derecha",
     "Aggiungete i tipi di waypoint che volete %1 all'elenco a destra",
     "Tilføj de waypointtyper, du vil %1, til listen til højre",
     "Lägg till de waypointtyper du vill %1 i listan till höger"},
    {"Add the routes you want to %1 to the list on the right", "Voeg de routes die u wilt %1 toe aan de lijst rechts",
     "Fügen Sie die Routen, die Sie %1 möchten, der Liste rechts hinzu",
     "Ajoutez les routes que vous voulez %1 à la liste de droite",
     "Añada las rutas que desea %1 a la lista de la derecha", "Aggiungete le rotte che volete %1 all'elenco a destra",
     "Tilføj de ruter, du vil %1, til listen til højre", "Lägg till de rutter du vill %1 i listan till höger"}};

// Caption of the extra route column; ShowPointsColumn finds the column again by this same text
// when it removes it.
constexpr TLanguageStrings TextPoints = {"Points", "Punten", "Punkte",  "Points",
                                         "Puntos", "Punti",  "Punkter", "Punkter"};
// %1 is filled with UnitToStr(FDistanceUnit) by ProximityCaption.
constexpr TLanguageStrings TextProximity = {"Proximity [%1]",  "Nabijheid [%1]",  "Nähe [%1]",   "Proximité [%1]",
                                            "Proximidad [%1]", "Prossimità [%1]", "Nærhed [%1]", "Närhet [%1]"};

// Validate fills %1 with the mode's verb and %2 with one of the three texts below.
constexpr TLanguageStrings TextNothingSelected = {
    "You have selected nothing to %1.\r\n\r\nPlease select at least one %2 to %1.",
    "U hebt niets geselecteerd om te %1.\r\n\r\nSelecteer ten minste één %2 om te %1.",
    "Sie haben nichts zum %1 ausgewählt.\r\n\r\nBitte wählen Sie mindestens einen %2 zum %1 aus.",
    "Vous n'avez rien sélectionné à %1.\r\n\r\nVeuillez sélectionner au moins un %2 à %1.",
    "No ha seleccionado nada para %1.\r\n\r\nSeleccione al menos un %2 para %1.",
    "Non avete selezionato niente da %1.\r\n\r\nSelezionate almeno un %2 da %1.",
    "Du har ikke valgt noget at %1.\r\n\r\nVælg mindst ét %2 at %1.",
    "Du har inte valt något att %1.\r\n\r\nVälj minst en %2 att %1."};
constexpr TLanguageStrings TextMissingWaypoint = {"waypoint", "waypoint", "Wegpunkt", "waypoint",
                                                  "waypoint", "waypoint", "waypoint", "waypoint"};
constexpr TLanguageStrings TextMissingRoute = {"route", "route", "Route", "route", "ruta", "rotta", "rute", "rutt"};
constexpr TLanguageStrings TextMissingItem = {"database item",
                                              "database-item",
                                              "Datenbankeintrag",
                                              "élément de base de données",
                                              "elemento de base de datos",
                                              "elemento del database",
                                              "databaseelement",
                                              "databasobjekt"};

enum TPageIndex { PageWaypoints = 0, PageGroups, PageTypes, PageRoutes };

// 70 pixels, or what the caption needs with the sort mark beside it.
int ColumnWidth(const TFrameDataSelectItems* Picker, const QString& Caption) {
  // Example: a caption 60 pixels wide gives 88, and one 30 pixels wide gives 58, which is raised
  // to 70.
  return std::max(70, Picker->ListViewFiltered()->header()->fontMetrics().horizontalAdvance(Caption) + 28);
}

// Begins a picker's update with an empty available list, and ends it however the filling ends.
class TPickerUpdate {
 public:
  // The available list is emptied at once, so every fill starts from nothing.
  explicit TPickerUpdate(TFrameDataSelectItems* Picker) : FPicker(Picker) {
    FPicker->BeginUpdate();
    FPicker->ClearAvailable();
  }
  ~TPickerUpdate() { FPicker->EndUpdate(); }
  // Copying is deleted so that each BeginUpdate is matched by exactly one EndUpdate.
  TPickerUpdate(const TPickerUpdate&) = delete;
  TPickerUpdate& operator=(const TPickerUpdate&) = delete;

 private:
  TFrameDataSelectItems* FPicker;
};

// Puts List into the order in which Source holds the items (a manager's or a database's own
// order): Source(I) gives item I of SourceCount.
template <class T, class F>
void PutInSourceOrder(IWaypointItemList<T>* List, int32_t SourceCount, F&& Source) {
  // A null List counts as empty, and with fewer than two items there is nothing to reorder.
  const int32_t Count = List ? List->GetCount() : 0;
  if (Count < 2) return;
  std::vector<T*> Chosen;
  Chosen.reserve(static_cast<size_t>(Count));
  for (int32_t I = 0; I < Count; ++I) Chosen.push_back(List->GetItem(I));
  // The walker hands Source(0), Source(1), and so on to Visit, and stops at SourceCount or at the
  // first false return.
  const std::vector<T*> Ordered = InSourceOrder(Chosen, [&](auto&& Visit) {
    for (int32_t I = 0; I < SourceCount && Visit(Source(I)); ++I) {
    }
  });
  // The list is emptied and refilled from Ordered, so it ends up holding exactly what
  // InSourceOrder returned.
  List->Clear();
  for (T* Item : Ordered) List->Add(Item);
}

}  // namespace

// Manager source: the database slot stays null.
TFrameDataSelect::TFrameDataSelect(IWaypointManager* Source, IWaypointDatabase* Reference,
                                   const QString& ReferenceCaption, int Mode, int DistanceUnit)
    : TFrameDataSelect(Source, nullptr, Reference, ReferenceCaption, Mode, DistanceUnit) {}

// Database source: the manager slot stays null.
TFrameDataSelect::TFrameDataSelect(IWaypointDatabase* Source, IWaypointDatabase* Reference,
                                   const QString& ReferenceCaption, int Mode, int DistanceUnit)
    : TFrameDataSelect(nullptr, Source, Reference, ReferenceCaption, Mode, DistanceUnit) {}

// Every reader checks FSourceManager first and falls back to FSourceDatabase, and the filter
// set-up below needs the database when the manager is null.
TFrameDataSelect::TFrameDataSelect(IWaypointManager* Manager, IWaypointDatabase* Database, IWaypointDatabase* Reference,
                                   const QString& ReferenceCaption, int Mode, int DistanceUnit)
    : TFrameScaled(nullptr),
      FSourceManager(Manager),
      FSourceDatabase(Database),
      FReferenceDatabase(Reference),
      FReferenceCaption(ReferenceCaption),
      FMode(Mode),
      FDistanceUnit(DistanceUnit) {
  resize(811, 471);
  FPageControl = new QTabWidget(this);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FPageControl);
  // Tabs start with a mask of 0, matching FPages = 0, so the early return in SetPages stays
  // correct until the first real mask.
  for (int I = 0; I < 4; ++I) FPage[I] = AddDataSelectPage(FPageControl, LangStr(TextTabs[I]));
  ShowDataSelectPages(FPageControl, 0);

  // The waypoints page: the group filter, the collapse strip, then the picker.
  QWidget* Area = FPage[PageWaypoints].Selection;
  auto* AreaLayout = new QHBoxLayout(Area);
  AreaLayout->setContentsMargins(0, 0, 0, 0);
  AreaLayout->setSpacing(3);
  FPanelFilter = new QWidget(Area);
  FPanelFilter->setFixedWidth(200);
  auto* FilterLayout = new QVBoxLayout(FPanelFilter);
  FilterLayout->setContentsMargins(0, 0, 0, 0);
  // The filter needs a manager; with a database source it uses that database's manager.
  IWaypointManager* FilterSource = FSourceManager ? FSourceManager : FSourceDatabase->GetManager();
  // The last flag is true in import (0) and download (2) mode only.
  FFilter = new TFrameDataFilter(FilterSource, FSourceDatabase, FReferenceDatabase, FReferenceCaption, 1, QString(),
                                 FMode == 0 || FMode == 2, FPanelFilter);
  // Only the waypoints list depends on the checked groups, so the other pages are not refilled
  // here.
  FFilter->OnChange = [this] { FillWaypoints(); };
  FilterLayout->addWidget(FFilter);
  FPaintBoxCollapse = new TPaintBoxEx(Area);
  FPaintBoxCollapse->setFixedWidth(8);
  FPaintBoxCollapse->OnPaint = [this](QPainter& Painter) { PaintBoxCollapsePaint(Painter); };
  // Any button other than the left one leaves the strip unpressed.
  FPaintBoxCollapse->OnMouseDown = [this](QMouseEvent& Event) {
    PaintBoxCollapseMouseDown(Event.button() == Qt::LeftButton);
  };
  // The release point is in strip coordinates; PaintBoxCollapseMouseUp counts it as a click only
  // inside the strip.
  FPaintBoxCollapse->OnMouseUp = [this](QMouseEvent& Event) { PaintBoxCollapseMouseUp(Event.position().toPoint()); };
  FPaintBoxCollapse->OnMouseEnter = [this] { PaintBoxCollapseMouseEnter(); };
  FPaintBoxCollapse->OnMouseLeave = [this] { PaintBoxCollapseMouseLeave(); };
  AreaLayout->addWidget(FPanelFilter);
  AreaLayout->addWidget(FPaintBoxCollapse);
  // In mode 2 the stored setting is neither read nor written, and FFilterVisible keeps its default
  // of true.
  if (FMode == 2) {
    // A download fills a fresh database: there is nothing to filter.
    FPanelFilter->hide();
    FPaintBoxCollapse->hide();
  } else {
    // The setting defaults to visible when it is absent; SetFilterVisible writes the value
    // straight back.
    SetFilterVisible(AppRegReadBoolDef(GetAppReg(), RootProgram, SettingsKey, SettingFilterVisible, true));
  }

  // Pickers are created after the filter, so on the waypoints tab the picker comes after the
  // filter and the strip in the row and takes the spare width (stretch 1). Each other tab gets a
  // layout of its own.
  for (int I = 0; I < 4; ++I) {
    const QString Title = LangStr(TextTabs[I]);
    FPickers[I] = new TFrameDataSelectItems(Title, Title, 2, FPage[I].Selection);
    if (I == PageWaypoints) {
      AreaLayout->addWidget(FPickers[I], 1);
    } else {
      auto* PageLayout = new QVBoxLayout(FPage[I].Selection);
      PageLayout->setContentsMargins(0, 0, 0, 0);
      PageLayout->addWidget(FPickers[I]);
    }
    FPage[I].Label->setText(LangStr(TextInformation[I]).arg(DataSelectVerb(FMode)));
  }
  // Fills every picker once; nothing is shown until SetPages sets a mask.
  Refill();
}

TFrameDataSelect::~TFrameDataSelect() {
  // Each page from AddDataSelectPage is handed back to ReleaseDataSelectPage.
  for (const TDataSelectPage& Page : FPage) ReleaseDataSelectPage(Page);
}

void TFrameDataSelect::SetPages(unsigned Mask) {
  // An unchanged mask returns early; otherwise the mask goes to ShowDataSelectPages as it is,
  // because its bits already follow the tab order.
  if (Mask == FPages) return;
  FPages = Mask;
  ShowDataSelectPages(FPageControl, FPages);
}

// Preferred rows and the group list of the filter depend on the reference, so the filter gets the
// new database first and then every list is refilled.
void TFrameDataSelect::SetReferenceDatabase(IWaypointDatabase* Database) {
  FReferenceDatabase = Database;
  FFilter->SetGroupList(Database);
  Refill();
}

// The caption appears in the database column through DatabaseCaption, so the lists are rebuilt to
// show it.
void TFrameDataSelect::SetReferenceCaption(const QString& Caption) {
  FReferenceCaption = Caption;
  FFilter->SetText(Caption);
  Refill();
}

void TFrameDataSelect::Refill() {
  // The source may have got its data since the filter was filled (a GPS download's database): its
  // new groups start checked, or their waypoints would not be offered.
  FFilter->Refill();
  // FFilter->Refill must come before FillWaypoints, which reads the filter's checked groups.
  FillList(PageGroups, &IWaypointManager::GetGroupCount, &IWaypointManager::GetGroup, &IWaypointDatabase::GetGroupCount,
           &IWaypointDatabase::GetGroup);
  FillList(PageTypes, &IWaypointManager::GetTypeCount, &IWaypointManager::GetType, &IWaypointDatabase::GetTypeCount,
           &IWaypointDatabase::GetType);
  FillList(PageRoutes, &IWaypointManager::GetRouteCount, &IWaypointManager::GetRoute, &IWaypointDatabase::GetRouteCount,
           &IWaypointDatabase::GetRoute);
  FillWaypoints();
}

void TFrameDataSelect::Clear() {
  // Empties the selected view and the available list of each picker; FPages, the filter and the
  // columns are left as they are.
  for (int I : {PageGroups, PageTypes, PageRoutes, PageWaypoints}) {
    FPickers[I]->ClearSelectedView();
    FPickers[I]->ClearAvailable();
  }
}

void TFrameDataSelect::ShowPointsColumn(bool Show) {
  TFrameDataSelectItems* Picker = FPickers[PageRoutes];
  // The column is added and removed by caption, so removal finds it only while the language is the
  // same as when it was added.
  if (Show)
    Picker->AddColumn(LangStr(TextPoints), ColumnWidth(Picker, LangStr(TextPoints)));
  else
    Picker->RemoveColumn(LangStr(TextPoints));
}

void TFrameDataSelect::ShowProximityColumn(bool Show) {
  TFrameDataSelectItems* Picker = FPickers[PageWaypoints];
  // ProximityCaption depends only on FDistanceUnit, which is fixed at construction, so adding and
  // removing see the same caption.
  if (Show)
    Picker->AddColumn(ProximityCaption(), ColumnWidth(Picker, ProximityCaption()));
  else
    Picker->RemoveColumn(ProximityCaption());
}

QString TFrameDataSelect::ProximityCaption() const { return LangStr(TextProximity).arg(UnitToStr(FDistanceUnit)); }

void TFrameDataSelect::SetFilterVisible(bool Visible) {
  // The state and the panel change before the write, so a failed write leaves the new layout in
  // place and is only logged.
  FFilterVisible = Visible;
  FPanelFilter->setVisible(Visible);
  IKvError* Error = nullptr;
  AppRegWriteBool(GetAppReg(), RootProgram, SettingsKey, SettingFilterVisible, Visible, Error);
  // A choice of layout that cannot be kept costs only the choice at the next start.
  if (Error) qWarning().noquote() << "Filter choice not kept:" << KvErrorToStr(Error);
  // The strip's arrow follows FFilterVisible, so it is repainted.
  FPaintBoxCollapse->update();
}

// In export and upload mode, only exportable items of any kind are offered. Otherwise every item
// is offered except the ungrouped group and the default type. Example: when exporting, the default
// type is offered if IsExportable says so.
bool TFrameDataSelect::Offered(const IWaypointItem* Item) const {
  if (Exporting()) return Item->IsExportable();
  if (const auto* Group = dynamic_cast<const IWaypointGroup*>(Item)) return !Group->IsUngrouped();
  if (const auto* Type = dynamic_cast<const IWaypointType*>(Item)) return !Type->IsDefault();
  return true;
}

QString TFrameDataSelect::DatabaseCaption(const IWaypointItem* Item) const {
  // The reference caption replaces the database name only when this item's database is the
  // reference and the caption is not empty.
  IWaypointDatabase* Database = Item->GetDatabase();
  if (Database && Database == FReferenceDatabase && !FReferenceCaption.isEmpty()) return FReferenceCaption;
  return GetWaypointDatabaseName(Database);
}

void TFrameDataSelect::AddAvailable(TFrameDataSelectItems* Picker, IWaypointItem* Item, const QString& Text2,
                                    const IBmp32* Icon) {
  // Preferred is false for every item while no reference is set.
  const bool Preferred = FReferenceDatabase && Item->GetDatabase() == FReferenceDatabase;
  // A type without a picture has an empty one: no room is kept for it.
  if (Icon && (Icon->GetWidth() <= 0 || Icon->GetHeight() <= 0)) Icon = nullptr;
  // The item pointer is stored with the row, so GetSelection can take it back through GetSelected.
  Picker->AddItem(0, GetWaypointItemName(Item), Text2, DatabaseCaption(Item), Item, Preferred, Icon);
}

template <class T>
void TFrameDataSelect::FillList(int Page, int32_t (IWaypointManager::*ManagerCount)() const,
                                T* (IWaypointManager::*ManagerItem)(int32_t) const,
                                int32_t (IWaypointDatabase::*DatabaseCount)() const,
                                T* (IWaypointDatabase::*DatabaseItem)(int32_t) const) {
  TPickerUpdate Update(FPickers[Page]);
  // With no source at all, the count is 0 and the picker is left empty.
  const int32_t Count = FSourceManager    ? (FSourceManager->*ManagerCount)()
                        : FSourceDatabase ? (FSourceDatabase->*DatabaseCount)()
                                          : 0;
  // Items are added from last to first; GetSelection reorders the chosen items by the source
  // afterwards, so this order does not reach the caller.
  for (int32_t I = Count - 1; I >= 0; --I) {
    T* Item = FSourceManager ? (FSourceManager->*ManagerItem)(I) : (FSourceDatabase->*DatabaseItem)(I);
    if (!Item || !Offered(Item)) continue;
    // Routes show their point count in the second column (a route of 12 points shows "12"), types
    // show their icon, and groups show neither.
    if constexpr (std::is_same_v<T, IWaypointRoute>)
      AddAvailable(FPickers[Page], Item, QString::number(Item->GetPointCount()), nullptr);
    else if constexpr (std::is_same_v<T, IWaypointType>)
      AddAvailable(FPickers[Page], Item, QString(), Item->GetIcon());
    else
      AddAvailable(FPickers[Page], Item, QString(), nullptr);
  }
}

QString TFrameDataSelect::ProximityText(const IWaypoint* Waypoint) const {
  // Proximity is held in metres; 0 means none and leaves the cell empty.
  const float Proximity = Waypoint->GetProximity();
  if (Proximity == 0) return QString();
  const double Value = UnitConvert(Proximity, UnitMetre, FDistanceUnit);
  // A conversion that is not finite also leaves the cell empty rather than showing a number.
  if (!std::isfinite(Value)) return QString();
  // Fixed format, no decimals, the program's fixed decimal point: rounded half away from zero.
  return QString::number(std::round(Value), 'f', 0);
}

void TFrameDataSelect::FillWaypoints() {
  // Rebuilt on every filter change through OnChange, as well as from Refill.
  TPickerUpdate Update(FPickers[PageWaypoints]);
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  // The filter fills the fresh list with waypoints from its checked groups; the list is released
  // when Waypoints goes out of scope.
  FFilter->GetCheckedGroups(Waypoints.get());
  for (int32_t I = Waypoints->GetCount() - 1; I >= 0; --I) {
    IWaypoint* Waypoint = Waypoints->GetItem(I);
    if (!Waypoint || !Offered(Waypoint)) continue;
    // The second column is the proximity text and the icon is the one of the waypoint's type.
    AddAvailable(FPickers[PageWaypoints], Waypoint, ProximityText(Waypoint), Waypoint->GetType()->GetIcon());
  }
}

template <class T>
void TFrameDataSelect::PutListInSourceOrder(IWaypointItemList<T>* List, int32_t (IWaypointManager::*ManagerCount)() const,
                                     T* (IWaypointManager::*ManagerItem)(int32_t) const,
                                     int32_t (IWaypointDatabase::*DatabaseCount)() const,
                                     T* (IWaypointDatabase::*DatabaseItem)(int32_t) const) const {
  // Manager first, then database; with neither source, List stays as it is.
  if (FSourceManager)
    PutInSourceOrder(List, (FSourceManager->*ManagerCount)(),
                     [&](int32_t I) { return (FSourceManager->*ManagerItem)(I); });
  else if (FSourceDatabase)
    PutInSourceOrder(List, (FSourceDatabase->*DatabaseCount)(),
                     [&](int32_t I) { return (FSourceDatabase->*DatabaseItem)(I); });
}

void TFrameDataSelect::GetSelection(IWaypointGroupList* Groups, IWaypointList* Waypoints, IWaypointRouteList* Routes,
                                    IWaypointTypeList* Types) const {
  // Clears the list, then keeps only the selected objects that cast to the list's item type,
  // walking the selection from last to first.
  const auto Chosen = [this](int Page, auto* List) {
    using T = std::remove_pointer_t<decltype(List->GetItem(0))>;
    List->Clear();
    const TFrameDataSelectItems* Picker = FPickers[Page];
    for (int I = Picker->GetSelectedCount() - 1; I >= 0; --I)
      if (auto* Item = dynamic_cast<T*>(Picker->GetSelected(I))) List->Add(Item);
  };
  // The four pages are taken before the extra types and route waypoints, because those steps read
  // the Waypoints and Routes lists filled here.
  if (FPages & 2) Chosen(PageGroups, Groups);
  if (FPages & 8) Chosen(PageRoutes, Routes);
  if (FPages & 4) Chosen(PageTypes, Types);
  if (FPages & 1) Chosen(PageWaypoints, Waypoints);
  // When bit 1 is not set, Waypoints is not cleared, so these types come from whatever the
  // caller's list already holds.
  if (FPages & 4)
    for (int32_t I = 0; I < Waypoints->GetCount(); ++I) {
      IWaypointType* Type = Waypoints->GetItem(I)->GetType();
      // IndexOf == -1 keeps each type once. Example: three chosen waypoints of one type add it a
      // single time.
      if (Type && Types->IndexOf(Type) == -1 && (!Exporting() || Type->IsExportable())) Types->Add(Type);
    }
  // The waypoints that chosen routes refer to travel with them; their types do not (taken above).
  if (FPages & 1)
    for (int32_t R = 0; R < Routes->GetCount(); ++R) {
      const IWaypointRoute* Route = Routes->GetItem(R);
      for (int32_t P = 0; P < Route->GetPointCount(); ++P) {
        IWaypoint* Waypoint = Route->GetPoint(P)->GetWaypoint();
        // Each route point's waypoint is added once, and when exporting only if it is exportable.
        if (Waypoint && Waypoints->IndexOf(Waypoint) == -1 && (!Exporting() || Waypoint->IsExportable()))
          Waypoints->Add(Waypoint);
      }
    }
  // Sorting comes last, so the types and waypoints added above also land in source order.
  if (FPages & 2)
    PutListInSourceOrder(Groups, &IWaypointManager::GetGroupCount, &IWaypointManager::GetGroup,
                  &IWaypointDatabase::GetGroupCount, &IWaypointDatabase::GetGroup);
  if (FPages & 8)
    PutListInSourceOrder(Routes, &IWaypointManager::GetRouteCount, &IWaypointManager::GetRoute,
                  &IWaypointDatabase::GetRouteCount, &IWaypointDatabase::GetRoute);
  if (FPages & 4)
    PutListInSourceOrder(Types, &IWaypointManager::GetTypeCount, &IWaypointManager::GetType, &IWaypointDatabase::GetTypeCount,
                  &IWaypointDatabase::GetType);
  if (FPages & 1)
    PutListInSourceOrder(Waypoints, &IWaypointManager::GetWaypointCount, &IWaypointManager::GetWaypoint,
                  &IWaypointDatabase::GetWaypointCount, &IWaypointDatabase::GetWaypoint);
}

bool TFrameDataSelect::Validate(bool ShowMessage) const {
  // Temporary lists owned by TKvPtr; they are freed when Validate returns.
  TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  GetSelection(Groups.get(), Waypoints.get(), Routes.get(), Types.get());
  const TLanguageStrings* Missing = nullptr;
  // Mask exactly 1 with no waypoints asks for a waypoint, and mask exactly 8 with no routes asks
  // for a route. In any other case a message is shown only if all four lists are empty. Example:
  // mask 0, or mask 9 with nothing chosen, asks for a database item.
  if (FPages == 1 && Waypoints->GetCount() == 0)
    Missing = &TextMissingWaypoint;
  else if (FPages == 8 && Routes->GetCount() == 0)
    Missing = &TextMissingRoute;
  else if (Groups->GetCount() == 0 && Waypoints->GetCount() == 0 && Routes->GetCount() == 0 && Types->GetCount() == 0)
    Missing = &TextMissingItem;
  if (Missing && ShowMessage)
    MessageDlg(LangStr(TextNothingSelected).arg(DataSelectVerb(FMode), LangStr(*Missing)), mtError, {mbOK}, 0);
  // The result is the same with or without ShowMessage; only the dialog depends on it.
  return !Missing;
}

void TFrameDataSelect::PaintBoxCollapseMouseDown(bool LeftButton) {
  // Only a left press marks the strip as pressed.
  FFilterPressed = LeftButton;
  FPaintBoxCollapse->update();
}

void TFrameDataSelect::PaintBoxCollapseMouseUp(const QPoint& Pos) {
  FFilterPressed = false;
  // A release inside the strip toggles the filter. A release outside clears the hot look that
  // PaintBoxCollapseMouseLeave kept while the button was down.
  if (FPaintBoxCollapse->rect().contains(Pos))
    SetFilterVisible(!FFilterVisible);
  else
    FFilterHot = false;
  FPaintBoxCollapse->update();
}

void TFrameDataSelect::PaintBoxCollapseMouseEnter() {
  FFilterHot = true;
  FPaintBoxCollapse->update();
}

void TFrameDataSelect::PaintBoxCollapseMouseLeave() {
  // While the button is down, leaving keeps the hot look until the release.
  if (!FFilterPressed) FFilterHot = false;
  FPaintBoxCollapse->update();
}

void TFrameDataSelect::PaintBoxCollapsePaint(QPainter& Painter) {
  QStyleOption Option;
  Option.initFrom(FPaintBoxCollapse);
  Option.rect = FPaintBoxCollapse->rect();
  // Hot fills the strip with the palette's Midlight colour and adds the mouse-over state; pressed
  // adds the sunken state.
  if (FFilterHot) {
    Option.state |= QStyle::State_MouseOver;
    Painter.fillRect(Option.rect, FPaintBoxCollapse->palette().color(QPalette::Midlight));
  }
  if (FFilterPressed) Option.state |= QStyle::State_Sunken;
  // The arrow points the way the filter goes on a click.
  FPaintBoxCollapse->style()->drawPrimitive(
      FFilterVisible ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight, &Option, &Painter,
      FPaintBoxCollapse);
}
