#pragma once
// The night colour table: program-wide colours ($00BBGGRR) that the night screen rewrites in place
// when night view changes, so that each holds its day or its night value. Read them at every paint.

#include <kvlib/graphics/KvColor.h>

#include <cstdint>

class INightScreen;

TColor AlarmColorLight();   // day $00E0E0FF: anchor guard and proximity alarm, alternating with AlarmColor
TColor AlarmColor();        // day $000000FF
TColor LogbookListGreen();  // day $00007F00: logbook manager list
TColor LogbookListRed();    // day $0000007F
TColor NavPanelColor1();    // day $007D6464: navigation panels
TColor NavPanelColor2();    // day $00CFAFAF: navigation panels and drawing routines (disabled panel text)
TColor NavPanelColor3();    // day $00FEE6E6
TColor NavPanelColor4();    // day $00F1D9D9
TColor GPSStatusColor1();   // day $000000FF: GPS status panel
TColor GPSStatusColor2();   // day $00000000
TColor RouteListGreen();    // day $00007F00: route manager list
TColor RouteListRed();      // day $0000007F
TColor XTEBarColor1();      // day $00000000: cross-track error bar
TColor XTEBarColor2();      // day $00CFCFCF
TColor XTEBarColor3();      // day $000000FF: cross-track error bar and active route panel
TColor XTEBarColor4();      // day $00FFFFFF
TColor AlternateRowColor();    // day $00FAFAFA: odd rows of list views
TColor RouteGridColor1();      // day $00F8FFF8: route grid
TColor RouteGridColor2();      // day $00EAFFEA
TColor RouteGridAlertColor();  // day $000000FF
TColor ImportLineValid();      // day $00E0FFE0: text import preview, a valid line
TColor ImportCellValid();      // day $00F0F0FF: a valid cell of an invalid line
TColor ImportCellInvalid();    // day $0000DADA: an invalid cell
// The two cells of checkerboards behind pictures, as picture colours ($AARRGGBB, opaque).
uint32_t CheckerColor1();  // day $FFDDDDDD
uint32_t CheckerColor2();  // day $FFFFFFFF

// Each variable once, at start-up and at shut-down (NightScreenAttach does both).
void RegisterNightColors(INightScreen& Screen);
void UnregisterNightColors(INightScreen& Screen);
