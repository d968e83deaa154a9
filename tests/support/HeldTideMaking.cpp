/*
 * A make hook parks the first station's thread on a poll of the handle it is given until that
 * handle is readable; after TideDatabaseClosed, any station ends the process.
 */
#include "HeldTideMaking.h"

#include <kvlib/tides/KvTideStations.h>

#include <atomic>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace {

std::atomic<bool> Held{false};
std::atomic<bool> Closed{false};

void HoldAtTheFirstStation(int CancelledHandle) {
  if (Closed.load()) {
    constexpr char Text[] = "a tide station was made after the close\n";
    [[maybe_unused]] const ssize_t N = ::write(STDERR_FILENO, Text, sizeof(Text) - 1);
    ::_exit(3);
  }
  // exchange lets only the first caller wait; every later station returns at once.
  if (Held.exchange(true)) return;
  pollfd Cancelled{CancelledHandle, POLLIN, 0};
  while (::poll(&Cancelled, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void HoldTideMakingUntilTheClose() { TideStationsSetMakeHook(&HoldAtTheFirstStation); }

bool TideMakingHeld() { return Held.load(); }

void TideDatabaseClosed() { Closed.store(true); }
