/*
 * Builds a five-tab wizard frame over six borrowed TDataItemList sources, with one picker per tab;
 * the profiles tab is fed by both the route and the waypoint profile lists. Refill copies each
 * source into its picker's available list, and Chosen turns a picker's selection back into source
 * order using TabSources. GetSelection first clears the selected flag of every backup item in all
 * sources, then hands back the chosen backup items by exact kind, plus, for polars and tracks, the
 * chosen items of other kinds as names. GetExportSelection hands back collections and profiles as
 * objects and logbooks, polars and tracks as Kind strings. The pages mask has bits of its own,
 * which SetPages maps to tabs through TabBits.
 */
#include <exchange/FraDataSelectOther.h>

#include <exchange/FormatProfileTexts.h>
#include <exchange/SourceOrder.h>

#include <core/LanguageStrings.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/profiles/KvTxtFormatProfileList.h>

#include <userdata/FraDataSelectItems.h>

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// Tab index, in the order of TextTabs, TextInformation, FPage and FPickers.
enum TTab { TabTracks = 0, TabLogbooks, TabCollections, TabPolars, TabProfiles };
// Index into FSources, in the order of the constructor's list parameters.
enum TSource { SrcCollections = 0, SrcLogbooks, SrcRouteProfiles, SrcWaypointProfiles, SrcPolars, SrcTracks };

// The bit of each tab in the pages mask.
constexpr unsigned TabBits[5] = {16, 2, 1, 4, 8};

constexpr TLanguageStrings TextTabs[5] = {
    {"Tracks", "Tracks", "Tracks", "Traces", "Tracks", "Tracce", "Spor", "Spår"},
    {"Logbooks", "Logboeken", "Logbücher", "Journaux de bord", "Cuadernos de bitácora", "Giornali di bordo", "Logbøger",
     "Loggböcker"},
    {"Chart collections", "Kaartcollecties", "Kartensammlungen", "Collections de cartes", "Colecciones de cartas",
     "Raccolte di carte", "Søkortsamlinger", "Sjökortssamlingar"},
    {"Polar diagrams", "Polaire diagrammen", "Polardiagramme", "Diagrammes polaires", "Diagramas polares",
     "Diagrammi polari", "Polardiagrammer", "Polardiagram"},
    {"Profiles", "Profielen", "Profile", "Profils", "Perfiles", "Profili", "Profiler", "Profiler"}};

constexpr TLanguageStrings TextInformation[5] = {
    {"Add the tracks you want to %1 to the list on the right", "Voeg de tracks die u wilt %1 toe aan de lijst rechts",
     "Fügen Sie die Tracks, die Sie %1 möchten, der Liste rechts hinzu",
     "Ajoutez les traces que vous voulez %1 à la liste de droite",
     "Añada los tracks que desea %1 a la lista de la derecha", "Aggiungete le tracce che volete %1 all'elenco a destra",
     "Tilføj de spor, du vil %1, til listen til højre", "Lägg till de spår du vill %1 i listan till höger"},
    {"Add the logbooks you want to %1 to the list on the right",
     "Voeg de logboeken die u wilt %1 toe aan de lijst rechts",
     "Fügen Sie die Logbücher, die Sie %1 möchten, der Liste rechts hinzu",
     "Ajoutez les journaux de bord que vous voulez %1 à la liste de droite",
     "Añada los cuadernos de bitácora que desea %1 a la lista de la derecha",
     "Aggiungete i giornali di bordo che volete %1 all'elenco a destra",
     "Tilføj de logbøger, du vil %1, til listen til højre", "Lägg till de loggböcker du vill %1 i listan till höger"},
    {"Add the chart collections you want to %1 to the list on the right",
     "Voeg de kaartcollecties die u wilt %1 toe aan de lijst rechts",
     "Fügen Sie die Kartensammlungen, die Sie %1 möchten, der Liste rechts hinzu",
     "Ajoutez les collections de cartes que vous voulez %1 à la liste de droite",
     "Añada las colecciones de cartas que desea %1 a la lista de la derecha",
     "Aggiungete le raccolte di carte che volete %1 all'elenco a destra",
     "Tilføj de søkortsamlinger, du vil %1, til listen til højre",
     "Lägg till de sjökortssamlingar du vill %1 i listan till höger"},
    {"Add the polar diagrams you want to %1 to the list on the right",
     "Voeg de polaire diagrammen die u wilt %1 toe aan de lijst rechts",
     "Fügen Sie die Polardiagramme, die Sie %1 möchten, der Liste rechts hinzu",
     "Ajoutez les diagrammes polaires que vous voulez %1 à la liste de droite",
     "Añada los diagramas polares que desea %1 a la lista de la derecha",
     "Aggiungete i diagrammi polari che volete %1 all'elenco a destra",
     "Tilføj de polardiagrammer, du vil %1, til listen til højre",
     "Lägg till de polardiagram du vill %1 i listan till höger"},
    {"Add the route & waypoint profiles you want to %1 to the list on the right",
     "Voeg de route- & waypointprofielen die u wilt %1 toe aan de lijst rechts",
     "Fügen Sie die Routen- & Wegpunktprofile, die Sie %1 möchten, der Liste rechts hinzu",
     "Ajoutez les profils de routes & de waypoints que vous voulez %1 à la liste de droite",
     "Añada los perfiles de rutas & waypoints que desea %1 a la lista de la derecha",
     "Aggiungete i profili di rotte & waypoint che volete %1 all'elenco a destra",
     "Tilføj de rute- & waypointprofiler, du vil %1, til listen til højre",
     "Lägg till de rutt- & waypointprofiler du vill %1 i listan till höger"}};

