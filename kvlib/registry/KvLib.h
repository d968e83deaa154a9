#pragma once
// Start and stop of the engine. KvLibInitialize comes before any other engine call,
// KvLibFinalize after the last one; it closes the settings store and forgets all global state,
// so that a test can start the engine again below another HARVEX_HOME.

#include <cstddef>

void KvLibInitialize(const char* FileName);
void KvLibFinalize();
bool KvLibIsInitialized();

// The engine and the program share one C++ allocator, so there is no separate debug heap:
// IsDebugBuild is true only for builds without NDEBUG and the MemMgr functions are plain
// malloc/free/realloc, kept for callers that allocate memory the engine frees.
bool IsDebugBuild();
void* MemMgrMalloc(size_t Size);
void MemMgrFree(void* Ptr);
void* MemMgrRealloc(void* Ptr, size_t Size);
