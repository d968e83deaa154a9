/*
 * Tests the lookup of translated strings by language number, the language identifier helpers, and
 * that Qt's own button texts follow the language set by TLanguageScope.
 */
#include <core/LanguageStrings.h>

#include <kvlib/base/KvLanguage.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QDialogButtonBox>
#include <QPushButton>

class TLangStrTest : public TKvLibTest {};

TEST_F(TLangStrTest, FallsBackToEnglish) {
  // Entries go by language number from 1. Language 5 has an empty entry, so it falls back to entry
  // 1, as do 0 and 9, which lie outside the eight entries.
  const TLanguageStrings Text = {"Warning", "Waarschuwing", "Warnung", "Attention", "", "Attenzione", "Advarsel", "Varning"};
  const struct {
    int Language;
    const char* Expected;
  } Cases[] = {{0, "Warning"},  // none chosen yet
               {1, "Warning"},      {2, "Waarschuwing"}, {5, "Warning"},  // Spanish empty
               {8, "Varning"},      {9, "Warning"}};
  for (const auto& C : Cases) EXPECT_EQ(LangStrFor(Text, C.Language), QString::fromUtf8(C.Expected)) << C.Language;
  // LangStr reads the language set by SetCurrentLanguage, so 3 picks the third entry.
  SetCurrentLanguage(3);
  EXPECT_EQ(LangStr(Text), QStringLiteral("Warnung"));
  SetCurrentLanguage(5);
  EXPECT_EQ(LangStr(Text), QStringLiteral("Warning"));
}

TEST(LanguageNames, IdentifiersRoundTrip) {
  EXPECT_EQ(LanguageIDToLanguage(LanguageID(7)), 7);
  EXPECT_EQ(LanguageLocalName(3), QStringLiteral("Deutsch"));
  // An identifier that matches no language maps to 0.
  EXPECT_EQ(LanguageIDToLanguage(QStringLiteral("??")), 0);
}

TEST(QtTexts, QtsOwnDialogsAndButtonsFollowTheLanguage) {
  const auto CancelText = [] {
    QDialogButtonBox Box(QDialogButtonBox::Cancel);
    return Box.button(QDialogButtonBox::Cancel)->text();
  };
  {
    TLanguageScope German(3);
    EXPECT_EQ(CancelText(), QStringLiteral("Abbrechen"));
    // While the French scope lives inside the German one, the French texts win.
    TLanguageScope French(4);
    EXPECT_EQ(CancelText(), QStringLiteral("Annuler"));
  }
  TLanguageScope English(1);
  // Once both scopes have ended, a new English scope gives the English text again.
  EXPECT_EQ(CancelText(), QStringLiteral("Cancel"));
}
