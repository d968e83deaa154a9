/*
 * Shows the files of an IGRIBManager as groups of a TGroupedTreeModel, with one row per parameter.
 * A file without parameters gets a "No variables" row, and each record in the missing list gets a
 * group with one "Not found" row. Rows are known only by handles, which are reinterpreted raw
 * pointers: the file or parameter itself, a missing record's address, or such a pointer plus one
 * for a placeholder. FNoVariables and FMissingRows are therefore checked before any handle is
 * cast. Ticks in the Active column collect in FChecked and reach the parameters only through
 * Apply, while a level factor edit is written at once; Rebuild reads everything anew from the
 * manager.
 */
#include "GRIBManagerModel.h"

#include <core/Harvex4Registry.h>
#include <core/KvLibNavigation.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/grib/KvGRIB.h>

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

#include <QDir>
#include <QFileInfo>

namespace {

const TLanguageStrings TextActive = {"Active", "Actief", "Aktiv", "Actif", "Activo", "Attivo", "Aktiv", "Aktiv"};
const TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
const TLanguageStrings TextTimespan = {"Timespan", "Tijdvak", "Zeitraum", "Période", "Periodo", "Periodo", "Tidsrum", "Tidsperiod"};
const TLanguageStrings TextLevel = {"Level", "Niveau", "Höhe", "Niveau", "Nivel", "Livello", "Niveau", "Nivå"};
const TLanguageStrings TextLevelFactor = {"Level factor", "Niveaufactor", "Höhenfaktor", "Facteur de niveau",
                                          "Factor de nivel", "Fattore di livello", "Niveaufaktor", "Nivåfaktor"};
const TLanguageStrings TextMissing = {"%1 (missing)", "%1 (ontbreekt)", "%1 (fehlt)", "%1 (manquant)", "%1 (falta)",
                                     "%1 (mancante)", "%1 (mangler)", "%1 (saknas)"};
const TLanguageStrings TextMissingWhere = {"Not found", "Niet gevonden", "Nicht gefunden", "Introuvable", "No encontrado",
                                           "Non trovato", "Ikke fundet", "Hittades inte"};
const TLanguageStrings TextNoVariables = {"No variables", "Geen variabelen", "Keine Variablen", "Aucune variable",
                                          "Sin variables", "Nessuna variabile", "Ingen variable", "Inga variabler"};

// Days since 1899-12-30 plus Minutes, as "dd MMM yyyy hh:mm:ss".
QString TimeText(double Time, int32_t Minutes) {
  // Minutes is added as part of a day: Time 1.25 with Minutes 60 gives 111600000 ms, which is 31
  // Dec 1899 07:00:00. Rounding to whole milliseconds keeps a value just under a second from
  // showing a second early.
  const qint64 Ms = static_cast<qint64>(std::llround((Time + Minutes / 1440.0) * 86400000.0));
  const QDateTime At = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(Ms);
  return DateTimeText(At, QStringLiteral("dd MMM yyyy hh:mm:ss"));
}

// A 13 by 13 colour sample: a transparent 1-pixel margin, then the parameter's colour made fully
// opaque by setting the alpha byte. The black outline from drawRect(1, 1, 10, 10) with a 1-pixel
// pen covers pixels 1 to 11, the same square as the fill.
QPixmap Swatch(uint32_t Argb) {
  QPixmap Picture(13, 13);
  Picture.fill(Qt::transparent);
  QPainter Painter(&Picture);
  Painter.fillRect(1, 1, 11, 11, QColor::fromRgb(Argb | 0xFF000000u));
  Painter.setPen(QColor(0, 0, 0));
  Painter.drawRect(1, 1, 10, 10);
  return Picture;
}

}  // namespace

// Missing may be null. ItemData reads its records and Rebuild uses their addresses as handles, so
// the vector has to outlive the model.
TGRIBManagerModel::TGRIBManagerModel(IGRIBManager* Manager, int32_t UTCOffset,
                                     const std::vector<TGRIBFileSetting>* Missing, QObject* Parent)
    : TGroupedTreeModel(ColumnCount, Parent), FManager(Manager), FUTCOffset(UTCOffset), FMissing(Missing) {
  sort(ColName, Qt::AscendingOrder);
  Rebuild();
}

