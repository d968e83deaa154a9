/*
 * Holds the text of the chosen files and turns it into preview rows for a profile, and then into
 * point records. LoadFiles appends each existing file's text without clearing earlier ones.
 * Rebuild splits every file by the profile's field separator, sizes every row to one shared column
 * count, then validates and builds all rows through CheckAll. CheckColumn validates one column
 * again before building all rows. PointRecords gives one record per valid row, tagged with its
 * file, route name and place among that file's valid rows.
 */
#include "ImportTextPreview.h"

#include <core/LanguageStrings.h>
#include <kvlib/base/KvException.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr TLanguageStrings TextCannotRead = {
    "Cannot read the file '%1'.\r\n\r\n%2", "Kan het bestand '%1' niet lezen.\r\n\r\n%2",
    "Die Datei '%1' kann nicht gelesen werden.\r\n\r\n%2", "Impossible de lire le fichier '%1'.\r\n\r\n%2",
    "No se puede leer el archivo '%1'.\r\n\r\n%2", "Impossibile leggere il file '%1'.\r\n\r\n%2",
    "Kan ikke læse filen '%1'.\r\n\r\n%2", "Kan inte läsa filen '%1'.\r\n\r\n%2"};

}  // namespace

void TImportTextPreview::LoadFiles(const QStringList& FileNames) {
  for (const QString& Name : FileNames) {
    QFile File(Name);
    // A file that does not exist is skipped without notice; one that exists but cannot be opened
    // throws with the translated message and the file error.
    if (!File.exists()) continue;
    if (!File.open(QIODevice::ReadOnly))
      throw Exception(LangStr(TextCannotRead).arg(Name, File.errorString()));
    // Text files of other programs come in the system's 8-bit encoding.
    FFiles.push_back({Name, QString::fromLocal8Bit(File.readAll()), {}});
  }
}

void TImportTextPreview::ClearFiles() {
  FFiles.clear();
  FColumnCount = 0;
}

void TImportTextPreview::Rebuild(ITxtFormatProfile* Profile, const TFormatSettings& Format) {
  FColumnCount = 0;
  if (!Profile) {
    for (TFile& F : FFiles) F.Rows.clear();
    return;
  }
  // All files are split first so the column count can be taken over every line of every file
  // before any row is made.
  std::vector<std::vector<QStringList>> Split;
  Split.reserve(FFiles.size());
  for (const TFile& F : FFiles) {
    Split.push_back(SplitProfileLines(F.Text, Profile->GetFieldSeparator()));
    for (const QStringList& Fields : Split.back())
      FColumnCount = std::max(FColumnCount, static_cast<int>(std::min<qsizetype>(Fields.size(), ImportPreviewMaxColumns)));
  }
  for (size_t I = 0; I < FFiles.size(); ++I) {
    std::vector<TTxtFormatRow>& Rows = FFiles[I].Rows;
    Rows.clear();
    Rows.reserve(Split[I].size());
    for (const QStringList& Fields : Split[I]) Rows.push_back(MakeTxtFormatRow(Fields, FColumnCount));
  }
  CheckAll(Profile, Format);
}

void TImportTextPreview::CheckAll(ITxtFormatProfile* Profile, const TFormatSettings& Format) {
  if (!Profile) return;
  for (TFile& F : FFiles)
    for (int C = 0; C < FColumnCount; ++C) ValidateColumn(Profile, C, F.Rows, Format);
  BuildAll(Profile, Format);
}

void TImportTextPreview::CheckColumn(ITxtFormatProfile* Profile, int Column, const TFormatSettings& Format) {
  // A column outside the current count, or a missing profile, changes nothing.
  if (!Profile || Column < 0 || Column >= FColumnCount) return;
  for (TFile& F : FFiles) ValidateColumn(Profile, Column, F.Rows, Format);
  BuildAll(Profile, Format);
}

void TImportTextPreview::BuildAll(ITxtFormatProfile* Profile, const TFormatSettings& Format) {
  for (TFile& F : FFiles) BuildRows(Profile, F.Rows, Format);
}

int TImportTextPreview::LineCount() const {
  int N = 0;
  for (const TFile& F : FFiles) N += static_cast<int>(F.Rows.size());
  return N;
}

int TImportTextPreview::ValidCount() const {
  int N = 0;
  for (const TFile& F : FFiles)
    N += static_cast<int>(std::count_if(F.Rows.begin(), F.Rows.end(), [](const TTxtFormatRow& R) { return R.Valid; }));
  return N;
}

std::vector<TPointData> TImportTextPreview::PointRecords() const {
  std::vector<TPointData> Records;
  Records.reserve(static_cast<size_t>(ValidCount()));
  for (const TFile& F : FFiles) {
    // The route name is the file name up to its last dot, so "coast.v2.txt" gives "coast.v2".
    const QString RouteName = QFileInfo(F.FileName).completeBaseName();
    int Index = 0;
    for (const TTxtFormatRow& Row : F.Rows) {
      if (!Row.Valid) continue;
      TPointData P = Row.Point;
      P.FileName = F.FileName;
      P.RouteName = RouteName;
      // Index restarts at 0 for each file and counts only valid rows.
      P.Index = Index++;
      P.Selected = true;
      // Records start selected, with no group or type GUID and without the default type.
      P.GroupGUID = {};
      P.TypeGUID = {};
      P.UseDefaultType = false;
      Records.push_back(std::move(P));
    }
  }
  return Records;
}
