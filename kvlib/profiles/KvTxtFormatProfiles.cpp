/*
 * Implements the profiles, their column views and the manager that loads and saves the profile
 * file. TxtFormatProfileManagerCreate reads and decodes the file through ReadProfileFile, then
 * Load moves each record into a profile and records it as that profile's saved state. Save checks
 * that an existing file still reads, encodes every profile and, only on success, marks each as
 * saved again. A profile owns its plain data, a snapshot of what was last saved (which IsModified
 * compares against) and one column object per column. Each column object reaches its definition
 * through the profile by index.
 */
#include "KvTxtFormatProfiles.h"

#include "KvTxtFormatData.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvSafeSave.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

class TTxtFormatProfile;

// A view of column Index of its profile's data; the profile owns it.
class TTxtFormatColumn final : public ITxtFormatColumn {
public:
  // Stores only the owner and the index, never a reference to the TTxtColumnDef, because
  // FData.Columns reallocates when GetColumn grows it; Def() looks the definition up afresh on
  // each call.
  TTxtFormatColumn(TTxtFormatProfile& Owner, size_t Index) : FOwner(Owner), FIndex(Index) {}

  int32_t GetKindCount() const override;
  void GetKindKey(int32_t Index, KvString* Key) const override;
  int32_t GetKindIndex() const override { return Def().Kind; }
  bool SetKindIndex(int32_t Index) override;
  int32_t GetValueClass() const override;
  int32_t GetTypeCount() const override { return TxtTypeCount(GetValueClass()); }
  void GetTypeKey(int32_t Index, KvString* Key) const override;
  int32_t IndexOfType(KvStrView Key) const override;
  int32_t GetTypeIndex() const override { return Def().Type; }
  bool SetTypeIndex(int32_t Index) override;
  // Type codes start at 1, so an angle column with type index 2 gives 3; a column of another class
  // gives 0.
  int32_t GetAngleType() const override { return GetValueClass() == TxtValueClassAngle ? Def().Type + 1 : 0; }
  int32_t GetDistanceType() const override { return GetValueClass() == TxtValueClassDistance ? Def().Type + 1 : 0; }

private:
  const TTxtColumnDef& Def() const;
  TTxtColumnDef& Def();

  TTxtFormatProfile& FOwner;
  size_t FIndex;
};

class TTxtFormatProfile final : public ITxtFormatProfile {
public:
  explicit TTxtFormatProfile(bool IsDefaultProfile) : FDefault(IsDefaultProfile) {}

  bool IsDefault() const override { return FDefault; }
  // A never-saved profile has no snapshot and counts as modified; otherwise SameAs ignores
  // trailing blank columns, so GetColumn adding blank columns alone does not make a profile
  // modified.
  bool IsModified() const override { return !FSaved || !FData.SameAs(*FSaved); }
  void Assign(const ITxtFormatProfile* Source) override {
    // Only another TTxtFormatProfile is taken; any other implementation, nullptr or this profile
    // itself leaves everything unchanged. FSaved is not copied, so IsModified then compares the
    // copied data with this profile's own last saved state.
    const auto* S = dynamic_cast<const TTxtFormatProfile*>(Source);
    if (!S || S == this) return;
    const std::string OwnName = FData.Name;
    FData = S->FData;
    // The default profile keeps the name it had before the copy.
    if (FDefault) FData.Name = OwnName;
    // Shrinks or grows the column objects to the new column count; objects at indexes that remain
    // are kept, so pointers to them stay valid.
    FitColumnObjects();
  }
  void Clear() override {
    // A default-constructed TTxtProfileData resets kind, separators and header lines and empties
    // kinds and columns; only the name is moved over, and FSaved is kept, so IsModified still
    // compares against the old snapshot.
    TTxtProfileData Empty;
    Empty.Name = std::move(FData.Name);
    FData = std::move(Empty);
    FitColumnObjects();
  }

