/*
 * Runs PROJ operations named by their definition text, with one PROJ context and a cache of at
 * most CacheLimit built operations per thread. ThreadCache creates the thread's cache on first use
 * and destroys it, with all its operations, when the thread ends. ProjCheck and ProjTransform both
 * go through Get, which returns a cached operation or builds and caches a new one.
 */
#include "KvProjSupport.h"

#include <proj.h>

#include <charconv>
#include <cmath>
#include <list>
#include <unordered_map>

namespace {

// Enough for every projection and datum pair a session uses at once; older ones are rebuilt on
// demand (a PROJ string builds in microseconds).
constexpr size_t CacheLimit = 64;

// This thread's PROJ context and the operations built in it, most recently used first.
class TProjThreadCache {
 public:
  TProjThreadCache() : FContext(proj_context_create()) {
    if (FContext) {
      proj_log_level(FContext, PJ_LOG_NONE);
      // Operations are built from explicit parameters only; never fetch grids over the network.
      proj_context_set_enable_network(FContext, 0);
    }
  }
  ~TProjThreadCache() {
    for (auto& Entry : FOrder) proj_destroy(Entry.second);
    if (FContext) proj_context_destroy(FContext);
  }
  TProjThreadCache(const TProjThreadCache&) = delete;
  TProjThreadCache& operator=(const TProjThreadCache&) = delete;

  PJ* Get(const std::string& Definition, QString* Error) {
    if (!FContext) {
      if (Error) *Error = QStringLiteral("PROJ could not create a context");
      return nullptr;
    }
    if (auto It = FIndex.find(Definition); It != FIndex.end()) {
      // splice moves the hit to the front without invalidating the list iterators that FIndex
      // holds.
      FOrder.splice(FOrder.begin(), FOrder, It->second);
      return It->second->second;
    }
    PJ* P = proj_create(FContext, Definition.c_str());
    if (!P) {
      if (Error) *Error = QString::fromUtf8(proj_context_errno_string(FContext, proj_context_errno(FContext)));
      return nullptr;
    }
    FOrder.emplace_front(Definition, P);
    FIndex[Definition] = FOrder.begin();
    // Evicts the least recently used entry, at the back. Its index entry is erased by key before
    // the pair is popped, and the new entry, at the front, is never the one evicted.
    if (FOrder.size() > CacheLimit) {
      FIndex.erase(FOrder.back().first);
      proj_destroy(FOrder.back().second);
      FOrder.pop_back();
    }
    return P;
  }

 private:
  PJ_CONTEXT* FContext;
  std::list<std::pair<std::string, PJ*>> FOrder;
  std::unordered_map<std::string, std::list<std::pair<std::string, PJ*>>::iterator> FIndex;
};

TProjThreadCache& ThreadCache() {
  thread_local TProjThreadCache Cache;
  return Cache;
}

}  // namespace

bool ProjCheck(const std::string& Definition, QString& Error) {
  return ThreadCache().Get(Definition, &Error) != nullptr;
}

bool ProjTransform(const std::string& Definition, bool Inverse, TProjCoord& C) {
  PJ* P = ThreadCache().Get(Definition, nullptr);
  if (!P) return false;
  if (!std::isfinite(C.X) || !std::isfinite(C.Y) || !std::isfinite(C.Z)) return false;
  // The error state is reset before and after the call because the PJ is cached and reused by
  // later calls on this thread. A stale error would otherwise fail a good point.
  proj_errno_reset(P);
  const PJ_COORD Out = proj_trans(P, Inverse ? PJ_INV : PJ_FWD, proj_coord(C.X, C.Y, C.Z, 0));
  const bool Failed =
      proj_errno(P) != 0 || !std::isfinite(Out.xyz.x) || !std::isfinite(Out.xyz.y) || !std::isfinite(Out.xyz.z);
  proj_errno_reset(P);
  if (Failed) return false;
  C = {Out.xyz.x, Out.xyz.y, Out.xyz.z};
  return true;
}

std::string ProjNumber(double Value) {
  char Buffer[32];
  // std::to_chars ignores the locale, so the decimal point is always "."; 32 characters hold the
  // longest 17-digit form with its sign and exponent.
  const auto R = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value, std::chars_format::general, 17);
  return std::string(Buffer, R.ptr);
}