// FChecked is rebuilt from the old one, so pending tick changes survive a rebuild, while entries
// of parameters no longer loaded are dropped.
void TGRIBManagerModel::Rebuild() {
  Clear();
  FNoVariables.clear();
  QHash<THandle, bool> Checked;
  for (int32_t I = FManager->GetCount() - 1; I >= 0; --I) {
    IGRIBFile* File = FManager->GetFile(I);
    const auto Group = reinterpret_cast<THandle>(File);
    AddGroup(Group, QFileInfo(GetGRIBFileName(File)).fileName());
    std::vector<THandle> Items;
    for (int32_t P = 0; P < File->GetParameterCount(); ++P) {
      IGRIBParameter* Param = File->GetParameter(P);
      const auto Item = reinterpret_cast<THandle>(Param);
      // A pending tick wins over the parameter's own active flag, which changes only in Apply.
      Checked[Item] = FChecked.contains(Item) ? FChecked[Item] : Param->IsActive();
      Items.push_back(Item);
    }
    if (Items.empty()) {
      // File pointers are aligned: pointer + 1 is no other row's handle.
      const THandle None = Group + 1;
      // Marking the placeholder keeps it from ever being cast to a parameter; FileOf still finds
      // its file through the group.
      FNoVariables[None] = File;
      Items.push_back(None);
    }
    AddItems(Items, Group);
  }
  FChecked = Checked;
  FMissingRows.clear();
  if (!FMissing) return;
  for (size_t I = 0; I < FMissing->size(); ++I) {
    // Records are aligned: their address and the one after it are no other row's handle.
    const auto Group = reinterpret_cast<THandle>(&(*FMissing)[I]);
    AddGroup(Group, LangStr(TextMissing).arg(QFileInfo((*FMissing)[I].FileName).fileName()));
    // Both the group and its single child map to the record's index, so MissingOf and the
    // placeholder checks work from either row.
    FMissingRows[Group] = static_cast<int>(I);
    FMissingRows[Group + 1] = static_cast<int>(I);
    AddItems({Group + 1}, Group);
  }
}

// Gives the index into the missing list for a missing file's group or child row, and -1 for any
// other or invalid index.
int TGRIBManagerModel::MissingOf(const QModelIndex& Index) const {
  if (!Index.isValid()) return -1;
  return FMissingRows.value(IsGroupRow(Index) ? Handle(Index) : GroupOf(Index), -1);
}

// Const because only the parameters change; this is the one place where ticks take effect.
void TGRIBManagerModel::Apply() const {
  for (auto It = FChecked.begin(); It != FChecked.end(); ++It)
    reinterpret_cast<IGRIBParameter*>(It.key())->SetActive(It.value());
}

// Afterwards no row or map holds a handle, so nothing is cast again until Rebuild.
void TGRIBManagerModel::ApplyAndForget() {
  Apply();
  Clear();
  FChecked.clear();
  FNoVariables.clear();
  FMissingRows.clear();
}

IGRIBFile* TGRIBManagerModel::FileOf(const QModelIndex& Index) const {
  // A missing file's rows give no file, while the no-variables placeholder gives its file through
  // its group.
  if (!Index.isValid() || MissingOf(Index) >= 0) return nullptr;
  if (IsGroupRow(Index)) return reinterpret_cast<IGRIBFile*>(Handle(Index));
  return reinterpret_cast<IGRIBFile*>(GroupOf(Index));
}

IGRIBParameter* TGRIBManagerModel::ParameterOf(const QModelIndex& Index) const {
  // Only real parameter rows pass; group handles and the pointer-plus-one placeholders are never
  // cast to a parameter.
  if (!Index.isValid() || IsGroupRow(Index) || FNoVariables.contains(Handle(Index)) || FMissingRows.contains(Handle(Index)))
    return nullptr;
  return reinterpret_cast<IGRIBParameter*>(Handle(Index));
}