  void GetName(KvString* Name) const override {
    if (Name) Name->Assign(FData.Name);
  }
  void SetName(KvStrView Name) override {
    // The default profile's name never changes here, so it stays as loaded or empty.
    if (!FDefault) FData.Name.assign(Name.View());
  }
  void Rename(KvStrView Name) override { SetName(Name); }
  int32_t GetKind() const override { return FData.Kind; }
  void SetKind(int32_t Kind) override { FData.Kind = Kind; }

  int32_t AddColumn(KvStrView KindKey, int32_t ValueClass) override {
    const std::string Key(KindKey.View());
    // Keys compare exactly, so "KIND_NAME" and "kind_name" are two kinds.
    const bool Known = std::any_of(FData.Kinds.begin(), FData.Kinds.end(), [&](const TTxtKindDef& K) { return K.Key == Key; });
    // TxtTypeCount is 0 for a class it does not know, which is how the class is checked; the size
    // test keeps the list at TxtFormatMaxKinds entries at most.
    if (Key.empty() || Known || TxtTypeCount(ValueClass) == 0 ||
        FData.Kinds.size() >= static_cast<size_t>(TxtFormatMaxKinds))
      return -1;
    FData.Kinds.push_back({Key, ValueClass});
    // The new kind is last, so its index is the old count: the first kind gets 0.
    return static_cast<int32_t>(FData.Kinds.size()) - 1;
  }
  int32_t GetColumnKindCount() const override { return static_cast<int32_t>(FData.Kinds.size()); }
  void GetColumnKind(int32_t Index, KvString* Key) const override {
    if (!Key) return;
    Key->Assign(Index >= 0 && Index < GetColumnKindCount() ? FData.Kinds[static_cast<size_t>(Index)].Key : std::string());
  }
  int32_t GetColumnKindClass(int32_t Index) const override { return FData.KindClass(Index); }

  char32_t GetFieldSeparator() const override { return FData.FieldSeparator; }
  bool SetFieldSeparator(char32_t Separator) override {
    // On false the old separator stays.
    if (!TxtValidFieldSeparator(Separator)) return false;
    FData.FieldSeparator = Separator;
    return true;
  }
  char32_t GetDecimalSeparator() const override { return FData.DecimalSeparator; }
  // Any character other than '.', such as ';', becomes ','.
  void SetDecimalSeparator(char32_t Separator) override { FData.DecimalSeparator = Separator == U'.' ? U'.' : U','; }
  int32_t GetHeaderLines() const override { return FData.HeaderLines; }
  // For example -3 becomes 0 and 20000 becomes TxtFormatMaxHeaderLines.
  void SetHeaderLines(int32_t Count) override { FData.HeaderLines = std::clamp(Count, 0, TxtFormatMaxHeaderLines); }

  int32_t GetColumnCount() const override { return static_cast<int32_t>(FData.Columns.size()); }
  ITxtFormatColumn* GetColumn(int32_t Index) override {
    if (Index < 0 || Index >= TxtFormatMaxColumns) return nullptr;
    // Asking past the end grows the columns with blank definitions: with 3 columns, Index 5 makes
    // 6, columns 3 to 5 blank, and column objects are built for the new indexes only.
    if (static_cast<size_t>(Index) >= FData.Columns.size()) {
      FData.Columns.resize(static_cast<size_t>(Index) + 1);
      FitColumnObjects();
    }
    // Column objects live in unique_ptr, so an object's address survives FColumns being resized.
    return FColumns[static_cast<size_t>(Index)].get();
  }

  // For the manager and the column objects.
  TTxtProfileData& Data() { return FData; }
  const TTxtProfileData& Data() const { return FData; }
  // nullopt marks a profile as never saved.
  void SetSaved(const std::optional<TTxtProfileData>& Saved) { FSaved = Saved; }
  const std::optional<TTxtProfileData>& Saved() const { return FSaved; }
  // Keeps FColumns the same length as FData.Columns: truncating frees objects past the end, and
  // only empty slots get a new object, so existing objects and the pointers callers hold to them
  // survive.
  void FitColumnObjects() {
    const size_t N = FData.Columns.size();
    FColumns.resize(N);
    for (size_t I = 0; I < N; ++I)
      if (!FColumns[I]) FColumns[I] = std::make_unique<TTxtFormatColumn>(*this, I);
  }

private:
  bool FDefault;
  TTxtProfileData FData;
  // What the profile file last held for this profile; empty for one never saved.
  std::optional<TTxtProfileData> FSaved;
  // One object per entry of FData.Columns, at the same index.
  std::vector<std::unique_ptr<TTxtFormatColumn>> FColumns;
};

