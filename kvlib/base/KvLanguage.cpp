/*
 * Keeps the current interface language as a number shared by every engine text: 0 until one is set
 * and again after KvLanguageFinalize, otherwise 1..8. Fixed tables indexed by the number minus one
 * turn it into an identifier, the language's own name and the month names, and KvLangText picks
 * one entry from eight-entry arrays in that same order. Numbers outside 1..8 never index a table:
 * they get the shared empty string, or English where a text is needed. Setting a language also
 * swaps Qt's own translator, but only on the application's thread.
 */
#include "KvLanguage.h"

#include "KvInternal.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTranslator>

#include <array>
#include <atomic>

namespace {

// Atomic so any thread reads a whole value; only the Qt translator swap is bound to one thread.
std::atomic<int> CurrentLanguage{0};

// Indexed by language number minus one, so the order here, in LocalNames, in every eight-entry
// text array and in the month rows must all match the numbering in the header.
const std::array<KvString, KvLanguageCount> LanguageIDs = {KvString("en"), KvString("nl"), KvString("de"),
                                                           KvString("fr"), KvString("es"), KvString("it"),
                                                           KvString("da"), KvString("sv")};

const std::array<KvString, KvLanguageCount> LocalNames = {
    KvString("English"), KvString("Nederlands"), KvString("Deutsch"), KvString("Français"),
    KvString("Español"), KvString("Italiano"),   KvString("Dansk"),   KvString("Svenska")};

// Returned for invalid numbers so that callers always get a pointer they can read, never nullptr.
const KvString EmptyText;

bool ValidLanguage(int Language) { return Language >= 1 && Language <= KvLanguageCount; }

}  // namespace

int GetCurrentLanguage() { return CurrentLanguage.load(); }