// Substring looked for in Kind by GetSelection to find the items whose object is a backup item.
const QString NavBackup = QStringLiteral("NAVBACKUP");

// Null when Object is not an INavBackupItem, or is itself null.
INavBackupItem* BackupItem(const TDataItem* Item) { return dynamic_cast<INavBackupItem*>(Item->Object); }

// The source lists of a tab, in the order its picker offers them.
std::vector<int> TabSources(int Tab) {
  switch (Tab) {
    case TabTracks: return {SrcTracks};
    case TabLogbooks: return {SrcLogbooks};
    case TabCollections: return {SrcCollections};
    case TabPolars: return {SrcPolars};
    // Route profiles come before waypoint profiles, as in Refill, so Chosen walks them in the same
    // order the picker offers them.
    case TabProfiles: return {SrcRouteProfiles, SrcWaypointProfiles};
    // An unknown tab has no sources, so Chosen has nothing to order against.
    default: return {};
  }
}

}  // namespace

TFrameDataSelectOther::TFrameDataSelectOther(QWidget* Owner, const TDataItemList* Collections,
                                             const TDataItemList* Logbooks, const TDataItemList* RouteProfiles,
                                             const TDataItemList* WaypointProfiles, const TDataItemList* Polars,
                                             const TDataItemList* Tracks, int Mode)
    : TFrameScaled(Owner), FMode(Mode), FSources{Collections,      Logbooks, RouteProfiles,
                                                 WaypointProfiles, Polars,   Tracks} {
  resize(811, 471);
  FPageControl = new QTabWidget(this);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FPageControl);
  for (int I = 0; I < 5; ++I) {
    FPage[I] = AddDataSelectPage(FPageControl, LangStr(TextTabs[I]));
    const QString Title = LangStr(TextTabs[I]);
    // Tracks are mostly named by date and number; the rest read as plain text.
    FPickers[I] = new TFrameDataSelectItems(Title, Title, I == TabTracks ? 1 : 0, FPage[I].Selection);
    auto* PageLayout = new QVBoxLayout(FPage[I].Selection);
    PageLayout->setContentsMargins(0, 0, 0, 0);
    PageLayout->addWidget(FPickers[I]);
    FPage[I].Label->setText(LangStr(TextInformation[I]).arg(DataSelectVerb(FMode)));
  }
  // Starts with every tab hidden until the caller sets a mask; here SetPages has no early return,
  // so setting the same mask again still reapplies it.
  SetPages(0);
  Refill();
  FPageControl->setCurrentIndex(TabTracks);
}

TFrameDataSelectOther::~TFrameDataSelectOther() {
  for (const TDataSelectPage& Page : FPage) ReleaseDataSelectPage(Page);
}

