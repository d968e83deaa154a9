#include <core/KvImage.h>
#include <core/KvImageList.h>
#include <core/KvMsgBox.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>

#include "support/TestSupport.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace {

QImage Fixture(const char* Name) {
  QImage I(TestDataPath(QStringLiteral("graphics/") + QLatin1String(Name)));
  EXPECT_FALSE(I.isNull()) << Name;
  return I;
}

// Every colour of the table with its day value, in the table's order.
std::array<TColor, 16> TableColors() {
  return {AlarmColorLight(), AlarmColor(),      LogbookListGreen(), LogbookListRed(),
          NavPanelColor1(),  NavPanelColor2(),  NavPanelColor3(),   NavPanelColor4(),
          GPSStatusColor1(), GPSStatusColor2(), RouteListGreen(),   RouteListRed(),
          XTEBarColor1(),    XTEBarColor2(),    XTEBarColor3(),     XTEBarColor4()};
}
constexpr std::array<TColor, 16> DayTable = {0x00E0E0FF, 0x000000FF, 0x00007F00, 0x0000007F, 0x007D6464, 0x00CFAFAF,
                                             0x00FEE6E6, 0x00F1D9D9, 0x000000FF, 0x00000000, 0x00007F00, 0x0000007F,
                                             0x00000000, 0x00CFCFCF, 0x000000FF, 0x00FFFFFF};

// The night form of a straight $AARRGGBB pixel at intensity I, alpha kept.
uint32_t Night(uint32_t Pixel, float I) { return KvNightColorOf(Pixel, I); }

class TNightscreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine()->SetActive(false);
    Engine()->SetMaxIntensity(0.6f);
    Engine()->SetMinIntensity(0.03f);
    Engine()->SetIntensity(0.5f);
    NightScreenAttach(Engine());
  }
  void TearDown() override {
    NightScreenFinalize();
    Engine()->SetActive(false);
  }
  static INightScreen* Engine() { return GetNightScreen(); }
};

TEST_F(TNightscreenTest, DayNightDayRestoresColoursPicturesAndListsExactly) {
  TImage Argb, Palette, Rgb;
  const QImage DayArgb = Fixture("rgba.png"), DayPalette = Fixture("palette8.bmp"), DayRgb = Fixture("rgb24.bmp");
  Argb.SetPicture(DayArgb);
  Palette.SetPicture(DayPalette);
  Rgb.SetPicture(DayRgb);
  TImageList List(2, 2, nullptr);
  List.Add(DayArgb);
  List.Add(DayRgb);
  List.Add(DayPalette);
  RegisterNightScreenImage(NightScreen(), &Argb);
  RegisterNightScreenImage(NightScreen(), &Palette);
  RegisterNightScreenImage(NightScreen(), &Rgb);
  RegisterNightScreenImageList(NightScreen(), &List);
  EXPECT_EQ(TableColors(), DayTable);

  Engine()->SetActive(true);
  EXPECT_EQ(AlarmColor(), 0x00000526u);  // clRed at 0.5: luma 76 -> red 38, green 5
  EXPECT_EQ(Argb.Picture().pixel(1, 0), Night(DayArgb.pixel(1, 0), 0.5f));
  EXPECT_EQ(qAlpha(Argb.Picture().pixel(0, 1)), 0);  // alpha untouched
  EXPECT_EQ(Rgb.Picture().pixel(0, 0), Night(0xFFFF0000, 0.5f));
  EXPECT_EQ(Palette.Picture(), DayPalette);  // 8-bit pictures stay as they are
  EXPECT_EQ(Palette.Picture().format(), QImage::Format_Indexed8);
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List.Image(2).pixel(0, 0), Night(0xFFFF0000, 0.5f));  // lists convert every picture

  Engine()->SetIntensity(Engine()->GetIntensity() * 1.5f);
  Engine()->SetIntensity(Engine()->GetIntensity() / 1.5f / 1.5f);
  const float I = Engine()->GetIntensity();
  EXPECT_EQ(Rgb.Picture().pixel(1, 1), Night(0xFF0A141E, I));
  EXPECT_EQ(List.Image(0).pixel(1, 1), Night(DayArgb.pixel(1, 1), I));
  EXPECT_EQ(XTEBarColor4(), Engine()->ConvertColor(0x00FFFFFF));

  Engine()->SetActive(false);
  EXPECT_EQ(TableColors(), DayTable);
  EXPECT_EQ(Argb.Picture(), DayArgb);
  EXPECT_EQ(Argb.Picture().format(), DayArgb.format());
  EXPECT_EQ(Palette.Picture(), DayPalette);
  EXPECT_EQ(Rgb.Picture(), DayRgb);
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List.Image(0), DayArgb);
  EXPECT_EQ(List.Image(1), DayRgb);
  EXPECT_EQ(List.Image(2), DayPalette);

  UnregisterNightScreenImageList(NightScreen(), &List);
  UnregisterNightScreenImage(NightScreen(), &Rgb);
  UnregisterNightScreenImage(NightScreen(), &Palette);
  UnregisterNightScreenImage(NightScreen(), &Argb);
}

