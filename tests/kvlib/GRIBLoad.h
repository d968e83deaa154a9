#pragma once
// A GRIB file of the fixtures (tests/data/grib/make-fixtures.sh, made by the build into
// HARVEX_GRIB_FIXTURES) loaded into a manager of its own, with the reader's code and message.

#include <kvlib/base/KvError.h>
#include <kvlib/grib/KvGRIB.h>

#include "support/TestSupport.h"

#include <QString>

#include <string_view>

inline constexpr uint32_t AllOptions = GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents;

inline QString Made(const char* Name) { return QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Name); }

struct TLoaded {
  TKvPtr<IGRIBManager> Manager{GRIBManagerCreate(AllOptions)};
  IGRIBFile* File = nullptr;
  int32_t Code = -1;
  QString Message;
};

inline TLoaded Load(const QString& Name) {
  TLoaded Result;
  IKvError* Error = nullptr;
  const QByteArray Utf8 = Name.toUtf8();
  const int32_t Index =
      Result.Manager->AddFile(std::string_view(Utf8.constData(), size_t(Utf8.size())), Result.Code, 0, Error);
  Result.File = Result.Manager->GetFile(Index);
  if (Error) Result.Message = QString::fromUtf8(ErrorToStr(Error)->View());
  return Result;
}
