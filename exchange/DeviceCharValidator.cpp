/*
 * Checks each character of a device name edit's text against the device's character rules, mapping
 * it in place.
 */
#include "DeviceCharValidator.h"

#include <kvlib/devices/KvNavMsgDeviceTables.h>

TDeviceCharValidator::TDeviceCharValidator(const TNavMsgCharRules* Rules, QObject* Parent)
    : QValidator(Parent), FRules(Rules) {}

QValidator::State TDeviceCharValidator::validate(QString& Input, int&) const {
  QString Mapped;
  for (const QChar C : Input) {
    // Control characters pass unmapped.
    if (C.unicode() < 32) {
      Mapped += C;
      continue;
    }
    const char32_t M = NavMsgMapChar(FRules, C.unicode());
    // A zero mapping means the device lacks the character, and the whole input is refused.
    if (M == 0) return Invalid;
    Mapped += QChar(static_cast<char16_t>(M));
  }
  Input = Mapped;
  return Acceptable;
}
