#pragma once
// The world base chart that comes in the program folder ("Charts/World", made from shorelines at
// build time), and its installation as a chart product of its own, so that the first view of a
// new user shows land and sea. UI thread; the installation blocks for the installer's run (about
// a second: it reads every chart's header once).
// At start: InstallWorldBaseChart before the navigation environment reads the installed charts;
// then, when it installed the chart, SelectWorldBaseChart on the environment's installed charts
// with its viewer mask and their ApplySelection(true), so that the views show the world base
// chart. (Charts the user installed before the first start are put in use by their reading.)

#include <QString>

#include <cstdint>

class TInstalledCharts;

// The product the world base chart is installed as (root 3 of the settings store).
inline constexpr char WorldBaseChartProduct[] = "World base chart";

// The chart's folder in the program folder, without a trailing "/".
QString WorldBaseChartFolder();

// True when the settings store lists at least one chart product.
bool AnyChartInstalled();

struct TWorldBaseChartResult {
  bool Installed = false;  // installed by this call
  QString Error;           // why an installation that was due failed ("" otherwise)
};

// On a first start, with no chart product installed, installs the world base chart through the
// chart installer Installer (empty: the one beside the running program). Installs at most once
// per settings store: a user who removed the chart later does not get it back. A failure is
// reported in the result and leaves the settings store as it was.
TWorldBaseChartResult InstallWorldBaseChart(const QString& Installer = QString());

// Gives every chart of the world base chart the viewer bits Mask, so that a first start (when no
// chart is in use yet) shows it; the caller applies the selection. False when it is not installed.
bool SelectWorldBaseChart(TInstalledCharts& Charts, uint16_t Mask);
