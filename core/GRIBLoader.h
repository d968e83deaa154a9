#pragma once
// Loads GRIB files for the windows without holding up the UI thread: the files are decoded on
// threads of their own (several at once, each by its own decoding program) while a progress window
// with Cancel shows how many are done and the event loop goes on, so that every window keeps
// answering. Cancel ends the loads at once; nothing of them is added. UI thread.

#include <kvlib/base/KvObject.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class IGRIBFile;
class IGRIBManager;
class QWidget;

struct TGRIBLoaded {
  QString FileName;
  TKvPtr<IGRIBFile> File;  // nullptr when it did not load (Code and Error say why)
  int32_t Code = 0;        // GRIBError… of KvGRIB.h
  QString Error;
};

// Loads Files (each with its time offset in Offsets, 0 when Offsets is shorter) through Manager's
// LoadFile, in the order given; the results are not yet in the manager. Empty when the user
// cancelled. Parent: the window the progress window stands over; Caption its title.
std::vector<TGRIBLoaded> LoadGRIBFiles(IGRIBManager* Manager, const QStringList& Files, const std::vector<int32_t>& Offsets,
                                       QWidget* Parent, const QString& Caption);
