/*
 * Builds the installed-charts tree once, at construction, into a flat node vector. Each node holds
 * its kind, the product, module or chart it shows, its parent's index and its sorted children's
 * indices, so a QModelIndex carries only the node's index as its internal id. Build fills the
 * nodes and their roll-up counts, SortChildren orders siblings and records each node's row, and
 * index, parent and data read only those vectors. Check changes go through SetChartChecked, which
 * writes the chart's use mask and moves the check counts of every ancestor; setData and
 * UpdateCheckStates then announce the affected rows and emit ChecksChanged once.
 */
#include "InstalledChartsTreeModel.h"

#include "ChartDialogTexts.h"

#include <core/KvDrawing.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibCharts.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/charts/KvZRC2Chart.h>

#include <QColor>
#include <QDate>
#include <QFont>

#include <algorithm>

namespace {

constexpr TLanguageStrings TextCharts = {"Charts", "Kaarten", "Karten", "Cartes", "Cartas", "Carte", "Kort", "Sjökort"};
constexpr TLanguageStrings TextCount = {"Count", "Aantal", "Anzahl", "Nombre", "Número", "Numero", "Antal", "Antal"};
constexpr TLanguageStrings TextScale = {"Scale", "Schaal", "Maßstab", "Échelle", "Escala", "Scala", "Målestok", "Skala"};
constexpr TLanguageStrings TextProblem = {"Problem", "Probleem", "Problem", "Problème",
                                          "Problema", "Problema", "Problem", "Problem"};
constexpr TLanguageStrings TextNoCharts = {"< No charts installed >",         "< Geen kaarten geïnstalleerd >",
                                           "< Keine Karten installiert >",    "< Aucune carte installée >",
                                           "< No hay cartas instaladas >",    "< Nessuna carta installata >",
                                           "< Ingen kort installeret >",      "< Inga sjökort installerade >"};
constexpr TLanguageStrings TextZRC1Charts = {"ZRC1 charts", "ZRC1-kaarten", "ZRC1-Karten", "Cartes ZRC1",
                                             "Cartas ZRC1", "Carte ZRC1",   "ZRC1-kort",   "ZRC1-sjökort"};
constexpr TLanguageStrings TextBSBCharts = {"BSB charts", "BSB-kaarten", "BSB-Karten", "Cartes BSB",
                                            "Cartas BSB", "Carte BSB",   "BSB-kort",   "BSB-sjökort"};
constexpr TLanguageStrings TextUserCharts = {"ZRC Builder charts",       "ZRC Builder-kaarten", "ZRC Builder-Karten",
                                             "Cartes ZRC Builder",       "Cartas ZRC Builder",  "Carte ZRC Builder",
                                             "ZRC Builder-kort",         "ZRC Builder-sjökort"};
constexpr TLanguageStrings TextNewerVersion = {"Newer version",   "Nieuwere versie", "Neuere Version", "Version plus récente",
                                               "Versión más nueva", "Versione più recente", "Nyere version", "Nyare version"};
constexpr TLanguageStrings TextFileNotFound = {"File not found",        "Bestand niet gevonden", "Datei nicht gefunden",
                                               "Fichier introuvable",   "Archivo no encontrado", "File non trovato",
                                               "Filen blev ikke fundet", "Filen hittades inte"};
constexpr TLanguageStrings TextUnreadableFile = {
    "File cannot be read",         "Bestand kan niet worden gelezen", "Datei kann nicht gelesen werden",
    "Fichier illisible",           "No se puede leer el archivo",     "Impossibile leggere il file",
    "Filen kan ikke læses",        "Filen kan inte läsas"};
constexpr TLanguageStrings TextNoAnswer = {"File did not answer",       "Bestand antwoordde niet",
                                           "Datei antwortete nicht",    "Le fichier n'a pas répondu",
                                           "El archivo no respondió",   "Il file non ha risposto",
                                           "Filen svarede ikke",        "Filen svarade inte"};
constexpr TLanguageStrings TextInvalidFile = {"Invalid ZRC2 file",       "Ongeldig ZRC2-bestand", "Ungültige ZRC2-Datei",
                                              "Fichier ZRC2 non valide", "Archivo ZRC2 no válido", "File ZRC2 non valido",
                                              "Ugyldig ZRC2-fil",        "Ogiltig ZRC2-fil"};

// Windows colour values ($00BBGGRR) of the rows by kind, as the night screen converts them.
constexpr TColor ManagerColors[] = {0xF0F0FF, 0xE0FFFF, 0xF0FFFF, 0xF0FFF0};
// Both tables are indexed by TKind (placeholder, product, module, chart), so each needs four
// entries in that order; data picks the table by mode.
constexpr TColor ErrorColors[] = {0xFFFFFF, 0xE0FFFF, 0xF0FFFF, 0xFFFFFF};

// Passes the colour through the night screen's conversion when there is one, so rows follow its
// palette; without it the colour is used as given.
QColor RowColor(TColor Color) {
  if (INightScreen* Night = NightScreen()) Color = Night->ConvertColor(Color);
  return TColorToQColor(Color);
}

// Product IDs match without regard to case, so "_bsb" counts as "_BSB".
bool IsKey(const QString& Key, const char* Name) { return Key.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0; }

// Falls back to the ID when the name is empty.
QString NameOrKey(const QString& Name, const QString& Key) { return Name.isEmpty() ? Key : Name; }

// Days since 30 Dec 1899 as "dd-MMM-yyyy" (month in English abbreviations, as the columns are read).
QString DateText(TDateTime Date) {
  // The cast drops the fraction of the day: 1.75 becomes 1 day and gives "31-Dec-1899".
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(Date)).toString(QStringLiteral("dd-MMM-yyyy"));
}

}  // namespace

