#include "KvNightPalette.h"

#include "KvNightscreen.h"

#include <QWidget>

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
  FWindow->setPalette(FScreen->IsActive() ? NightScreenConvertPalette(*FScreen, FDayPalette) : FDayPalette);
}