QVariant TGRIBManagerModel::ItemData(THandle Item, int Column, int Role) const {
  if (const auto Missing = FMissingRows.find(Item); Missing != FMissingRows.end()) {
    // The folder where it was in the wide column beside, so that it is read whole.
    const QString Path = QDir::toNativeSeparators((*FMissing)[static_cast<size_t>(*Missing)].FileName);
    if (Column == ColName && Role == Qt::DisplayRole) return LangStr(TextMissingWhere);
    if (Column == ColTimespan && Role == Qt::DisplayRole) return Path;
    if (Role == Qt::ToolTipRole) return Path;
    return {};
  }
  if (FNoVariables.contains(Item)) {
    if (Column == ColName && Role == Qt::DisplayRole) return LangStr(TextNoVariables);
    return {};
  }
  const auto* Param = reinterpret_cast<const IGRIBParameter*>(Item);
  // The tick shown is the pending one in FChecked, not IsActive, until Apply runs.
  if (Column == ColActive && Role == Qt::CheckStateRole) return FChecked.value(Item) ? Qt::Checked : Qt::Unchecked;
  if (Column == ColName && Role == Qt::DecorationRole) return Swatch(Param->GetColor());
  if (Column == ColLevelFactor && Role == DimTextRole) return !Param->HasLevelFactor();
  if ((Column == ColLevel || Column == ColLevelFactor) && Role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (Role != Qt::DisplayRole && Role != Qt::EditRole) return {};
  switch (Column) {
    case ColName:
      return GRIBParamKindToStr(Param->GetKind());
    case ColTimespan:
      if (Param->GetTimeCount() < 1) return QString();
      return TimeText(Param->GetTime(0), FUTCOffset) + QStringLiteral(" - ") +
             TimeText(Param->GetTime(Param->GetTimeCount() - 1), FUTCOffset);
    case ColLevel:
      if (Param->GetLevelType() == 0) return QStringLiteral("MSL");
      if (Param->GetLevelType() == 1) return QStringLiteral("SFC");
      // Level types 0 and 1 show fixed labels; any other level is shown in the user's locale with
      // " [m]", e.g. 10 as "10 [m]".
      return QLocale().toString(Param->GetLevel(), 'g') + QStringLiteral(" [m]");
    case ColLevelFactor:
      if (!Param->HasLevelFactor()) return QStringLiteral("---");
      // The edit role gets this same text, so the editor starts with the locale's decimal mark,
      // such as "1,50" in German, which SetItemData parses with the same locale.
      return QLocale().toString(static_cast<double>(Param->GetLevelFactor()), 'f', 2);
    default:
      return {};
  }
}

QString TGRIBManagerModel::ItemSortText(THandle Item, int Column) const {
  // Variable rows sort by their kind names whatever the column, except that all are equal for
  // the time span.
  if (Column == ColTimespan) return {};
  // Placeholder rows sort by their "No variables" or "Not found" text, since that is what ItemData
  // gives for ColName.
  return ItemData(Item, ColName, Qt::DisplayRole).toString();
}

// Placeholder rows can be selected but neither ticked nor edited, and the level factor is editable
// only where the parameter has one.
Qt::ItemFlags TGRIBManagerModel::ItemFlags(THandle Item, int Column) const {
  Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (FNoVariables.contains(Item) || FMissingRows.contains(Item)) return Flags;
  const auto* Param = reinterpret_cast<const IGRIBParameter*>(Item);
  if (Column == ColActive) Flags |= Qt::ItemIsUserCheckable;
  if (Column == ColLevelFactor && Param->HasLevelFactor()) Flags |= Qt::ItemIsEditable;
  return Flags;
}

bool TGRIBManagerModel::SetItemData(THandle Item, int Column, const QVariant& Value, int Role) {
  if (FNoVariables.contains(Item) || FMissingRows.contains(Item)) return false;
  auto* Param = reinterpret_cast<IGRIBParameter*>(Item);
  if (Column == ColActive && Role == Qt::CheckStateRole) {
    // The tick is kept in FChecked only and reaches the parameter in Apply.
    FChecked[Item] = Value.toInt() == Qt::Checked;
    return true;
  }
  if (Column == ColLevelFactor && Role == Qt::EditRole && Param->HasLevelFactor()) {
    bool Ok = false;
    // Parsed in the user's locale after trimming, so "1,5" gives 1.5 in German. The range test
    // below is written as a negation so that NaN, which fails every comparison, is refused as
    // well.
    const double Factor = QLocale().toDouble(Value.toString().trimmed(), &Ok);
    // Anything but a number from 0 to 100 leaves the factor as it was.
    if (!Ok || !(Factor >= 0.0 && Factor <= 100.0)) return false;
    // Unlike a tick, a valid factor goes to the parameter at once instead of waiting for Apply.
    Param->SetLevelFactor(static_cast<float>(Factor));
    return true;
  }
  return false;
}

QVariant TGRIBManagerModel::HeaderText(int Section) const {
  switch (Section) {
    case ColActive: return LangStr(TextActive);
    case ColName: return LangStr(TextName);
    case ColTimespan: return LangStr(TextTimespan);
    case ColLevel: return LangStr(TextLevel);
    case ColLevelFactor: return LangStr(TextLevelFactor);
    default: return {};
  }
}
