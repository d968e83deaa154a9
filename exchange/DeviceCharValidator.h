#pragma once
// The key filter of the edits of device names: every character typed or pasted becomes the one
// the device uses for it (NavMsgMapChar); a character the device does not have is refused. The
// rules are borrowed and must outlive the validator. UI thread.

#include <QValidator>

struct TNavMsgCharRules;

class TDeviceCharValidator final : public QValidator {
  Q_OBJECT
 public:
  TDeviceCharValidator(const TNavMsgCharRules* Rules, QObject* Parent);
  State validate(QString& Input, int& Pos) const override;

 private:
  const TNavMsgCharRules* FRules;
};