TEST_F(TNightscreenTest, RegisteringWhileOnConvertsAtOnceAndUnregisteringRestores) {
  Engine()->SetActive(true);
  const QImage Day = Fixture("rgb.png");
  TImage Image;
  Image.SetPicture(Day);
  RegisterNightScreenImage(NightScreen(), &Image);
  EXPECT_EQ(Image.Picture().pixel(0, 0), Night(0xFFFF0000, 0.5f));
  TImageList List(2, 2, nullptr);
  List.Add(Day);
  int Changes = 0;
  QObject::connect(&List, &TImageList::Changed, &List, [&Changes] { ++Changes; });
  RegisterNightScreenImageList(NightScreen(), &List);
  EXPECT_EQ(Changes, 1);  // one refresh of the views for the whole list
  EXPECT_EQ(List.Image(0).pixel(0, 1), Night(0xFF0000FF, 0.5f));

  UnregisterNightScreenImage(NightScreen(), &Image);
  UnregisterNightScreenImageList(NightScreen(), &List);
  EXPECT_EQ(Image.Picture(), Day);
  EXPECT_EQ(List.Image(0), Day);
  UnregisterNightScreenImage(NightScreen(), &Image);  // not registered: ignored
  Engine()->SetActive(false);
  Engine()->SetActive(true);
  EXPECT_EQ(Image.Picture(), Day);
}

TEST_F(TNightscreenTest, ConvertPNGWithAndWithoutAlpha) {
  Engine()->SetActive(true);
  QImage Rgb = Fixture("rgb.png"), Rgba = Fixture("rgba.png");
  const QImage DayRgba = Rgba;
  NightScreenConvertPNG(NightScreen(), Rgb);
  NightScreenConvertPNG(NightScreen(), Rgba);
  const std::array<uint32_t, 4> RgbDay = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0A141E};
  const std::array<uint32_t, 4> RgbaDay = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xC80A141E};
  for (int I = 0; I < 4; ++I) {
    const int X = I % 2, Y = I / 2;
    EXPECT_EQ(Rgb.pixel(X, Y), Night(RgbDay[I], 0.5f)) << I;
    EXPECT_EQ(qAlpha(Rgba.pixel(X, Y)), qAlpha(RgbaDay[I])) << I;
  }
  // Straight alpha: the visible pixels carry exactly the night colour.
  EXPECT_EQ(Rgba.pixel(0, 0), Night(0xFFFF0000, 0.5f));
  EXPECT_EQ(Rgba.pixel(1, 0), Night(0x8000FF00, 0.5f));
  EXPECT_EQ(Rgba.format(), DayRgba.format());
  // Grey and palette pictures stay as they are.
  for (const char* Name : {"grey.png", "palette.png"}) {
    QImage P = Fixture(Name);
    const QImage Before = P;
    NightScreenConvertPNG(NightScreen(), P);
    EXPECT_EQ(P, Before) << Name;
  }
  // A 24-bit picture in R, G, B byte order keeps its format.
  QImage Rgb888 = Fixture("rgb.png").convertToFormat(QImage::Format_RGB888);
  NightScreenConvertBitmap(NightScreen(), Rgb888);
  EXPECT_EQ(Rgb888.format(), QImage::Format_RGB888);
  EXPECT_EQ(Rgb888.pixel(1, 1), Night(0xFF0A141E, 0.5f));
}

TEST_F(TNightscreenTest, APictureTheFormReplacesAtNightBecomesTheDayPicture) {
  TImage Image;
  Image.SetPicture(Fixture("rgb.png"));
  RegisterNightScreenImage(NightScreen(), &Image);
  Engine()->SetActive(true);
  const QImage NewDay = Fixture("rgb24.bmp").mirrored(true, false);
  Image.SetPicture(NewDay);
  EXPECT_EQ(Image.Picture().pixel(0, 0), Night(NewDay.pixel(0, 0), 0.5f));
  Engine()->SetActive(false);
  EXPECT_EQ(Image.Picture(), NewDay);
  UnregisterNightScreenImage(NightScreen(), &Image);
}

TEST_F(TNightscreenTest, AnImageDestroyedWhileRegisteredIsForgotten) {
  auto Image = std::make_unique<TImage>();
  Image->SetPicture(Fixture("rgb.png"));
  RegisterNightScreenImage(NightScreen(), Image.get());
  auto List = std::make_unique<TImageList>(2, 2, nullptr);
  RegisterNightScreenImageList(NightScreen(), List.get());
  Image.reset();
  List.reset();
  Engine()->SetActive(true);
  Engine()->SetIntensity(0.2f);
  Engine()->SetActive(false);
  SUCCEED();  // reaching here without touching the dead objects is the point
}

