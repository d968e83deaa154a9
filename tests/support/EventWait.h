#pragma once
// Waiting in a test for what arrives through the event loop (device answers, queued reports),
// processing events meanwhile. UI thread.

#include <QCoreApplication>

#include <chrono>
#include <thread>

// True once Done() holds; false when Seconds passed first.
template <class F>
bool WaitUntil(F&& Done, double Seconds = 5) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
