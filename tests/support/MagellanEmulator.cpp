/*
 * Its thread reads the pseudo-terminal's master side into lines and gives each to Answer before
 * recording it. Answer confirms, queues a requested list or replies to the version request.
 * SendNext stops after each sentence while the handshake is on, until a confirmation carrying that
 * sentence's checksum releases it. FLock guards only the recorded lists; the queue and counters
 * are used on the thread alone.
 */
#include "MagellanEmulator.h"

#include <kvlib/devices/KvNMEA.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>

TMagellanEmulator::TMagellanEmulator(TOptions Options) : FOptions(std::move(Options)) {
  // Raw from the start: until the engine opens the line, the terminal would echo the positions.
  termios T{};
  if (FPty.Master() >= 0 && ::tcgetattr(FPty.Master(), &T) == 0) {
    ::cfmakeraw(&T);
    ::tcsetattr(FPty.Master(), TCSANOW, &T);
  }
  // Without a slave name no thread starts, and the destructor's join is skipped.
  if (!FPty.Slave().empty()) FThread = std::thread([this] { Run(); });
}

TMagellanEmulator::~TMagellanEmulator() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

std::vector<std::string> TMagellanEmulator::Sentences() const {
  std::lock_guard L(FLock);
  return FSentences;
}

std::vector<std::string> TMagellanEmulator::Answers() const {
  std::lock_guard L(FLock);
  return FAnswers;
}

void TMagellanEmulator::Write(const std::string& Line, bool Answer) {
  if (Answer) {
    std::lock_guard L(FLock);
    FAnswers.push_back(Line);
  }
  [[maybe_unused]] const ssize_t Written = ::write(FPty.Master(), Line.data(), Line.size());
}

void TMagellanEmulator::Heard(const std::string& Line) {
  Answer(Line);
  // Kept once answered, so that a test that saw it also sees its effect.
  std::lock_guard L(FLock);
  FSentences.push_back(Line);
}

void TMagellanEmulator::Answer(const std::string& Line) {
  if (FOptions.Silent) return;
  std::string_view Body;
  bool Checked = false;
  // Only decoded sentences that carried a checksum go further; the rest are ignored, uncounted.
  if (NMEASentenceBody(Line, Body, Checked) != TNMEAResult::Decoded || !Checked) return;
  if (Body == "PMGNCMD,HANDON") FHandshake = true;
  // HANDON itself becomes index 0, as FHandshake was set just above; the host's own confirmations
  // are never counted.
  if (FHandshake && Body.substr(0, 7) != "PMGNCSM") {
    const int Index = FCounted++;
    if (Index < FOptions.ConfirmSentences && Index != FOptions.UnconfirmedSentence) {
      // The confirmation repeats the two characters after the last '*': for "...*4A\r\n" it sends
      // PMGNCSM,4A.
      const std::string Sum = Line.substr(Line.rfind('*') + 1, 2);
      Write(NMEAMakeSentence("PMGNCSM," + (Index == FOptions.GarbledSentence ? std::string("00") : Sum)), true);
    }
  }
  if (Body == "PMGNCMD,HANDOFF") FHandshake = false;
  // A matching confirmation releases the queue head and sends the next; a mismatched one leaves
  // the head waiting.
  if (Body.substr(0, 8) == "PMGNCSM," && !FQueue.empty() &&
      Body.substr(8) == FQueue.front().substr(FQueue.front().rfind('*') + 1, 2)) {
    FQueue.erase(FQueue.begin());
    SendNext();
  }
  const std::vector<std::string>* Asked = Body == "PMGNCMD,WAYPOINT"  ? &FOptions.Waypoints
                                          : Body == "PMGNCMD,ROUTE"   ? &FOptions.Routes
                                          : Body == "PMGNCMD,TRACK,2" ? &FOptions.Track
                                                                      : nullptr;
  if (Asked) {
    FQueue = *Asked;
    // A new request replaces whatever was still queued, and END always comes last.
    FQueue.push_back(NMEAMakeSentence("PMGNCMD,END"));
    SendNext();
  }
  if (Body == "PMGNCMD,NMEAOFF") FPositions = false;
  if (Body == "PMGNCMD,NMEAON") FPositions = true;
  if (Body == "PMGNCMD,VERSION")
    Write(NMEAMakeSentence("PMGNVER," + FOptions.ProductID + "," + FOptions.Version + "," + FOptions.Name), true);
}

void TMagellanEmulator::SendNext() {
  while (!FQueue.empty()) {
    const int Index = FSent++;
    // Past SendSentences the queue is kept, but nothing more goes out.
    if (Index >= FOptions.SendSentences) return;
    Write(FQueue.front(), true);
    if (Index == FOptions.RepeatSentence) Write(FQueue.front(), true);
    // With the handshake on, the next waits for the host's confirmation of this one.
    if (FHandshake) return;
    FQueue.erase(FQueue.begin());
  }
}

void TMagellanEmulator::Run() {
  const std::string Position = "$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*06\r\n";
  std::string Line;
  auto Next = std::chrono::steady_clock::now();
  char Buffer[512];
  while (!FStop) {
    const ssize_t N = ::read(FPty.Master(), Buffer, sizeof Buffer);
    for (ssize_t I = 0; I < N; ++I) {
      Line += Buffer[I];
      if (Buffer[I] == '\n') {
        Heard(Line);
        Line.clear();
      }
    }
    // Next advances in fixed 20 ms steps, so positions that fell behind are sent on the following
    // loops until it catches up.
    if (FOptions.Chatter && FPositions && std::chrono::steady_clock::now() >= Next) {
      Write(Position, false);
      Next += std::chrono::milliseconds(20);
    }
    if (N <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
