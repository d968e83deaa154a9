#include <core/KvMapiMail.h>

#include <kvlib/base/KvLanguage.h>

#include "support/WidgetPictures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// PATH for one scope.
class TPathScope {
 public:
  // The old PATH is kept before it is replaced, and the destructor writes it back, so PATH is
  // restored even when an ASSERT leaves the test early.
  explicit TPathScope(const QByteArray& Path) : FSaved(qgetenv("PATH")) { qputenv("PATH", Path); }
  ~TPathScope() { qputenv("PATH", FSaved); }

 private:
  QByteArray FSaved;
};

class TMAPIMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FDir is removed together with the fixture, so each test starts with fresh attachment files.
    ASSERT_TRUE(FDir.isValid());
    FAttachment1 = QDir(FDir.path()).filePath(QStringLiteral("Track 1.trk"));
    // This name starts with "--" and holds ";" and "~". The first test expects it to reach the
    // program as a copy in which those two characters have become "_", while the original file is
    // left as it is.
    FAttachment2 = QDir(FDir.path()).filePath(QStringLiteral("--Track 2; rm -rf ~.trk"));
    ASSERT_TRUE(WriteFileBytes(FAttachment1, "track one"));
    ASSERT_TRUE(WriteFileBytes(FAttachment2, "track two"));
  }
  // A stand-in xdg-email that writes each argument on a line of its own and ends with Exit.
  QString FakeMailProgram(int Exit) {
    const QString Bin = QDir(FDir.path()).filePath(QStringLiteral("bin"));
    QDir().mkpath(Bin);
    const QString Program = QDir(Bin).filePath(QStringLiteral("xdg-email"));
    FArgsFile = QDir(FDir.path()).filePath(QStringLiteral("args.txt"));
    // The loop's output goes to FArgsFile with one line per argument. An argument that holds a
    // newline therefore spans two lines, which is why the two-line body shows up as two entries
    // when the file is read back.
    const QByteArray Script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + FArgsFile.toUtf8() +
                              "'\nexit " + QByteArray::number(Exit) + "\n";
    EXPECT_TRUE(WriteFileBytes(Program, Script));
    // Only the owner bits are set, and they include execute, so the script can be run when it is
    // found on PATH.
    QFile::setPermissions(Program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The function returns the folder and not the program, because callers put it into PATH.
    return Bin;
  }
  TMAPIMail Message() const {
    TMAPIMail M;
    M.ToList = {QStringLiteral("skipper@example.org"), QStringLiteral("crew@example.org")};
    M.CCList = {QStringLiteral("harbour@example.org")};
    M.BCCList = {QStringLiteral("log@example.org")};
    // The subject holds double quotes and "$(...)". The expected arguments carry it unchanged,
    // which shows that nothing expands it on the way to the program.
    M.Subject = QStringLiteral("Tracks of \"Sea Breeze\" $(reboot)");
    M.Body = {QStringLiteral("Two tracks attached."), QStringLiteral("Fair winds")};
    M.Attachments = {FAttachment1, FAttachment2};
    return M;
  }

  QTemporaryDir FDir;
  QString FAttachment1, FAttachment2, FArgsFile;
};

