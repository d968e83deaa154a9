/*
 * Adapts the engine's tracks, sounds, logbooks, GRIB files, backups and polar diagrams to Qt
 * strings and files, and loads, shrinks and saves logbook pictures. QString arguments go in as
 * TKvStrArg or KvStrCreate engine strings that live for the call, and engine strings come back
 * through Str. LogbookPictureCallback chains LoadPictureFile, FitPictureSize and
 * SavePictureAsJPEG, and is handed to the logbook and backup factories. Most getters return an
 * empty string for a null object, while setters and savers call the object directly.
 */
#include "KvLibNavigation.h"

#include "KvGraphics.h"
#include "KvLibBinding.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/waypoints/KvTrailingNumber.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>

namespace {

// Short form of KvStrToString used throughout this file.
QString Str(const KvString* S) { return KvStrToString(S); }

}  // namespace

// ---- Tracks ----

TKvPtr<INavTrack> CreateNavTrackFromFile(const QString& FileName, IKvError*& Error) {
  // Error receives the engine's report when the file cannot be read as a track.
  return TKvPtr<INavTrack>(NavTrackCreate2(TKvStrArg(FileName), Error));
}

void GetNavTrackInfoFromFile(const QString& FileName, QString& Name, bool& HasTimes, uint32_t& Color,
                             int32_t& PointCount, double& Length, TDateTime& StartTime, TDateTime& EndTime,
                             double& MaxSpeed, IKvError*& Error) {
  // Name is cleared up front and set only when the engine reports success; the other outputs hold
  // whatever the engine wrote.
  Name.clear();
  KvString Text;
  if (NavTrackGetInfoFromFile(TKvStrArg(FileName), &Text, HasTimes, Color, PointCount, Length, StartTime, EndTime,
                              MaxSpeed, Error))
    Name = Str(&Text);
}

QString GetNavTrackNameFromFile(const QString& FileName, IKvError*& Error) {
  // Only the name: the summary's length and speeds would walk every point of the file.
  KvString Text;
  // Returns an empty string when the engine reports failure.
  return NavTrackGetNameFromFile(TKvStrArg(FileName), Text, Error) ? Str(&Text) : QString();
}

// A null track gives an empty string, here and in the name getter below.
QString GetNavTrackFileName(const INavTrack* Track) { return Track ? Str(Track->GetFileName()) : QString(); }
QString GetNavTrackName(const INavTrack* Track) { return Track ? Str(Track->GetName()) : QString(); }

void SaveNavTrackToFile(INavTrack* Track, const QString& FileName, IKvError*& Error) {
  Track->SaveToFile(TKvStrArg(FileName), Error);
}

void SetNavTrackName(INavTrack* Track, const QString& Name) { Track->SetName(TKvStrArg(Name)); }
void SetNavTrackFolder(INavTrack* Track, const QString& Folder) { Track->SetFolder(TKvStrArg(Folder)); }

// ---- Sounds ----

TKvPtr<ISound> CreateSound(const QString& FileName, IKvError*& Error) {
  // The engine string is held in Name for the whole call, so the pointer handed to SoundCreate1
  // stays valid.
  const TKvStringPtr Name = KvStrCreate(FileName);
  return TKvPtr<ISound>(SoundCreate1(Name.get(), Error));
}

// ---- Pictures of logbook entries ----

namespace {

// Bits per pixel of an engine pixel kind; 0 for none.
int32_t PixelKindBits(int32_t Kind) {
  // Maps engine pixel kinds to the bit counts LoadPictureFile reports; unknown kinds give 0.
  switch (Kind) {
    case KvPixel1: return 1;
    case KvPixel4: return 4;
    case KvPixel8: return 8;
    case KvPixel15:
    case KvPixel15 + 1:  // the other 15- and 16-bit layouts between the two named ones
    case KvPixel16: return 16;
    case KvPixel24: return 24;
    case KvPixel32:
    case KvPixel32Premultiplied: return 32;
    default: return 0;
  }
}

}  // namespace

