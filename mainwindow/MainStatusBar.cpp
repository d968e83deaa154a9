/*
 * Builds the status bar as one label per panel and draws its book and speaker pictures at run time
 * into an image list that night view may recolour. When that list changes, the stored picture
 * numbers and the logbook warning colour are applied again. Callers then push state in: the cursor
 * text is cut to fit its fixed-width panel, date and time are shown in local time with the UTC
 * offset, and the logbook's name gets a picture and a warning colour. Progress drives a small bar
 * inside its panel, and a message panel stretches over the width left over.
 */
#include "MainStatusBar.h"

#include <core/KvImageList.h>
#include <core/KvLibNavigation.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <navigation/FraRouteTools.h>
#include <navigation/FraTrackInfo.h>

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStatusBar>

namespace {

const TLanguageStrings TextDate = {"Date", "Datum", "Datum", "Date", "Fecha", "Data", "Dato", "Datum"};
const TLanguageStrings TextTime = {"Time", "Tijd", "Zeit", "Heure", "Hora", "Ora", "Tid", "Tid"};
const TLanguageStrings TextNoLogbook = {"No logbook", "Geen logboek", "Kein Logbuch", "Aucun journal de bord",
                                        "Sin cuaderno de bitácora", "Nessun giornale di bordo", "Ingen logbog",
                                        "Ingen loggbok"};

// Widths at 96 dots per inch; Qt's logical pixels are those already.
constexpr int PanelWidths[TMainStatusBar::PanelCount] = {235, 20, 130, 160, 175, 150, 100};
constexpr int PictureSize = 16;

// A transparent, premultiplied ARGB canvas, so the anti-aliased edges of the drawings blend into
// whatever lies behind them.
QImage NewPicture() {
  QImage I(PictureSize, PictureSize, QImage::Format_ARGB32_Premultiplied);
  I.fill(Qt::transparent);
  return I;
}

// A closed book; Mark 0 none, 1 a green dot (logging), 2 an orange bar (open, not logging),
// 3 a red stroke across (none open).
QImage BookPicture(int Mark) {
  QImage I = NewPicture();
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  // Only the "none open" mark turns the blue cover grey.
  const QColor Cover = Mark == 3 ? QColor(0x90, 0x90, 0x90) : QColor(0x1F, 0x4E, 0x8C);
  P.setPen(QPen(Cover.darker(130), 1));
  P.setBrush(Cover);
  P.drawRoundedRect(QRectF(2.5, 1.5, 10, 13), 1.5, 1.5);
  P.setPen(QPen(QColor(0xF4, 0xF0, 0xE0), 1.5));
  P.drawLine(QPointF(5, 2.5), QPointF(5, 13.5));
  switch (Mark) {
    case 1:
      P.setPen(QPen(Qt::white, 1));
      P.setBrush(QColor(0x1E, 0xA0, 0x3C));
      P.drawEllipse(QRectF(9.5, 9.5, 6, 6));
      break;
    case 2:
      P.setPen(Qt::NoPen);
      P.setBrush(QColor(0xE8, 0x8A, 0x00));
      P.drawRect(QRectF(9.5, 10, 2, 5.5));
      P.drawRect(QRectF(13, 10, 2, 5.5));
      break;
    case 3:
      P.setPen(QPen(QColor(0xD0, 0x20, 0x20), 2));
      P.drawLine(QPointF(2, 14), QPointF(14, 2));
      break;
    default:
      break;
  }
  return I;
}

QImage SpeakerPicture(bool On) {
  QImage I = NewPicture();
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  QPainterPath Body;
  Body.moveTo(1.5, 6);
  Body.lineTo(4.5, 6);
  Body.lineTo(8.5, 2.5);
  Body.lineTo(8.5, 13.5);
  Body.lineTo(4.5, 10);
  Body.lineTo(1.5, 10);
  Body.closeSubpath();
  P.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  P.setBrush(QColor(0x50, 0x50, 0x50));
  P.drawPath(Body);
  P.setBrush(Qt::NoBrush);
  if (On) {
    P.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1.3));
    // Qt counts arc angles in sixteenths of a degree. Start -60° with span 120° gives an arc from
    // 60° below to 60° above the horizontal, opening to the right like a sound wave.
    P.drawArc(QRectF(6.5, 5, 5, 6), -60 * 16, 120 * 16);
    P.drawArc(QRectF(6, 2.5, 8.5, 11), -60 * 16, 120 * 16);
  } else {
    // Sound off is drawn as a red cross to the right of the speaker body.
    P.setPen(QPen(QColor(0xD0, 0x20, 0x20), 1.6));
    P.drawLine(QPointF(10.5, 5.5), QPointF(14.5, 10.5));
    P.drawLine(QPointF(14.5, 5.5), QPointF(10.5, 10.5));
  }
  return I;
}

