// Data recorder images and "Timex GPS data" files: parsing stays inside the input, a file that loads
// saves to the same bytes, and every session becomes a track without failing.

#include "FuzzSupport.h"

#include <exchange/KvTimex.h>
#include <exchange/TimexUtils.h>

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvException.h>

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray Input(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  TTimex Timex;
  if (Input.startsWith("Timex GPS data")) {
    const QString File = FuzzInputFile(Data, Size, QStringLiteral("input.tgd"));
    try {
      Timex.LoadFromFile(File);
    } catch (const Exception&) {
      return 0;
    }
    const QString Copy = FuzzTargetFolder() + QStringLiteral("/copy.tgd");
    Timex.SaveToFile(Copy);
    QFile Saved(Copy);
    FuzzCheck(Saved.open(QIODevice::ReadOnly) && Saved.readAll() == Input, "a loaded file saves different");
  } else {
    Timex.SetImage(Input);
  }
  for (int I = 0; I < Timex.GetSessionCount(); ++I) {
    IKvError* Error = nullptr;
    TKvPtr<INavTrack> Track = CreateTrackFromTimexSession(Timex.GetSession(I), 60, Error);
    FuzzCheck(Error == nullptr, "a session's track refused a point");
  }
  return 0;
}