void TFrameDataSelectOther::SetPages(unsigned Mask) {
  // FPages keeps the mask bits, while only the tab bits go to ShowDataSelectPages.
  FPages = Mask;
  unsigned Tabs = 0;
  for (int I = 0; I < 5; ++I)
    if (Mask & TabBits[I]) Tabs |= 1u << I;
  ShowDataSelectPages(FPageControl, Tabs);
}

void TFrameDataSelectOther::Refill() {
  // Each source list is walked from its end, and null sources are skipped. The third column shows
  // the label given for the source, which is empty for every tab but profiles. The stored object
  // is the raw TDataItem pointer, still owned by the source list, which Chosen reads back.
  const auto Fill = [this](int Tab, std::initializer_list<std::pair<int, QString>> Sources) {
    TFrameDataSelectItems* Picker = FPickers[Tab];
    Picker->BeginUpdate();
    Picker->ClearAvailable();
    for (const auto& Source : Sources) {
      const TDataItemList* List = FSources[Source.first];
      if (!List) continue;
      for (auto It = List->rbegin(); It != List->rend(); ++It)
        Picker->AddObject(0, (*It)->Name, QString(), Source.second, It->get(), false);
    }
    // Paired by hand with BeginUpdate above; nothing between them returns early.
    Picker->EndUpdate();
  };
  Fill(TabCollections, {{SrcCollections, QString()}});
  Fill(TabPolars, {{SrcPolars, QString()}});
  Fill(TabProfiles, {{SrcRouteProfiles, LangStr(FormatProfileTexts::RouteProfiles)},
                     {SrcWaypointProfiles, LangStr(FormatProfileTexts::WaypointProfiles)}});
  Fill(TabLogbooks, {{SrcLogbooks, QString()}});
  Fill(TabTracks, {{SrcTracks, QString()}});
}

void TFrameDataSelectOther::Clear() {
  // Empties both lists of each picker; FPages and the sources are left as they are.
  for (TFrameDataSelectItems* Picker : FPickers) {
    Picker->ClearAvailable();
    Picker->ClearSelectedView();
  }
}

// Chosen takes a tab index, and TabSources uses the same index to find the lists to order against.
std::vector<TDataItem*> TFrameDataSelectOther::Chosen(int Index) const {
  // In the order the items were offered, the same every time.
  const TFrameDataSelectItems* Picker = FPickers[Index];
  std::vector<TDataItem*> Picked;
  Picked.reserve(static_cast<size_t>(Picker->GetSelectedCount()));
  for (int I = 0; I < Picker->GetSelectedCount(); ++I)
    Picked.push_back(static_cast<TDataItem*>(Picker->GetSelectedObject(I)));
  return InSourceOrder(Picked, [&](auto&& Visit) {
    // Visits the tab's sources in TabSources order, each list from front to back, and stops at the
    // first false return from Visit.
    for (int Source : TabSources(Index))
      if (const TDataItemList* List = FSources[Source])
        for (const auto& Item : *List)
          if (!Visit(Item.get())) return;
  });
}

