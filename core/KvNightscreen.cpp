#include "KvNightscreen.h"

#include "KvBmp.h"
#include "KvImage.h"
#include "KvImageList.h"
#include "KvNightColors.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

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

struct TListRecord {
  QPointer<TImageList> List;
  std::unique_ptr<TImageList> Copy;  // the day pictures while night view is on; null while off

  const TImageList* Object() const { return List; }
  bool IsOn() const { return Copy != nullptr; }
  void Release() {}
};

struct TButtonRecord {
  QPointer<QAbstractButton> Button;
  QIcon DayIcon;  // while night view is on; null while off (the button shows it)
  bool On = false;

  const QAbstractButton* Object() const { return Button; }
  bool IsOn() const { return On; }
  void Release() {}
};

struct TNightState {
  INightScreen* Screen = nullptr;
  std::vector<TImageRecord> Images;
  std::vector<TListRecord> Lists;
  std::vector<TButtonRecord> Buttons;
  bool Writing = false;  // we are setting a picture ourselves: not the form's new day picture
};

TNightState& State() {
  static TNightState S;
  return S;
}

void Show(TImage& Image, const QImage& Picture) {
  State().Writing = true;
  Image.SetPicture(Picture);
  State().Writing = false;
}

void ShowNight(INightScreen* Screen, TImageRecord& R) {
  QImage Shown = R.DayCopy;
  if (R.Sign)
    NightScreenConvertSign(Screen, Shown);
  else
    NightScreenConvertPNG(Screen, Shown);
  Show(*R.Image, Shown);
}

void SwitchOn(INightScreen* Screen, TImageRecord& R) {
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
  R.Copy = std::make_unique<TImageList>(R.List->Width(), R.List->Height(), nullptr);
  R.Copy->Assign(*R.List);
  NightScreenConvertImageList(Screen, *R.List, *R.Copy);
}

void SwitchOff(TListRecord& R) {
  R.List->Assign(*R.Copy);
  R.Copy.reset();
}

// Every size of Day, each converted as a sign.
QIcon NightSignIcon(INightScreen* Screen, const QIcon& Day, QSize Fallback) {
  QList<QSize> Sizes = Day.availableSizes();
  if (Sizes.isEmpty()) Sizes.append(Fallback);
  QIcon Night;
  for (const QSize& Size : Sizes) {
    QImage Picture = Day.pixmap(Size).toImage();
    NightScreenConvertSign(Screen, Picture);
    Night.addPixmap(QPixmap::fromImage(Picture));
  }
  return Night;
}

void ShowNight(INightScreen* Screen, TButtonRecord& R) {
  R.Button->setIcon(NightSignIcon(Screen, R.DayIcon, R.Button->iconSize()));
}

void SwitchOn(INightScreen* Screen, TButtonRecord& R) {
  R.DayIcon = R.Button->icon();
  R.On = true;
  ShowNight(Screen, R);
}

void SwitchOff(TButtonRecord& R) {
  R.Button->setIcon(R.DayIcon);
  R.DayIcon = QIcon();
  R.On = false;
}

// Switches the last record of Obj off (the day picture comes back) and drops it; records of
// destroyed objects (Obj nullptr) are dropped without touching them.
template <class TRecord, class TObject>
void RemoveRecord(std::vector<TRecord>& Records, const TObject* Obj) {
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
    if (It->On) {
      It->DayCopy = Image->Picture();
      ShowNight(S.Screen, *It);
    }
    return;
  }
}

// Image lists first, then images, then buttons, each from the last registered to the first.
void NightScreenListener(void*, INightScreen* Sender, int32_t Event) {
  TNightState& S = State();
  std::erase_if(S.Lists, [](const TListRecord& R) { return R.List.isNull(); });
  std::erase_if(S.Images, [](const TImageRecord& R) { return R.Image.isNull(); });
  std::erase_if(S.Buttons, [](const TButtonRecord& R) { return R.Button.isNull(); });
  for (size_t I = S.Lists.size(); I-- > 0;) {
    TListRecord& R = S.Lists[I];
    if (Event == KvNightSwitchedOn && !R.Copy)
      SwitchOn(Sender, R);
    else if (Event == KvNightSwitchedOff && R.Copy)
      SwitchOff(R);
    else if (Event == KvNightColorsChanged && R.Copy)
      NightScreenConvertImageList(Sender, *R.List, *R.Copy);
  }
  for (size_t I = S.Images.size(); I-- > 0;) {
    TImageRecord& R = S.Images[I];
    if (Event == KvNightSwitchedOn && !R.On)
      SwitchOn(Sender, R);
    else if (Event == KvNightSwitchedOff && R.On)
      SwitchOff(R);
    else if (Event == KvNightColorsChanged && R.On)
      ShowNight(Sender, R);
  }
  for (size_t I = S.Buttons.size(); I-- > 0;) {
    TButtonRecord& R = S.Buttons[I];
    if (Event == KvNightSwitchedOn && !R.On)
      SwitchOn(Sender, R);
    else if (Event == KvNightSwitchedOff && R.On)
      SwitchOff(R);
    else if (Event == KvNightColorsChanged && R.On)
      ShowNight(Sender, R);
  }
}