void LoadPictureFile(const QString& FileName, IBmp32& Picture, int32_t* BitsPerPixel) {
  // A missing file returns at once, leaving Picture and *BitsPerPixel as they were. Any other file
  // writes the bit count, which is 0 when the extension is not handled or a JPEG or PNG fails to
  // load.
  if (!QFileInfo::exists(FileName)) return;
  int32_t Bits = 0;
  // The extension is compared in lower case, so "PHOTO.JPG" takes the JPEG branch.
  const QString Ext = QFileInfo(FileName).suffix().toLower();
  TBitmapDesc Desc{};
  // Starts as no pixel kind, so a load that leaves Desc unchanged reports 0 bits.
  Desc.PixelKind = KvPixelNone;
  if (Ext == "bmp" || Ext == "tga") {
    IKvError* Error = nullptr;
    // TGA is named as the format explicitly; for BMP, 0 is passed.
    LoadImageIntoBmp32(Picture, FileName, KvLoadKeepAlpha, Error, &Desc, Ext == "tga" ? KvFormatTGA : 0);
    // Any error from the BMP or TGA load is passed to RaiseKvError before the bit count is read.
    RaiseKvError(Error);
    Bits = PixelKindBits(Desc.PixelKind);
  } else if (Ext == "jpg" || Ext == "jpeg") {
    // ".jpeg" is the same kind of file as ".jpg"; a picture that does not decode stays empty, and
    // one that does is opaque already.
    int32_t Code = 0;
    LoadJPEGIntoBmp32(Picture, FileName, nullptr, Code);
    // Code 0 means the picture decoded. The bit depth comes from Qt reading the file's format: 8
    // for grayscale, otherwise 24.
    if (Code == 0) Bits = QImageReader(FileName).imageFormat() == QImage::Format_Grayscale8 ? 8 : 24;
  } else if (Ext == "png") {
    IKvError* Error = nullptr;
    // A PNG that does not load leaves the picture empty, like a JPEG that does not decode.
    if (Picture.LoadFromFile(TKvStrArg(FileName), KvLoadKeepAlpha, Error, &Desc, KvFormatByContent))
      Bits = PixelKindBits(Desc.PixelKind);
  }
  // Optional output, skipped when null.
  if (BitsPerPixel) *BitsPerPixel = Bits;
}

void FitPictureSize(IBmp32& Picture, int32_t MaxWidth, int32_t MaxHeight) {
  const int32_t W = Picture.GetWidth();
  const int32_t H = Picture.GetHeight();
  // Nothing to do for a non-positive limit or for a picture already within both limits.
  if (MaxWidth <= 0 || MaxHeight <= 0 || (W <= MaxWidth && H <= MaxHeight)) return;
  // The larger of the two shrink ratios keeps the aspect ratio and fits both limits, and the 1.0
  // floor means the picture is never enlarged. For example, 4000x3000 into 800x800 gives ratios 5
  // and 3.75, so the factor is 5 and the result is 800x600.
  const float Factor = std::max({1.0f, static_cast<float>(W) / static_cast<float>(MaxWidth),
                                 static_cast<float>(H) / static_cast<float>(MaxHeight)});
  // nearbyint rounds to nearest with ties to even in the default rounding mode.
  const auto NewW = static_cast<int32_t>(std::nearbyint(static_cast<float>(W) / Factor));
  const auto NewH = static_cast<int32_t>(std::nearbyint(static_cast<float>(H) / Factor));
  // Each side is clamped to at least one pixel. For example, 10000x1 into 100x100 uses factor 100,
  // so the height of 0.01 rounds to 0 and then becomes 1.
  Picture.Resample(std::max(1, NewW), std::max(1, NewH));
}

void SavePictureAsJPEG(const IBmp32& Picture, const QString& FileName, int Quality) {
  TKvSafeFile F(FileName);
  // Short-circuit order: the file is written only once it is open, and committed only after the
  // JPEG write succeeds. Any failing step throws with the translated message, the file's error
  // text when it has one, and the file name line.
  if (!F.Open() || !WritePictureAsJPEG(Picture, F.Device(), Quality) || !F.Commit())
    throw Exception(LangStr({"Could not write the picture", "Kon de afbeelding niet schrijven",
                             "Das Bild konnte nicht geschrieben werden", "Impossible d'écrire l'image",
                             "No se pudo escribir la imagen", "Impossibile scrivere l'immagine",
                             "Billedet kunne ikke skrives", "Det gick inte att skriva bilden"}) +
                    (F.ErrorString().isEmpty() ? QString() : QStringLiteral(": ") + F.ErrorString()) +
                    TwoLineBreaks() + FileNameLine(FileName));
}

