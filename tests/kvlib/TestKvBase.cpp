/*
 * Exercises the base layer of kvlib through its public calls: byte-exact strings and string lists,
 * error objects, language numbers and masks, program information, the exception log and its
 * rotation, and shutdown from a static destructor. Tests that use the persistent store or write
 * files run in the TKvLibTest fixture, whose FHome folder holds the log. The log tests depend on
 * calling NotifyException first and HandleApplicationException second: the first only remembers
 * the raise, and the second writes it for the given thread.
 */
#include <kvlib/base/KvError.h>
#include <kvlib/base/KvExceptionHandler.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/base/KvString.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/registry/KvApplication.h>
#include <kvlib/registry/KvLib.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(KvString, KeepsZeroBytesAndOrder) {
  const char Bytes[] = {'a', '\0', 'b'};
  // The length comes from the count passed in, not from a terminator, so the embedded zero keeps
  // all 3 bytes.
  KvString* S = StrCreate(Bytes, 3);
  EXPECT_EQ(S->Length(), 3);
  EXPECT_EQ(S->View(), std::string_view(Bytes, 3));
  StrDelete(S);

  const TKvPtr<IKvStrList> List(StrListCreate());
  StrListAdd(List.get(), "one", 3);
  StrListAdd(List.get(), Bytes, 3);
  // A null pointer with length 0 still adds an entry, an empty string, so the count becomes 3.
  StrListAdd(List.get(), nullptr, 0);
  ASSERT_EQ(StrListGetCount(List.get()), 3);
  EXPECT_EQ(StrListGetStr(List.get(), 1)->View(), std::string_view(Bytes, 3));
  EXPECT_EQ(StrListGetStr(List.get(), 2)->Length(), 0);
  // Valid indices run from 0 to count minus 1, so index 3 gives null.
  EXPECT_EQ(StrListGetStr(List.get(), 3), nullptr);
  StrListClear(List.get());
  EXPECT_EQ(StrListGetCount(List.get()), 0);
}

TEST(KvString, EmptyViewHasAValidPointer) {
  const KvStrView V{std::string_view()};
  EXPECT_EQ(V.Length, 0);
  // Even a default string_view converts to a non-null Data, so callers can pass it on without a
  // null check.
  ASSERT_NE(V.Data, nullptr);
  EXPECT_EQ(V.Reserved, 0);
}

TEST(KvError, ErrorsStayValidWhileCallersHoldThem) {
  IKvError* First = nullptr;
  KvSetError(First, QStringLiteral("first"));
  // Forty later errors are set here to check that creating new ones neither frees nor overwrites
  // First while it is still held.
  for (int I = 0; I < 40; ++I) {
    IKvError* Other = nullptr;
    KvSetError(Other, QStringLiteral("other %1").arg(I));
  }
  EXPECT_EQ(ErrorToStr(First)->View(), "first");
  // A null error converts to an empty string, not to null.
  EXPECT_EQ(ErrorToStr(nullptr)->Length(), 0);
}

TEST(KvLanguage, IdentifiersAndNumbersAreInverse) {
  // Languages are numbered 1 to KvLanguageCount. Number 0 means none, which is why the ID of 0 is
  // empty and the unknown "xx" maps to 0.
  for (int L = 1; L <= KvLanguageCount; ++L) {
    const std::string ID(LanguageToLanguageID(L)->View());
    EXPECT_EQ(StrToLanguage(ID), L) << ID;
    EXPECT_GT(LanguageToStrLocal(L)->Length(), 0);
  }
  EXPECT_EQ(StrToLanguage("NL"), 2);
  EXPECT_EQ(StrToLanguage("xx"), 0);
  EXPECT_EQ(LanguageToLanguageID(0)->Length(), 0);
  EXPECT_EQ(LanguageToStrLocal(9)->Length(), 0);
  EXPECT_EQ(std::string(LanguageToStrLocal(2)->View()), "Nederlands");
}

TEST(KvLanguage, MaskHoldsBitNMinusOne) {
  // Eight languages give the mask 0xFF. Language N is bit N-1, so language 8 is 0x80 and language
  // 1 is 0x1.
  EXPECT_EQ(GetAvailableLanguages(), 0xFFu);
  EXPECT_TRUE(InLanguages(1, 0x1));
  EXPECT_FALSE(InLanguages(2, 0x1));
  EXPECT_TRUE(InLanguages(8, 0x80));
  EXPECT_FALSE(InLanguages(0, 0xFF));
  EXPECT_FALSE(InLanguages(9, 0xFFFF));
}

class TKvLanguageStore : public TKvLibTest {};

TEST_F(TKvLanguageStore, CurrentLanguagePersistsThroughTheStore) {
  EXPECT_EQ(RegReadLanguage(), 0);
  SetCurrentLanguage(3);
  // 12 lies past the eight available languages, so the current language stays 3.
  SetCurrentLanguage(12);  // ignored
  EXPECT_EQ(GetCurrentLanguage(), 3);
  RegWriteLanguage();
  EXPECT_EQ(RegReadLanguage(), 3);
}

