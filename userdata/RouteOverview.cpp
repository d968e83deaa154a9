#include "RouteOverview.h"

#include <core/KvFileIO.h>
#include <core/LanguageStrings.h>
#include <core/UserLocale.h>

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr TLanguageStrings TextPage = {"Page", "Pagina", "Seite", "Page", "Página", "Pagina", "Side", "Sida"};
constexpr TLanguageStrings TextOf = {"of", "van", "von", "sur", "de", "di", "af", "av"};
constexpr TLanguageStrings TextHarvexRoute = {"Harvex 4 Route", "Harvex 4 Route",   "Harvex 4 Route", "Harvex 4 Route",
                                              "Harvex 4 Ruta",  "Harvex 4 Rotta",   "Harvex 4 Rute",  "Harvex 4 Rutt"};

// Long enough for any route name a user types, short enough for every file system's 255 bytes
// with the time and the extension added in UTF-8.
constexpr int MaxNameLength = 120;

// Every part keeps at least this much paper on either side: a PDF file's own margins are none, and
// a column at the paper's edge is cut by the printer that prints the file.
constexpr double MinMarginCm = 1.5;

QString PlainFileName(const QString& Name) {
  QString Safe = MakeFileNameSafe(Name);
  for (QChar& C : Safe)
    if (C.category() == QChar::Other_Control || C.category() == QChar::Other_Format) C = u'_';
  // A leading dot would hide the file (or, alone, name the folder itself or its parent).
  while (!Safe.isEmpty() && (Safe.front() == u'.' || Safe.front().isSpace())) Safe.remove(0, 1);
  Safe = Safe.left(MaxNameLength).trimmed();
  return Safe;
}

// The language's long time pattern without its time zone: the time is the printing computer's own,
// and Spanish ("H:mm:ss (t)") would put brackets inside the footer's. The patterns of the eight
// languages quote no text, so a "t" is always the zone.
QString LongTimeWithoutZone(const QLocale& Locale) {
  static const QRegularExpression Zone(QStringLiteral("\\s*\\(?t+\\)?"));
  return Locale.timeFormat(QLocale::LongFormat).remove(Zone).trimmed();
}

}  // namespace

QString RouteOverviewFileName(const QString& Folder, const QString& RouteName, const QDateTime& Time,
                              const QString& Extension) {
  QString Name = PlainFileName(RouteName);
  if (Name.isEmpty()) Name = LangStr(TextHarvexRoute);
  const QString Stamp = Time.toString(QStringLiteral("(dd-MM-yyyy hh.mm.ss)"));
  const QDir Dir(Folder);
  const QString Path = QDir::cleanPath(Dir.absoluteFilePath(Name + u' ' + Stamp + Extension));
  // The name holds no separator, so this only guards against a mistake above.
  const QString Base = QDir::cleanPath(Dir.absolutePath());
  if (!Path.startsWith(Base + u'/') || Path.mid(Base.size() + 1).contains(u'/'))
    return QDir::cleanPath(Dir.absoluteFilePath(LangStr(TextHarvexRoute) + u' ' + Stamp + Extension));
  return Path;
}

int RoutePrintWidth(const TRoutePaper& Paper, double LeftCm, double RightCm) {
  // nearbyint rounds in the default mode, to nearest with ties to even.
  return Paper.PhysicalWidth - int(std::nearbyint((LeftCm + RightCm) / 2.54 * Paper.DpiX));
}

TRouteSplit SplitRouteColumns(const std::vector<TRoutePrintColumn>& Columns, const TRoutePaper& Paper) {
  TRouteSplit Split;
  const double Left = std::max(Paper.PhysLeft, MinMarginCm);
  const double Right = std::max(Paper.PhysRight, MinMarginCm);
  const int Width = RoutePrintWidth(Paper, Left, Right);
  // A column wider than the paper between the margins fits no part at all.
  for (const TRoutePrintColumn& C : Columns)
    if (C.Width > Width) {
      Split.TooWideColumn = C.Column;
      return Split;
    }
  Split.Parts.push_back({{}, Left, Right});
  int Used = 0;
  for (const TRoutePrintColumn& C : Columns) {
    if (Used + C.Width > Width && !Split.Parts.back().Columns.empty()) {
      Split.Parts.push_back({{}, Left, Right});
      Used = 0;
    }
    Used += C.Width;
    Split.Parts.back().Columns.push_back(C.Column);
  }
  return Split;
}

