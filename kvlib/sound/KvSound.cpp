/*
 * Makes alarm sounds from WAV files. SoundCreate1 checks that the file exists, opens and has a
 * RIFF/WAVE header, sets Error with the message in eight languages when it does not, and only then
 * builds a TSound. TSound wraps one QSoundEffect and plays it only while enabled.
 */
#include "KvSound.h"

#include <kvlib/base/KvInternal.h>

#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include <array>

namespace {

class TSound final : public ISound {
 public:
  explicit TSound(const QString& FileName) {
    // The path is kept as UTF-8 for GetFileName; the effect is given it as a local file URL.
    FFileName.Assign(FileName.toUtf8().toStdString());
    FEffect.setSource(QUrl::fromLocalFile(FileName));
  }

  void Play() override {
    if (!FEnabled) return;
    // A sound asked for again while it plays starts over rather than queueing up behind itself.
    if (FEffect.isPlaying()) FEffect.stop();
    FEffect.play();
  }
  void Stop() override { FEffect.stop(); }
  void SetEnabled(bool Enabled) override {
    FEnabled = Enabled;
    // Disabling also silences a sound that is playing now; enabling again does not resume it.
    if (!Enabled) FEffect.stop();
  }
  bool GetEnabled() const override { return FEnabled; }
  const KvString* GetFileName() const override { return &FFileName; }

 private:
  KvString FFileName;
  QSoundEffect FEffect;
  bool FEnabled = true;
};

}  // namespace

ISound* SoundCreate1(const KvString* FileNameStr, IKvError*& Error) {
  const QString FileName = KvToQString(FileNameStr);
  QFile F(FileName);
  // Each check ends with one return: Refuse passes the eight translations, the file name and an
  // optional reason for %1 to KvFileMessage, sets Error and returns nullptr.
  auto Refuse = [&](const std::array<const char*, 8>& Texts, const QString& Reason = {}) -> ISound* {
    KvSetError(Error, KvFileMessage(Texts, FileName, Reason));
    return nullptr;
  };
  if (FileName.isEmpty() || !F.exists())
    return Refuse({"The sound file does not exist.", "Het geluidsbestand bestaat niet.",
                   "Die Tondatei existiert nicht.", "Le fichier son n'existe pas.", "El archivo de sonido no existe.",
                   "Il file audio non esiste.", "Lydfilen findes ikke.", "Ljudfilen finns inte."});
  if (!F.open(QIODevice::ReadOnly))
    return Refuse({"Could not read the sound file: %1", "Kon het geluidsbestand niet lezen: %1",
                   "Die Tondatei konnte nicht gelesen werden: %1", "Impossible de lire le fichier son : %1",
                   "No se pudo leer el archivo de sonido: %1", "Impossibile leggere il file audio: %1",
                   "Lydfilen kunne ikke læses: %1", "Det gick inte att läsa ljudfilen: %1"},
                  F.errorString());
  // A WAV file starts with "RIFF", a 4-byte size and "WAVE" at offset 8. A file shorter than 12
  // bytes is refused, and only this header is checked.
  const QByteArray Head = F.read(12);
  if (Head.size() < 12 || !Head.startsWith("RIFF") || Head.mid(8, 4) != "WAVE")
    return Refuse({"The file is not a WAV sound file.", "Het bestand is geen WAV-geluidsbestand.",
                   "Die Datei ist keine WAV-Tondatei.", "Le fichier n'est pas un fichier son WAV.",
                   "El archivo no es un archivo de sonido WAV.", "Il file non è un file audio WAV.",
                   "Filen er ikke en WAV-lydfil.", "Filen är inte en WAV-ljudfil."});
  return new TSound(FileName);
}
