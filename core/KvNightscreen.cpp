/*
 * Keeps the interface pictures in step with the night screen. Each registered image, image list,
 * button and label gets a record in one process-wide state. Switching on saves the day picture and
 * shows a converted copy. Switching off puts the day picture back. A colour change converts the
 * saved day picture again, so conversions never stack. The listener that NightScreenAttach
 * installs sends each event through the record vectors, and NightScreenFinalize restores every
 * record before it unbinds. The conversion routines hand 24- and 32-bit pixels to the engine and
 * take other colour formats through one it knows and back.
 */
#include "KvNightscreen.h"

#include "KvBmp.h"
#include "KvImage.h"
#include "KvImageList.h"
#include "KvNightColors.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Image is a QPointer, so a destroyed image reads as null and its record can be dropped. Watch is
// the PictureChanged connection, which Release disconnects. Sign selects the sign conversion.
struct TImageRecord {
  QPointer<TImage> Image;
  QImage DayCopy;  // the day picture while night view is on; null while off (the image shows it)
  bool On = false;
  bool Sign = false;
  QMetaObject::Connection Watch;

  const TImage* Object() const { return Image; }
  bool IsOn() const { return On; }
  void Release() { QObject::disconnect(Watch); }
};

// There is no separate on flag: the list counts as on exactly while Copy holds the day pictures.
struct TListRecord {
  QPointer<TImageList> List;
  std::unique_ptr<TImageList> Copy;  // the day pictures while night view is on; null while off

  const TImageList* Object() const { return List; }
  bool IsOn() const { return Copy != nullptr; }
  void Release() {}
};

// A widget shown with a night copy of its day picture: a button's icon, a label's pixmap.
template <class TWidget, class TDay>
struct TWidgetRecord {
  QPointer<TWidget> Widget;
  bool Sign = true;
  TDay Day;  // while night view is on; null while off (the widget shows it)
  bool On = false;

  const TWidget* Object() const { return Widget; }
  bool IsOn() const { return On; }
  void Release() {}
};
using TButtonRecord = TWidgetRecord<QAbstractButton, QIcon>;
using TLabelRecord = TWidgetRecord<QLabel, QPixmap>;

struct TNightState {
  INightScreen* Screen = nullptr;
  std::vector<TImageRecord> Images;
  std::vector<TListRecord> Lists;
  std::vector<TButtonRecord> Buttons;
  std::vector<TLabelRecord> Labels;
  // Show sets this around its own SetPicture. Without it, OnPictureChanged would take the night
  // picture just written for the new day copy.
  bool Writing = false;  // we are setting a picture ourselves: not the form's new day picture
};

// A function-local static, created on first use and shared by every routine in this file.
TNightState& State() {
  static TNightState S;
  return S;
}

void Show(TImage& Image, const QImage& Picture) {
  State().Writing = true;
  Image.SetPicture(Picture);
  State().Writing = false;
}

// Picture is taken by value, so the caller's day copy stays untouched and only the returned copy
// is converted.
QImage NightPicture(INightScreen* Screen, QImage Picture, bool Sign) {
  if (Sign)
    NightScreenConvertSign(Screen, Picture);
  else
    NightScreenConvertPNG(Screen, Picture);
  return Picture;
}

void ShowNight(INightScreen* Screen, TImageRecord& R) { Show(*R.Image, NightPicture(Screen, R.DayCopy, R.Sign)); }

void SwitchOn(INightScreen* Screen, TImageRecord& R) {
  // The day picture must be saved before the night one is shown, because showing it overwrites the
  // image's picture.
  R.DayCopy = R.Image->Picture();
  R.On = true;
  ShowNight(Screen, R);
}

void SwitchOff(TImageRecord& R) {
  Show(*R.Image, R.DayCopy);
  R.DayCopy = QImage();
  R.On = false;
}

void SwitchOn(INightScreen* Screen, TListRecord& R) {
  // The copy takes the list's size and day pictures. The list itself is then refilled with night
  // versions converted from that copy.
  R.Copy = std::make_unique<TImageList>(R.List->Width(), R.List->Height(), nullptr);
  R.Copy->Assign(*R.List);
  NightScreenConvertImageList(Screen, *R.List, *R.Copy);
}

void SwitchOff(TListRecord& R) {
  R.List->Assign(*R.Copy);
  R.Copy.reset();
}

// Converts from the saved day pictures, not from the list's current night ones, so a colour change
// does not darken twice.
void ShowNight(INightScreen* Screen, TListRecord& R) { NightScreenConvertImageList(Screen, *R.List, *R.Copy); }