QString RoutePartLetter(int Part, int PartCount) {
  if (PartCount <= 1 || Part < 1 || Part > 26) return {};
  return QString(QChar(u'a' + (Part - 1)));
}

QStringList RouteFooterHtml(const TRouteFooter& F) {
  QStringList Lines = {QStringLiteral("<html>"), QStringLiteral("<head>"), QStringLiteral("\t<title>footer</title>"),
                       QString(), QStringLiteral("\t<style type=\"text/css\">"), QStringLiteral("\t<!--")};
  struct TRule {
    const char* Selector;
    std::vector<const char*> Declarations;
  };
  const TRule Rules[] = {
      {"body", {"font-family: tahoma;", "font-size: 8pt;", "background: #fff;", "margin: 0px;"}},
      {".date", {"float: left;", "vertical-align: bottom;"}},
      {".page", {"float: right;", "text-align: right;", "vertical-align: bottom;", "width: 100%;"}},
      {".page-sub-right", {"float: right;", "vertical-align: bottom;"}},
      {".page-sub-left", {"float: left;", "vertical-align: bottom;"}},
      {".page-sub-right div, .page-sub-left div",
       {"background: #808080;", "color: #fff;", "font-size: 7pt;", "font-weight: bold;", "line-height: 10pt;",
        "margin: 0px 5px;", "text-align: center;", "width: 10pt;"}},
  };
  for (const TRule& Rule : Rules) {
    Lines << QStringLiteral("    ") + QString::fromLatin1(Rule.Selector) << QStringLiteral("    {");
    for (const char* D : Rule.Declarations) Lines << QStringLiteral("      ") + QString::fromLatin1(D);
    Lines << QStringLiteral("    }");
    if (&Rule != &Rules[std::size(Rules) - 1]) Lines << QString();
  }
  Lines << QStringLiteral("\t-->") << QStringLiteral("\t</style>") << QStringLiteral("</head>") << QString()
        << QStringLiteral("<body>");
  if (F.Part > 1)
    Lines << QStringLiteral("  <div class=\"page-sub-left\">") << QStringLiteral("    <div class=\"page-sub\">«</div>")
          << QStringLiteral("  </div>");
  if (F.Part == 1) {
    // Written as the user's language writes it, as "Page" beside it: the system's locale may be of
    // another language.
    const QLocale Locale = UserLocale();
    Lines << QStringLiteral("  <div class=\"date\">")
          << QStringLiteral("    ") + (Locale.toString(F.PrintTime.date(), QLocale::LongFormat) + QStringLiteral(" (") +
                                       Locale.toString(F.PrintTime.time(), LongTimeWithoutZone(Locale)) + u')')
                                          .toHtmlEscaped()
          << QStringLiteral("  </div>");
  }
  if (F.Part < F.PartCount)
    Lines << QStringLiteral("  <div class=\"page-sub-right\">") << QStringLiteral("    <div>»</div>")
          << QStringLiteral("  </div>");
  QString Page = QStringLiteral("    ") + LangStr(TextPage) + u' ' + QString::number(F.NumPage) +
                 RoutePartLetter(F.Part, F.PartCount);
  if (F.TotalPages > 1) Page += u' ' + LangStr(TextOf) + u' ' + QString::number(F.TotalPages);
  Lines << QStringLiteral("  <div class=\"page\">") << Page << QStringLiteral("  </div>") << QStringLiteral("</body>");
  return Lines;
}
