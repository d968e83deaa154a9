#pragma once
// Texts of the GPS transfer pages with numbered places: "%0:s", "%1:s" ... take the arguments in
// order, wherever each language puts them.

#include <QString>
#include <QStringList>

inline QString FormatPositional(QString Format, const QStringList& Args) {
  for (int I = 0; I < Args.size(); ++I) Format.replace(QStringLiteral("%%1:s").arg(I), Args[I]);
  return Format;
}