TEST(KvProgInfo, IdentityVersionAndFolder) {
  IProgInfo* Info = GetProgInfo();
  EXPECT_EQ(Info->GetProductTitle()->View(), "Harvex 4");
  // The major version is in the top byte of the version word, so shifting right by 24 leaves 4.
  EXPECT_EQ(*Info->GetVersion() >> 24, 4u);
  EXPECT_EQ(*Info->GetProductGUID(), KvHarvexProductGUID);
  const QString Folder = QString::fromUtf8(Info->GetProgramFolder()->Data(), Info->GetProgramFolder()->Length());
  EXPECT_TRUE(Folder.endsWith(QStringLiteral("share/harvex/"))) << Folder.toStdString();
  EXPECT_TRUE(QDir(Folder).exists()) << Folder.toStdString();
  EXPECT_GT(Info->GetBuildDate(), 45000.0);  // built after 2023
}

class TKvExceptionLog : public TKvLibTest {};

TEST_F(TKvExceptionLog, OneLinePerEventWithThreadClassAndMessage) {
  const QString Log = FHome + QStringLiteral("/ex.log");
  SetExceptionLogFileName(Log.toStdString());
  EXPECT_EQ(GetExceptionLogFileName()->View(), Log.toStdString());
  IExceptionHandler* H = ExceptionHandlerGet();
  const KvString Class("EStreamError"), Message("Could not read\n\nFile name: a.trk");
  // A raise alone is remembered, not logged: most are caught where they are raised.
  H->NotifyException(&Class, &Message);
  EXPECT_FALSE(QFile::exists(Log));
  // Handling for this thread writes the raise remembered above as a single line.
  H->HandleApplicationException(KvCurrentThreadId());
  QFile F(Log);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QStringList Lines = QString::fromUtf8(F.readAll()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(Lines.size(), 1);
  const QString Thread = QStringLiteral("[thread %1]").arg(KvCurrentThreadId());
  EXPECT_TRUE(Lines[0].contains(Thread));
  // Each line break in the message becomes " / ", so the blank line between the two parts leaves "
  // /  / ".
  EXPECT_TRUE(Lines[0].contains(QStringLiteral("unhandled EStreamError: Could not read /  / File name: a.trk")))
      << Lines[0].toStdString();
}

// A log at its size limit is moved aside (replacing the one moved aside before) when the next line
// comes, so the two files stay near twice the limit however long the program runs.
TEST_F(TKvExceptionLog, TheLogIsRotatedAtItsSize) {
  const QString Log = FHome + QStringLiteral("/ex.log"), Old = Log + QStringLiteral(".1");
  SetExceptionLogFileName(Log.toStdString());
  IExceptionHandler* H = ExceptionHandlerGet();
  const auto Event = [H](const char* Text) {
    const KvString Class("Exception"), Message(Text);
    H->NotifyException(&Class, &Message);
    H->HandleApplicationException(KvCurrentThreadId());
  };
  const auto Fill = [&Log](char Mark, int64_t Size) {
    QFile F(Log);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(QByteArray(Size, Mark));
  };
  const auto Read = [](const QString& Name) {
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  };

  // One byte short of the limit, so the next line is still appended and brings the file to or past
  // the limit.
  Fill('a', ExceptionLogMaxSize - 1);
  Event("first");
  EXPECT_FALSE(QFile::exists(Old)) << "below the limit the line is appended";
  EXPECT_TRUE(Read(Log).endsWith("unhandled Exception: first\n"));
  const int64_t Full = QFileInfo(Log).size();
  EXPECT_GE(Full, ExceptionLogMaxSize);

  // The file is now at the limit, so the whole file becomes .1 and the new line starts a fresh
  // log.
  Event("second");
  EXPECT_EQ(QFileInfo(Old).size(), Full);
  EXPECT_TRUE(Read(Old).endsWith("unhandled Exception: first\n"));
  const QByteArray Fresh = Read(Log);
  EXPECT_TRUE(Fresh.endsWith("unhandled Exception: second\n"));
  EXPECT_EQ(Fresh.count('\n'), 1);

  // A file exactly at the limit counts as full, and this rotation replaces the .1 left by the
  // previous one.
  Fill('b', ExceptionLogMaxSize);
  Event("third");
  EXPECT_TRUE(Read(Old).startsWith("bbb")) << "one older file, the latest";
  EXPECT_EQ(QFileInfo(Old).size(), ExceptionLogMaxSize);
  EXPECT_TRUE(Read(Log).endsWith("unhandled Exception: third\n"));
  EXPECT_LT(QFileInfo(Log).size(), 200);
}

// A static made before the engine's first use (a benchmark's fixture) ends after the engine's own
// objects at exit; its KvLibFinalize must find them gone, not use them freed.
TEST(KvLibExit, AStaticThatStopsTheEngineAfterTheExitHandlersEndsCleanly) {
  // The threadsafe style runs the statement in a fresh run of the test binary, so the static below
  // is built and destroyed there alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct TFixture {
          TFixture() {
            KvLibInitialize("KvLib");
            IKvError* Error = nullptr;
            if (!InitApplication(4, TGUID{}, "Software\\Harvex", "HarvexExitTest", 0, nullptr, nullptr, nullptr,
                                 nullptr, Error))
              std::abort();
            GetAppReg()->WriteInteger(1, "Exit", "Value", 1, Error);
            SetExceptionLogFileName(std::string_view("exit.log"));
            if (Error) std::abort();
          }
          ~TFixture() {
            // This runs during static destruction after exit. The "stopped" line on stderr,
            // matched by EXPECT_EXIT, shows that KvLibFinalize returned.
            KvLibFinalize();
            std::fputs("stopped\n", stderr);
          }
        };
        static TFixture Fixture;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "stopped");
}