void LogbookPictureCallback(const char* SourceFile, const char* TargetFile, int32_t MaxWidth, int32_t MaxHeight) {
  // Starts as an empty bitmap, so a file that could not be loaded leaves width and height at 0.
  const TKvPtr<IBmp32> Picture(Bmp32Create(0, 0, 0));
  // Callback paths arrive as byte strings and are converted with Qt's local file name encoding.
  LoadPictureFile(QFile::decodeName(SourceFile), *Picture);
  // Nothing is written for a missing, unsupported or undecodable source.
  if (Picture->GetWidth() <= 0 || Picture->GetHeight() <= 0) return;
  FitPictureSize(*Picture, MaxWidth, MaxHeight);
  // Always stored as JPEG at quality 80, whatever the source format.
  SavePictureAsJPEG(*Picture, QFile::decodeName(TargetFile), 80);
}

// ---- Logbooks ----

TKvPtr<INavLogbook> CreateNavLogbook(const QString& Folder, int32_t UTCOffset, IKvError*& Error, TDateTime Time) {
  // The folder is held as an engine string for the whole call, so the view passed on stays valid.
  const TKvStringPtr Name = KvStrCreate(Folder);
  return TKvPtr<INavLogbook>(
      NavLogbookCreate(KvStrView(Name->View()), Time, UTCOffset, LogbookPictureCallback, Error));
}

TKvPtr<INavLogbook> LoadNavLogbookFromFile(const QString& FileName, int32_t UTCOffset, IKvError*& Error) {
  // Loaded logbooks get the same picture callback as new ones.
  return TKvPtr<INavLogbook>(
      NavLogbookLoadFromFile(TKvStrArg(FileName), UTCOffset, LogbookPictureCallback, Error));
}

void DeleteNavLogbook(const QString& FileName, IKvError*& Error) { NavLogbookDelete(TKvStrArg(FileName), Error); }

void LoadNavLogbookInfo(const QString& FileName, uint32_t& Unused, TDateTime& Created, int32_t& UTCOffset,
                        QString& Name, QString& Info, TDateTime& FirstEntry, TDateTime& LastEntry, int32_t& Entries,
                        IKvError*& Error) {
  // The outputs are cleared first. Name and Info are set only when the engine reports success, and
  // the numeric outputs are left as the engine wrote them.
  Name.clear();
  Info.clear();
  const TKvStringPtr File = KvStrCreate(FileName);
  const TKvStringPtr NameStr = KvStrCreateEmpty();
  const TKvStringPtr InfoStr = KvStrCreateEmpty();
  if (NavLogbookLoadInfoFromFile(KvStrView(File->View()), Unused, Created, UTCOffset, NameStr.get(), InfoStr.get(),
                                 FirstEntry, LastEntry, Entries, Error)) {
    Name = Str(NameStr.get());
    Info = Str(InfoStr.get());
  }
}

// A null logbook gives an empty string, as it does for the folder, name and info getters below.
QString GetNavLogbookFileName(const INavLogbook* Logbook) { return Logbook ? Str(Logbook->GetFileName()) : QString(); }
QString GetNavLogbookFolder(const INavLogbook* Logbook) { return Logbook ? Str(Logbook->GetFolder()) : QString(); }
QString GetNavLogbookName(const INavLogbook* Logbook) { return Logbook ? Str(Logbook->GetName()) : QString(); }
void SetNavLogbookName(INavLogbook* Logbook, const QString& Name) { Logbook->SetName(TKvStrArg(Name)); }
QString GetNavLogbookInfo(const INavLogbook* Logbook) { return Logbook ? Str(Logbook->GetInfo()) : QString(); }
void SetNavLogbookInfo(INavLogbook* Logbook, const QString& Text) { Logbook->SetInfo(TKvStrArg(Text)); }