// The place of a picture number in the status bar's own list.
int PictureIndex(int Image) {
  // These positions must match the order of the list passed to SetImages in the constructor: books
  // for marks 1, 2 and 3, then speaker on and off. Any other number, ImageNone included, gives -1
  // and so an empty pixmap.
  switch (Image) {
    case TMainStatusBar::ImageLogging: return 0;
    case TMainStatusBar::ImageNotLogging: return 1;
    case TMainStatusBar::ImageNoLogbook: return 2;
    case TMainStatusBar::ImageSoundOn: return 3;
    case TMainStatusBar::ImageSoundOff: return 4;
    default: return -1;
  }
}

// The low byte is red, the next is green and the third is blue. Any high byte is dropped.
QColor ToQColor(TColor C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

}  // namespace

QString StatusUTCSuffix(int32_t Minutes) { return TFrameTrackInfo::UTCOffsetText(Minutes); }

QString StatusDateText(TDateTime Local) {
  const QDateTime T = DateTimeToQDateTime(Local);
  // The system's date pattern, its month names in the user's language.
  return LangStr(TextDate) + QStringLiteral(": ") + DateTimeText(T, FormatSettingsLocal().ShortDateFormat);
}

QString StatusTimeText(TDateTime Local, int32_t UTCOffset) {
  const QDateTime T = DateTimeToQDateTime(Local);
  // The long time format may name a time zone; the text names the offset itself.
  QString Pattern = FormatSettingsLocal().LongTimeFormat;
  // Removes every 't', Qt's time-zone letter, and trims, so "HH:mm:ss t" becomes "HH:mm:ss". The
  // offset is then added as text after "(UTC".
  Pattern.remove(u't');
  return LangStr(TextTime) + QStringLiteral(": ") + T.time().toString(Pattern.trimmed()) + QStringLiteral(" (UTC") +
         StatusUTCSuffix(UTCOffset) + u')';
}

// Parented to the status bar, so this object is deleted with it.
TMainStatusBar::TMainStatusBar(QStatusBar* Bar, INightScreen* Night) : QObject(Bar), FNight(Night) {
  Bar->setObjectName(QStringLiteral("StatusBar"));
  FPictures = new TImageList(PictureSize, PictureSize, this);
  FPictures->SetImages(PictureSize, PictureSize,
                       {BookPicture(1), BookPicture(2), BookPicture(3), SpeakerPicture(true), SpeakerPicture(false)});
  for (int I = 0; I < PanelCount; ++I) {
    auto* Label = new QLabel(Bar);
    Label->setObjectName(QStringLiteral("StatusPanel%1").arg(I));
    Label->setMinimumWidth(PanelWidths[I]);
    Label->setTextFormat(Qt::PlainText);
    // Only the message panel gets stretch 1, so it takes whatever width is left, while the others
    // keep their minimum widths.
    Bar->addWidget(Label, I == PanelMessage ? 1 : 0);
    FPanels[size_t(I)] = Label;
  }
  // The position text is cut to the panel rather than widening it as the mouse moves.
  FPanels[PanelCursor]->setFixedWidth(PanelWidths[PanelCursor]);
  FPanels[PanelSound]->setFixedWidth(PanelWidths[PanelSound]);
  FPanels[PanelSound]->setAlignment(Qt::AlignCenter);
  // The logbook's picture stands in front of its text.
  FLogbookPicture = new QLabel(FPanels[PanelLogbook]);
  FLogbookPicture->setObjectName(QStringLiteral("StatusLogbookPicture"));
  FLogbookPicture->setGeometry(2, 0, PictureSize, PictureSize + 4);
  // The picture sits at x 2 and is 16 wide. An indent of 16 + 6 = 22 starts the text past it.
  FPanels[PanelLogbook]->setIndent(PictureSize + 6);
  FProgressBar = new QProgressBar(FPanels[PanelProgress]);
  FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  FProgressBar->setTextVisible(false);
  // The bar fills its panel with 2 px spare on each side and stays hidden until Progress gets a
  // position short of its maximum.
  FProgressBar->setGeometry(2, 3, PanelWidths[PanelProgress] - 4, 12);
  FProgressBar->hide();
  // Night view can rewrite the warning colour and the pictures only while they are registered. The
  // destructor unregisters both.
  if (FNight) {
    FNight->RegisterColor(FColorStatusWarning);
    RegisterNightScreenImageList(FNight, FPictures);
  }
  // A recoloured list has to be copied onto the labels again, because they hold pixmaps taken from
  // it earlier.
  connect(FPictures, &TImageList::Changed, this, &TMainStatusBar::RefreshImages);
  SetImage(PanelLogbook, ImageNoLogbook);
  FImages[6] = ImageNone;
}

