/*
 * Splits each direction's bytes into lines in its own TDirection, drops the oldest stored line at
 * LineLimit, and calls that direction's callback after each line.
 */
#include "PortLog.h"

void TPortLog::Complete(TDirection& D, const std::function<void(TPortLog&)>& OnLine) {
  if (static_cast<int>(D.Lines.size()) >= LineLimit) D.Lines.pop_front();
  D.Lines.push_back(D.Line);
  D.Line.clear();
  if (OnLine) OnLine(*this);
}

void TPortLog::Add(TDirection& D, const uint8_t* Bytes, int32_t Count, const std::function<void(TPortLog&)>& OnLine) {
  for (int32_t I = 0; I < Count; ++I) {
    const uint8_t B = Bytes[I];
    if (B == 10) {
      // An LF right after a CR adds nothing, because the CR has already ended the line.
      if (D.Last != 13) D.Line += u'?';
    } else if (B == 13) {
      Complete(D, OnLine);
    } else if (B >= 32) {
      D.Line += QChar(B);
    } else {
      D.Line += u'?';
    }
    if (D.Line.size() >= MaxLineLength) Complete(D, OnLine);
    D.Last = B;
  }
}