TEST_F(TMAPIMailTest, MessageWithTwoAttachmentsGoesAsSeparateArguments) {
  // The expected order is --utf8, then cc, bcc, subject and body, then each attachment behind its
  // own --attach, and the To addresses last as bare arguments.
  const QStringList Expected = {QStringLiteral("--utf8"),
                                QStringLiteral("--cc"), QStringLiteral("harbour@example.org"),
                                QStringLiteral("--bcc"), QStringLiteral("log@example.org"),
                                QStringLiteral("--subject"), QStringLiteral("Tracks of \"Sea Breeze\" $(reboot)"),
                                QStringLiteral("--body"), QStringLiteral("Two tracks attached.\nFair winds"),
                                QStringLiteral("--attach"), FAttachment1,
                                QStringLiteral("--attach"), FAttachment2,
                                QStringLiteral("skipper@example.org"), QStringLiteral("crew@example.org")};
  const TMAPIMail M = Message();
  // The body lines are joined with "\n" here, so they become the single --body argument that
  // Expected lists.
  EXPECT_EQ(TMAPIMail::MailArguments(M.Subject, M.Body.join(QLatin1Char('\n')), M.Attachments, M.ToList, M.CCList,
                                     M.BCCList),
            Expected);

  // The program really gets them so: one argument each, nothing read by a shell.
  TPathScope Path(FakeMailProgram(0).toUtf8());
  TMAPIMail Sent = Message();
  EXPECT_EQ(Sent.Send(), 0);
  const QStringList Received = QString::fromUtf8(ReadFileBytes(FArgsFile)).split(u'\n');
  // The second attachment's name holds what the mail program's compose string would misread: it
  // goes as a copy under a safe name.
  ASSERT_EQ(Received.size(), 17) << Received.join(u'|').toStdString();
  // Index 13 traced: 0 --utf8, 1-2 cc, 3-4 bcc, 5-6 subject, 7 --body, 8-9 body, 10-11 first
  // attachment, 12 --attach, 13 second attachment.
  const QString Copy = Received[13];
  // Only ";" and "~" became "_". The blanks and the leading "--" stay as they were.
  EXPECT_EQ(QFileInfo(Copy).fileName(), QStringLiteral("--Track 2_ rm -rf _.trk"));
  EXPECT_EQ(ReadFileBytes(Copy), QByteArray("track two"));
  QStringList Rest = Received;
  // Putting the original path back at index 13 lets every other line be compared at once against
  // the expected joined text.
  Rest[13] = FAttachment2;
  // The expected text ends with "\n", so it matches the empty last entry that split produced.
  EXPECT_EQ(Rest.join(u'\n'), QStringLiteral("--utf8\n--cc\nharbour@example.org\n--bcc\nlog@example.org\n--subject\n"
                                             "Tracks of \"Sea Breeze\" $(reboot)\n--body\nTwo tracks attached.\nFair "
                                             "winds\n--attach\n") +
                                   FAttachment1 + QStringLiteral("\n--attach\n") + FAttachment2 +
                                   QStringLiteral("\nskipper@example.org\ncrew@example.org\n"));
}

// Name labels a failing case, In is the name given to ComposeSafeFileName, and Out is the name it
// must return.
struct TComposeCase {
  const char* Name;
  const char* In;
  const char* Out;
};

// What the mail program's compose string would misread becomes "_"; names it reads right stay.
TEST(TMAPIMailCompose, NamesAreMadeSafeForTheComposeString) {
  // Letters outside ASCII, parentheses, slashes and single blanks are kept. Quotes, commas,
  // backslashes, wildcard characters, line breaks and semicolons become "_". Of two blanks in a
  // row the second becomes "_", so "two  blanks" gives "two _blanks".
  const TComposeCase Cases[] = {
      {"Plain", "Track 1.trk", "Track 1.trk"},
      {"Folders", "/home/me/Tracks/Trip (2).trk", "/home/me/Tracks/Trip (2).trk"},
      {"OtherScripts", "\u00C6r\u00F8 S\u00F8nderborg.trk", "\u00C6r\u00F8 S\u00F8nderborg.trk"},
      {"QuotesAndCommas", "Harbour',to='someone@example.org',body='.trk", "Harbour__to__someone@example.org__body__.trk"},
      {"Comma", "a,b.trk", "a_b.trk"},
      {"BackslashEscape", "back\\x27slash.trk", "back_x27slash.trk"},
      {"Wildcards", "wild*card?[1].trk", "wild_card__1_.trk"},
      {"TwoBlanks", "two  blanks.trk", "two _blanks.trk"},
      {"LineBreak", "line\nbreak.trk", "line_break.trk"},
      {"DoubleQuoteAndSemicolon", "\"x\";y.trk", "_x__y.trk"},
  };
  for (const TComposeCase& C : Cases)
    EXPECT_EQ(TMAPIMail::ComposeSafeFileName(QString::fromUtf8(C.In)), QString::fromUtf8(C.Out)) << C.Name;
}