// Each place here that replaces the columns then calls FitColumnObjects, which frees objects past
// the new end, so FIndex stays in range for every live column object.
const TTxtColumnDef& TTxtFormatColumn::Def() const { return FOwner.Data().Columns[FIndex]; }
TTxtColumnDef& TTxtFormatColumn::Def() { return FOwner.Data().Columns[FIndex]; }

int32_t TTxtFormatColumn::GetKindCount() const { return FOwner.GetColumnKindCount(); }

void TTxtFormatColumn::GetKindKey(int32_t Index, KvString* Key) const { FOwner.GetColumnKind(Index, Key); }

bool TTxtFormatColumn::SetKindIndex(int32_t Index) {
  if (Index < 0 || Index >= GetKindCount()) return false;
  // The class is compared before Kind changes because GetValueClass reads the current kind: moving
  // a distance column with type 4 to an angle kind sets type 0, to another distance kind keeps 4.
  if (FOwner.GetColumnKindClass(Index) != GetValueClass()) Def().Type = 0;
  Def().Kind = Index;
  return true;
}

// With no kinds defined, Kind 0 is out of range and KindClass gives 0, so the column allows no
// types.
int32_t TTxtFormatColumn::GetValueClass() const { return FOwner.GetColumnKindClass(Def().Kind); }

void TTxtFormatColumn::GetTypeKey(int32_t Index, KvString* Key) const {
  if (!Key) return;
  // TxtTypeKey gives nullptr outside the class's types; that becomes an empty key.
  const char* K = TxtTypeKey(GetValueClass(), Index);
  Key->Assign(K ? K : "");
}

int32_t TTxtFormatColumn::IndexOfType(KvStrView Key) const {
  // Within 0..GetTypeCount()-1 TxtTypeKey is not nullptr, so each comparison has a string to
  // compare with.
  for (int32_t I = 0; I < GetTypeCount(); ++I)
    if (Key.View() == TxtTypeKey(GetValueClass(), I)) return I;
  return -1;
}

bool TTxtFormatColumn::SetTypeIndex(int32_t Index) {
  if (Index < 0 || Index >= GetTypeCount()) return false;
  Def().Type = Index;
  return true;
}

// Fills %1 with Detail and %2 with FileName in the text KvLangText picks from Texts.
QString FileError(const std::array<const char*, 8>& Texts, const QString& Detail, const QString& FileName) {
  return KvLangText(Texts).arg(Detail, FileName);
}