void TFrameDataSelectOther::GetSelection(std::vector<INavBackupItem*>* Collections,
                                         std::vector<INavBackupItem*>* RouteProfiles,
                                         std::vector<INavBackupItem*>* WaypointProfiles,
                                         std::vector<INavBackupItem*>* Logbooks, std::vector<INavBackupItem*>* Polars,
                                         std::vector<INavBackupItem*>* Tracks, TDataItemNames* PolarNames,
                                         TDataItemNames* TrackNames) const {
  // The selected flag is reset on every backup item in all six sources, whatever the mask, and
  // nothing below sets it to true.
  for (const TDataItemList* List : FSources)
    if (List)
      for (const auto& Item : *List)
        if (Item->Kind.contains(NavBackup))
          if (INavBackupItem* Stored = BackupItem(Item.get())) Stored->SetSelected(false);
  // A null list is skipped. Only items whose Kind matches exactly and whose object is a backup
  // item are kept, so the profiles tab, taken twice, splits by kind.
  const auto Take = [this](int Tab, std::vector<INavBackupItem*>* List, const QString& Kind) {
    if (!List) return;
    List->clear();
    for (TDataItem* Item : Chosen(Tab))
      if (Item->Kind == Kind)
        if (INavBackupItem* Stored = BackupItem(Item)) List->push_back(Stored);
  };
  // Polars and tracks come from the data file or as files of their own.
  const auto TakeFiles = [this](int Tab, std::vector<INavBackupItem*>* List, TDataItemNames* Names,
                                const QString& Kind) {
    // Items of the given kind go to List when there is one. Every other item goes to Names with
    // its Kind, and so does every item when List is null. An item of the given kind without a
    // backup object is dropped when List is given.
    if (!List && !Names) return;
    if (List) List->clear();
    if (Names) Names->clear();
    for (TDataItem* Item : Chosen(Tab)) {
      if (Item->Kind == Kind && List) {
        if (INavBackupItem* Stored = BackupItem(Item)) List->push_back(Stored);
      } else if (Names) {
        Names->emplace_back(Item->Kind, Item);
      }
    }
  };
  // Lists of pages not in the mask are left as the caller passed them.
  if (FPages & 1) Take(TabCollections, Collections, QStringLiteral("NAVBACKUP_COLLECTION"));
  if (FPages & 2) Take(TabLogbooks, Logbooks, QStringLiteral("NAVBACKUP_LOGBOOK"));
  if (FPages & 8) {
    Take(TabProfiles, RouteProfiles, QStringLiteral("NAVBACKUP_PROFILE_RTE"));
    Take(TabProfiles, WaypointProfiles, QStringLiteral("NAVBACKUP_PROFILE_WPT"));
  }
  if (FPages & 4) TakeFiles(TabPolars, Polars, PolarNames, QStringLiteral("NAVBACKUP_POLAR"));
  if (FPages & 16) TakeFiles(TabTracks, Tracks, TrackNames, QStringLiteral("NAVBACKUP_TRACK"));
}

void TFrameDataSelectOther::GetExportSelection(IZRC2ChartCollectionList* Collections,
                                               ITxtFormatProfileList* RouteProfiles,
                                               ITxtFormatProfileList* WaypointProfiles, QStringList* Logbooks,
                                               QStringList* Polars, QStringList* Tracks) const {
  // For each page in the mask its list must not be null. Logbooks, polars and tracks are returned
  // as the Kind strings of the chosen items.
  const auto Names = [this](int Tab, QStringList* List) {
    List->clear();
    for (TDataItem* Item : Chosen(Tab)) List->append(Item->Kind);
  };
  if (FPages & 1) {
    Collections->Clear();
    for (TDataItem* Item : Chosen(TabCollections))
      if (auto* Collection = dynamic_cast<IZRC2ChartCollection*>(Item->Object)) Collections->Add(Collection);
  }
  if (FPages & 2) Names(TabLogbooks, Logbooks);
  if (FPages & 8) {
    RouteProfiles->Clear();
    WaypointProfiles->Clear();
    for (TDataItem* Item : Chosen(TabProfiles)) {
      auto* Profile = dynamic_cast<ITxtFormatProfile*>(Item->Object);
      if (!Profile) continue;
      // Profiles are split by Kind; any item that is neither "RTE" nor "WPT" is dropped.
      if (Item->Kind == QLatin1String("RTE"))
        RouteProfiles->Add(Profile);
      else if (Item->Kind == QLatin1String("WPT"))
        WaypointProfiles->Add(Profile);
    }
  }
  if (FPages & 4) Names(TabPolars, Polars);
  if (FPages & 16) Names(TabTracks, Tracks);
}

bool TFrameDataSelectOther::HasSelection() const {
  std::vector<INavBackupItem*> Lists[6];
  TDataItemNames PolarNames;
  TDataItemNames TrackNames;
  // Runs a full GetSelection, so it also clears the selected flag on every backup item even though
  // it is const.
  GetSelection(&Lists[0], &Lists[1], &Lists[2], &Lists[3], &Lists[4], &Lists[5], &PolarNames, &TrackNames);
  for (const auto& List : Lists)
    if (!List.empty()) return true;
  // With FPages 0 every list stays empty and the result is false.
  return !PolarNames.empty() || !TrackNames.empty();
}
