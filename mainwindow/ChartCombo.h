#pragma once
// The combo box of charts in use that the chart panels share: one item per chart some view uses
// (its display name, the engine's chart object as data). UI thread.

class IZRC2Chart;
class QComboBox;
class TInstalledCharts;

// Refills Combo (without signals); returns Current when it is still among the items, else nullptr
// (its chart object may be released already).
const IZRC2Chart* FillChartCombo(QComboBox& Combo, const TInstalledCharts& Charts, const IZRC2Chart* Current);
// Selects Chart's item, searching from the end (none for nullptr or a chart not listed).
void SelectChartItem(QComboBox& Combo, const IZRC2Chart* Chart);
// The chart of item Index; nullptr for none.
const IZRC2Chart* ChartOfItem(const QComboBox& Combo, int Index);