namespace {

// Qt's own windows and controls (file and print dialogs, standard buttons, edit menus) follow the
// language too, from Qt's translations where the system has them; English is Qt's own.
void FollowWithQt(int Language) {
  QCoreApplication* App = QCoreApplication::instance();
  // With no application yet, or from another thread, Qt's texts are left as they are, while the
  // engine's language still changes; a later call on the application's thread installs the
  // translator.
  if (!App || QThread::currentThread() != App->thread()) return;
  // QPointer turns null if the application deletes the translator as its child, so the delete
  // below never touches a freed object.
  static QPointer<QTranslator> Installed;  // owned by the application, gone with it
  static int InstalledLanguage = 1;
  // The wanted translator is already installed: reloading it would gain nothing.
  if (Installed && InstalledLanguage == Language) return;
  if (Installed) {
    QCoreApplication::removeTranslator(Installed);
    delete Installed.data();
  }
  // Reset before loading, so a load that fails leaves the state as plain English and the next call
  // for that language tries again.
  InstalledLanguage = 1;
  // English needs no translator, since Qt's texts are English already.
  if (Language == 1) return;
  auto* Translator = new QTranslator(App);
  // For example, language 3 gives "qtbase_de", looked up in Qt's translations folder.
  const QString Name = QStringLiteral("qtbase_") + KvToQString(LanguageIDs[static_cast<size_t>(Language - 1)]);
  if (!Translator->load(Name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // The system has no Qt translation for this language: Qt stays English while the engine's
    // texts still follow the language.
    delete Translator;
    return;
  }
  QCoreApplication::installTranslator(Translator);
  Installed = Translator;
  InstalledLanguage = Language;
}

}  // namespace

void SetCurrentLanguage(int Language) {
  if (!ValidLanguage(Language)) return;
  // Stored before Qt follows, so the engine's texts change even when no Qt translation loads.
  CurrentLanguage = Language;
  FollowWithQt(Language);
}

// Every language is available: bits 0..7 set, 0xFF for eight languages.
uint32_t GetAvailableLanguages() { return (1u << KvLanguageCount) - 1; }

bool InLanguages(int Language, uint32_t Mask) {
  // Bit n-1 stands for language n; for example, language 3 tests bit 2 (value 4).
  return ValidLanguage(Language) && (Mask & (1u << (Language - 1))) != 0;
}

const KvString* LanguageToLanguageID(int Language) {
  return ValidLanguage(Language) ? &LanguageIDs[static_cast<size_t>(Language - 1)] : &EmptyText;
}

const KvString* LanguageToStrLocal(int Language) {
  return ValidLanguage(Language) ? &LocalNames[static_cast<size_t>(Language - 1)] : &EmptyText;
}

int StrToLanguage(KvStrView ID) {
  // Trimmed, so " DE " matches language 3 after the case-insensitive compare.
  const QString Wanted = KvToQString(ID).trimmed();
  for (int L = 1; L <= KvLanguageCount; ++L) {
    const auto& Candidate = LanguageIDs[static_cast<size_t>(L - 1)];
    // The identifiers are plain ASCII, so reading them as Latin-1 gives the same characters.
    if (Wanted.compare(QLatin1String(Candidate.Data(), Candidate.Length()), Qt::CaseInsensitive) == 0) return L;
  }
  return 0;
}

QString KvLangText(const std::array<const char*, 8>& Texts) {
  const int L = GetCurrentLanguage();
  const char* Text = ValidLanguage(L) ? Texts[static_cast<size_t>(L - 1)] : nullptr;
  // Falls back to the English entry when no language is chosen (0) or the entry is null or empty.
  if (!Text || !*Text) Text = Texts[0];
  return QString::fromUtf8(Text);
}

QString KvFileNameText(const QString& FileName) {
  return KvLangText({"File name: %1", "Bestandsnaam: %1", "Dateiname: %1", "Nom du fichier : %1",
                     "Nombre del archivo: %1", "Nome del file: %1", "Filnavn: %1", "Filnamn: %1"})
      .arg(QDir::toNativeSeparators(FileName));
}

QString KvFileMissingText() {
  return KvLangText({"the file does not exist", "het bestand bestaat niet", "die Datei existiert nicht",
                     "le fichier n'existe pas", "el archivo no existe", "il file non esiste", "filen findes ikke",
                     "filen finns inte"});
}

QString KvFileMessage(const std::array<const char*, 8>& Texts, const QString& FileName, const QString& Reason) {
  QString Text = KvLangText(Texts);
  // Reason is used only where the text has a %1 placeholder; other texts ignore it.
  if (Text.contains(QLatin1String("%1"))) Text = Text.arg(Reason);
  return Text + QStringLiteral("\n\n") + KvFileNameText(FileName);
}

// Back to 0: KvLangText and MonthToStr then fall back to English.
void KvLanguageFinalize() { CurrentLanguage = 0; }

const KvString* MonthToStr(int Month) {
  // One row per language, in language order; built once.
  static const std::array<std::array<KvString, 12>, KvLanguageCount> Names = [] {
    // One row of twelve names per language, rows in language order.
    const char* const Rows[KvLanguageCount][12] = {{"January", "February", "March", "April", "May", "June", "July",
                                                    "August", "September", "October", "November", "December"},
                                                   {"januari", "februari", "maart", "april", "mei", "juni", "juli",
                                                    "augustus", "september", "oktober", "november", "december"},
                                                   {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                                    "August", "September", "Oktober", "November", "Dezember"},
                                                   {"janvier", "février", "mars", "avril", "mai", "juin", "juillet",
                                                    "août", "septembre", "octobre", "novembre", "décembre"},
                                                   {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                                    "agosto", "septiembre", "octubre", "noviembre", "diciembre"},
                                                   {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno",
                                                    "luglio", "agosto", "settembre", "ottobre", "novembre", "dicembre"},
                                                   {"januar", "februar", "marts", "april", "maj", "juni", "juli",
                                                    "august", "september", "oktober", "november", "december"},
                                                   {"januari", "februari", "mars", "april", "maj", "juni", "juli",
                                                    "augusti", "september", "oktober", "november", "december"}};
    std::array<std::array<KvString, 12>, KvLanguageCount> Result;
    for (size_t L = 0; L < KvLanguageCount; ++L)
      for (size_t M = 0; M < 12; ++M) Result[L][M] = KvString(Rows[L][M]);
    return Result;
  }();
  // Checked before the table is indexed: 0 or 13 gives the empty string.
  if (Month < 1 || Month > 12) return &EmptyText;
  // No language chosen (0) gives the English names.
  const int L = ValidLanguage(GetCurrentLanguage()) ? GetCurrentLanguage() : 1;
  return &Names[static_cast<size_t>(L - 1)][static_cast<size_t>(Month - 1)];
}
