/*
 * Tests the helpers that bind Qt types to the kv library: raising errors with bracketed context,
 * UTF-8 text that keeps zero bytes, list filling that replaces old content, freeing that nulls the
 * holder, and progress stages that call their owner only on a change. Each test calls the helpers
 * directly and checks results or recorded callbacks.
 */
#include <core/KvLibBinding.h>

#include <kvlib/base/KvException.h>

#include <QList>

#include "support/TestSupport.h"

TEST(KvLibBinding, RaiseKvErrorAddsTheContextInBrackets) {
  // A null error raises nothing, so the context is never used.
  EXPECT_NO_THROW(RaiseKvError(nullptr, QStringLiteral("ignored")));
  IKvError* Error = nullptr;
  KvSetError(Error, QStringLiteral("Access denied"));
  // An empty context gives the bare message; any other context is appended after it in round
  // brackets.
  const struct {
    QString Context;
    QString Message;
  } Cases[] = {{QString(), QStringLiteral("Access denied")},
               {QStringLiteral("Could not create the track folder\n\nFolder name: /x"),
                QStringLiteral("Access denied (Could not create the track folder\n\nFolder name: /x)")}};
  for (const auto& C : Cases) {
    try {
      RaiseKvError(Error, C.Context);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST(KvLibBinding, TextsCrossWithZeroBytesAndListsAreClearedFirst) {
  // "a", a zero char and "ü" take 1 + 1 + 2 = 4 UTF-8 bytes, so a length of 4 shows the zero byte
  // is kept rather than ending the text.
  const QString WithZero = QStringLiteral("a") + QChar(0) + QStringLiteral("ü");
  const TKvStringPtr S = KvStrCreate(WithZero);
  EXPECT_EQ(S->Length(), 4);  // UTF-8 bytes
  EXPECT_EQ(KvStrToString(S.get()), WithZero);
  EXPECT_EQ(KvStrToString(nullptr), QString());

  const TKvPtr<IKvStrList> List(StrListCreate());
  StringsToKvStrList(List.get(), {QStringLiteral("x"), QStringLiteral("y")});
  // The second fill replaces the first, so only "z" remains.
  StringsToKvStrList(List.get(), {QStringLiteral("z")});
  // The "stale" entry shows the output list is cleared before reading.
  QStringList Out{QStringLiteral("stale")};
  KvStrListToStrings(List.get(), Out);
  EXPECT_EQ(Out, QStringList{QStringLiteral("z")});
  StrListClear(List.get());
  KvStrListToStrings(List.get(), Out);
  EXPECT_TRUE(Out.isEmpty());
}

TEST(KvLibBinding, FreeAndNilClearsTheFieldFirst) {
  IKvStrList* Raw = StrListCreate();
  FreeAndNilKvObject(Raw);
  EXPECT_EQ(Raw, nullptr);
  FreeAndNilKvObject(Raw);  // nil stays nil
  EXPECT_EQ(Raw, nullptr);
  TKvPtr<IKvStrList> Held(StrListCreate());
  FreeAndNilKvObject(Held);
  EXPECT_EQ(Held, nullptr);
}

namespace {

struct TProgressOwner {
  struct TCall {
    int32_t Position;
    int32_t TrackCount;  // -2: no progress record
  };
  QList<TCall> Calls;
  // Data carries the owner given at init; a missing progress record is stored as -2.
  static void Changed(void* Data, TProgressStage* Stage) {
    static_cast<TProgressOwner*>(Data)->Calls.append(
        {Stage->Position, Stage->Progress ? Stage->Progress->TrackCount : -2});
  }
};

bool operator==(const TProgressOwner::TCall& A, const TProgressOwner::TCall& B) {
  return A.Position == B.Position && A.TrackCount == B.TrackCount;
}

}  // namespace

TEST(KvLibBinding, ProgressStageCallsTheOwnerOnEachChange) {
  TProgressOwner Owner;
  TProgressStage Stage;
  Stage.Position = 99;  // a stage used before starts afresh
  KvProgressStageInit(Stage, 3, 5, 0.5f, &Owner, &TProgressOwner::Changed);
  EXPECT_EQ(Stage.A, 3);
  EXPECT_EQ(Stage.B, 5);
  EXPECT_EQ(Stage.Scale, 0.5f);
  EXPECT_EQ(Stage.Data, &Owner);
  EXPECT_EQ(Stage.Position, 0);
  EXPECT_EQ(Stage.Progress, nullptr);
  ProgressStageSet(Stage, 10);
  ProgressStageSet(Stage, 10);  // no change, no call
  TTransferProgress Record;
  Record.TotalPosition = 20;
  Record.TrackCount = 4;
  // The report takes Position from the record's TotalPosition (20) and keeps the record in
  // Stage.Progress.
  ProgressStageReport(Stage, &Record);
  Record.TrackCount = 5;
  ProgressStageReport(Stage, &Record);  // the record changed, the position not: still a call
  EXPECT_EQ(Stage.Progress, &Record);
  EXPECT_EQ(Owner.Calls, (QList<TProgressOwner::TCall>{{10, -2}, {20, 4}, {20, 5}}));

  // After init with no callback, Set still updates Position but records no call, so the count
  // stays at 3.
  KvProgressStageInit(Stage, 0, 0, 1.0f, nullptr, nullptr);  // no callback: reports go nowhere
  ProgressStageSet(Stage, 1);
  EXPECT_EQ(Stage.Position, 1);
  EXPECT_EQ(Owner.Calls.size(), 3);
}
