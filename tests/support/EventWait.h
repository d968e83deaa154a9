#pragma once
// Waiting in a test for what arrives through the event loop (device answers, queued reports),
// processing events meanwhile. UI thread.

#include <QCoreApplication>

#include <chrono>
#include <thread>

// True once Done() holds; false when Seconds passed first. The ceiling is only reached when what
// is awaited never comes: a busy machine may take many times a quiet one's time.
template <class F>
bool WaitUntil(F&& Done, double Seconds = 60) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