TInstalledChartsTreeModel::TInstalledChartsTreeModel(TInstalledCharts& Charts, TMode Mode, uint16_t ViewerBit,
                                                     QObject* Parent)
    : QAbstractItemModel(Parent), FCharts(Charts), FMode(Mode), FViewerBit(ViewerBit) {
  // Build runs only here, so the tree shows the charts as they were when the model was made.
  Build();
}

TInstalledChartsTreeModel::~TInstalledChartsTreeModel() = default;

QString TInstalledChartsTreeModel::ProblemText(const TInstalledChart& Chart) {
  // The checks run in this order, so a newer-version chart whose file is also missing reports the
  // newer version; the invalid-file text is the fallback when no earlier cause applies.
  if (Chart.IsNewerVersion()) return LangStr(TextNewerVersion);
  if (!Chart.FileExists()) return LangStr(TextFileNotFound);
  // Not damaged: its drive or share did not answer at this start.
  if (Chart.DidNotAnswer()) return LangStr(TextNoAnswer);
  // A file the user may not read (another user's, mode 000) is not damaged: it says so.
  if (!Chart.Readable) return LangStr(TextUnreadableFile);
  return LangStr(TextInvalidFile);
}

// Products, modules and charts are visited from last to first. Manager mode keeps the valid charts
// and Errors mode the invalid ones; a module or product left with no kept chart is removed again
// by truncating the node vector to where it began, which works because every node after it belongs
// to it.
void TInstalledChartsTreeModel::Build() {
  const bool Manager = FMode == TMode::Manager;
  for (int32_t P = FCharts.ItemCount() - 1; P >= 0; --P) {
    const TInstalledChartProduct* Product = FCharts.GetItem(P);
    // Invalid charts of "_BSB" and "_ZRC1" products are left out of FProblemCount.
    const bool CountProblems = !IsKey(Product->ID, "_BSB") && !IsKey(Product->ID, "_ZRC1");
    const int32_t ProductNode = int32_t(FNodes.size());
    FNodes.push_back({KindProduct, Product});
    std::vector<int32_t> Modules;
    for (int32_t M = Product->ModuleCount() - 1; M >= 0; --M) {
      const TInstalledChartModule* Module = Product->GetModule(M);
      const int32_t ModuleNode = int32_t(FNodes.size());
      FNodes.push_back({KindModule, Module, ProductNode});
      std::vector<int32_t> Charts;
      for (int32_t C = Module->ChartCount() - 1; C >= 0; --C) {
        TInstalledChart* Chart = Module->GetChart(C);
        // Counted before the filter below, since in Manager mode invalid charts get no row.
        if (Manager && CountProblems && !Chart->IsValid()) ++FProblemCount;
        // Manager keeps charts whose IsValid is true, Errors those whose IsValid is false.
        if (Chart->IsValid() != Manager) continue;
        // Checks exist only in Manager mode and come from this viewer's bit in the chart's use
        // mask.
        const bool Checked = Manager && (Chart->UseMask & FViewerBit) != 0;
        Charts.push_back(int32_t(FNodes.size()));
        // Chart nodes start with Checked 1 or 0 and Charts 1, so the sums below count chart rows.
        FNodes.push_back({KindChart, Chart, ModuleNode, 0, {}, Checked ? 1 : 0, 1});
        ++FTotalCount;
        FSelectedCount += Checked ? 1 : 0;
      }
      if (Charts.empty()) {
        // Drops the module node pushed above; no chart nodes follow it because none were kept.
        FNodes.resize(size_t(ModuleNode));
        continue;
      }
      TNode& Node = FNodes[size_t(ModuleNode)];
      // Module totals are sums over its kept charts: 3 rows with 2 checked give Checked 2 and
      // Charts 3, shown as partly checked.
      for (int32_t C : Charts) Node.Checked += FNodes[size_t(C)].Checked;
      Node.Charts = int32_t(Charts.size());
      Node.Children = std::move(Charts);
      Modules.push_back(ModuleNode);
    }
    if (Modules.empty()) {
      // No module survived, so the product node is the last node and is dropped.
      FNodes.resize(size_t(ProductNode));
      continue;
    }
    TNode& Node = FNodes[size_t(ProductNode)];
    for (int32_t M : Modules) {
      Node.Checked += FNodes[size_t(M)].Checked;
      Node.Charts += FNodes[size_t(M)].Charts;
    }
    Node.Children = std::move(Modules);
    // Only product nodes become roots; their Parent stays -1.
    FRoots.push_back(ProductNode);
  }
  // Only the manager shows a placeholder row when nothing is kept; the errors view stays empty.
  if (FRoots.empty() && Manager) {
    FRoots.push_back(int32_t(FNodes.size()));
    FNodes.push_back({KindPlaceholder, nullptr});
  }
  // Sorting last also sets each node's Row, which index and parent depend on.
  SortChildren(FRoots);
  for (TNode& Node : FNodes) SortChildren(Node.Children);
}

