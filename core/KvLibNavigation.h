#pragma once
// The program's side of the engine's navigation objects: tracks, alarm sounds, logbooks with
// the picture routine the engine calls for attached pictures, GRIB file names, the backup
// container, and the texts of angles and of names with trailing numbers. Each wrapper is one
// engine call with program strings; Error is handed through unchecked, for the caller's
// RaiseKvError. UI thread.

#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/routes/KvPolarDiagram.h>
#include <kvlib/sound/KvSound.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class IBmp32;

// ---- Tracks ----

// nullptr with Error set when the file cannot be read; the caller owns the track.
TKvPtr<INavTrack> CreateNavTrackFromFile(const QString& FileName, IKvError*& Error);
// The summary of a track file (see NavTrackGetInfoFromFile); Name is cleared first.
void GetNavTrackInfoFromFile(const QString& FileName, QString& Name, bool& HasTimes, uint32_t& Color,
                             int32_t& PointCount, double& Length, TDateTime& StartTime, TDateTime& EndTime,
                             double& MaxSpeed, IKvError*& Error);
// The name a track file gives its track ("" with Error when the file cannot be read as one).
QString GetNavTrackNameFromFile(const QString& FileName, IKvError*& Error);
QString GetNavTrackFileName(const INavTrack* Track);
QString GetNavTrackName(const INavTrack* Track);
void SaveNavTrackToFile(INavTrack* Track, const QString& FileName, IKvError*& Error);
void SetNavTrackName(INavTrack* Track, const QString& Name);
void SetNavTrackFolder(INavTrack* Track, const QString& Folder);

// ---- Sounds ----

// nullptr with Error set when the file is missing or no WAV file.
TKvPtr<ISound> CreateSound(const QString& FileName, IKvError*& Error);

// ---- Logbooks ----

// The picture routine handed to the engine with every logbook: writes TargetFile as a
// progressive JPEG of quality 80 of SourceFile shrunk into MaxWidth x MaxHeight (never
// enlarged); nothing for a picture that does not load or a file of another kind. Throws
// Exception when a BMP or TGA file is damaged or the JPEG cannot be written.
void LogbookPictureCallback(const char* SourceFile, const char* TargetFile, int32_t MaxWidth, int32_t MaxHeight);
// By extension, without regard to case: ".bmp" and ".tga" through the engine's loader (a
// failure throws), ".jpg" and ".jpeg" decoded opaque, ".png" with its alpha channel (opaque
// without one); other kinds and missing files leave Picture as it is. BitsPerPixel, when given,
// receives the file's own depth: 1, 4, 8, 16, 24 or 32 from its pixel format (JPEG: 8 for grey,
// else 24), 0 when nothing was loaded; a missing file leaves it as well.
void LoadPictureFile(const QString& FileName, IBmp32& Picture, int32_t* BitsPerPixel = nullptr);
// Shrinks Picture by the factor max(1, W / MaxWidth, H / MaxHeight) (computed as a Single), the
// new sizes rounded to nearest with ties to even; a picture within the bounds is untouched.
void FitPictureSize(IBmp32& Picture, int32_t MaxWidth, int32_t MaxHeight);
// Writes Picture as a progressive JPEG of Quality (1..100) through a temporary file; throws
// Exception naming the file on failure.
void SavePictureAsJPEG(const IBmp32& Picture, const QString& FileName, int Quality);

// A new logbook in a new folder below Folder; the caller owns it.
TKvPtr<INavLogbook> CreateNavLogbook(const QString& Folder, int32_t UTCOffset, IKvError*& Error, TDateTime Time);
TKvPtr<INavLogbook> LoadNavLogbookFromFile(const QString& FileName, int32_t UTCOffset, IKvError*& Error);
void DeleteNavLogbook(const QString& FileName, IKvError*& Error);
// Name and Info are cleared first.
void LoadNavLogbookInfo(const QString& FileName, uint32_t& Unused, TDateTime& Created, int32_t& UTCOffset,
                        QString& Name, QString& Info, TDateTime& FirstEntry, TDateTime& LastEntry, int32_t& Entries,
                        IKvError*& Error);
QString GetNavLogbookFileName(const INavLogbook* Logbook);
// Ends in "/".
QString GetNavLogbookFolder(const INavLogbook* Logbook);
QString GetNavLogbookName(const INavLogbook* Logbook);
void SetNavLogbookName(INavLogbook* Logbook, const QString& Name);
QString GetNavLogbookInfo(const INavLogbook* Logbook);
void SetNavLogbookInfo(INavLogbook* Logbook, const QString& Text);
// Html is cleared first; Mode NavLogbookHTMLView, ...Print or ...Export.
void NavLogbookToHTML(const INavLogbook* Logbook, QString& Html, int32_t Mode, int32_t SpeedUnit, int32_t DistanceUnit,
                      int32_t PositionFormat, uint8_t WindDisplay);
