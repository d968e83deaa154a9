#pragma once
// What the text import format page shows and hands on: the loaded text files (kept in memory, so
// that a change of separator, decimal separator or column splits and checks them again without
// reading them again), every line split into at most ImportPreviewMaxColumns cells with each cell
// and line checked against the profile, and one point record per valid line. Owned by the page;
// the profile is borrowed. UI thread.

#include "TxtFormatLine.h"

#include <core/KvUtils.h>

#include <QString>
#include <QStringList>

#include <vector>

class ITxtFormatProfile;

// Fields beyond this column of a line are left out.
constexpr int ImportPreviewMaxColumns = 32;

class TImportTextPreview {
 public:
  struct TFile {
    QString FileName;
    QString Text;
    std::vector<TTxtFormatRow> Rows;  // one per non-empty line
  };

  // Adds every listed file that exists; a missing one is left out. Throws Exception naming a file
  // that exists but cannot be read. Call Rebuild afterwards.
  void LoadFiles(const QStringList& FileNames);
  void ClearFiles();
  // Splits every file with the profile's field separator into rows of ColumnCount cells, then
  // checks all (nullptr: no profile, no rows).
  void Rebuild(ITxtFormatProfile* Profile, const TFormatSettings& Format);
  // Checks every cell and builds every line's point again (after a decimal separator change).
  void CheckAll(ITxtFormatProfile* Profile, const TFormatSettings& Format);
  // Checks one column's cells and builds every line's point again (after a kind or type change).
  void CheckColumn(ITxtFormatProfile* Profile, int Column, const TFormatSettings& Format);

  const std::vector<TFile>& Files() const { return FFiles; }
  // The largest field count of any line, at most ImportPreviewMaxColumns.
  int ColumnCount() const { return FColumnCount; }
  int LineCount() const;
  int ValidCount() const;
  // One record per valid line, file by file: FileName, RouteName (the file name without folder and
  // extension), Index among the valid lines of its file, Selected.
  std::vector<TPointData> PointRecords() const;

 private:
  void BuildAll(ITxtFormatProfile* Profile, const TFormatSettings& Format);

  std::vector<TFile> FFiles;
  int FColumnCount = 0;
};
