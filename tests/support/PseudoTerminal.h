#pragma once
// A pseudo-terminal standing in for a serial device: the test works the master side, the engine
// opens the slave as a serial port once the port table's setting allows it.

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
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

// A receiver on a pseudo-terminal that talks at one baud rate (termios speed, such as B4800) with
// one stop bit: while the line is set so, it sends a position and a proprietary Garmin sentence
// every 40 ms; at any other setting the noise a wrong rate gives. It talks on a thread of its own.
class TNMEATalker {
 public:
  explicit TNMEATalker(unsigned Speed);
  ~TNMEATalker();
  TNMEATalker(const TNMEATalker&) = delete;
  TNMEATalker& operator=(const TNMEATalker&) = delete;
  const std::string& Slave() const { return FPty.Slave(); }

 private:
  void Talk();

  unsigned FSpeed;
  TPseudoTerminal FPty;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// An NMEA receiver whose user sends its waypoints and routes: each Send writes the sentences as
// they are (CR LF included) on the master side, from the test's thread.
class TNMEASender {
 public:
  const std::string& Slave() const { return FPty.Slave(); }
  // Fails the running test when the line does not take them whole.
  void Send(std::string_view Sentences);

 private:
  TPseudoTerminal FPty;
};

// Lets the engine open these pseudo-terminals as serial ports.
void AllowPseudoTerminals(const std::vector<std::string>& Paths);

// The manager's port on Path, or nullptr.
INavMsgDevice* FindPort(const INavMsgDeviceManager& Manager, std::string_view Path);
