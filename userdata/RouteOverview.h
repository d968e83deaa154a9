#pragma once
// The parts of the route overview that need no window: where a saved overview goes, how the
// chosen columns are split over printed parts, and the footer page of a printed page. Pure
// functions; lengths in centimetres and printer pixels as named.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// The file of a saved overview in Folder: the route's name made a plain file name ("Harvex 4
// Route" for an empty one), the local time "(dd-MM-yyyy hh.mm.ss)" and ".html". Separators,
// control characters, leading dots and blanks never reach the file system, the name is capped, and
// the result lies inside Folder.
QString RouteOverviewFileName(const QString& Folder, const QString& RouteName, const QDateTime& Time,
                              const QString& Extension = QStringLiteral(".html"));

// The paper as the printer reports it: unprintable left and right margins (cm), the whole paper
// width (printer pixels) and the printer's horizontal resolution.
struct TRoutePaper {
  double PhysLeft = 0;
  double PhysRight = 0;
  int PhysicalWidth = 0;
  int DpiX = 0;
};

struct TRoutePrintPart {
  std::vector<int> Columns;
  double Left = 0;  // cm
  double Right = 0;
  bool operator==(const TRoutePrintPart&) const = default;
};

struct TRouteSplit {
  std::vector<TRoutePrintPart> Parts;
  int TooWideColumn = -1;  // the first column that fits no part (nothing is printed then)
};

// Printer pixels between the margins, rounded to nearest with ties to even.
int RoutePrintWidth(const TRoutePaper& Paper, double LeftCm, double RightCm);

// Columns with their printed widths (printer pixels), in printed order. Every part keeps at least
// 1.5 cm, and at least the printer's own margin, on each side; a column that does not fit opens
// the next part.
struct TRoutePrintColumn {
  int Column = 0;
  int Width = 0;
};
TRouteSplit SplitRouteColumns(const std::vector<TRoutePrintColumn>& Columns, const TRoutePaper& Paper);

// "a".."z" for the parts of a print of several parts; "" for a print of one part and beyond "z".
QString RoutePartLetter(int Part, int PartCount);

// The footer page of printed page NumPage of Part (1-based) of PartCount.
struct TRouteFooter {
  int Part = 1;
  int PartCount = 1;
  int NumPage = 1;
  int TotalPages = 1;
  QDateTime PrintTime;
};
QStringList RouteFooterHtml(const TRouteFooter& Footer);
