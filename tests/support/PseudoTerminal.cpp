#include "PseudoTerminal.h"

#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

TPseudoTerminal::TPseudoTerminal() {
  FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) return;
  FSlave = ::ptsname(FMaster);
}

TPseudoTerminal::~TPseudoTerminal() { Close(); }

void TPseudoTerminal::Close() {
  if (FMaster >= 0) ::close(FMaster);
  FMaster = -1;
}

void AllowPseudoTerminals(const std::vector<std::string>& Paths) {
  std::string List;
  for (const std::string& P : Paths) List += P + ";";
  IKvError* Error = nullptr;
  GetAppReg()->WriteString(1, "SerialPorts", "PseudoTerminals", List, Error);
  ASSERT_EQ(Error, nullptr);
}

INavMsgDevice* FindPort(const INavMsgDeviceManager& Manager, std::string_view Path) {
  for (int32_t I = 0; I < Manager.GetDeviceCount(); ++I)
    if (Manager.GetDevice(I)->GetDevicePath()->View() == Path) return Manager.GetDevice(I);
  return nullptr;
}