TEST_F(TNightscreenTest, WithoutANightScreenNothingIsRegistered) {
  NightScreenAttach(nullptr);
  EXPECT_EQ(NightScreen(), nullptr);
  TImage Image;
  const QImage Day = Fixture("rgb.png");
  Image.SetPicture(Day);
  RegisterNightScreenImage(NightScreen(), &Image);
  Engine()->SetActive(true);
  EXPECT_EQ(Image.Picture(), Day);
  EXPECT_EQ(TableColors(), DayTable);
  QImage P = Day;
  NightScreenConvertPNG(NightScreen(), P);
  EXPECT_EQ(P, Day);
}

TEST_F(TNightscreenTest, FinalizeGivesTheDayPicturesBack) {
  TImage Image;
  const QImage Day = Fixture("rgb.png");
  Image.SetPicture(Day);
  RegisterNightScreenImage(NightScreen(), &Image);
  Engine()->SetActive(true);
  NightScreenFinalize();
  EXPECT_EQ(Image.Picture(), Day);
  EXPECT_EQ(TableColors(), DayTable);
}

TEST_F(TNightscreenTest, MessageIconsFollowNightView) {
  QImage Day, AtNight;
  LoadMessageIcon(mtWarning, true, 32, Day);
  ASSERT_FALSE(Day.isNull());
  Engine()->SetActive(true);
  LoadMessageIcon(mtWarning, true, 32, AtNight);
  ASSERT_EQ(AtNight.size(), Day.size());
  QImage Expected = Day;
  NightScreenConvertSign(NightScreen(), Expected);
  EXPECT_EQ(AtNight, Expected);
  EXPECT_NE(AtNight, Day);
  for (int Y = 0; Y < Day.height(); ++Y)
    for (int X = 0; X < Day.width(); ++X) ASSERT_EQ(qAlpha(AtNight.pixel(X, Y)), qAlpha(Day.pixel(X, Y)));
}

// A message icon shown in a form (an information strip, a warning beside a field) is registered
// as a sign: by night it looks as in a message dialog, whether night view came before or after the
// form, and it is converted once.
TEST_F(TNightscreenTest, ARegisteredSignIsShownAsAMessageDialogShowsIt) {
  QImage Day, InDialog;
  LoadMessageIcon(mtInformation, true, 16, Day, false);
  ASSERT_FALSE(Day.isNull());
  Engine()->SetActive(true);
  LoadMessageIcon(mtInformation, true, 16, InDialog);
  QImage Unconverted;
  LoadMessageIcon(mtInformation, true, 16, Unconverted, false);
  EXPECT_EQ(Unconverted, Day) << "the day picture, whatever the view";
  for (const bool OnFirst : {false, true}) {
    SCOPED_TRACE(OnFirst ? "registered at night" : "registered by day");
    Engine()->SetActive(OnFirst);
    TImage Image;
    Image.SetPicture(Day);
    RegisterNightScreenImage(NightScreen(), &Image, true);
    Engine()->SetActive(true);
    EXPECT_EQ(Image.Picture(), InDialog);
    Engine()->SetActive(false);
    EXPECT_EQ(Image.Picture(), Day);
    UnregisterNightScreenImage(NightScreen(), &Image);
  }
}