// Flag1: navigation values hidden; Flag2: read-only (see INavLogbook::AddEntry). Manual entries
// pass NavLogbookKindManual and both false, route events NavLogbookKindRoute.
INavLogbookEntry* AddLogbookEntry(INavLogbook* Logbook, const QString& Name, const QString& Text, uint8_t Kind,
                                  const TNavLogData* Data, bool Flag1, bool Flag2);
QString GetLogbookEntryName(const INavLogbookEntry* Entry);
void SetLogbookEntryName(INavLogbookEntry* Entry, const QString& Name);
QString GetLogbookEntryInfo(const INavLogbookEntry* Entry);
void SetLogbookEntryInfo(INavLogbookEntry* Entry, const QString& Text);
// Kind NavLogbookLinkFile or NavLogbookLinkWeb; Target and Description are cleared first.
void GetLogbookEntryAttachment(const INavLogbookEntry* Entry, int32_t Index, int32_t& Kind, QString& Target,
                               QString& Description);
void AddLogbookEntryLink(INavLogbookEntry* Entry, const QString& Address, const QString& Description);
void SetLogbookEntryLink(INavLogbookEntry* Entry, int32_t Index, const QString& Address, const QString& Description,
                         IKvError*& Error);
void AddLogbookEntryFile(INavLogbookEntry* Entry, const QString& FileName, const QString& Description,
                         IKvError*& Error);
void SetLogbookEntryFile(INavLogbookEntry* Entry, int32_t Index, const QString& Target, const QString& Description,
                         IKvError*& Error);

// ---- GRIB ----

// The name of a GRIB parameter kind (GRIBKind…) in the current language; "" for other kinds.
QString GRIBParamKindToStr(int32_t Kind);
// IGRIBManager::AddFile: returns the error code (GRIBErrorNone on success); Index receives the
// file's index or -1.
int32_t AddGRIBFile(IGRIBManager* Manager, const QString& FileName, int32_t& Index, int32_t TimeOffset,
                    IKvError*& Error);
QString GetGRIBFileName(const IGRIBFile* File);
QString GetGRIBFileSource(const IGRIBFile* File);
void SetGRIBFileSource(IGRIBFile* File, const QString& Text);

// ---- Backup container ----

// A data or backup file opened for reading its contents (Mode NavBackupModeImport or
// NavBackupModeContents); nullptr with Error set when it cannot be opened (ErrorToCode gives
// NavBackupErrorNewer for a file of a newer program). Extracted logbook pictures get their
// thumbnails through LogbookPictureCallback. The caller owns the container.
TKvPtr<INavBackup> BackupOpen(const QString& FileName, int32_t Mode, IKvError*& Error);
// Writes a data or backup file of the kinds in Contents (NavBackup… flags); see NavBackupWrite.
// The string lists hold full file names (logbooks: their "Logbook.hvlb") and route-plan entry
// names; an absent list is an empty one. A failure comes back in Error.
void BackupWrite(const QString& FileName, int32_t Contents, uint8_t Flag, const QString& Text,
                 const IWaypointGroupList* Groups, const IWaypointRouteList* Routes, const IWaypointTypeList* Types,
                 const IWaypointList* Waypoints, const QStringList& TrackFiles, const QStringList& PolarFiles,
                 const QStringList& LogbookFiles, const QStringList& RoutePlanNames,
                 const IZRC2ChartCollectionList* Collections, const ITxtFormatProfileList* RouteProfiles,
                 const ITxtFormatProfileList* WaypointProfiles, IKvError*& Error);
// The name of one stored item (a chart collection, logbook, profile, track or polar diagram).
QString BackupItemGetName(const INavBackupItem* Item);

// ---- Polar diagrams ----

QString GetPolarDiagramName(const IPolarDiagram* Diagram);
// Loads the table file into Diagram; a failure (naming the line, in the user's language) comes
// back in Error and leaves Diagram as it was.
void LoadPolarDiagramFromFile(IPolarDiagram* Diagram, const QString& FileName, IKvError*& Error);
void SavePolarDiagramToFile(const IPolarDiagram* Diagram, const QString& FileName, IKvError*& Error);

// ---- Texts ----

// <0, 0, >0 with numeric tails compared as numbers ("WP9" before "WP10"); case counts.
int CompareStrByTrailingNumber(const QString& A, const QString& B);
// A latitude (Kind AngleKindLatitude) or longitude as text with hemisphere letters; Format 0..2
// (degrees, minutes, seconds). Text is "" for an angle that has no text.
void AngleToHemisphereText(int32_t Decimals, QChar PositiveLetter, QChar NegativeLetter, double Angle, int32_t Format,
                           int32_t Kind, int32_t Flag, QString& Text);
// A course in degrees as text (callers pass 1, 3, 1: "045.3") without the degree sign.
void CourseAngleToText(int32_t A1, int32_t A2, int32_t A3, double Angle, QString& Text);