void NavLogbookToHTML(const INavLogbook* Logbook, QString& Html, int32_t Mode, int32_t SpeedUnit, int32_t DistanceUnit,
                      int32_t PositionFormat, uint8_t WindDisplay) {
  // Html is replaced entirely by the engine's text.
  Html.clear();
  KvString Text;
  Logbook->GetHTML(&Text, Mode, SpeedUnit, DistanceUnit, PositionFormat, WindDisplay);
  Html = Str(&Text);
}

INavLogbookEntry* AddLogbookEntry(INavLogbook* Logbook, const QString& Name, const QString& Text, uint8_t Kind,
                                  const TNavLogData* Data, bool Flag1, bool Flag2) {
  // Both strings stay alive until AddEntry returns, since only views of them are passed.
  const TKvStringPtr NameStr = KvStrCreate(Name);
  const TKvStringPtr TextStr = KvStrCreate(Text);
  return Logbook->AddEntry(KvStrView(NameStr->View()), KvStrView(TextStr->View()), Kind, Data, Flag1, Flag2);
}

QString GetLogbookEntryName(const INavLogbookEntry* Entry) { return Entry ? Str(Entry->GetName()) : QString(); }
void SetLogbookEntryName(INavLogbookEntry* Entry, const QString& Name) { Entry->SetName(TKvStrArg(Name)); }
QString GetLogbookEntryInfo(const INavLogbookEntry* Entry) { return Entry ? Str(Entry->GetInfo()) : QString(); }
void SetLogbookEntryInfo(INavLogbookEntry* Entry, const QString& Text) { Entry->SetInfo(TKvStrArg(Text)); }

void GetLogbookEntryAttachment(const INavLogbookEntry* Entry, int32_t Index, int32_t& Kind, QString& Target,
                               QString& Description) {
  Target.clear();
  Description.clear();
  KvString T;
  KvString D;
  // Target and Description stay empty when the engine reports no attachment at Index.
  if (Entry->GetLink(Index, Kind, &T, &D)) {
    Target = Str(&T);
    Description = Str(&D);
  }
}

void AddLogbookEntryLink(INavLogbookEntry* Entry, const QString& Address, const QString& Description) {
  Entry->AddLink(TKvStrArg(Address), TKvStrArg(Description));
}

void SetLogbookEntryLink(INavLogbookEntry* Entry, int32_t Index, const QString& Address, const QString& Description,
                         IKvError*& Error) {
  Entry->SetLink(Index, TKvStrArg(Address), TKvStrArg(Description), Error);
}

void AddLogbookEntryFile(INavLogbookEntry* Entry, const QString& FileName, const QString& Description,
                         IKvError*& Error) {
  Entry->AddFile(TKvStrArg(FileName), TKvStrArg(Description), Error);
}

void SetLogbookEntryFile(INavLogbookEntry* Entry, int32_t Index, const QString& Target, const QString& Description,
                         IKvError*& Error) {
  Entry->SetFile(Index, TKvStrArg(Target), TKvStrArg(Description), Error);
}

// ---- GRIB ----

QString GRIBParamKindToStr(int32_t Kind) {
  // Built once on the first call and indexed by kind from 0, in the order precipitation, pressure,
  // wind, current.
  static const std::array<TLanguageStrings, GRIBKindCount> Names{{
      {"Precipitation (cumulative)", "Neerslag (cumulatief)", "Niederschlag", "Précipitations (cumulées)",
       "Precipitación (acumulada)", "Precipitazioni (cumulate)", "Nedbør (akkumuleret)", "Nederbörd (ackumulerad)"},
      {"Pressure (sea level)", "Luchtdruk (zeeniveau)", "Luftdruck", "Pression (niveau de la mer)",
       "Presión (nivel del mar)", "Pressione (livello del mare)", "Lufttryk (havniveau)", "Lufttryck (havsnivå)"},
      {"Wind", "Wind", "Wind", "Vent", "Viento", "Vento", "Vind", "Vind"},
      {"Current", "Stroming", "Strom", "Courant", "Corriente", "Corrente", "Strøm", "Ström"},
  }};
  // Kinds out of range give an empty string instead of reading past the table.
  if (Kind < 0 || Kind >= GRIBKindCount) return {};
  return LangStr(Names[static_cast<size_t>(Kind)]);
}