// A button's icon registered as a sign: every size converted as a sign, again at a new intensity,
// the day icon back when night view goes off, whether night view came before or after the button.
TEST_F(TNightscreenTest, ARegisteredButtonShowsItsIconAsASign) {
  QImage Small, Large;
  LoadMessageIcon(mtInformation, true, 16, Small, false);
  LoadMessageIcon(mtInformation, true, 32, Large, false);
  QIcon Day;
  Day.addPixmap(QPixmap::fromImage(Small));
  Day.addPixmap(QPixmap::fromImage(Large));
  // As the icon hands its pictures out.
  Small = Day.pixmap(QSize(16, 16)).toImage();
  Large = Day.pixmap(QSize(32, 32)).toImage();
  const auto SignOf = [](const QImage& Picture) {
    QImage Sign = Picture;
    NightScreenConvertSign(NightScreen(), Sign);
    return Sign;
  };
  const auto Shown = [](const QToolButton& B, int Size) {
    return B.icon().pixmap(QSize(Size, Size)).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  for (const bool OnFirst : {false, true}) {
    SCOPED_TRACE(OnFirst ? "registered at night" : "registered by day");
    Engine()->SetActive(OnFirst);
    QToolButton Button;
    Button.setIcon(Day);
    RegisterNightScreenButton(NightScreen(), &Button);
    Engine()->SetActive(true);
    EXPECT_EQ(Shown(Button, 16), SignOf(Small).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(Shown(Button, 32), SignOf(Large).convertToFormat(QImage::Format_ARGB32));
    Engine()->SetIntensity(0.25f);
    EXPECT_EQ(Shown(Button, 32), SignOf(Large).convertToFormat(QImage::Format_ARGB32));
    Engine()->SetIntensity(0.5f);
    Engine()->SetActive(false);
    EXPECT_EQ(Button.icon().cacheKey(), Day.cacheKey());
    UnregisterNightScreenButton(NightScreen(), &Button);
  }
  // A button destroyed while registered is forgotten.
  auto Button = std::make_unique<QToolButton>();
  Button->setIcon(Day);
  RegisterNightScreenButton(NightScreen(), Button.get());
  Button.reset();
  Engine()->SetActive(true);
  Engine()->SetActive(false);
}

// A label's picture (an information sign, a logo): at night no blue and no bright white left, as a
// sign or as a plain picture, again at a new intensity; by day the very day pixmap back, whether
// night view came before or after the label.
TEST_F(TNightscreenTest, ARegisteredLabelShowsItsPictureConvertedAtNight) {
  QImage Information;
  LoadMessageIcon(mtInformation, true, 32, Information, false);
  struct TCase {
    const char* Name;
    QPixmap Day;
    bool Sign;
  };
  const TCase Cases[] = {{"information sign", QPixmap::fromImage(Information), true},
                         {"logo", QPixmap::fromImage(Fixture("rgba.png")), false}};
  const auto Converted = [](const QPixmap& Day, bool Sign) {
    QImage Picture = Day.toImage();
    if (Sign)
      NightScreenConvertSign(NightScreen(), Picture);
    else
      NightScreenConvertPNG(NightScreen(), Picture);
    return Picture.convertToFormat(QImage::Format_ARGB32);
  };
  const auto Shown = [](const QLabel& L) { return L.pixmap().toImage().convertToFormat(QImage::Format_ARGB32); };
  for (const TCase& C : Cases) {
    for (const bool OnFirst : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (OnFirst ? ", registered at night" : ", registered by day"));
      Engine()->SetActive(OnFirst);
      QLabel Label;
      Label.setPixmap(C.Day);
      RegisterNightScreenLabel(NightScreen(), &Label, C.Sign);
      Engine()->SetActive(true);
      const QImage AtNight = Shown(Label);
      ASSERT_EQ(AtNight.size(), C.Day.size());
      EXPECT_EQ(AtNight, Converted(C.Day, C.Sign));
      for (int Y = 0; Y < AtNight.height(); ++Y)
        for (int X = 0; X < AtNight.width(); ++X) {
          const QRgb P = AtNight.pixel(X, Y);
          ASSERT_EQ(qBlue(P), 0) << X << "," << Y;
          ASSERT_LT(std::max(qRed(P), qGreen(P)), 200) << X << "," << Y;
        }
      Engine()->SetIntensity(0.25f);
      EXPECT_EQ(Shown(Label), Converted(C.Day, C.Sign));
      Engine()->SetIntensity(0.5f);
      Engine()->SetActive(false);
      EXPECT_EQ(Label.pixmap().cacheKey(), C.Day.cacheKey());
      EXPECT_EQ(Label.pixmap().toImage(), C.Day.toImage());
      UnregisterNightScreenLabel(NightScreen(), &Label);
    }
  }
  // Unregistered at night: the day pixmap back at once. Destroyed while registered: forgotten.
  QLabel Kept;
  Kept.setPixmap(Cases[0].Day);
  RegisterNightScreenLabel(NightScreen(), &Kept);
  Engine()->SetActive(true);
  UnregisterNightScreenLabel(NightScreen(), &Kept);
  EXPECT_EQ(Kept.pixmap().cacheKey(), Cases[0].Day.cacheKey());
  auto Label = std::make_unique<QLabel>();
  Label->setPixmap(Cases[0].Day);
  RegisterNightScreenLabel(NightScreen(), Label.get());
  Label.reset();
  Engine()->SetActive(false);
  Engine()->SetActive(true);
  EXPECT_EQ(Kept.pixmap().cacheKey(), Cases[0].Day.cacheKey());
}

// Needs the program linked so that it exports the engine's "GetNightScreen" (issue 4 asks the
// kvlib target for that link option); without it the look-up finds nothing and night view is off.
TEST_F(TNightscreenTest, FindsTheEngineExportByName) {
  NightScreenAttach(nullptr);
  ASSERT_TRUE(NightScreenInitialize());
  EXPECT_EQ(NightScreen(), GetNightScreen());
}

}  // namespace
