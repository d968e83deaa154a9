#include <core/KvLibBinding.h>

#include <kvlib/base/KvException.h>

#include "support/TestSupport.h"

TEST(KvLibBinding, RaiseKvErrorAddsTheContextInBrackets) {
  EXPECT_NO_THROW(RaiseKvError(nullptr, QStringLiteral("ignored")));
  IKvError* Error = nullptr;
  KvSetError(Error, QStringLiteral("Access denied"));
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
  const QString WithZero = QStringLiteral("a") + QChar(0) + QStringLiteral("ü");
  const TKvStringPtr S = KvStrCreate(WithZero);
  EXPECT_EQ(S->Length(), 4);  // UTF-8 bytes
  EXPECT_EQ(KvStrToString(S.get()), WithZero);
  EXPECT_EQ(KvStrToString(nullptr), QString());

  const TKvPtr<IKvStrList> List(StrListCreate());
  StringsToKvStrList(List.get(), {QStringLiteral("x"), QStringLiteral("y")});
  StringsToKvStrList(List.get(), {QStringLiteral("z")});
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
