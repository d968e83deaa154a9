#pragma once
// Small helpers shared by the tests of core/.

#include <kvlib/base/KvException.h>

#include <QString>

// The message of the Exception that Call throws, or "<no error>".
template <class F>
QString ErrorOf(F&& Call) {
  try {
    Call();
  } catch (const Exception& E) {
    return E.Message();
  }
  return QStringLiteral("<no error>");
}