int32_t AddGRIBFile(IGRIBManager* Manager, const QString& FileName, int32_t& Index, int32_t TimeOffset,
                    IKvError*& Error) {
  // Starts as no error, so the returned code stays GRIBErrorNone unless the engine sets it. The
  // index of the added file comes back through Index.
  int32_t Code = GRIBErrorNone;
  Index = Manager->AddFile(TKvStrArg(FileName), Code, TimeOffset, Error);
  return Code;
}

QString GetGRIBFileName(const IGRIBFile* File) { return File ? Str(File->GetFileName()) : QString(); }
QString GetGRIBFileSource(const IGRIBFile* File) { return File ? Str(File->GetSourceValues()) : QString(); }
void SetGRIBFileSource(IGRIBFile* File, const QString& Text) { File->SetSourceValues(TKvStrArg(Text)); }

// ---- Backup container ----

TKvPtr<INavBackup> BackupOpen(const QString& FileName, int32_t Mode, IKvError*& Error) {
  // Opened with the logbook picture callback, as the logbook factories are.
  return TKvPtr<INavBackup>(NavBackupCreate(TKvStrArg(FileName), Mode, LogbookPictureCallback, Error));
}

void BackupWrite(const QString& FileName, int32_t Contents, uint8_t Flag, const QString& Text,
                 const IWaypointGroupList* Groups, const IWaypointRouteList* Routes, const IWaypointTypeList* Types,
                 const IWaypointList* Waypoints, const QStringList& TrackFiles, const QStringList& PolarFiles,
                 const QStringList& LogbookFiles, const QStringList& RoutePlanNames,
                 const IZRC2ChartCollectionList* Collections, const ITxtFormatProfileList* RouteProfiles,
                 const ITxtFormatProfileList* WaypointProfiles, IKvError*& Error) {
  // Copies a QStringList into a new engine list; an empty QStringList gives an empty engine list.
  auto ToList = [](const QStringList& Strings) {
    TKvPtr<IKvStrList> List(StrListCreate());
    StringsToKvStrList(List.get(), Strings);
    return List;
  };
  // All four lists live until NavBackupWrite returns.
  const auto Tracks = ToList(TrackFiles), Polars = ToList(PolarFiles), Logbooks = ToList(LogbookFiles),
             Plans = ToList(RoutePlanNames);
  NavBackupWrite(TKvStrArg(FileName), Contents, Flag, TKvStrArg(Text), Groups, Routes, Types, Waypoints,
                 Tracks.get(), Polars.get(), Logbooks.get(), Plans.get(), Collections, RouteProfiles,
                 WaypointProfiles, Error);
}

QString BackupItemGetName(const INavBackupItem* Item) { return Str(Item->GetName()); }

// ---- Polar diagrams ----

QString GetPolarDiagramName(const IPolarDiagram* Diagram) { return Str(Diagram->GetName()); }

void LoadPolarDiagramFromFile(IPolarDiagram* Diagram, const QString& FileName, IKvError*& Error) {
  Diagram->LoadFromFile(TKvStrArg(FileName), Error);
}

void SavePolarDiagramToFile(const IPolarDiagram* Diagram, const QString& FileName, IKvError*& Error) {
  Diagram->SaveToFile(TKvStrArg(FileName), Error);
}

// ---- Texts ----

int CompareStrByTrailingNumber(const QString& A, const QString& B) {
  // The result is passed straight through from the engine's comparison by trailing number.
  return StrCompareByTrailingNumber(TKvStrArg(A), TKvStrArg(B));
}

void AngleToHemisphereText(int32_t Decimals, QChar PositiveLetter, QChar NegativeLetter, double Angle, int32_t Format,
                           int32_t Kind, int32_t Flag, QString& Text) {
  KvString S;
  // The hemisphere letters go to the engine as their UTF-16 code units.
  AngleToStr1(&S, Angle, Decimals, PositiveLetter.unicode(), NegativeLetter.unicode(), Format, Kind, Flag);
  Text = Str(&S);
}

void CourseAngleToText(int32_t A1, int32_t A2, int32_t A3, double Angle, QString& Text) {
  KvString S;
  // The angle comes first in the engine call, followed by A1 to A3 in order.
  AngleToStr2(&S, Angle, A1, A2, A3);
  Text = Str(&S);
}
