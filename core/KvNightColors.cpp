/*
 * Keeps the colours that follow night view in one function-local static TNightColors, so each
 * field has a fixed address for the rest of the run. The getters return the fields' current
 * values, that is, whatever was last written into them. RegisterNightColors and
 * UnregisterNightColors pass every field through ForEach to the given INightScreen. The two
 * checker colours are stored as TColor but handed out as opaque ARGB values for pictures.
 */
#include "KvNightColors.h"

#include <kvlib/graphics/KvNightScreen.h>

namespace {

// The variables the night screen rewrites; their addresses are handed to it.
struct TNightColors {
  TColor AlarmColorLight = 0x00E0E0FF;
  TColor AlarmColor = 0x000000FF;
  TColor LogbookListGreen = 0x00007F00;
  TColor LogbookListRed = 0x0000007F;
  TColor NavPanelColor1 = 0x007D6464;
  TColor NavPanelColor2 = 0x00CFAFAF;
  TColor NavPanelColor3 = 0x00FEE6E6;
  TColor NavPanelColor4 = 0x00F1D9D9;
  TColor GPSStatusColor1 = 0x000000FF;
  TColor GPSStatusColor2 = 0x00000000;
  TColor RouteListGreen = 0x00007F00;
  TColor RouteListRed = 0x0000007F;
  TColor XTEBarColor1 = 0x00000000;
  TColor XTEBarColor2 = 0x00CFCFCF;
  TColor XTEBarColor3 = 0x000000FF;
  TColor XTEBarColor4 = 0x00FFFFFF;
  TColor AlternateRowColor = 0x00FAFAFA;
  TColor RouteGridColor1 = 0x00F8FFF8;
  TColor RouteGridColor2 = 0x00EAFFEA;
  TColor RouteGridAlertColor = 0x000000FF;
  TColor ImportLineValid = 0x00E0FFE0;
  TColor ImportCellValid = 0x00F0F0FF;
  TColor ImportCellInvalid = 0x0000DADA;
  // Picture colours are kept as TColor so that the night screen converts their channels rightly.
  TColor CheckerColor1 = 0x00DDDDDD;
  TColor CheckerColor2 = 0x00FFFFFF;

  template <class F>
  void ForEach(F&& Fn) {
    // All 25 fields are listed here; a field added to the struct but not to this list is neither
    // registered with the night screen nor unregistered from it.
    for (TColor* C : {&AlarmColorLight, &AlarmColor, &LogbookListGreen, &LogbookListRed, &NavPanelColor1,
                      &NavPanelColor2, &NavPanelColor3, &NavPanelColor4, &GPSStatusColor1, &GPSStatusColor2,
                      &RouteListGreen, &RouteListRed, &XTEBarColor1, &XTEBarColor2, &XTEBarColor3, &XTEBarColor4,
                      &AlternateRowColor, &RouteGridColor1, &RouteGridColor2, &RouteGridAlertColor, &ImportLineValid,
                      &ImportCellValid, &ImportCellInvalid, &CheckerColor1, &CheckerColor2})
      Fn(*C);
  }
};

TNightColors& Colors() {
  // Built on first use, with the thread-safe initialisation C++ gives a function-local static, and
  // never moved, so the addresses handed to the night screen stay valid.
  static TNightColors C;
  return C;
}

}  // namespace

// Each call reads the field anew, so a colour that was fetched once and stored elsewhere does not
// follow a later switch of night view.
TColor AlarmColorLight() { return Colors().AlarmColorLight; }
TColor AlarmColor() { return Colors().AlarmColor; }
TColor LogbookListGreen() { return Colors().LogbookListGreen; }
TColor LogbookListRed() { return Colors().LogbookListRed; }
TColor NavPanelColor1() { return Colors().NavPanelColor1; }
TColor NavPanelColor2() { return Colors().NavPanelColor2; }
TColor NavPanelColor3() { return Colors().NavPanelColor3; }
TColor NavPanelColor4() { return Colors().NavPanelColor4; }
TColor GPSStatusColor1() { return Colors().GPSStatusColor1; }
TColor GPSStatusColor2() { return Colors().GPSStatusColor2; }
TColor RouteListGreen() { return Colors().RouteListGreen; }
TColor RouteListRed() { return Colors().RouteListRed; }
TColor XTEBarColor1() { return Colors().XTEBarColor1; }
TColor XTEBarColor2() { return Colors().XTEBarColor2; }
TColor XTEBarColor3() { return Colors().XTEBarColor3; }
TColor XTEBarColor4() { return Colors().XTEBarColor4; }
TColor AlternateRowColor() { return Colors().AlternateRowColor; }
TColor RouteGridColor1() { return Colors().RouteGridColor1; }
TColor RouteGridColor2() { return Colors().RouteGridColor2; }
TColor RouteGridAlertColor() { return Colors().RouteGridAlertColor; }
TColor ImportLineValid() { return Colors().ImportLineValid; }
TColor ImportCellValid() { return Colors().ImportCellValid; }
TColor ImportCellInvalid() { return Colors().ImportCellInvalid; }

namespace {
uint32_t OpaqueARGB(TColor C) {
  // Alpha 0xFF goes in the top byte, then red, green and blue: red 0x12, green 0x34 and blue 0x56
  // give 0xFF123456.
  return 0xFF000000u | uint32_t(TColorRed(C)) << 16 | uint32_t(TColorGreen(C)) << 8 | TColorBlue(C);
}
}  // namespace

uint32_t CheckerColor1() { return OpaqueARGB(Colors().CheckerColor1); }
uint32_t CheckerColor2() { return OpaqueARGB(Colors().CheckerColor2); }

void RegisterNightColors(INightScreen& Screen) {
  Colors().ForEach([&](TColor& C) { Screen.RegisterColor(C); });
}

void UnregisterNightColors(INightScreen& Screen) {
  Colors().ForEach([&](TColor& C) { Screen.UnregisterColor(C); });
}
