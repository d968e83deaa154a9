#pragma once
// The night screen: one object per process that dims and reddens what the program shows at night
// and keeps registered colour variables in step. Program code finds it by the exported name
// "GetNightScreen" (it never imports it), asks it to convert colours and pixels, registers its
// colour variables and listens for changes. UI thread only; nothing is locked.
//
// The night transform of a colour (r, g, b in 0..255) at intensity I:
//   Y  = (299 r + 587 g + 114 b) / 1000          luma, kept as an integer by rounding
//   r' = round(I * Y)
//   g' = round(I * Y * KvNightGreenShare)
//   b' = 0
// so white becomes a dim red of brightness I, black stays black and every colour keeps its order
// of brightness. Alpha never changes. While night mode is off every conversion returns its input.
//
// Intensity is clamped into [GetMinIntensity, GetMaxIntensity], which themselves lie within
// [KvNightIntensityFloor, KvNightIntensityCeiling]: repeated darker (/1.5) and lighter (x1.5)
// steps stop at the limits. Defaults: intensity 0.5 within [0.03, 1].

#include "KvBmp32.h"
#include "KvColor.h"
#include "KvPixels.h"

#include <cstdint>

constexpr float KvNightGreenShare = 0.125f;
constexpr float KvNightIntensityFloor = 0.01f;
constexpr float KvNightIntensityCeiling = 1.0f;
constexpr float KvNightDefaultIntensity = 0.5f;
constexpr float KvNightDefaultMinIntensity = 0.03f;
constexpr float KvNightDefaultMaxIntensity = 1.0f;

// Listener events.
constexpr int32_t KvNightColorsChanged = 0;  // new intensity while night mode is on
constexpr int32_t KvNightSwitchedOff = 1;
constexpr int32_t KvNightSwitchedOn = 2;

class INightScreen;
using TNightScreenListener = void (*)(void* Data, INightScreen* Sender, int32_t Event);

class INightScreen {
 public:
  virtual bool IsActive() const = 0;
  // Switches night mode; registered colours are rewritten first, then the listeners are called
  // with KvNightSwitchedOn or KvNightSwitchedOff. No effect when unchanged.
  virtual void SetActive(bool Active) = 0;
  virtual float GetIntensity() const = 0;
  // Clamped into the limits; NaN is ignored. While on and changed: colours rewritten, then the
  // listeners are called with KvNightColorsChanged.
  virtual void SetIntensity(float Intensity) = 0;
  virtual float GetMinIntensity() const = 0;
  virtual float GetMaxIntensity() const = 0;
  // Each limit is clamped into [floor, ceiling]; the other limit moves along when it would cross,
  // and the intensity is clamped again (as SetIntensity).
  virtual void SetMinIntensity(float Value) = 0;
  virtual void SetMaxIntensity(float Value) = 0;

  // $00BBGGRR in and out; a system colour is resolved first.
  virtual TColor ConvertColor(TColor Color) const = 0;
  // $AARRGGBB (or $00RRGGBB) in and out, the top byte kept.
  virtual uint32_t ConvertRGB(uint32_t Color) const = 0;
  virtual void ConvertBmp32(IBmp32& Bmp) const = 0;
  // Convert a pixel block in place. Pixels is the scan line with the lowest address. The 32-bit
  // routine takes kinds KvPixel32 and KvPixel32Premultiplied, the 24-bit one KvPixel24; any other
  // descriptor leaves the pixels alone.
  virtual void ConvertPixels32(void* Pixels, const TBitmapDesc& Desc) const = 0;
  virtual void ConvertPixels24(void* Pixels, const TBitmapDesc& Desc) const = 0;

  // Registers a colour variable ($00BBGGRR or a system colour) that the night screen rewrites in
  // place: the night colour while on, its day value while off. Registering while on converts it
  // at once. A variable may be registered more than once; it is kept until unregistered as often.
  // A value the program writes into a registered variable becomes its new day value. Unregister
  // before the variable dies; unregistering while on puts the day value back.
  virtual void RegisterColor(TColor& Color) = 0;
  virtual void UnregisterColor(TColor& Color) = 0;

  // Listeners are called in the order they were added; adding the same pair twice has no effect.
  virtual void AddListener(TNightScreenListener Callback, void* Data) = 0;
  virtual void RemoveListener(TNightScreenListener Callback, void* Data) = 0;

 protected:
  ~INightScreen() = default;
};

// The process's night screen; it lives as long as the process and is never released.
extern "C" INightScreen* GetNightScreen();
using TGetNightScreenProc = INightScreen* (*)();

// The transform above on one colour: exposed for tests and benchmarks.
uint32_t KvNightColorOf(uint32_t Rgb, float Intensity);