// Reads and checks a profile file; false with a message naming the file.
bool ReadProfileFile(const QString& FileName, std::vector<TTxtProfileRecord>& Records, QString& Message) {
  QFile F(FileName);
  // A missing file fails here too, with the error text QFile gives.
  if (!F.open(QIODevice::ReadOnly)) {
    Message = FileError({"The text format profile file could not be read: %1\n\nFile name: %2",
                         "Het tekstformaatprofielbestand kon niet worden gelezen: %1\n\nBestandsnaam: %2",
                         "Die Textformat-Profildatei konnte nicht gelesen werden: %1\n\nDateiname: %2",
                         "Le fichier de profils de format texte n'a pas pu être lu : %1\n\nNom du fichier : %2",
                         "No se pudo leer el archivo de perfiles de formato de texto: %1\n\nNombre del archivo: %2",
                         "Impossibile leggere il file dei profili di formato testo: %1\n\nNome del file: %2",
                         "Tekstformatprofilfilen kunne ikke læses: %1\n\nFilnavn: %2",
                         "Textformatprofilfilen kunde inte läsas: %1\n\nFilnamn: %2"},
                        F.errorString(), FileName);
    return false;
  }
  // Checked before reading, so a large file is refused without being loaded; the message gives its
  // size in bytes.
  if (F.size() > TxtProfileFileMaxSize) {
    Message = FileError({"The text format profile file is too large (%1 bytes).\n\nFile name: %2",
                         "Het tekstformaatprofielbestand is te groot (%1 bytes).\n\nBestandsnaam: %2",
                         "Die Textformat-Profildatei ist zu groß (%1 Byte).\n\nDateiname: %2",
                         "Le fichier de profils de format texte est trop volumineux (%1 octets).\n\nNom du fichier : %2",
                         "El archivo de perfiles de formato de texto es demasiado grande (%1 bytes).\n\nNombre del archivo: %2",
                         "Il file dei profili di formato testo è troppo grande (%1 byte).\n\nNome del file: %2",
                         "Tekstformatprofilfilen er for stor (%1 byte).\n\nFilnavn: %2",
                         "Textformatprofilfilen är för stor (%1 byte).\n\nFilnamn: %2"},
                        QString::number(F.size()), FileName);
    return false;
  }
  // Reads at most one byte past the limit, so the decoder never sees more than
  // TxtProfileFileMaxSize + 1 bytes even if the file grew after the size check.
  const QByteArray Bytes = F.read(TxtProfileFileMaxSize + 1);
  bool Newer = false;
  QString Problem;
  // On failure Newer picks which message wraps the decoder's Problem.
  if (TxtProfilesDecode(Bytes, Records, Newer, Problem)) return true;
  if (Newer)
    Message = FileError({"The text format profile file was written by a newer version of Harvex (%1).\n\nFile name: %2",
                         "Het tekstformaatprofielbestand is door een nieuwere versie van Harvex geschreven (%1).\n\nBestandsnaam: %2",
                         "Die Textformat-Profildatei wurde von einer neueren Version von Harvex geschrieben (%1).\n\nDateiname: %2",
                         "Le fichier de profils de format texte a été écrit par une version plus récente de Harvex (%1).\n\nNom du fichier : %2",
                         "El archivo de perfiles de formato de texto fue escrito por una versión más reciente de Harvex (%1).\n\nNombre del archivo: %2",
                         "Il file dei profili di formato testo è stato scritto da una versione più recente di Harvex (%1).\n\nNome del file: %2",
                         "Tekstformatprofilfilen er skrevet af en nyere version af Harvex (%1).\n\nFilnavn: %2",
                         "Textformatprofilfilen skrevs av en nyare version av Harvex (%1).\n\nFilnamn: %2"},
                        Problem, FileName);
  else
    Message = FileError({"The text format profile file is damaged (%1).\n\nFile name: %2",
                         "Het tekstformaatprofielbestand is beschadigd (%1).\n\nBestandsnaam: %2",
                         "Die Textformat-Profildatei ist beschädigt (%1).\n\nDateiname: %2",
                         "Le fichier de profils de format texte est endommagé (%1).\n\nNom du fichier : %2",
                         "El archivo de perfiles de formato de texto está dañado (%1).\n\nNombre del archivo: %2",
                         "Il file dei profili di formato testo è danneggiato (%1).\n\nNome del file: %2",
                         "Tekstformatprofilfilen er beskadiget (%1).\n\nFilnavn: %2",
                         "Textformatprofilfilen är skadad (%1).\n\nFilnamn: %2"},
                        Problem, FileName);
  return false;
}

class TTxtFormatProfileManager final : public ITxtFormatProfileManager {
public:
  // The default profile is made first and Delete refuses index 0, so FProfiles.front() always
  // exists.
  TTxtFormatProfileManager() { FProfiles.push_back(std::make_unique<TTxtFormatProfile>(true)); }

  // Takes the records of a file; the first default record becomes the default profile.
  void Load(std::vector<TTxtProfileRecord>&& Records) {
    // Each default record is written into the built-in default profile, so with several the last
    // one's data stays; each other record becomes a new profile at the end, in file order.
    for (TTxtProfileRecord& R : Records) {
      TTxtFormatProfile* P = R.IsDefault ? FProfiles.front().get() : Append(std::make_unique<TTxtFormatProfile>(false));
      P->Data() = std::move(R.Data);
      // Fitting after the data is replaced frees or adds column objects to match the loaded
      // columns.
      P->FitColumnObjects();
      // The loaded data becomes the saved snapshot, so a freshly loaded profile is not modified.
      P->SetSaved(P->Data());
    }
  }