// Every size of Day, each converted.
QIcon NightOf(INightScreen* Screen, const QIcon& Day, bool Sign, const QAbstractButton& Button) {
  // An icon with no fixed sizes, such as a scalable one, reports none. The button's icon size is
  // then used so the night icon has at least one pixmap.
  QList<QSize> Sizes = Day.availableSizes();
  if (Sizes.isEmpty()) Sizes.append(Button.iconSize());
  QIcon Night;
  for (const QSize& Size : Sizes)
    Night.addPixmap(QPixmap::fromImage(NightPicture(Screen, Day.pixmap(Size).toImage(), Sign)));
  return Night;
}

QPixmap NightOf(INightScreen* Screen, const QPixmap& Day, bool Sign, const QLabel&) {
  return QPixmap::fromImage(NightPicture(Screen, Day.toImage(), Sign));
}

QIcon DayOf(const QAbstractButton& Button) { return Button.icon(); }
QPixmap DayOf(const QLabel& Label) { return Label.pixmap(); }
void Put(QAbstractButton& Button, const QIcon& Icon) { Button.setIcon(Icon); }
void Put(QLabel& Label, const QPixmap& Pixmap) { Label.setPixmap(Pixmap); }

template <class TWidget, class TDay>
void ShowNight(INightScreen* Screen, TWidgetRecord<TWidget, TDay>& R) {
  Put(*R.Widget, NightOf(Screen, R.Day, R.Sign, *R.Widget));
}

template <class TWidget, class TDay>
void SwitchOn(INightScreen* Screen, TWidgetRecord<TWidget, TDay>& R) {
  R.Day = DayOf(*R.Widget);
  R.On = true;
  ShowNight(Screen, R);
}

template <class TWidget, class TDay>
void SwitchOff(TWidgetRecord<TWidget, TDay>& R) {
  Put(*R.Widget, R.Day);
  R.Day = TDay();
  R.On = false;
}

template <class TWidget, class TDay>
void RegisterWidget(INightScreen* Screen, std::vector<TWidgetRecord<TWidget, TDay>>& Records, TWidget* Widget,
                    bool Sign) {
  if (!Screen || !Widget) return;
  // The record starts off. It is switched on at once only while night view is active.
  Records.push_back({Widget, Sign, TDay(), false});
  if (Screen->IsActive()) SwitchOn(Screen, Records.back());
}

// Switches the last record of Obj off (the day picture comes back) and drops it; records of
// destroyed objects (Obj nullptr) are dropped without touching them.
template <class TRecord, class TObject>
void RemoveRecord(std::vector<TRecord>& Records, const TObject* Obj) {
  // Searches from the end, so of duplicate registrations the last one goes, and only one per call.
  // A null Obj matches records whose object is gone; these are never switched off, since there is
  // nothing to restore into.
  for (size_t I = Records.size(); I-- > 0;) {
    TRecord& R = Records[I];
    if (R.Object() != Obj) continue;
    if (Obj && R.IsOn()) SwitchOff(R);
    R.Release();
    Records.erase(Records.begin() + static_cast<std::ptrdiff_t>(I));
    return;
  }
}

void OnPictureChanged(TImage* Image) {
  TNightState& S = State();
  if (S.Writing || !S.Screen) return;
  for (auto It = S.Images.rbegin(); It != S.Images.rend(); ++It) {
    if (It->Image != Image) continue;
    // While off, the image itself shows the day picture, so there is nothing to update.
    if (It->On) {
      It->DayCopy = Image->Picture();
      ShowNight(S.Screen, *It);
    }
    return;
  }
}

// Forgets the records of destroyed objects, then follows Event from the last record to the first.
template <class TRecord>
void Follow(std::vector<TRecord>& Records, INightScreen* Sender, int32_t Event) {
  // Records of destroyed objects are erased first, so no switch below dereferences a null pointer.
  std::erase_if(Records, [](const TRecord& R) { return R.Object() == nullptr; });
  for (size_t I = Records.size(); I-- > 0;) {
    TRecord& R = Records[I];
    if (Event == KvNightSwitchedOn && !R.IsOn())
      SwitchOn(Sender, R);
    else if (Event == KvNightSwitchedOff && R.IsOn())
      SwitchOff(R);
    else if (Event == KvNightColorsChanged && R.IsOn())
      ShowNight(Sender, R);
  }
}

