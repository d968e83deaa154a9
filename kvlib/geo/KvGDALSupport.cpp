/*
 * TQuietGDAL saves this thread's GDAL_PAM_ENABLED option, sets it to NO and pushes a quiet error
 * handler; its destructor pops the handler and restores the option, so nested scopes must end in
 * reverse order on the thread that began them.
 */
#include "KvGDALSupport.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

TQuietGDAL::TQuietGDAL() {
  const char* Pam = CPLGetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
  FHadPam = Pam != nullptr;
  if (Pam) FPam = Pam;
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

TQuietGDAL::~TQuietGDAL() {
  CPLPopErrorHandler();
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", FHadPam ? FPam.c_str() : nullptr);
}

QString TQuietGDAL::LastMessage(const QString& Fallback) {
  const QString Message = QString::fromUtf8(CPLGetLastErrorMsg()).trimmed();
  return Message.isEmpty() ? Fallback : Message;
}

void TDatasetCloser::operator()(void* Dataset) const {
  if (Dataset) GDALClose(static_cast<GDALDatasetH>(Dataset));
}

void RegisterGDAL() {
  static std::once_flag Once;
  std::call_once(Once, [] { GDALAllRegister(); });
}
