/*
 * Makes pseudo-terminals that stand in for serial devices, a talker thread that answers sensibly
 * only at the expected line settings, a sender that writes from the test's thread, and helpers
 * that let the engine use the slaves and find their ports. TNMEATalker and TNMEASender each own a
 * TPseudoTerminal, and their slave path is what the test passes to AllowPseudoTerminals and
 * FindPort.
 */
#include "PseudoTerminal.h"

#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

TPseudoTerminal::TPseudoTerminal() {
  FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  // A failure in posix_openpt, grantpt or unlockpt leaves FSlave empty, which is how callers tell;
  // a master opened before a later failure stays open until Close.
  if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) return;
  FSlave = ::ptsname(FMaster);
}

TPseudoTerminal::~TPseudoTerminal() { Close(); }

void TPseudoTerminal::Close() {
  if (FMaster >= 0) ::close(FMaster);
  // Setting -1 makes a second Close, as from the destructor, do nothing.
  FMaster = -1;
}

TNMEATalker::TNMEATalker(unsigned Speed) : FSpeed(Speed) {
  // No thread starts without a pseudo-terminal, and the destructor's joinable() check then skips
  // the join.
  if (!FPty.Slave().empty()) FThread = std::thread([this] { Talk(); });
}

TNMEATalker::~TNMEATalker() {
  // FStop is atomic because Talk reads it on its own thread; the loop ends within about one 40 ms
  // sleep.
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

void TNMEATalker::Talk() {
  const std::string Sentences =
      "$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*06\r\n$PGRMZ,12,f,3*28\r\n";
  const std::string Noise = "\x93$\xfe\x11G\xa7\r\n\x0f\xe0*\xc3P\x81\r";
  char Sink[256];
  while (!FStop) {
    // The master sees the slave's line settings.
    termios T{};
    // The check runs on every pass, so a port reconfigured while open gets the new behaviour from
    // the next write: at FSpeed with CSTOPB clear the sentences go out, at any other speed or with
    // two stop bits the noise.
    const bool Right = ::tcgetattr(FPty.Master(), &T) == 0 && ::cfgetospeed(&T) == FSpeed && !(T.c_cflag & CSTOPB);
    const std::string& Out = Right ? Sentences : Noise;
    [[maybe_unused]] const ssize_t Written = ::write(FPty.Master(), Out.data(), Out.size());
    // Whatever the engine wrote is read and dropped until the non-blocking master has nothing
    // left, so the slave's output does not pile up.
    while (::read(FPty.Master(), Sink, sizeof Sink) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

void TNMEASender::Send(std::string_view Sentences) {
  // A short write or -1 marks the test failed; nothing is retried.
  EXPECT_EQ(::write(FPty.Master(), Sentences.data(), Sentences.size()), static_cast<ssize_t>(Sentences.size()));
}

void AllowPseudoTerminals(const std::vector<std::string>& Paths) {
  std::string List;
  // Each path is followed by a semicolon: two paths give "a;b;", none gives an empty string.
  for (const std::string& P : Paths) List += P + ";";
  IKvError* Error = nullptr;
  GetAppReg()->WriteString(1, "SerialPorts", "PseudoTerminals", List, Error);
  ASSERT_EQ(Error, nullptr);
}

INavMsgDevice* FindPort(const INavMsgDeviceManager& Manager, std::string_view Path) {
  // A linear search by device path; nullptr when no device has it.
  for (int32_t I = 0; I < Manager.GetDeviceCount(); ++I)
    if (Manager.GetDevice(I)->GetDevicePath()->View() == Path) return Manager.GetDevice(I);
  return nullptr;
}
