#pragma once
// For tests of texts with numbers: sets the default QLocale for one scope and restores the
// previous one, so that a test's expected decimal separator does not depend on the machine.

#include <QLocale>

class TLocaleGuard {
public:
  explicit TLocaleGuard(const QLocale& L) { QLocale::setDefault(L); }
  ~TLocaleGuard() { QLocale::setDefault(FSaved); }
  TLocaleGuard(const TLocaleGuard&) = delete;
  TLocaleGuard& operator=(const TLocaleGuard&) = delete;

private:
  QLocale FSaved;
};