  void GetFileName(KvString* FileName) const override {
    if (FileName) FileName->Assign(FFileName.toStdString());
  }
  void SetFileName(KvStrView FileName) override {
    FFileName = KvToQString(FileName);
  }

  int32_t GetCount() const override { return static_cast<int32_t>(FProfiles.size()); }
  ITxtFormatProfile* GetProfile(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FProfiles[static_cast<size_t>(Index)].get() : nullptr;
  }
  int32_t IndexOf(const ITxtFormatProfile* Profile) const override {
    for (size_t I = 0; I < FProfiles.size(); ++I)
      if (Profile && FProfiles[I].get() == Profile) return static_cast<int32_t>(I);
    return -1;
  }
  ITxtFormatProfile* GetDefaultProfile() const override { return FProfiles.front().get(); }
  ITxtFormatProfile* AddProfile(KvStrView Name) override {
    TTxtFormatProfile* P = Append(std::make_unique<TTxtFormatProfile>(false));
    // The new profile has no snapshot, so it reads as modified until saved.
    P->SetName(Name);
    return P;
  }
  ITxtFormatProfile* FindProfile(KvStrView Name) const override {
    // Starts at 1 to skip the default profile; names compare exactly.
    for (size_t I = 1; I < FProfiles.size(); ++I)
      if (FProfiles[I]->Data().Name == Name.View()) return FProfiles[I].get();
    return nullptr;
  }
  ITxtFormatProfile* CreateCopy(const ITxtFormatProfile* Profile) const override {
    // Only profiles of this implementation can be copied; others give nullptr like nullptr itself.
    const auto* S = dynamic_cast<const TTxtFormatProfile*>(Profile);
    if (!S) return nullptr;
    // The copy is never a default profile, even when made from the default one, and belongs to no
    // manager.
    auto Copy = std::make_unique<TTxtFormatProfile>(false);
    Copy->Data() = S->Data();
    Copy->FitColumnObjects();
    // The source's snapshot comes along, so the copy is modified exactly when the source is.
    Copy->SetSaved(S->Saved());
    return Copy.release();
  }
  bool Delete(ITxtFormatProfile* Profile) override {
    const int32_t I = IndexOf(Profile);
    // 0 is the default profile and -1 a profile not held here; both are refused.
    if (I <= 0) return false;
    // Erasing frees the profile and its column objects, so pointers to them become invalid.
    FProfiles.erase(FProfiles.begin() + I);
    return true;
  }
  void Save(IKvError*& Error) override;

private:
  TTxtFormatProfile* Append(std::unique_ptr<TTxtFormatProfile> P) {
    FProfiles.push_back(std::move(P));
    return FProfiles.back().get();
  }

  QString FFileName;
  std::vector<std::unique_ptr<TTxtFormatProfile>> FProfiles;  // the default profile first
};