// Sorts by the column-0 text, ignoring case, in FOrder's direction; stable_sort keeps equal names
// in build order. It then rewrites each child's Row to its new position, which NodeIndex and
// parent rely on.
void TInstalledChartsTreeModel::SortChildren(std::vector<int32_t>& Children) {
  std::vector<std::pair<QString, int32_t>> Keyed;
  Keyed.reserve(Children.size());
  // Keys are computed once per child, not on every comparison.
  for (int32_t C : Children) Keyed.emplace_back(Text(FNodes[size_t(C)], 0), C);
  const bool Descending = FOrder == Qt::DescendingOrder;
  std::stable_sort(Keyed.begin(), Keyed.end(), [Descending](const auto& A, const auto& B) {
    const int R = A.first.compare(B.first, Qt::CaseInsensitive);
    return Descending ? R > 0 : R < 0;
  });
  for (size_t I = 0; I < Keyed.size(); ++I) {
    Children[I] = Keyed[I].second;
    FNodes[size_t(Keyed[I].second)].Row = int32_t(I);
  }
}

std::vector<int32_t>& TInstalledChartsTreeModel::ChildrenOf(int32_t NodeIndex) {
  return NodeIndex < 0 ? FRoots : FNodes[size_t(NodeIndex)].Children;
}

