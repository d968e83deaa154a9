#include "KvNightPalette.h"

#include "KvNightscreen.h"

#include <QApplication>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {
// The one application palette follower, while it lives.
TNightApplicationPalette* ApplicationFollower = nullptr;

// Night view keeps only brightness, and red carries little of it: a white text on a blue
// highlight, set apart by hue by day, would be a dim red on a dim red. Of each pair of a
// background and the text on it, the darker is darkened until the pair reads clearly.
constexpr std::pair<QPalette::ColorRole, QPalette::ColorRole> ReadPairs[] = {
    {QPalette::Window, QPalette::WindowText},
    {QPalette::Base, QPalette::Text},
    {QPalette::Button, QPalette::ButtonText},
    {QPalette::Highlight, QPalette::HighlightedText}};
// The contrast ratio asked of a pair (that of the accessibility guidelines for body text), measured
// at full intensity: the intensity dims every colour alike and the eye adapts to it.
constexpr double ReadContrast = 4.5;

// Relative luminance of a $xxRRGGBB colour, as the accessibility guidelines define it.
double Luminance(uint32_t Rgb) {
  const auto Linear = [](uint32_t Channel) {
    const double C = (Channel & 0xFF) / 255.0;
    return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * Linear(Rgb >> 16) + 0.7152 * Linear(Rgb >> 8) + 0.0722 * Linear(Rgb);
}

uint32_t ScaledRgb(uint32_t Rgb, double Factor) {
  const auto Channel = [&](int Shift) { return uint32_t(std::lround(((Rgb >> Shift) & 0xFF) * Factor)) << Shift; };
  return Channel(16) | Channel(8) | Channel(0);
}

QColor Scaled(const QColor& C, double Factor) {
  const uint32_t Rgb = ScaledRgb(C.rgb(), Factor);
  return QColor(qRed(Rgb), qGreen(Rgb), qBlue(Rgb), C.alpha());
}

// The largest factor (at most 1) by which the night colour of Dark, at full intensity, is to be
// scaled for the contrast asked against the night colour of Light; found by halving, since the
// night colours are shades of one hue and their luminance grows with the factor.
double DarkeningFor(uint32_t Dark, uint32_t Light) {
  const uint32_t NightDark = KvNightColorOf(Dark, 1.0f);
  const double Wanted = (Luminance(KvNightColorOf(Light, 1.0f)) + 0.05) / ReadContrast - 0.05;
  if (Luminance(NightDark) <= Wanted) return 1;
  double Low = 0, High = 1;
  for (int I = 0; I < 20; ++I) {
    const double Mid = (Low + High) / 2;
    if (Luminance(ScaledRgb(NightDark, Mid)) <= Wanted)
      Low = Mid;
    else
      High = Mid;
  }
  return Low;
}
}  // namespace

QPalette NightScreenConvertPalette(const INightScreen& Screen, const QPalette& Palette) {
  QPalette Night = Palette;
  for (int G = 0; G < QPalette::NColorGroups; ++G)
    for (int R = 0; R < QPalette::NColorRoles; ++R) {
      const auto Group = static_cast<QPalette::ColorGroup>(G);
      const auto Role = static_cast<QPalette::ColorRole>(R);
      const QColor C = Palette.color(Group, Role);
      const TColor Converted = Screen.ConvertColor(MakeTColor(static_cast<uint8_t>(C.red()),
                                                              static_cast<uint8_t>(C.green()),
                                                              static_cast<uint8_t>(C.blue())));
      Night.setColor(Group, Role, QColor(TColorRed(Converted), TColorGreen(Converted), TColorBlue(Converted), C.alpha()));
    }
  if (!Screen.IsActive()) return Night;
  for (const QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive})
    for (const auto& [Back, Text] : ReadPairs) {
      const uint32_t DayBack = Palette.color(Group, Back).rgb(), DayText = Palette.color(Group, Text).rgb();
      const bool TextDarker = Luminance(KvNightColorOf(DayText, 1.0f)) < Luminance(KvNightColorOf(DayBack, 1.0f));
      const QPalette::ColorRole Darker = TextDarker ? Text : Back;
      const double Factor = TextDarker ? DarkeningFor(DayText, DayBack) : DarkeningFor(DayBack, DayText);
      if (Factor < 1) Night.setColor(Group, Darker, Scaled(Night.color(Group, Darker), Factor));
    }
  return Night;
}

TNightPaletteFollower::TNightPaletteFollower(QWidget* Window)
    : QObject(Window), FWindow(Window), FScreen(NightScreen()), FDayPalette(Window->palette()) {
  if (!FScreen) return;
  FScreen->AddListener(&TNightPaletteFollower::Listener, this);
  Apply();
}

TNightPaletteFollower::~TNightPaletteFollower() {
  if (FScreen) FScreen->RemoveListener(&TNightPaletteFollower::Listener, this);
}

void TNightPaletteFollower::Listener(void* Data, INightScreen*, int32_t) {
  static_cast<TNightPaletteFollower*>(Data)->Apply();
}

void TNightPaletteFollower::Apply() {
  // The application palette already carries night view; converting again would darken twice.
  if (TNightApplicationPalette::Active()) return;
  FWindow->setPalette(FScreen->IsActive() ? NightScreenConvertPalette(*FScreen, FDayPalette) : FDayPalette);
}

TNightApplicationPalette::TNightApplicationPalette(QObject* Parent)
    : QObject(Parent), FScreen(NightScreen()), FDayPalette(QApplication::palette()) {
  Q_ASSERT(!ApplicationFollower);
  ApplicationFollower = this;
  if (!FScreen) return;
  FScreen->AddListener(&TNightApplicationPalette::Listener, this);
  Apply();
}

TNightApplicationPalette::~TNightApplicationPalette() {
  if (FScreen) {
    FScreen->RemoveListener(&TNightApplicationPalette::Listener, this);
    QApplication::setPalette(FDayPalette);
  }
  ApplicationFollower = nullptr;
}

bool TNightApplicationPalette::Active() { return ApplicationFollower != nullptr; }

void TNightApplicationPalette::Listener(void* Data, INightScreen*, int32_t) {
  static_cast<TNightApplicationPalette*>(Data)->Apply();
}

void TNightApplicationPalette::Apply() {
  QApplication::setPalette(FScreen->IsActive() ? NightScreenConvertPalette(*FScreen, FDayPalette) : FDayPalette);
}
