#pragma once
// The GRIB manager dialog's list: one group row per loaded GRIB file, one row per display parameter
// below it (or one "No variables" row). Check states are kept here until the dialog closes, when
// Apply hands them to the parameters. Reads the engine's GRIB objects; UI thread.

#include <core/GroupedTreeModel.h>

#include <QHash>

#include <vector>

struct TGRIBFileSetting;
class IGRIBFile;
class IGRIBManager;
class IGRIBParameter;

class TGRIBManagerModel final : public TGroupedTreeModel {
  Q_OBJECT
 public:
  enum TColumn { ColActive, ColName, ColTimespan, ColLevel, ColLevelFactor, ColumnCount };

  // UTCOffset: minutes added to forecast times for display.
  // Missing: the files kept in the list though missing (may be nullptr); the model reads it only.
  TGRIBManagerModel(IGRIBManager* Manager, int32_t UTCOffset, const std::vector<TGRIBFileSetting>* Missing = nullptr,
                    QObject* Parent = nullptr);
  // Builds the tree again from the manager (keeps the check states of parameters still there).
  void Rebuild();
  // Sets every parameter's active state from its row.
  void Apply() const;
  // Apply, and forget the rows' states: before files go, whose parameters' addresses may be
  // taken by new ones.
  void ApplyAndForget();
  // The file of a row (a parameter row stands for its file); nullptr for none.
  IGRIBFile* FileOf(const QModelIndex& Index) const;
  // The index in the missing list of a missing file's row (or the row below it); -1 for others.
  int MissingOf(const QModelIndex& Index) const;
  // The parameter of a row; nullptr for file rows and "No variables" rows.
  IGRIBParameter* ParameterOf(const QModelIndex& Index) const;

 protected:
  QVariant ItemData(THandle Item, int Column, int Role) const override;
  QString ItemSortText(THandle Item, int Column) const override;
  Qt::ItemFlags ItemFlags(THandle Item, int Column) const override;
  bool SetItemData(THandle Item, int Column, const QVariant& Value, int Role) override;
  QVariant HeaderText(int Section) const override;

 private:
  IGRIBManager* FManager;
  int32_t FUTCOffset;
  QHash<THandle, bool> FChecked;
  QHash<THandle, IGRIBFile*> FNoVariables;  // "No variables" rows: handle -> file
  const std::vector<TGRIBFileSetting>* FMissing;
  QHash<THandle, int> FMissingRows;  // missing files' group rows and the rows below them -> index
};
