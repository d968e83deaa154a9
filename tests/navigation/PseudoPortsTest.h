/*
 * Each test starts with two pseudo-terminals, A and B, whose slave paths are allowed as serial
 * ports. It also gets a device manager whose one-time port refresh found a device for each slave
 * path. Setup stops the test if a terminal has no slave path or a port was not found.
 */
#pragma once
// Tests with a device manager whose serial ports include two pseudo-terminals (A and B).

#include <kvlib/devices/KvNavMsgDevices.h>

#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"

class TPseudoPortsTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    ASSERT_FALSE(FPtyA.Slave().empty());
    ASSERT_FALSE(FPtyB.Slave().empty());
    AllowPseudoTerminals({FPtyA.Slave(), FPtyB.Slave()});
    FManager.reset(NavMsgDeviceManagerCreate());
    FManager->RefreshPorts(1);
    FPortA = FindPort(*FManager, FPtyA.Slave());
    FPortB = FindPort(*FManager, FPtyB.Slave());
    ASSERT_NE(FPortA, nullptr);
    ASSERT_NE(FPortB, nullptr);
  }

  TPseudoTerminal FPtyA, FPtyB;
  TKvPtr<INavMsgDeviceManager> FManager;
  INavMsgDevice* FPortA = nullptr;
  INavMsgDevice* FPortB = nullptr;
};
