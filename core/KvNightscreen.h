#pragma once
// The program's side of night view: the process's night screen, found by name at start-up; the
// pictures of the user interface (TImage, TImageList) kept in step with it from day copies, so
// that switching back restores every pixel; and conversion of bitmaps and PNG pictures.
// The routines take the night screen as first argument and do nothing when it is nullptr.
// UI thread only.

#include <kvlib/graphics/KvNightScreen.h>

class QAbstractButton;
class QImage;
class QLabel;
class TImage;
class TImageList;

// The bound night screen; nullptr when none was found (night view is then not offered).
INightScreen* NightScreen();

// Start-up: looks the engine's export "GetNightScreen" up by name in the running program and,
// when it is there, binds to its result with NightScreenAttach. Returns whether it was found.
bool NightScreenInitialize();
// Binds to Screen (nullptr: to none), after ending a previous binding: listens to it and
// registers the night colour table (KvNightColors.h).
void NightScreenAttach(INightScreen* Screen);
// Shut-down: every picture still registered gets its day picture back, the colour table is
// unregistered, the listener removed and the night screen forgotten.
void NightScreenFinalize();

// Night view for the life of the object: main() makes one after the engine binding and before the
// first window (NightScreenInitialize), and it ends night view after the last (NightScreenFinalize).
class TNightScreenBinding {
 public:
  TNightScreenBinding() { NightScreenInitialize(); }
  ~TNightScreenBinding() { NightScreenFinalize(); }
  TNightScreenBinding(const TNightScreenBinding&) = delete;
  TNightScreenBinding& operator=(const TNightScreenBinding&) = delete;
};

// Converts 24- and 32-bit pictures (RGB32, ARGB32 with or without premultiplied alpha, RGB888,
// BGR888) in place; pictures of other formats (palette, grey, 1-bit, 16-bit) stay as they are.
void NightScreenConvertBitmap(INightScreen* Screen, QImage& Bitmap);
// Converts pictures in colour (with or without alpha, any depth) in place, leaving alpha as it is;
// grey and palette pictures stay as they are.
void NightScreenConvertPNG(INightScreen* Screen, QImage& Png);
// As NightScreenConvertPNG for a sign (a message icon: a light glyph on a coloured fill), then its
// darker parts darkened further in proportion to their brightness, the lightest kept: night view
// keeps only brightness, so a white glyph on a blue or red fill, set apart by hue by day, would
// otherwise be a dim red on a dim red.
void NightScreenConvertSign(INightScreen* Screen, QImage& Sign);
// Dest := Source's size and a night copy of each of its pictures (as 32-bit with alpha).
void NightScreenConvertImageList(INightScreen* Screen, TImageList& Dest, const TImageList& Source);

// Forms register their interface pictures when they are created and unregister them when they
// are destroyed. Registering while night view is on converts at once; unregistering while on puts
// the day picture back; an object that is not registered is ignored. A registered image whose
// picture the form replaces takes the new one as its day picture. An object destroyed without
// unregistering is forgotten.
// Sign: the picture is a sign, converted as NightScreenConvertSign does.
void RegisterNightScreenImage(INightScreen* Screen, TImage* Image, bool Sign = false);
void UnregisterNightScreenImage(INightScreen* Screen, TImage* Image);
void RegisterNightScreenImageList(INightScreen* Screen, TImageList* List);
// A button whose icon is a sign (a dark glyph such as a player's transport arrows, which by day
// stands apart from the grey face by hue and at night would vanish into the red): at night it
// shows its day icon converted as NightScreenConvertSign does, every size of it. The form sets
// the icon before registering.
void RegisterNightScreenButton(INightScreen* Screen, QAbstractButton* Button);
void UnregisterNightScreenButton(INightScreen* Screen, QAbstractButton* Button);
// A label showing a picture (a message icon beside a text, a logo): at night it shows its day
// pixmap converted, as a sign or, Sign false, as NightScreenConvertPNG does. The form sets the
// pixmap before registering; to replace it, it unregisters, sets the new one and registers again.
void RegisterNightScreenLabel(INightScreen* Screen, QLabel* Label, bool Sign = true);
void UnregisterNightScreenLabel(INightScreen* Screen, QLabel* Label);
void UnregisterNightScreenImageList(INightScreen* Screen, TImageList* List);
