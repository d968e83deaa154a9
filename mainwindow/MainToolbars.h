#pragma once
// The main window's own toolbars: the main toolbar (communication, panels, edit modes, the logbook
// button with the active logbook's commands, night view, GRIB and tide data, sound, help) and the
// route editing toolbar. Their pictures are drawn here, one list for toolbars and menus, converted
// by night view like every other picture. Owned by the main window; UI thread only.

#include "MainActions.h"

#include <vector>

class INightScreen;
class QImage;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;
class TImageList;

// The pictures' places in the list; the communication picture has one per blink phase (0 faintest).
enum TMainPicture : int {
  PictureCommunication0, PictureCommunication1, PictureCommunication2, PictureCommunication3,
  PictureSimulation, PictureNavigationInfo, PictureRouteInfo, PictureEditWaypoints, PictureEditRoute,
  PictureLogbook, PictureNightView, PictureGRIB, PictureTide, PictureSound, PictureHelp, PictureRouteAdd,
  PictureRouteMove, PictureRouteDelete, PictureRouteOverview, PictureAnchor, PicturePrint, PictureCount
};

// The pictures of the list, in TMainPicture order, 16 by 16.
std::vector<QImage> MainToolbarPictures();

class TMainToolbars {
 public:
  // ActiveLogbook is the menu the logbook button opens.
  TMainToolbars(QMainWindow* Window, const TMainActions& Actions, QMenu* ActiveLogbook, INightScreen* Night);
  ~TMainToolbars();
  TMainToolbars(const TMainToolbars&) = delete;
  TMainToolbars& operator=(const TMainToolbars&) = delete;

  QToolBar* ToolbarMain() const { return FToolbarMain; }
  QToolBar* ToolbarRoute() const { return FToolbarRoute; }
  QToolButton* ToolButtonLogbook() const { return FToolButtonLogbook; }
  TImageList* ImageListToolbar() const { return FImages; }

  // LogbookCaption: the logbook menu's caption; the button shows it without its mnemonic.
  void SetLanguageTexts(int Language, const QString& LogbookCaption);
  // The communication command's picture for blink Phase (0..3).
  void SetCommunicationPhase(int Phase);
  int CommunicationPhase() const { return FPhase; }

 private:
  void RefreshIcons();

  const TMainActions& FActions;
  INightScreen* FNight = nullptr;
  TImageList* FImages = nullptr;
  QToolBar* FToolbarMain = nullptr;
  QToolBar* FToolbarRoute = nullptr;
  QToolButton* FToolButtonLogbook = nullptr;
  int FPhase = 3;
};
