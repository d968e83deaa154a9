#pragma once
// The page layout the two data selection frames share: a tab sheet with an information strip
// (picture and text on the tooltip colours, the picture following night view; the profile editor
// has one too) over the panel that holds the page's item picker; and the rule that shows the
// pages of a mask, with their tab row only when more than one shows. UI thread.

#include <QString>

class QLabel;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TImage;

struct TDataSelectPage {
  QWidget* Sheet = nullptr;
  QWidget* Information = nullptr;
  TImage* Image = nullptr;
  QLabel* Label = nullptr;
  QWidget* Selection = nullptr;  // below the strip, for the picker (and on the waypoints page more)
};

// An information strip: the information picture (registered with the night screen; unregister it
// when the strip goes) and a wrapped text on the tooltip colours.
QWidget* CreateInformationStrip(QWidget* Parent, TImage*& Image, QLabel*& Label);
// A page added to Pages under Caption; its picture is registered with the night screen.
TDataSelectPage AddDataSelectPage(QTabWidget* Pages, const QString& Caption);
// A frame made of one such page: Pages fills Frame edge to edge, without its tab row.
TDataSelectPage AddSingleDataSelectPage(QWidget* Frame, QTabWidget*& Pages, const QString& Caption);
// Unregisters the page's picture from the night screen.
void ReleaseDataSelectPage(const TDataSelectPage& Page);
// Page i shows when bit i of Mask is set; the tab row shows when more than one does. With none the
// whole page control hides.
void ShowDataSelectPages(QTabWidget* Pages, unsigned Mask);
// The verb of a mode (0 "import", 1 "export", 2 "download", 3 "upload"); "" for other modes.
QString DataSelectVerb(int Mode);
