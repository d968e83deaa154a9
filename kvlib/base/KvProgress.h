#pragma once
// Progress of a long engine operation (a GPS transfer): the caller sets up a stage with a callback,
// the engine reports through the stage, and the callback reads the stage. The callback runs on
// the thread that reports, which for the transfers is the UI thread.

#include <cstdint>

// Where a GPS transfer stands; filled by the engine. Counts are negative for kinds of data that
// are not part of the transfer; TransferMax is negative when the current step has no bar.
struct TTransferProgress {
  int32_t Error = 0;  // 0, or the failure (3: the GPS does not respond)
  int32_t Stage = 0;  // 0 start, 1 waypoints with proximity, 2 waypoints, 3 routes, 4 tracks, 5 finished
  int32_t TotalPosition = 0;
  int32_t TotalMax = 0;
  int32_t TransferPosition = 0;
  int32_t TransferMax = 0;
  int32_t WaypointCount = 0;
  int32_t RouteCount = 0;
  int32_t RoutePointCount = 0;
  int32_t TrackCount = 0;
  int32_t TrackPointCount = 0;
};

struct TProgressStage;
using TProgressStageCallback = void (*)(void* Data, TProgressStage* Stage);

struct TProgressStage {
  float Scale = 1.0f;  // share of the whole operation this stage stands for
  int32_t A = 0;       // two values the caller passes through to the operation; 0 from every caller
  int32_t B = 0;
  int32_t Position = 0;                   // the latest position reported
  TTransferProgress* Progress = nullptr;  // the transfer's record while one reports; owned by the engine
  TProgressStageCallback Callback = nullptr;
  void* Data = nullptr;  // handed to Callback unchanged
};

// Resets Stage: position 0, no progress record, the given callback and data.
void ProgressStageInit1(TProgressStage& Stage, float Scale, int32_t A, TProgressStageCallback Callback, void* Data,
                        int32_t B);
// For the engine: a new position; calls the callback when it differs from the last one.
void ProgressStageSet(TProgressStage& Stage, int32_t Position);
// For the engine: Progress has changed (or is new); points the stage at it and calls the callback.
void ProgressStageReport(TProgressStage& Stage, TTransferProgress* Progress);