// Converts in place through the engine's pixel routines; false when the format has no kind.
bool ConvertByKind(INightScreen* Screen, QImage& Picture) {
  TBitmapDesc Desc;
  DescribeBitmap(Desc, Picture);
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
  if (Work.isNull() || !ConvertByKind(Screen, Work)) return;
  Picture = Work.convertToFormat(Own);
}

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
  if (!Symbol) {
    NightScreenAttach(nullptr);
    return false;
  }
  NightScreenAttach(reinterpret_cast<TGetNightScreenProc>(Symbol)());
  return true;
}

void NightScreenAttach(INightScreen* Screen) {
  NightScreenFinalize();
  if (!Screen) return;
  State().Screen = Screen;
  Screen->AddListener(NightScreenListener, nullptr);
  RegisterNightColors(*Screen);
}

void NightScreenFinalize() {
  TNightState& S = State();
  INightScreen* Screen = S.Screen;
  if (!Screen) return;
  while (!S.Images.empty()) RemoveRecord(S.Images, S.Images.back().Object());
  while (!S.Lists.empty()) RemoveRecord(S.Lists, S.Lists.back().Object());
  while (!S.Buttons.empty()) RemoveRecord(S.Buttons, S.Buttons.back().Object());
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
  ConvertByKind(Screen, Bitmap);
}

void NightScreenConvertPNG(INightScreen* Screen, QImage& Png) {
  if (!Screen || Png.isNull() || IsGreyOrPalette(Png.format())) return;
  if (Png.format() == QImage::Format_RGB888) {
    ConvertVia(Screen, Png, QImage::Format_BGR888);
    return;
  }
  if (!ConvertByKind(Screen, Png)) ConvertVia(Screen, Png, QImage::Format_ARGB32);
}

void NightScreenConvertSign(INightScreen* Screen, QImage& Sign) {
  if (!Screen || Sign.isNull()) return;
  NightScreenConvertPNG(Screen, Sign);
  const QImage::Format Own = Sign.format();
  QImage Work = Sign.convertToFormat(QImage::Format_ARGB32);
  // Night colours are shades of one hue with red the largest part, so red orders them.
  int Lightest = 0;
  for (int Y = 0; Y < Work.height(); ++Y) {
    const auto* Row = reinterpret_cast<const QRgb*>(Work.constScanLine(Y));
    for (int X = 0; X < Work.width(); ++X)
      if (qAlpha(Row[X]) > 0) Lightest = std::max(Lightest, qRed(Row[X]));
  }
  if (Lightest == 0) return;
  for (int Y = 0; Y < Work.height(); ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Work.scanLine(Y));
    for (int X = 0; X < Work.width(); ++X) {
      const QRgb P = Row[X];
      const int Red = std::min(qRed(P), Lightest);  // a transparent pixel may be lighter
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
    QImage Picture = Source.Image(I).convertToFormat(QImage::Format_ARGB32);
    if (!Picture.isNull()) ConvertByKind(Screen, Picture);
    Night.push_back(std::move(Picture));
  }
  Dest.SetImages(Source.Width(), Source.Height(), std::move(Night));
}

void RegisterNightScreenImage(INightScreen* Screen, TImage* Image, bool Sign) {
  TNightState& S = State();
  if (!Screen || !Image) return;
  TImageRecord R;
  R.Image = Image;
  R.Sign = Sign;
  R.Watch = QObject::connect(Image, &TImage::PictureChanged, Image, [Image] { OnPictureChanged(Image); });
  S.Images.push_back(std::move(R));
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
  TNightState& S = State();
  if (!Screen || !Button) return;
  S.Buttons.push_back({Button, QIcon(), false});
  if (Screen->IsActive()) SwitchOn(Screen, S.Buttons.back());
}

void UnregisterNightScreenButton(INightScreen* Screen, QAbstractButton* Button) {
  TNightState& S = State();
  if (!Screen || !Button) return;
  RemoveRecord(S.Buttons, Button);
}
