#pragma once
// What the import and download property pages share: the bold caption of a group of choices, and
// the chosen waypoint type shown as its icon and its name. UI thread.

class IWaypointType;
class QLabel;
class QString;
class QWidget;

QLabel* CreateBoldLabel(QWidget* Parent);
// The icon of Type (the page's own variable, read at every paint) at half size on the
// checkerboard of icon backgrounds; update() it after Type changes.
QWidget* CreateTypeIconBox(IWaypointType* const& Type, QWidget* Parent);
// The name of Type as the pages show it: "Default type" for the default one.
QString TypeChoiceText(const IWaypointType* Type);