// Image lists first, then images, buttons and labels.
void NightScreenListener(void*, INightScreen* Sender, int32_t Event) {
  TNightState& S = State();
  // Every vector receives every event, in a fixed order.
  Follow(S.Lists, Sender, Event);
  Follow(S.Images, Sender, Event);
  Follow(S.Buttons, Sender, Event);
  Follow(S.Labels, Sender, Event);
}

// Converts in place through the engine's pixel routines; false when the format has no kind.
bool ConvertByKind(INightScreen* Screen, QImage& Picture) {
  TBitmapDesc Desc;
  DescribeBitmap(Desc, Picture);
  // Only the 24- and 32-bit pixel kinds reach the engine. Any other kind returns false and leaves
  // the picture unchanged.
  if (Desc.PixelKind == KvPixel24) {
    Screen->ConvertPixels24(Picture.bits(), Desc);
    return true;
  }
  if (Desc.PixelKind == KvPixel32 || Desc.PixelKind == KvPixel32Premultiplied) {
    Screen->ConvertPixels32(Picture.bits(), Desc);
    return true;
  }
  return false;
}

// Converts through a format the engine knows and back, so the picture keeps its format.
void ConvertVia(INightScreen* Screen, QImage& Picture, QImage::Format Via) {
  const QImage::Format Own = Picture.format();
  QImage Work = Picture.convertToFormat(Via);
  // If the conversion to Via fails or the engine has no kind for it, Picture keeps its original
  // pixels.
  if (Work.isNull() || !ConvertByKind(Screen, Work)) return;
  Picture = Work.convertToFormat(Own);
}

// Formats without colour channels to convert. NightScreenConvertPNG leaves these as they are.
bool IsGreyOrPalette(QImage::Format F) {
  return F == QImage::Format_Indexed8 || F == QImage::Format_Grayscale8 || F == QImage::Format_Grayscale16 ||
         F == QImage::Format_Mono || F == QImage::Format_MonoLSB || F == QImage::Format_Alpha8;
}

}  // namespace

INightScreen* NightScreen() { return State().Screen; }

bool NightScreenInitialize() {
  // The engine exports its night screen by name; the look-up finds it only when the program was
  // linked to export the symbol (the link option of the kvlib target), else night view is absent.
  void* Symbol = dlsym(RTLD_DEFAULT, "GetNightScreen");
  // Attaching nullptr still ends any earlier binding.
  if (!Symbol) {
    NightScreenAttach(nullptr);
    return false;
  }
  NightScreenAttach(reinterpret_cast<TGetNightScreenProc>(Symbol)());
  return true;
}

void NightScreenAttach(INightScreen* Screen) {
  // Ends any previous binding first, so re-attaching leaves no old listener, records or registered
  // colours behind.
  NightScreenFinalize();
  if (!Screen) return;
  State().Screen = Screen;
  Screen->AddListener(NightScreenListener, nullptr);
  RegisterNightColors(*Screen);
}

void NightScreenFinalize() {
  TNightState& S = State();
  INightScreen* Screen = S.Screen;
  // Each loop removes the last record until its vector is empty. Live objects get their day
  // pictures back; records of destroyed objects are just dropped.
  if (!Screen) return;
  while (!S.Images.empty()) RemoveRecord(S.Images, S.Images.back().Object());
  while (!S.Lists.empty()) RemoveRecord(S.Lists, S.Lists.back().Object());
  while (!S.Buttons.empty()) RemoveRecord(S.Buttons, S.Buttons.back().Object());
  while (!S.Labels.empty()) RemoveRecord(S.Labels, S.Labels.back().Object());
  // The colour table and listener go only after the pictures are restored.
  UnregisterNightColors(*Screen);
  Screen->RemoveListener(NightScreenListener, nullptr);
  S.Screen = nullptr;
}

void NightScreenConvertBitmap(INightScreen* Screen, QImage& Bitmap) {
  if (!Screen || Bitmap.isNull()) return;
  if (Bitmap.format() == QImage::Format_RGB888) {
    ConvertVia(Screen, Bitmap, QImage::Format_BGR888);
    return;
  }
  // A format with no pixel kind stays unconverted, because ConvertByKind returns false.
  ConvertByKind(Screen, Bitmap);
}

void NightScreenConvertPNG(INightScreen* Screen, QImage& Png) {
  if (!Screen || Png.isNull() || IsGreyOrPalette(Png.format())) return;
  if (Png.format() == QImage::Format_RGB888) {
    ConvertVia(Screen, Png, QImage::Format_BGR888);
    return;
  }
  // Colour formats without a kind, such as a 16-bit one, are converted as ARGB32 and then turned
  // back into their own format.
  if (!ConvertByKind(Screen, Png)) ConvertVia(Screen, Png, QImage::Format_ARGB32);
}

