/*
 * Turns the records of one Timex session into a track. A TTimexBuilder made for each call finds
 * the start record, sets a horizontal frame at its fix, and feeds interpolators with fixes (metres
 * north and east) and speed and heading, keyed by seconds since that record. ComputeTimexPositions
 * then walks in blocks of four intervals and writes corrected positions at each record time into
 * OutX and OutY. CreateTrackFromTimexSession samples these once a second and converts them back to
 * WGS84. SaveTimexSessionTracks writes one file per session and, on the first failure, removes the
 * files this call wrote.
 */
#include "TimexUtils.h"

#include "KvInterpolators.h"
#include "KvTimex.h"

#include <core/KvFileIO.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMath.h>
#include <core/LanguageStrings.h>

#include <kvlib/geo/KvGeoRef.h>

#include <QFile>

#include <cmath>
#include <numbers>

namespace {

// Half of TimexRecordInterval (3.57 / 2); Block is 4 × 3.57.
constexpr double HalfInterval = 1.785;
constexpr double Block = 14.28;  // four record intervals
constexpr double BlockSteps = 4.0;

constexpr TLanguageStrings TextCannotBuild = {
    "The track of the session %1 cannot be made: %2", "De track van sessie %1 kan niet worden gemaakt: %2",
    "Der Track der Sitzung %1 kann nicht erstellt werden: %2", "La trace de la session %1 ne peut pas être créée : %2",
    "No se puede crear el track de la sesión %1: %2", "Impossibile creare la traccia della sessione %1: %2",
    "Sporet for sessionen %1 kan ikke laves: %2", "Spåret för sessionen %1 kan inte skapas: %2"};
constexpr TLanguageStrings TextCannotSaveTrack = {
    "The track of the session %1 cannot be saved as %2: %3",
    "De track van sessie %1 kan niet worden opgeslagen als %2: %3",
    "Der Track der Sitzung %1 kann nicht als %2 gespeichert werden: %3",
    "La trace de la session %1 ne peut pas être enregistrée sous %2 : %3",
    "No se puede guardar el track de la sesión %1 como %2: %3",
    "Impossibile salvare la traccia della sessione %1 come %2: %3",
    "Sporet for sessionen %1 kan ikke gemmes som %2: %3", "Spåret för sessionen %1 kan inte sparas som %2: %3"};

// A position the recorder really had: 0/0 is its "no position", and a latitude beyond a pole (the
// format has room for it) can only come from damaged data.
bool IsFix(const TTimexRecord& R) {
  // The latitude is compared with π/2, so it is held in radians.
  return R.HasPosition() && !R.NoPosition && std::abs(R.Latitude) <= std::numbers::pi / 2;
}

// The builder's interpolators and frame, for one call.
struct TTimexBuilder {
  TValueInterpolator FixX{false};
  TValueInterpolator FixY{false};
  TValueInterpolator Speed{false};
  TValueInterpolator Heading{true};
  TValueInterpolator OutX{false};
  TValueInterpolator OutY{false};
  TKvPtr<IGeodeticRef> Ref;

  // The index of the start record; Records.size() when there is none.
  size_t CollectTimexSamples(const std::vector<TTimexRecord>& Records);
  void ComputeTimexPositions();
  // The displacement over one record interval, using the interpolated speed and heading at T
  // seconds.
  std::pair<double, double> StepAt(double T) {
    return TimexDeadReckoningStep(static_cast<float>(Speed.GetValue(T)), static_cast<float>(Heading.GetValue(T)));
  }
};

size_t TTimexBuilder::CollectTimexSamples(const std::vector<TTimexRecord>& Records) {
  size_t S = 0;
  while (S < Records.size() && !(Records[S].HasMotion() && Records[S].Speed > 0)) ++S;
  for (++S; S < Records.size(); ++S)
    if (IsFix(Records[S])) break;
  if (S >= Records.size()) return Records.size();
  IKvError* Error = nullptr;
  // The frame's origin is the start fix, so fix coordinates are metres from where the track
  // begins.
  Ref.reset(GeodeticRefInitHorizontal({Records[S].Latitude, Records[S].Longitude}, Error));
  RaiseKvError(Error);
  for (size_t K = S; K < Records.size(); ++K) {
    const TTimexRecord& R = Records[K];
    // Seconds since the start record: record S + 2 lies at 7.14 s.
    const double T = TimexRecordInterval * double(K - S);
    if (R.HasMotion()) {
      Speed.AddValue(T, R.Speed);
      Heading.AddValue(T, R.Heading);
    }
    // A record without a position would pull the track towards 0°N 0°E.
    TGeoHorPoint H;
    if (IsFix(R) && GeoWGS84ToHor3(*Ref, {R.Latitude, R.Longitude}, 0, H)) {
      // X is north and Y is east, the same order as the steps from TimexDeadReckoningStep.
      FixX.AddValue(T, H.North);
      FixY.AddValue(T, H.East);
    }
  }
  ComputeTimexPositions();
  return S;
}

void TTimexBuilder::ComputeTimexPositions() {
  // With fewer than two fixes OutX stays empty, so the track gets no points.
  if (FixX.GetCount() < 2) return;
  double T = 0;
  // The start record is itself a fix, so time 0 is on a fix.
  double X0 = FixX.GetValue(0);
  double Y0 = FixY.GetValue(0);
  OutX.AddValue(0, X0);
  OutY.AddValue(0, Y0);
  const double LastFix = FixX.GetPoint(FixX.GetCount() - 1)->X;
  while (T < LastFix) {
    // The interpolated fix at the end of the block is the point the block must reach.
    const double FX = FixX.GetValue(T + Block);
    const double FY = FixY.GetValue(T + Block);
    std::pair<double, double> Steps[4];
    double PX = X0, PY = Y0;
    for (int K = 0; K < 4; ++K) {
      // Steps are taken at the middle of each interval: 1.785, 5.355, 8.925 and 12.495 s into the
      // block.
      Steps[K] = StepAt(T + HalfInterval + TimexRecordInterval * K);
      PX += Steps[K].first;
      PY += Steps[K].second;
    }
    // What free dead reckoning misses the fix by is taken off in four equal parts.
    const double GX = (PX - FX) / BlockSteps;
    const double GY = (PY - FY) / BlockSteps;
    PX = X0, PY = Y0;
    for (int K = 0; K < 4; ++K) {
      // Taking GX off each step lands the fourth point exactly on the fix: if free reckoning ends
      // 8 m north of it, GX is 2 and the points move 2, 4, 6 and 8 m south.
      PX += Steps[K].first - GX;
      PY += Steps[K].second - GY;
      OutX.AddValue(T + TimexRecordInterval * (K + 1), PX);
      OutY.AddValue(T + TimexRecordInterval * (K + 1), PY);
    }
    // The next block starts from the fix, which is also where the last corrected point ended.
    X0 = FX, Y0 = FY;
    T += Block;
  }
}

}  // namespace

