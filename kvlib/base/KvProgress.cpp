/*
 * Stores what the engine reports into a stage and then calls the stage's callback, if there is
 * one, with the caller's data.
 */
#include "KvProgress.h"

void ProgressStageInit1(TProgressStage& Stage, float Scale, int32_t A, TProgressStageCallback Callback, void* Data,
                        int32_t B) {
  Stage = TProgressStage{};
  Stage.Scale = Scale;
  Stage.A = A;
  Stage.B = B;
  Stage.Callback = Callback;
  Stage.Data = Data;
}

void ProgressStageSet(TProgressStage& Stage, int32_t Position) {
  // Repeating the same position calls nothing; after Init the position is 0, so Set(0) does not
  // call back.
  if (Position == Stage.Position) return;
  Stage.Position = Position;
  if (Stage.Callback) Stage.Callback(Stage.Data, &Stage);
}

void ProgressStageReport(TProgressStage& Stage, TTransferProgress* Progress) {
  Stage.Progress = Progress;
  // The position follows TotalPosition; with nullptr the old position stays, but the callback
  // still runs and sees no record.
  if (Progress) Stage.Position = Progress->TotalPosition;
  if (Stage.Callback) Stage.Callback(Stage.Data, &Stage);
}
