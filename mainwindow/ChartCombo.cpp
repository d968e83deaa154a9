/*
 * Fills, searches and reads the shared chart combo box, whose item data is the chart object's
 * pointer stored as void*.
 */
#include "ChartCombo.h"

#include <core/KvInstalledCharts.h>

#include <QComboBox>
#include <QSignalBlocker>

const IZRC2Chart* FillChartCombo(QComboBox& Combo, const TInstalledCharts& Charts, const IZRC2Chart* Current) {
  const QSignalBlocker Block(&Combo);
  Combo.clear();
  bool Kept = false;
  for (int32_t I = 0; I < Charts.ProductCount(); ++I) {
    const TInstalledChart* C = Charts.GetProduct(I);
    // Charts with a zero use mask, or without a chart object, get no item.
    if (C->UseMask == 0 || !C->Chart) continue;
    Combo.addItem(C->DisplayName, QVariant::fromValue(static_cast<void*>(C->Chart.get())));
    // Current is only compared, never used, so a pointer to a released chart is safe to pass.
    Kept |= C->Chart.get() == Current;
  }
  return Kept ? Current : nullptr;
}

void SelectChartItem(QComboBox& Combo, const IZRC2Chart* Chart) {
  int Index = -1;
  // The loop runs only for a non-null Chart. Otherwise, or when nothing matches, Index stays -1,
  // which clears the selection.
  for (int I = Combo.count() - 1; I >= 0 && Chart; --I)
    if (ChartOfItem(Combo, I) == Chart) {
      Index = I;
      break;
    }
  const QSignalBlocker Block(&Combo);
  Combo.setCurrentIndex(Index);
}

const IZRC2Chart* ChartOfItem(const QComboBox& Combo, int Index) {
  return Index >= 0 && Index < Combo.count() ? static_cast<const IZRC2Chart*>(Combo.itemData(Index).value<void*>()) : nullptr;
}
