#pragma once
// The text log of one monitored port: received and sent bytes assembled into display lines (a CR
// ends a line, an LF not after a CR and any control byte show as "?", a line ends after 126
// characters), the newest LineLimit lines of each direction kept. Bytes 128..255 are taken as
// Latin-1 characters. The device is borrowed and only compared, never called. UI thread.

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>

class INavMsgDevice;

class TPortLog {
 public:
  static constexpr int LineLimit = 1000;
  static constexpr int MaxLineLength = 126;

  explicit TPortLog(INavMsgDevice* Device) : FDevice(Device) {}

  void AddInputBytes(const uint8_t* Bytes, int32_t Count) { Add(FInput, Bytes, Count, OnInputLine); }
  void AddOutputBytes(const uint8_t* Bytes, int32_t Count) { Add(FOutput, Bytes, Count, OnOutputLine); }

  INavMsgDevice* Device() const { return FDevice; }
  const std::deque<QString>& InputLines() const { return FInput.Lines; }
  const std::deque<QString>& OutputLines() const { return FOutput.Lines; }
  // The line being assembled.
  const QString& PendingInput() const { return FInput.Line; }
  void ClearInputLines() { FInput.Lines.clear(); }

  // After a line was completed and stored.
  std::function<void(TPortLog&)> OnInputLine;
  std::function<void(TPortLog&)> OnOutputLine;

 private:
  struct TDirection {
    QString Line;
    uint8_t Last = 0;
    std::deque<QString> Lines;
  };
  void Add(TDirection& D, const uint8_t* Bytes, int32_t Count, const std::function<void(TPortLog&)>& OnLine);
  void Complete(TDirection& D, const std::function<void(TPortLog&)>& OnLine);

  INavMsgDevice* FDevice;
  TDirection FInput;
  TDirection FOutput;
};
