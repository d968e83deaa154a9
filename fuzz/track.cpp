// Track files (.trk): a track that loads is saved and loads again equal.

#include "FuzzSupport.h"

#include <kvlib/base/KvError.h>
#include <kvlib/tracks/KvNavTrack.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString File = FuzzInputFile(Data, Size, QStringLiteral("input.trk"));
  IKvError* Error = nullptr;
  KvString Name;
  bool HasTimes = false;
  uint32_t Color = 0;
  int32_t Count = 0;
  double Length = 0, MaxSpeed = 0;
  TDateTime Start = 0, End = 0;
  NavTrackGetInfoFromFile(File.toStdString(), &Name, HasTimes, Color, Count, Length, Start, End, MaxSpeed, Error);
  Error = nullptr;
  TKvPtr<INavTrack> Track(NavTrackCreate2(File.toStdString(), Error));
  if (!Track) return 0;
  const QString Copy = FuzzTargetFolder() + QStringLiteral("/copy.trk");
  Error = nullptr;
  Track->SaveToFile(Copy.toStdString(), Error);
  FuzzCheck(Error == nullptr, "a track that loaded could not be saved");
  TKvPtr<INavTrack> Again(NavTrackCreate2(Copy.toStdString(), Error));
  FuzzCheck(Again != nullptr, "a saved track does not load");
  Again->SetName(Track->GetName()->View());  // a track is named after its file when it has no name
  FuzzCheck(Again->IsEqual(Track.get()), "a saved track loads different");
  return 0;
}