TEST_F(TMAPIMailTest, AnAddressTheComposeStringWouldMisreadIsRefused) {
  TPathScope Path(FakeMailProgram(0).toUtf8());
  // An apostrophe, a comma or a blank in an address makes Send return MailNoRecipient. The args
  // file never appearing shows the program was not started for any of them.
  for (const char* Address : {"o'brien@example.org", "a@example.org,b@example.org", "a b@example.org"}) {
    TMAPIMail M = Message();
    M.ToList = {QString::fromUtf8(Address)};
    EXPECT_EQ(M.Send(), MailNoRecipient) << Address;
  }
  EXPECT_FALSE(QFile::exists(FArgsFile));
}

TEST_F(TMAPIMailTest, NoMailProgramIsReportedDistinctly) {
  // With an empty PATH, no mail program can be found.
  TPathScope Path("");
  TMAPIMail M = Message();
  int Missing = 0, Aborted = 0;
  // The counters check that exactly one callback fires, OnMailProgramMissing, and that OnUserAbort
  // does not.
  M.OnMailProgramMissing = [&] { ++Missing; };
  M.OnUserAbort = [&] { ++Aborted; };
  const int Result = M.Send();
  EXPECT_EQ(Result, MailProgramMissing);
  EXPECT_NE(Result, MailUserAbort);
  EXPECT_EQ(Missing, 1);
  EXPECT_EQ(Aborted, 0);
  {
    // Under language 1 the text starts in English and under language 2 in Dutch, as the expected
    // strings show.
    TLanguageScope English(1);
    EXPECT_TRUE(TMAPIMail::ErrorText(Result).startsWith(QStringLiteral("No e-mail program could be found.")));
  }
  TLanguageScope Dutch(2);
  EXPECT_TRUE(TMAPIMail::ErrorText(Result).startsWith(QStringLiteral("Er is geen e-mailprogramma gevonden.")));
}

TEST_F(TMAPIMailTest, FailuresOfTheMailProgramMapToTheirCodes) {
  const struct {
    int Exit;
    int Result;
  } Cases[] = {{2, MailAttachmentNotFound}, {3, MailProgramMissing}, {4, MailFailure}, {5, MailAttachmentOpenFailure}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Exit);
    TPathScope Path(FakeMailProgram(C.Exit).toUtf8());
    TMAPIMail M = Message();
    EXPECT_EQ(M.Send(), C.Result);
  }
}

TEST_F(TMAPIMailTest, BadAttachmentsAndAddressesStopBeforeTheProgram) {
  TPathScope Path(FakeMailProgram(0).toUtf8());
  TMAPIMail Missing = Message();
  // A path that does not exist is added behind the two real attachments. Send reports
  // MailAttachmentNotFound and calls OnAttachmentNotFound once.
  Missing.Attachments << QDir(FDir.path()).filePath(QStringLiteral("gone.trk"));
  int NotFound = 0;
  Missing.OnAttachmentNotFound = [&] { ++NotFound; };
  EXPECT_EQ(Missing.Send(), MailAttachmentNotFound);
  EXPECT_EQ(NotFound, 1);
  TMAPIMail Option = Message();
  // This To address starts with "--", which the program would read as an option, and Send returns
  // MailNoRecipient for it.
  Option.ToList = {QStringLiteral("--attach=/etc/passwd")};
  EXPECT_EQ(Option.Send(), MailNoRecipient);
  // The args file is absent, so neither of the two Send calls started the program.
  EXPECT_FALSE(QFile::exists(FArgsFile));
}

TEST(TMAPIMailTexts, ClientTextsAsTheClientWordsThem) {
  // The texts for codes 1 and 18 are compared word for word. Codes 0 and 4 give an empty string.
  EXPECT_EQ(TMAPIMail::ErrorText(1), QStringLiteral("The user canceled one of the dialog boxes. No message was sent."));
  EXPECT_EQ(TMAPIMail::ErrorText(18),
            QStringLiteral("The text in the message was too large to sent. The message was not sent."));
  EXPECT_EQ(TMAPIMail::ErrorText(0), QString());
  EXPECT_EQ(TMAPIMail::ErrorText(4), QString());
}

}  // namespace
