#pragma once
// A pseudo-terminal standing in for a serial device: the test works the master side, the engine
// opens the slave as a serial port once the port table's setting allows it.

#include <string>
#include <string_view>
#include <vector>

class INavMsgDevice;
class INavMsgDeviceManager;

class TPseudoTerminal {
 public:
  TPseudoTerminal();
  ~TPseudoTerminal();
  TPseudoTerminal(const TPseudoTerminal&) = delete;
  TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

  // The slave's path; empty when no pseudo-terminal could be made.
  const std::string& Slave() const { return FSlave; }
  // The master's descriptor, non-blocking; -1 once closed.
  int Master() const { return FMaster; }
  // The device goes away: the slave side hangs up.
  void Close();

 private:
  int FMaster = -1;
  std::string FSlave;
};

// Lets the engine open these pseudo-terminals as serial ports.
void AllowPseudoTerminals(const std::vector<std::string>& Paths);

// The manager's port on Path, or nullptr.
INavMsgDevice* FindPort(const INavMsgDeviceManager& Manager, std::string_view Path);