// Computes each cell on demand from the underlying product, module or chart: Manager mode has four
// columns (name, count, scale, update date), Errors mode two (file name, problem text).
QString TInstalledChartsTreeModel::Text(const TNode& Node, int Column) const {
  const bool Manager = FMode == TMode::Manager;
  switch (Node.Kind) {
    case KindPlaceholder:
      return Column == 0 ? LangStr(TextNoCharts) : QString();
    case KindProduct: {
      const auto* P = static_cast<const TInstalledChartProduct*>(Node.Item);
      if (Column == 0) {
        // The three special product IDs get fixed texts only in Manager mode; Errors mode shows
        // their name or ID.
        if (Manager && IsKey(P->ID, "_ZRC1")) return LangStr(TextZRC1Charts);
        if (Manager && IsKey(P->ID, "_BSB")) return LangStr(TextBSBCharts);
        if (Manager && IsKey(P->ID, "_USER")) return LangStr(TextUserCharts);
        return NameOrKey(P->Name, P->ID);
      }
      if (Column == 1 && Manager) {
        // Sums ChartCount of each kept module, so charts without a row (the invalid ones) are
        // counted too.
        int32_t Sum = 0;
        for (int32_t M : Node.Children)
          Sum += static_cast<const TInstalledChartModule*>(FNodes[size_t(M)].Item)->ChartCount();
        return QString::number(Sum);
      }
      return {};
    }
    case KindModule: {
      const auto* M = static_cast<const TInstalledChartModule*>(Node.Item);
      if (Column == 0) return NameOrKey(M->Name, M->ID);
      if (Column == 1 && Manager) return QString::number(M->ChartCount());
      return {};
    }
    case KindChart: {
      const auto* C = static_cast<const TInstalledChart*>(Node.Item);
      if (!Manager) return Column == 0 ? C->FileName : ProblemText(*C);
      if (Column == 0) return C->DisplayName;
      // The scale is empty when the chart has no info or no header.
      if (Column == 2) return C->Info && C->Info->GetHeader() ? GetChartOriginalScale(C->Info->GetHeader()) : QString();
      if (Column == 3) {
        const IZRC2ChartUpdate* Update = C->Info ? C->Info->GetUpdate() : nullptr;
        // A missing update, or a date of zero or less, shows as never updated.
        return Update && Update->GetDate() > 0 ? DateText(Update->GetDate()) : LangStr(ChartTexts::Never);
      }
      return {};
    }
  }
  return {};
}

// Chart rows hold 0 or 1, so they are never partly checked; products and modules are partly
// checked when some but not all charts below them are.
Qt::CheckState TInstalledChartsTreeModel::CheckState(const TNode& Node) const {
  if (Node.Checked == 0) return Qt::Unchecked;
  return Node.Checked == Node.Charts ? Qt::Checked : Qt::PartiallyChecked;
}

QModelIndex TInstalledChartsTreeModel::NodeIndex(int32_t Node, int Column) const {
  // Uses the node's stored Row, so it is right only after SortChildren has run.
  return createIndex(FNodes[size_t(Node)].Row, Column, quintptr(Node));
}

QModelIndex TInstalledChartsTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  // A valid parent's internal id is its node index; an invalid parent stands for the roots.
  const std::vector<int32_t>& Children = Parent.isValid() ? FNodes[size_t(Parent.internalId())].Children : FRoots;
  // Rows and columns out of range give an invalid index instead of reading past the vectors.
  if (Row < 0 || Row >= int(Children.size()) || Column < 0 || Column >= columnCount()) return {};
  return createIndex(Row, Column, quintptr(Children[size_t(Row)]));
}

QModelIndex TInstalledChartsTreeModel::parent(const QModelIndex& Child) const {
  if (!Child.isValid()) return {};
  const int32_t P = FNodes[size_t(Child.internalId())].Parent;
  // Products have Parent -1 and so report the invisible root.
  return P < 0 ? QModelIndex() : NodeIndex(P);
}

int TInstalledChartsTreeModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return int(FRoots.size());
  // Only column 0 has children.
  if (Parent.column() != 0) return 0;
  return int(FNodes[size_t(Parent.internalId())].Children.size());
}

int TInstalledChartsTreeModel::columnCount(const QModelIndex&) const { return FMode == TMode::Manager ? 4 : 2; }

