#include "KvLib.h"

#include <kvlib/base/KvInternal.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {
std::atomic<int> InitCount{0};
}

void KvLibInitialize(const char* /*FileName: the engine is linked in, nothing to load*/) {
  // A write past the file size limit (ulimit -f) would end the process with SIGXFSZ; ignored, the
  // write fails with EFBIG and the engine reports it as it reports a full disk, keeping the old file.
  std::signal(SIGXFSZ, SIG_IGN);
  ++InitCount;
}

void KvLibFinalize() {
  if (InitCount.load() > 0 && --InitCount > 0) return;
  KvApplicationFinalize();
  KvAppRegFinalize();
  KvLanguageFinalize();
  KvExceptionHandlerFinalize();
}

bool KvLibIsInitialized() { return InitCount.load() > 0; }

bool IsDebugBuild() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

void* MemMgrMalloc(size_t Size) { return std::malloc(Size); }
void MemMgrFree(void* Ptr) { std::free(Ptr); }
void* MemMgrRealloc(void* Ptr, size_t Size) { return std::realloc(Ptr, Size); }