std::pair<double, double> TimexDeadReckoningStep(float Speed, float Heading) {
  // North is cos(heading) and east is sin(heading): 2 m/s at heading 0 gives (7.14, 0) m.
  return {std::cos(Heading) * Speed * TimexRecordInterval, std::sin(Heading) * Speed * TimexRecordInterval};
}

TKvPtr<INavTrack> CreateTrackFromTimexSession(const TTimexSession& Session, int32_t UTCOffset, IKvError*& Error) {
  Error = nullptr;
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  TTimexBuilder B;
  const size_t S = B.CollectTimexSamples(Session.Records);
  // TDateTime counts days, so the skipped records are converted from seconds: S = 5 adds 17.85 /
  // 86400.
  const TDateTime Start = Session.StartTime + double(S) * TimexRecordInterval / 86400.0;
  if (B.OutX.GetCount() > 0) {
    // One point for each whole second up to the last output time: a last time of 28.56 s gives N =
    // 28 and 29 points, at 0 to 28 s.
    const int32_t N = TruncSingle(static_cast<float>(B.OutX.GetPoint(B.OutX.GetCount() - 1)->X));
    for (int32_t C = 0; C <= N; ++C) {
      TGeoPoint Position;
      if (!HorToGeoWGS84(*B.Ref, {B.OutX.GetValue(C), B.OutY.GetValue(C), 0}, Position)) {
        KvSetError(Error, QStringLiteral("No position at second %1").arg(C));
        return Track;
      }
      Track->AddPoint(Start + C / 86400.0, Position, Error);
      if (Error) return Track;
    }
  }
  // The start time in days is multiplied by 1440 to get minutes, the offset is added, and the sum
  // is divided back into days. The name uses the session's start, not the start of the track.
  const QDateTime Local = TimexDateTime((Session.StartTime * 1440.0 + UTCOffset) / 1440.0);
  SetNavTrackName(Track.get(), Local.toString(QStringLiteral("yyyy-MM-dd, hh.mm.ss")));
  return Track;
}

TTimexSaveResult SaveTimexSessionTracks(const std::vector<TTimexSession>& Sessions, int32_t UTCOffset,
                                        const QString& TrackFolder) {
  TTimexSaveResult Result;
  // Removes only the files listed as written by this call, so files that existed before are left
  // alone.
  auto Undo = [&Result] {
    for (const QString& File : Result.Files) QFile::remove(File);
    Result.Files.clear();
  };
  for (const TTimexSession& Session : Sessions) {
    IKvError* Error = nullptr;
    // Any partial track is discarded once Error is set, so nothing is saved for that session.
    TKvPtr<INavTrack> Track = CreateTrackFromTimexSession(Session, UTCOffset, Error);
    if (Error) {
      Result.Error = LangStr(TextCannotBuild).arg(Session.Name, KvErrorToStr(Error));
      Undo();
      return Result;
    }
    // A free name is picked in TrackFolder so that no existing file is overwritten.
    const QString File = KvFileGetUniqueName(TrackFolder, Session.Name, QStringLiteral(".trk"));
    SaveNavTrackToFile(Track.get(), File, Error);
    if (Error) {
      Result.Error = LangStr(TextCannotSaveTrack).arg(Session.Name, File, KvErrorToStr(Error));
      Undo();
      return Result;
    }
    // A file is recorded only after it has been saved successfully, so Undo never removes a file
    // this call did not write.
    Result.Files << File;
  }
  return Result;
}
