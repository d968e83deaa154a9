#include "GarminEmulator.h"

#include "TestSupport.h"

#include <kvlib/devices/KvGarmin.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

TTransferSetup::TTransferSetup() : Settings(NavMsgGPSSettingsCreate()) {}
TTransferSetup::~TTransferSetup() = default;

void TTransferSetup::Connect(const std::string& Slave, int32_t Brand, int32_t Protocol) {
  ASSERT_FALSE(Slave.empty());
  AllowPseudoTerminals({Slave});
  Manager.reset(NavMsgDeviceManagerCreate());
  INavMsgDevice* Port = FindPort(*Manager, Slave);
  ASSERT_NE(Port, nullptr);
  IKvError* E = nullptr;
  Settings->SelectModel(Brand, 0, E);
  Settings->SetProtocol(Protocol, E);
  Settings->SetPortName(Port->GetPortName()->View());
  ASSERT_EQ(E, nullptr) << Why(E);
  Device = Manager->GetTransferDevice();
  Reapply();
  EXPECT_EQ(Device->GetPort(), Port);
}

void TTransferSetup::Reapply() {
  IKvError* E = nullptr;
  Device->ApplyGPSSettings(Settings.get(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
}

TGarminEmulator::TGarminEmulator(TOptions Options) : FOptions(std::move(Options)) {
  if (!FPty.Slave().empty()) FThread = std::thread([this] { Run(); });
}

TGarminEmulator::~TGarminEmulator() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

std::string TGarminEmulator::Received() const {
  std::lock_guard L(FLock);
  return FReceived;
}

std::vector<TGarminEmulator::TPacket> TGarminEmulator::Packets() const {
  std::lock_guard L(FLock);
  return FPackets;
}

void TGarminEmulator::Write(const std::string& Bytes) {
  [[maybe_unused]] const ssize_t Written = ::write(FPty.Master(), Bytes.data(), Bytes.size());
}

void TGarminEmulator::Run() {
  TGarminPacketReader Reader;
  int DataPackets = 0;
  uint8_t Buffer[512];
  while (!FStop) {
    const ssize_t N = ::read(FPty.Master(), Buffer, sizeof Buffer);
    if (N <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    {
      std::lock_guard L(FLock);
      FReceived.append(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(N));
    }
    Reader.Add(Buffer, static_cast<size_t>(N), [&](uint8_t Id, std::span<const uint8_t> Data) {
      {
        std::lock_guard L(FLock);
        FPackets.emplace_back(Id, std::vector<uint8_t>(Data.begin(), Data.end()));
      }
      if (FOptions.Silent || Id == GarminAck || Id == GarminNak) return;
      if (Id == GarminProductRequest) {
        Write(GarminMakeAck(Id));
        std::vector<uint8_t> Product = {static_cast<uint8_t>(FOptions.ProductID & 0xFF),
                                        static_cast<uint8_t>(FOptions.ProductID >> 8),
                                        static_cast<uint8_t>(FOptions.SoftwareVersion & 0xFF),
                                        static_cast<uint8_t>(static_cast<uint16_t>(FOptions.SoftwareVersion) >> 8)};
        Product.insert(Product.end(), FOptions.Description.begin(), FOptions.Description.end());
        Product.push_back(0);
        Write(GarminMakePacket(GarminProductData, Product));
        if (!FOptions.Protocols.empty()) {
          std::vector<uint8_t> Array;
          for (const auto& [Tag, Number] : FOptions.Protocols) {
            Array.push_back(static_cast<uint8_t>(Tag));
            Array.push_back(static_cast<uint8_t>(Number & 0xFF));
            Array.push_back(static_cast<uint8_t>(Number >> 8));
          }
          Write(GarminMakePacket(GarminProtocolArray, Array));
        }
        return;
      }
      const int Index = DataPackets++;
      if (Index >= FOptions.AnswerDataPackets) return;
      if (Index == FOptions.NakDataPacket) {
        const uint8_t Nak[2] = {Id, 0};
        Write(GarminMakePacket(GarminNak, Nak));
        return;
      }
      Write(GarminMakeAck(Id));
    });
  }
}