void NightScreenConvertSign(INightScreen* Screen, QImage& Sign) {
  if (!Screen || Sign.isNull()) return;
  NightScreenConvertPNG(Screen, Sign);
  const QImage::Format Own = Sign.format();
  // The work copy is ARGB32 so that every pixel reads as one QRgb.
  QImage Work = Sign.convertToFormat(QImage::Format_ARGB32);
  // Night colours are shades of one hue with red the largest part, so red orders them.
  int Lightest = 0;
  for (int Y = 0; Y < Work.height(); ++Y) {
    const auto* Row = reinterpret_cast<const QRgb*>(Work.constScanLine(Y));
    for (int X = 0; X < Work.width(); ++X)
      if (qAlpha(Row[X]) > 0) Lightest = std::max(Lightest, qRed(Row[X]));
  }
  // A sign with no visible red is left as the PNG conversion made it. This also avoids dividing by
  // zero below.
  if (Lightest == 0) return;
  for (int Y = 0; Y < Work.height(); ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Work.scanLine(Y));
    for (int X = 0; X < Work.width(); ++X) {
      const QRgb P = Row[X];
      const int Red = std::min(qRed(P), Lightest);  // a transparent pixel may be lighter
      // Each channel is scaled by Red/Lightest. With Lightest 200, the pixel (100,20,10) becomes
      // (50,10,5), while a pixel whose red is 200 keeps its value.
      Row[X] = qRgba(qRed(P) * Red / Lightest, qGreen(P) * Red / Lightest, qBlue(P) * Red / Lightest, qAlpha(P));
    }
  }
  Sign = Work.convertToFormat(Own);
}

void NightScreenConvertImageList(INightScreen* Screen, TImageList& Dest, const TImageList& Source) {
  if (!Screen) return;
  std::vector<QImage> Night;
  Night.reserve(static_cast<size_t>(Source.Count()));
  for (int I = 0; I < Source.Count(); ++I) {
    // Each picture becomes ARGB32 so the engine sees a 32-bit kind. Null pictures are kept so that
    // indices still match Source.
    QImage Picture = Source.Image(I).convertToFormat(QImage::Format_ARGB32);
    if (!Picture.isNull()) ConvertByKind(Screen, Picture);
    Night.push_back(std::move(Picture));
  }
  // Replaces Dest's size and all its pictures at once.
  Dest.SetImages(Source.Width(), Source.Height(), std::move(Night));
}

void RegisterNightScreenImage(INightScreen* Screen, TImage* Image, bool Sign) {
  TNightState& S = State();
  if (!Screen || !Image) return;
  TImageRecord R;
  R.Image = Image;
  R.Sign = Sign;
  // Using Image as the connection context means the connection ends when Image is destroyed.
  R.Watch = QObject::connect(Image, &TImage::PictureChanged, Image, [Image] { OnPictureChanged(Image); });
  S.Images.push_back(std::move(R));
  // back() refers to the record just moved into the vector, since push_back may have reallocated
  // it.
  if (Screen->IsActive()) SwitchOn(Screen, S.Images.back());
}

void UnregisterNightScreenImage(INightScreen* Screen, TImage* Image) {
  TNightState& S = State();
  if (!Screen || !Image) return;
  RemoveRecord(S.Images, Image);
}

void RegisterNightScreenImageList(INightScreen* Screen, TImageList* List) {
  TNightState& S = State();
  if (!Screen || !List) return;
  S.Lists.push_back({List, nullptr});
  if (Screen->IsActive()) SwitchOn(Screen, S.Lists.back());
}

void UnregisterNightScreenImageList(INightScreen* Screen, TImageList* List) {
  TNightState& S = State();
  if (!Screen || !List) return;
  RemoveRecord(S.Lists, List);
}

void RegisterNightScreenButton(INightScreen* Screen, QAbstractButton* Button) {
  RegisterWidget(Screen, State().Buttons, Button, true);
}

void UnregisterNightScreenButton(INightScreen* Screen, QAbstractButton* Button) {
  if (!Screen || !Button) return;
  RemoveRecord(State().Buttons, Button);
}

void RegisterNightScreenLabel(INightScreen* Screen, QLabel* Label, bool Sign) {
  RegisterWidget(Screen, State().Labels, Label, Sign);
}

void UnregisterNightScreenLabel(INightScreen* Screen, QLabel* Label) {
  if (!Screen || !Label) return;
  RemoveRecord(State().Labels, Label);
}
