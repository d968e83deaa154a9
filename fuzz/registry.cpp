// The settings store (registry.sqlite) as found at start: whatever the file holds, the store opens
// or says why not, and a write it reports as done reads back.

#include "FuzzSupport.h"

#include <kvlib/base/KvError.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  KvLibFinalize();
  QDir(KvSettingsFolder()).removeRecursively();
  QDir().mkpath(KvSettingsFolder());
  QFile F(KvSettingsFolder() + QStringLiteral("/registry.sqlite"));
  if (F.open(QIODevice::WriteOnly)) F.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size));
  F.close();
  KvLibInitialize("KvLib");

  IAppRegistry* Reg = GetAppReg();
  IKvError* Error = nullptr;
  TKvPtr<IKvStrList> Names(StrListCreate());
  for (int Root = 0; Root < 4; ++Root) {
    Reg->GetSubKeyNames(Root, "", Names.get(), Error);
    Error = nullptr;
    for (int32_t I = 0; I < Names->Count(); ++I) {
      TKvPtr<IKvStrList> Values(StrListCreate());
      Reg->GetValueNames(Root, Names->Get(I)->View(), Values.get(), Error);
      Error = nullptr;
    }
  }
  Reg->WriteInteger(1, "Fuzz", "Value", 4711, Error);
  if (!Error) FuzzCheck(Reg->ReadIntegerDef(1, "Fuzz", "Value", 0) == 4711, "a write reported as done is lost");
  return 0;
}