QVariant TInstalledChartsTreeModel::data(const QModelIndex& Index, int Role) const {
  // Rejects indexes whose row no longer fits its parent.
  if (!Index.isValid() || Index.row() >= rowCount(Index.parent())) return {};
  const TNode& Node = FNodes[size_t(Index.internalId())];
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return Text(Node, Index.column());
    case Qt::CheckStateRole:
      if (FMode == TMode::Manager && Index.column() == 0 && Node.Kind != KindPlaceholder) return CheckState(Node);
      return {};
    case Qt::BackgroundRole:
      // The row colour depends on the mode and on the node's kind, which indexes the table.
      return RowColor((FMode == TMode::Manager ? ManagerColors : ErrorColors)[Node.Kind]);
    case Qt::ForegroundRole:
      // Errors mode draws the problem column in red.
      if (FMode == TMode::Errors && Index.column() == 1) return QColor(Qt::red);
      return {};
    case Qt::FontRole:
      if ((Node.Kind == KindPlaceholder || Node.Kind == KindProduct) && Index.column() == 0) {
        QFont Bold;
        Bold.setBold(true);
        return Bold;
      }
      return {};
    case Qt::TextAlignmentRole:
      if (FMode == TMode::Manager && Index.column() == 1) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case KindRole:
      return int(Node.Kind);
    default:
      return {};
  }
}

// Only column 0 holds check boxes, so only that cell is announced.
void TInstalledChartsTreeModel::EmitChanged(int32_t Node) {
  emit dataChanged(NodeIndex(Node, 0), NodeIndex(Node, 0), {Qt::CheckStateRole});
}

// Does nothing when the state already matches, so repeated calls never skew the counts. Otherwise
// it moves the chart's check, the selected count and every ancestor's Checked by one: unchecking a
// chart whose module had 2 of 3 leaves the module at 1 of 3 and its product one lower. Ancestor
// rows are announced by the callers.
void TInstalledChartsTreeModel::SetChartChecked(int32_t NodeIndex, bool Checked) {
  TNode& Node = FNodes[size_t(NodeIndex)];
  if ((Node.Checked != 0) == Checked) return;
  const int32_t Delta = Checked ? 1 : -1;
  Node.Checked += Delta;
  auto* Chart = const_cast<TInstalledChart*>(static_cast<const TInstalledChart*>(Node.Item));
  // The use mask changes at once; the viewers follow when the dialog applies the selection.
  if (Checked)
    Chart->UseMask |= FViewerBit;
  else
    Chart->UseMask &= uint16_t(~FViewerBit);
  FSelectedCount += Delta;
  for (int32_t P = Node.Parent; P >= 0; P = FNodes[size_t(P)].Parent) FNodes[size_t(P)].Checked += Delta;
  EmitChanged(NodeIndex);
  // OnChecked hears each chart on its own, after its counts have changed.
  if (OnChecked) OnChecked(Chart, Checked);
}

bool TInstalledChartsTreeModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  // Only the manager's column-0 check boxes are editable; anything else is refused.
  if (FMode != TMode::Manager || Role != Qt::CheckStateRole || !Index.isValid() || Index.column() != 0) return false;
  const int32_t N = int32_t(Index.internalId());
  const TNode& Node = FNodes[size_t(N)];
  if (Node.Kind == KindPlaceholder) return false;
  // A click on a mixed product or module checks everything below it.
  const bool Checked = Value.toInt() != Qt::Unchecked;
  // Walks the subtree with an explicit stack; children are pushed in reverse so they are visited
  // in row order. Every chart below gets the new state, and each module passed on the way is
  // announced.
  std::vector<int32_t> Pending{N};
  while (!Pending.empty()) {
    const int32_t Current = Pending.back();
    Pending.pop_back();
    const TNode& C = FNodes[size_t(Current)];
    if (C.Kind == KindChart) {
      SetChartChecked(Current, Checked);
    } else {
      Pending.insert(Pending.end(), C.Children.rbegin(), C.Children.rend());
      if (Current != N) EmitChanged(Current);
    }
  }
  // Announces the ancestors, starting at the clicked node for a product or module and at its
  // module for a chart, since SetChartChecked announces only the chart row.
  for (int32_t P = Node.Kind == KindChart ? Node.Parent : N; P >= 0; P = FNodes[size_t(P)].Parent) EmitChanged(P);
  // Emitted once per click, however many charts changed.
  emit ChecksChanged();
  return true;
}

