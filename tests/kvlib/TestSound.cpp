/*
 * Loads each alarm sound from the program folder's Sounds folder through SoundCreate1 and drives
 * it through Play, SetEnabled and Stop. It then gives SoundCreate1 a missing path, an empty path
 * and a RIFF file that is not a WAV, and expects a null sound and an error that names the reason
 * and, where there is one, the file.
 */
#include <kvlib/base/KvPaths.h>
#include <kvlib/sound/KvSound.h>

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <string>

namespace {

// The six alarm sounds the build synthesises into the program folder.
const char* const AlarmSounds[] = {"GPS lost.wav",          "GPS restored.wav",       "Anchor Guard alarm.wav",
                                   "Proximity Alarm.wav",   "Routepoint reached.wav", "XTE alarm.wav"};

class TSoundTest : public TKvLibTest {};

TEST_F(TSoundTest, EveryAlarmSoundLoadsAndPlaysWithoutBlocking) {
  for (const char* Name : AlarmSounds) {
    const KvString File((KvProgramFolder() + "Sounds/" + Name).toStdString());
    IKvError* E = nullptr;
    TKvPtr<ISound> S(SoundCreate1(&File, E));
    ASSERT_TRUE(S) << Name << ": " << Why(E);
    EXPECT_TRUE(S->GetEnabled());
    // On a machine without an audio device these play nothing and report nothing; twice in a row
    // restarts the sound.
    S->Play();
    S->Play();
    S->SetEnabled(false);
    EXPECT_FALSE(S->GetEnabled());
    // Play on a disabled sound is only checked to return.
    S->Play();
    S->Stop();
  }
}

TEST_F(TSoundTest, AMissingOrForeignFileIsRefusedWithItsName) {
  QTemporaryDir Dir;
  const QString Text = Dir.filePath("notes.wav");
  // A RIFF header with an AVI form, so the file exists and is refused for its contents.
  ASSERT_TRUE(WriteFileBytes(Text, "RIFF....AVI LIST"));
  struct Case {
    const char* Name;
    QString File;
    const char* Message;
  } const Cases[] = {
      {"missing", Dir.filePath("GPS lost.wav"), "does not exist"},
      {"empty name", QString(), "does not exist"},
      {"not a WAV file", Text, "not a WAV sound file"},
  };
  for (const Case& C : Cases) {
    const KvString File(C.File.toStdString());
    IKvError* E = nullptr;
    EXPECT_EQ(SoundCreate1(&File, E), nullptr) << C.Name;
    EXPECT_NE(Why(E).find(C.Message), std::string::npos) << C.Name << ": " << Why(E);
    // The empty name has nothing to find in the message, so for it only the reason is checked.
    if (!C.File.isEmpty()) {
      EXPECT_NE(Why(E).find(C.File.toStdString()), std::string::npos) << C.Name;
    }
  }
}

}  // namespace