void TTxtFormatProfileManager::Save(IKvError*& Error) {
  if (FFileName.isEmpty()) {
    KvSetError(Error, KvLangText({"No file name is set for the text format profiles.",
                                  "Er is geen bestandsnaam ingesteld voor de tekstformaatprofielen.",
                                  "Für die Textformat-Profile ist kein Dateiname festgelegt.",
                                  "Aucun nom de fichier n'est défini pour les profils de format texte.",
                                  "No se ha definido ningún nombre de archivo para los perfiles de formato de texto.",
                                  "Nessun nome di file impostato per i profili di formato testo.",
                                  "Der er ikke angivet et filnavn til tekstformatprofilerne.",
                                  "Inget filnamn har angetts för textformatprofilerna."}));
    return;
  }
  // A file that cannot be read back may hold profiles of a newer program or the only copy of the
  // user's work: it is left for the user to deal with, never replaced.
  std::vector<TTxtProfileRecord> Existing;
  QString Problem;
  // A file that does not exist yet passes; one that exists must decode. Existing serves only as
  // this check and is not merged into what is written.
  if (QFileInfo::exists(FFileName) && !ReadProfileFile(FFileName, Existing, Problem)) {
    KvSetError(Error, KvLangText({"The profiles were not saved, to keep a file that cannot be read. Rename or remove "
                                  "that file to save the profiles.\n\n%1",
                                  "De profielen zijn niet opgeslagen, om een bestand te behouden dat niet kan worden "
                                  "gelezen. Hernoem of verwijder dat bestand om de profielen op te slaan.\n\n%1",
                                  "Die Profile wurden nicht gespeichert, um eine nicht lesbare Datei zu erhalten. "
                                  "Benennen Sie diese Datei um oder entfernen Sie sie, um die Profile zu speichern.\n\n%1",
                                  "Les profils n'ont pas été enregistrés afin de conserver un fichier illisible. "
                                  "Renommez ou supprimez ce fichier pour enregistrer les profils.\n\n%1",
                                  "Los perfiles no se guardaron para conservar un archivo que no se puede leer. "
                                  "Cambie el nombre de ese archivo o elimínelo para guardar los perfiles.\n\n%1",
                                  "I profili non sono stati salvati per conservare un file che non può essere letto. "
                                  "Rinominare o rimuovere quel file per salvare i profili.\n\n%1",
                                  "Profilerne blev ikke gemt, for at bevare en fil der ikke kan læses. Omdøb eller "
                                  "fjern filen for at gemme profilerne.\n\n%1",
                                  "Profilerna sparades inte, för att behålla en fil som inte kan läsas. Byt namn på "
                                  "eller ta bort filen för att spara profilerna.\n\n%1"})
                          .arg(Problem));
    return;
  }
  std::vector<TTxtProfileRecord> Records;
  // Records follow FProfiles, so the default profile is written first, then the others in order.
  for (const auto& P : FProfiles) Records.push_back({P->IsDefault(), P->Data()});
  // An empty result means success; otherwise it holds the reason that goes into %1 below.
  const QString Why = KvSaveFileWhole(FFileName, TxtProfilesEncode(Records));
  if (!Why.isEmpty()) {
    KvSetError(Error, FileError({"The text format profile file could not be saved: %1\n\nFile name: %2",
                                 "Het tekstformaatprofielbestand kon niet worden opgeslagen: %1\n\nBestandsnaam: %2",
                                 "Die Textformat-Profildatei konnte nicht gespeichert werden: %1\n\nDateiname: %2",
                                 "Le fichier de profils de format texte n'a pas pu être enregistré : %1\n\nNom du fichier : %2",
                                 "No se pudo guardar el archivo de perfiles de formato de texto: %1\n\nNombre del archivo: %2",
                                 "Impossibile salvare il file dei profili di formato testo: %1\n\nNome del file: %2",
                                 "Tekstformatprofilfilen kunne ikke gemmes: %1\n\nFilnavn: %2",
                                 "Textformatprofilfilen kunde inte sparas: %1\n\nFilnamn: %2"},
                                Why, FFileName));
    return;
  }
  // Snapshots are taken only after a successful write, so a failed save leaves every profile as
  // modified as before.
  for (const auto& P : FProfiles) P->SetSaved(P->Data());
}

}  // namespace

// Reading comes before the manager is built, so a failing file yields nullptr and no manager to
// release.
ITxtFormatProfileManager* TxtFormatProfileManagerCreate(KvStrView FileName, IKvError*& Error) {
  const QString Name = KvToQString(FileName);
  std::vector<TTxtProfileRecord> Records;
  QString Message;
  if (!ReadProfileFile(Name, Records, Message)) {
    KvSetError(Error, Message);
    return nullptr;
  }
  auto M = std::make_unique<TTxtFormatProfileManager>();
  // The file name is kept only after a successful read, so a later Save writes back to the same
  // file.
  M->SetFileName(FileName);
  M->Load(std::move(Records));
  return M.release();
}

// With no file name, Save refuses until SetFileName is called.
ITxtFormatProfileManager* TxtFormatProfileManagerCreateEmpty() { return new TTxtFormatProfileManager(); }
