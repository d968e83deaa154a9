#pragma once
// A Magellan receiver on a pseudo-terminal, speaking the maker's NMEA-style serial protocol as a
// receiver does, so that any host can talk to it: it answers the version request with a product
// number of the maker's receivers, turns the handshake on and off when told, and while it is on
// confirms each sentence it hears with the sentence's checksum (or lets one go unconfirmed once,
// confirms one with a wrong checksum once, or falls silent). It sends its waypoints, routes and
// track when asked: with the handshake on one sentence per confirmation, with it off all at once,
// expecting none. It keeps every sentence it received, and may talk positions in between as a
// navigating receiver does, until told to stop them. It talks on a thread of its own.

#include "PseudoTerminal.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TMagellanEmulator {
 public:
  struct TOptions {
    std::string ProductID = "24";  // the 315/320 series
    std::string Version = "3.02";
    std::string Name = "MAGELLAN 315";
    // Sentences heard while the handshake is on are counted from 0, the handshake command itself
    // being sentence 0.
    int UnconfirmedSentence = -1;    // heard but not confirmed the first time
    int GarbledSentence = -1;        // confirmed with a wrong checksum the first time
    int ConfirmSentences = 1 << 30;  // confirmed at all; silent afterwards
    bool Silent = false;             // not even the version request is answered
    bool Chatter = false;            // a position sentence every 20 ms, until "PMGNCMD,NMEAOFF"
    // What it sends when asked, whole sentences; with the handshake on each waits for the host's
    // confirmation. "$PMGNCMD,END" closes each kind.
    std::vector<std::string> Waypoints, Routes, Track;
    int RepeatSentence = -1;      // the sent sentence (counted from 0) sent twice, as if unconfirmed
    int SendSentences = 1 << 30;  // sent at all; silent afterwards
  };

  explicit TMagellanEmulator(TOptions Options);
  ~TMagellanEmulator();
  TMagellanEmulator(const TMagellanEmulator&) = delete;
  TMagellanEmulator& operator=(const TMagellanEmulator&) = delete;

  const std::string& Slave() const { return FPty.Slave(); }
  // Every line received, CR LF kept.
  std::vector<std::string> Sentences() const;
  // Every line it sent, its positions left out.
  std::vector<std::string> Answers() const;
  bool Handshake() const { return FHandshake; }

 private:
  void Run();
  void Heard(const std::string& Line);
  void Answer(const std::string& Line);
  void Write(const std::string& Line, bool Answer);

  TOptions FOptions;
  TPseudoTerminal FPty;
  mutable std::mutex FLock;
  std::vector<std::string> FSentences;
  std::vector<std::string> FAnswers;
  std::atomic<bool> FHandshake{false};
  int FCounted = 0;
  std::vector<std::string> FQueue;  // what it sends, the first waiting for its confirmation
  int FSent = 0;
  std::atomic<bool> FPositions{true};  // talks positions (with Chatter)
  void SendNext();
  std::atomic<bool> FStop{false};
  std::thread FThread;
};
