/*
 * Lists the languages of a mask as rows of a Qt list model. Each row has the language's own name,
 * a painted flag and the language number under LanguageRole. The constructor collects the numbers
 * 1..KvLanguageCount that InLanguages accepts, in ascending order. Rows index that vector, and
 * RowOfLanguage and LanguageOfRow convert between the two. Flags are painted again on each
 * request, not cached.
 */
#include "LanguageListModel.h"

#include "LanguageStrings.h"

#include <kvlib/base/KvLanguage.h>

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int FlagWidth = 24;
constexpr int FlagHeight = 16;

// Band edges come from the running weight total, so rounding never leaves a gap. Three equal bands
// over 16 pixels give 0..5, 5..10 and 10..16. Weights 1, 2, 1 give 0..4, 4..12 and 12..16.
void Stripes(QPainter& P, Qt::Orientation O, std::initializer_list<std::pair<QColor, int>> Bands) {
  int Total = 0;
  for (const auto& B : Bands) Total += B.second;
  int Pos = 0;
  // Horizontal bands lie one above another, so they divide the height; vertical bands divide the
  // width.
  const int Extent = O == Qt::Horizontal ? FlagHeight : FlagWidth;
  for (const auto& [Color, Weight] : Bands) {
    const int Next = Pos + Weight;
    const int A = Pos * Extent / Total, Z = Next * Extent / Total;
    if (O == Qt::Horizontal)
      P.fillRect(0, A, FlagWidth, Z - A, Color);
    else
      P.fillRect(A, 0, Z - A, FlagHeight, Color);
    Pos = Next;
  }
}

// The cross bars are 3 pixels wide, at x 7..9 and y 6..8, so the crossing sits left of centre.
void NordicCross(QPainter& P, QColor Field, QColor Cross) {
  P.fillRect(0, 0, FlagWidth, FlagHeight, Field);
  P.fillRect(7, 0, 3, FlagHeight, Cross);
  P.fillRect(0, 6, FlagWidth, 3, Cross);
}

// Our own simple drawings of the eight flags, in the order of the language numbers.
QPixmap Flag(int Language) {
  QPixmap Pix(FlagWidth, FlagHeight);
  // A number outside 1..8 keeps this white field, with only the border drawn below.
  Pix.fill(Qt::white);
  QPainter P(&Pix);
  switch (Language) {
    // The order of painting matters: white diagonals 4 wide, then thinner red ones on top, then
    // the white cross, 6 wide, under the red cross, 4 wide.
    case 1: {  // English: a simplified union flag
      P.fillRect(Pix.rect(), QColor(0x01, 0x21, 0x69));
      P.setRenderHint(QPainter::Antialiasing);
      P.setPen(QPen(Qt::white, 4));
      P.drawLine(0, 0, FlagWidth, FlagHeight);
      P.drawLine(0, FlagHeight, FlagWidth, 0);
      P.setPen(QPen(QColor(0xC8, 0x10, 0x2E), 1.5));
      P.drawLine(0, 0, FlagWidth, FlagHeight);
      P.drawLine(0, FlagHeight, FlagWidth, 0);
      P.fillRect(9, 0, 6, FlagHeight, Qt::white);
      P.fillRect(0, 5, FlagWidth, 6, Qt::white);
      P.fillRect(10, 0, 4, FlagHeight, QColor(0xC8, 0x10, 0x2E));
      P.fillRect(0, 6, FlagWidth, 4, QColor(0xC8, 0x10, 0x2E));
      break;
    }
    case 2: Stripes(P, Qt::Horizontal, {{QColor(0xAE, 0x1C, 0x28), 1}, {Qt::white, 1}, {QColor(0x21, 0x46, 0x8B), 1}}); break;
    case 3: Stripes(P, Qt::Horizontal, {{Qt::black, 1}, {QColor(0xDD, 0x00, 0x00), 1}, {QColor(0xFF, 0xCE, 0x00), 1}}); break;
    case 4: Stripes(P, Qt::Vertical, {{QColor(0x00, 0x23, 0x95), 1}, {Qt::white, 1}, {QColor(0xED, 0x29, 0x39), 1}}); break;
    case 5: Stripes(P, Qt::Horizontal, {{QColor(0xAA, 0x15, 0x1B), 1}, {QColor(0xF1, 0xBF, 0x00), 2}, {QColor(0xAA, 0x15, 0x1B), 1}}); break;
    case 6: Stripes(P, Qt::Vertical, {{QColor(0x00, 0x92, 0x46), 1}, {Qt::white, 1}, {QColor(0xCE, 0x2B, 0x37), 1}}); break;
    case 7: NordicCross(P, QColor(0xC8, 0x10, 0x2E), Qt::white); break;
    case 8: NordicCross(P, QColor(0x00, 0x6A, 0xA7), QColor(0xFE, 0xCC, 0x00)); break;
    default: break;
  }
  // Every flag gets a faint outline (alpha 60). Drawing at width-1 and height-1 keeps the
  // one-pixel outline inside the pixmap.
  P.setPen(QColor(0, 0, 0, 60));
  P.drawRect(0, 0, FlagWidth - 1, FlagHeight - 1);
  return Pix;
}

}  // namespace

QPixmap LanguageFlag(int Language) { return Flag(Language); }

// The rows are fixed here: a later change of the mask is not followed.
TLanguageListModel::TLanguageListModel(uint32_t Mask, QObject* Parent) : QAbstractListModel(Parent) {
  for (int L = 1; L <= KvLanguageCount; ++L)
    if (InLanguages(L, Mask)) FLanguages.push_back(L);
}

int TLanguageListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FLanguages.size());
}

QVariant TLanguageListModel::data(const QModelIndex& Index, int Role) const {
  // The range check keeps an index from another model, or a stale one, from reading outside
  // FLanguages.
  if (!Index.isValid() || Index.row() < 0 || Index.row() >= rowCount()) return {};
  const int Language = FLanguages[static_cast<size_t>(Index.row())];
  switch (Role) {
    case Qt::DisplayRole: return LanguageLocalName(Language);
    // The flag is painted anew for each decoration request.
    case Qt::DecorationRole: return QIcon(Flag(Language));
    case LanguageRole: return Language;
    default: return {};
  }
}

// Linear search over at most eight entries.
int TLanguageListModel::RowOfLanguage(int Language) const {
  for (size_t I = 0; I < FLanguages.size(); ++I)
    if (FLanguages[I] == Language) return static_cast<int>(I);
  return -1;
}

int TLanguageListModel::LanguageOfRow(int Row) const {
  // An out-of-range row gives 0, which is never a listed language, since listed numbers start at
  // 1.
  return Row >= 0 && Row < rowCount() ? FLanguages[static_cast<size_t>(Row)] : 0;
}
