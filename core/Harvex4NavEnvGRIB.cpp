/*
 * Starts the GRIB load made at program start and later builds the file list to be stored. Files
 * that load left missing or unread are joined with the manager's loaded files, and each kept file
 * is placed where the stored order puts it. StartGRIBLoad may run only once; the other methods
 * read its state when it exists.
 */
#include "Harvex4NavEnv.h"

#include "GRIBLoader.h"
#include "Harvex4Registry.h"

TGRIBStartLoad* THarvex4NavEnv::StartGRIBLoad() {
  Q_ASSERT(!GRIBStartLoad);
  GRIBStartLoad = std::make_unique<TGRIBStartLoad>(GRIBManager.get(), ProgramGRIBOptions, ReadGRIBFiles());
  // Connected first: whoever listens to the end finds the missing files listed.
  QObject::connect(GRIBStartLoad.get(), &TGRIBStartLoad::Finished, GRIBStartLoad.get(),
                   [this] { GRIBMissingFiles = GRIBStartLoad->Missing(); });
  return GRIBStartLoad.get();
}

std::vector<TGRIBFileSetting> THarvex4NavEnv::GRIBKeptFiles() const {
  // Missing files come first and then the unloaded ones. GRIBFileSettings sorts them by the stored
  // order anyway.
  std::vector<TGRIBFileSetting> Files = GRIBMissingFiles;
  if (GRIBStartLoad) {
    const std::vector<TGRIBFileSetting> NotLoaded = GRIBStartLoad->NotLoaded();
    Files.insert(Files.end(), NotLoaded.begin(), NotLoaded.end());
  }
  return Files;
}

QStringList THarvex4NavEnv::GRIBStoredOrder() const {
  QStringList Names;
  if (GRIBStartLoad)
    for (const TGRIBFileSetting& F : GRIBStartLoad->Files()) Names << F.FileName;
  return Names;
}

std::vector<TGRIBFileSetting> THarvex4NavEnv::GRIBFileList() const {
  return GRIBFileSettings(GRIBManager.get(), GRIBKeptFiles(), GRIBStoredOrder());
}
