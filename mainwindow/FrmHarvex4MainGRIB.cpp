#include "FrmHarvex4Main.h"

#include "FraViewer.h"
#include "KvNavViewerControl.h"
#include "MainStatusBar.h"

#include <core/GRIBLoader.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/KvMsgBox.h>
#include <kvlib/routes/KvNavRoute.h>
#include <navigation/FraGRIBControl.h>
#include <navigation/FraTimeControl.h>
#include <userdata/FrameRoutes.h>

void TFormHarvex4Main::GRIBListChanged() {
  GRIBFilesChanged();
  FFrameTimeControl->FillGRIBTimes();
  FEnv->RecalculateActiveRoute();
  if (INavRoute* Planned = FFrameRoutes->Route()) {
    Planned->Calculate();
    // Nothing else tells the grid: its winds and streams, and why some are unknown, would stay
    // those of the files before.
    FFrameRoutes->PlanRecalculated();
  }
  FFrameGRIBControl->RebuildParameters();
  UpdateActions();
}

void TFormHarvex4Main::StartGRIBLoad() {
  if (FEnv->GRIBStartLoad) return;
  Trace("Startup.GRIBLoad");
  TGRIBStartLoad* Load = FEnv->StartGRIBLoad();
  FStatusBar->Progress(Load->Count(), 0);
  connect(Load, &TGRIBStartLoad::Progress, this, [this](int Done, int Count) { FStatusBar->Progress(Count, Done); });
  connect(Load, &TGRIBStartLoad::FilesAdded, this, [this] {
    if (!FTerminated) GRIBListChanged();
  });
  connect(Load, &TGRIBStartLoad::Finished, this, [this, Load] {
    Trace("GRIBLoad.Done");
    FStatusBar->Progress(0, 0);
    // One message for every file of the list that did not load whole.
    if (!FTerminated && !Load->Problems().isEmpty()) MessageDlg(Load->Problems(), mtWarning, {mbOK}, 0);
  });
}

void TFormHarvex4Main::SaveGRIBList() {
  // Nothing more goes into the manager: what the load did not reach is written as it was stored,
  // at its stored place.
  if (FEnv->GRIBStartLoad) FEnv->GRIBStartLoad->Stop();
  WriteGRIBFiles(FEnv->GRIBFileList());
}