// Brings every chart row back in line with its use mask; SetChartChecked skips rows that already
// match, and OnChecked fires for those that do not. Afterwards the rows of every level are
// announced.
void TInstalledChartsTreeModel::UpdateCheckStates() {
  for (int32_t N = 0; N < int32_t(FNodes.size()); ++N)
    if (FNodes[size_t(N)].Kind == KindChart) {
      const auto* Chart = static_cast<const TInstalledChart*>(FNodes[size_t(N)].Item);
      SetChartChecked(N, (Chart->UseMask & FViewerBit) != 0);
    }
  if (!FRoots.empty())
    emit dataChanged(index(0, 0), index(int(FRoots.size()) - 1, 0), {Qt::CheckStateRole});
  for (const TNode& Node : FNodes)
    if (!Node.Children.empty())
      emit dataChanged(NodeIndex(Node.Children.front()), NodeIndex(Node.Children.back()), {Qt::CheckStateRole});
  emit ChecksChanged();
}

// Collects charts in node order, which is the build order, not the sorted display order.
std::vector<TInstalledChart*> TInstalledChartsTreeModel::CheckedCharts() const {
  std::vector<TInstalledChart*> Result;
  for (const TNode& Node : FNodes)
    if (Node.Kind == KindChart && Node.Checked != 0)
      Result.push_back(const_cast<TInstalledChart*>(static_cast<const TInstalledChart*>(Node.Item)));
  return Result;
}

// Gives nullptr for products, modules, the placeholder and invalid indexes.
TInstalledChart* TInstalledChartsTreeModel::ChartAt(const QModelIndex& Index) const {
  if (!Index.isValid()) return nullptr;
  const TNode& Node = FNodes[size_t(Index.internalId())];
  return Node.Kind == KindChart ? const_cast<TInstalledChart*>(static_cast<const TInstalledChart*>(Node.Item)) : nullptr;
}

Qt::ItemFlags TInstalledChartsTreeModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Check boxes exist only in the manager's first column, never on the placeholder.
  if (FMode == TMode::Manager && Index.column() == 0 && FNodes[size_t(Index.internalId())].Kind != KindPlaceholder)
    F |= Qt::ItemIsUserCheckable;
  return F;
}

QVariant TInstalledChartsTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal) return {};
  if (Role == Qt::TextAlignmentRole && FMode == TMode::Manager && Section == 1)
    return int(Qt::AlignRight | Qt::AlignVCenter);
  if (Role != Qt::DisplayRole) return {};
  // Errors mode has two captions; any section other than 0 gets the problem caption.
  if (FMode == TMode::Errors) return LangStr(Section == 0 ? ChartTexts::Name : TextProblem);
  static constexpr const TLanguageStrings* Captions[] = {&TextCharts, &TextCount, &TextScale, &ChartTexts::Updated};
  // Sections outside 0 to 3 get no caption.
  return Section >= 0 && Section < 4 ? LangStr(*Captions[Section]) : QVariant();
}

void TInstalledChartsTreeModel::sort(int, Qt::SortOrder Order) {
  // Whatever the column, rows sort by their names.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes are saved before sorting and remapped after it: node indices do not change,
  // so each is rebuilt from its internal id with the node's new Row, keeping selections and the
  // current item on the same nodes.
  const QModelIndexList Before = persistentIndexList();
  FOrder = Order;
  SortChildren(FRoots);
  for (TNode& Node : FNodes) SortChildren(Node.Children);
  QModelIndexList After;
  After.reserve(Before.size());
  for (const QModelIndex& I : Before) After.append(NodeIndex(int32_t(I.internalId()), I.column()));
  changePersistentIndexList(Before, After);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TInstalledChartsTreeModel::Refresh() {
  // Cell texts and colours are computed when asked for, so announcing all headers and cells is
  // enough after a language or night-screen change; no node is rebuilt.
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  if (!FRoots.empty()) emit dataChanged(index(0, 0), index(int(FRoots.size()) - 1, columnCount() - 1));
  for (const TNode& Node : FNodes)
    if (!Node.Children.empty())
      emit dataChanged(NodeIndex(Node.Children.front()), NodeIndex(Node.Children.back(), columnCount() - 1));
}
