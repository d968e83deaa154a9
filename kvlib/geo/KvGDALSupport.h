#pragma once
// Engine-internal: what every GDAL reader of the engine (charts) sets up the same way.
// GDAL reports into a per-thread handler stack: TQuietGDAL keeps its messages for our own error
// texts instead of printing them, and reads without side files (".aux.xml") that could override
// what the file itself says. Scoped to one thread, like GDAL's handler stack.

#include <QString>

#include <memory>
#include <string>

class TQuietGDAL {
 public:
  TQuietGDAL();
  ~TQuietGDAL();
  TQuietGDAL(const TQuietGDAL&) = delete;
  TQuietGDAL& operator=(const TQuietGDAL&) = delete;

  // GDAL's last message on this thread, or Fallback when it gave none.
  static QString LastMessage(const QString& Fallback);

 private:
  bool FHadPam = false;
  std::string FPam;
};

// An open GDAL dataset (a GDALDatasetH), closed when the holder goes.
struct TDatasetCloser {
  void operator()(void* Dataset) const;
};
using TDataset = std::unique_ptr<void, TDatasetCloser>;

// Registers GDAL's drivers once per process; safe from any thread.
void RegisterGDAL();