TMainStatusBar::~TMainStatusBar() {
  if (FNight) {
    UnregisterNightScreenImageList(FNight, FPictures);
    FNight->UnregisterColor(FColorStatusWarning);
  }
}

// Every panel's number is stored, but only the sound and logbook panels show a picture. The pixmap
// is copied from the list at each call.
void TMainStatusBar::SetImage(int Panel, int Image) {
  FImages[size_t(Panel)] = Image;
  const int Index = PictureIndex(Image);
  const QPixmap Picture = Index < 0 ? QPixmap() : QPixmap::fromImage(FPictures->Image(Index));
  if (Panel == PanelSound)
    FPanels[size_t(Panel)]->setPixmap(Picture);
  else if (Panel == PanelLogbook)
    FLogbookPicture->setPixmap(Picture);
}

void TMainStatusBar::RefreshImages() {
  SetImage(PanelSound, FImages[PanelSound]);
  SetImage(PanelLogbook, FImages[PanelLogbook]);
  // The warning colour was rewritten with the pictures.
  ApplyLogbookColor();
}

void TMainStatusBar::SetCursorText(const QString& Text) {
  FCursorText = Text;
  ApplyCursorText();
}

// Room is the width less both margins and 4 px of slack, floored at 0. For example, a 100 px label
// with margin 2 gets 92 px.
void TMainStatusBar::ApplyCursorText() {
  QLabel* Label = FPanels[PanelCursor];
  const int Room = Label->width() - 2 * Label->margin() - 4;
  Label->setText(Label->fontMetrics().elidedText(FCursorText, Qt::ElideRight, std::max(Room, 0)));
  // The full text goes into the tooltip only when eliding cut it.
  Label->setToolTip(Label->text() == FCursorText ? QString() : FCursorText);
}

void TMainStatusBar::UpdateSoundPanel(bool Enabled) { SetImage(PanelSound, Enabled ? ImageSoundOn : ImageSoundOff); }

void TMainStatusBar::UpdateDateTimePanels(TDateTime UTC, int32_t UTCOffset) {
  // The offset is in minutes and TDateTime counts days, so the offset divides by 1440. An offset
  // of 120 adds about 0.083 of a day.
  const TDateTime Local = UTC + UTCOffset / 1440.0;
  FPanels[PanelDate]->setText(StatusDateText(Local));
  FPanels[PanelTime]->setText(StatusTimeText(Local, UTCOffset));
}

void TMainStatusBar::UpdateLogbookPanel(const INavLogbook* Logbook) {
  // With no logbook the panel shows the red-stroke book and the warning colour. An open logbook
  // that is started gets the green dot and no warning, and one that is not started gets the orange
  // bars and the warning.
  int Image = ImageNoLogbook;
  QString Text = LangStr(TextNoLogbook);
  bool Warning = true;
  if (Logbook) {
    Text = GetNavLogbookName(Logbook);
    Warning = !Logbook->IsStarted();
    Image = Warning ? ImageNotLogging : ImageLogging;
  }
  // Kept so that RefreshImages can apply the colour again after night view rewrites it.
  FWarning = Warning;
  FPanels[PanelLogbook]->setText(Text);
  SetImage(PanelLogbook, Image);
  ApplyLogbookColor();
}

void TMainStatusBar::ApplyLogbookColor() {
  QLabel* Label = FPanels[PanelLogbook];
  // The normal colour is the window text of the palette, which night view sets itself.
  FLogbookColor = FWarning ? FColorStatusWarning : TColor(0x80000008);  // clWindowText
  // Starting from the parent's palette at each call means that clearing the warning also drops the
  // earlier warning colour.
  QPalette Palette = Label->parentWidget()->palette();
  if (FWarning) Palette.setColor(QPalette::WindowText, ToQColor(FColorStatusWarning));
  Label->setPalette(Palette);
}

void TMainStatusBar::Progress(int32_t Maximum, int32_t Position) {
  // A negative maximum counts as 0, and the position is held inside 0 to maximum. Progress(100,
  // 40) shows 40 %. Equal values, such as Progress(100, 100) or Progress(0, 0), hide the bar.
  FProgressBar->setMaximum(std::max(Maximum, 0));
  FProgressBar->setValue(std::clamp(Position, 0, std::max(Maximum, 0)));
  FProgressBar->setVisible(Maximum != Position);
}

void TMainStatusBar::ShowMessage(const QString& Text) {
  FPanels[PanelMessage]->setText(Text);
  // The tooltip keeps the whole message readable when the label is too narrow for it.
  FPanels[PanelMessage]->setToolTip(Text);
}
