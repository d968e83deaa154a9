/*
 * Implements the process-wide night screen as one static TNightScreen returned by the exported
 * GetNightScreen. A table of red and green values indexed by luma is rebuilt whenever the
 * intensity changes, so every conversion, from one colour to a whole pixel block, is a luma
 * computation followed by lookups. Registered colour variables are rewritten in place when the
 * mode switches or when the intensity changes while night mode is on. Each entry remembers its day
 * value and the value last written, so writes by the program are detected. Listeners are called
 * after the rewrite, through a snapshot of the list.
 */
#include "KvNightScreen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Rounds by adding 500 before dividing by 1000, and stays within 0..255: white gives (299 + 587 +
// 114) * 255 + 500 = 255500, and 255500 / 1000 = 255.
int Luma(int R, int G, int B) { return (299 * R + 587 * G + 114 * B + 500) / 1000; }

// Red and green of the night colour for every luma, at one intensity.
struct TNightTable {
  std::array<uint8_t, 256> Red{};
  std::array<uint8_t, 256> Green{};

  void Build(float Intensity) {
    for (int Y = 0; Y < 256; ++Y) {
      // At intensity 0.5, luma 200 gives red 100 and green lround(12.5) = 13; callers keep the
      // intensity at most 1, so every entry fits in a byte.
      Red[Y] = static_cast<uint8_t>(std::lround(double(Intensity) * Y));
      Green[Y] = static_cast<uint8_t>(std::lround(double(Intensity) * Y * KvNightGreenShare));
    }
  }
  // $xxRRGGBB in, the top byte kept.
  uint32_t Rgb(uint32_t C) const {
    const int Y = Luma((C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF);
    // Blue becomes 0 and the top byte passes through unchanged.
    return (C & 0xFF000000u) | uint32_t(Red[Y]) << 16 | uint32_t(Green[Y]) << 8;
  }
};

struct TRegisteredColor {
  TColor* Var = nullptr;
  TColor Day = 0;
  TColor Written = 0;  // what we last wrote; anything else there was written by the program
  // The number of outstanding RegisterColor calls; the entry goes when UnregisterColor brings it
  // to 0.
  int Count = 0;
};

struct TListener {
  TNightScreenListener Callback = nullptr;
  void* Data = nullptr;
  // Both fields are compared, so one callback with different Data counts as separate listeners.
  bool operator==(const TListener&) const = default;
};

float ClampLimit(float V) { return std::clamp(V, KvNightIntensityFloor, KvNightIntensityCeiling); }

class TNightScreen final : public INightScreen {
 public:
  TNightScreen() { FTable.Build(FIntensity); }

  bool IsActive() const override { return FActive; }

  void SetActive(bool Active) override {
    if (Active == FActive) return;
    FActive = Active;
    RewriteColors();
    Notify(Active ? KvNightSwitchedOn : KvNightSwitchedOff);
  }

  float GetIntensity() const override { return FIntensity; }

  void SetIntensity(float Intensity) override {
    if (std::isnan(Intensity)) return;
    // With the default limits, 0.02 becomes 0.03.
    const float New = std::clamp(Intensity, FMin, FMax);
    if (New == FIntensity) return;
    FIntensity = New;
    // The table is rebuilt even while off, so switching on later already uses the current
    // intensity.
    FTable.Build(FIntensity);
    if (!FActive) return;
    RewriteColors();
    Notify(KvNightColorsChanged);
  }

  float GetMinIntensity() const override { return FMin; }
  float GetMaxIntensity() const override { return FMax; }

  void SetMinIntensity(float Value) override {
    if (std::isnan(Value)) return;
    FMin = ClampLimit(Value);
    // SetMinIntensity(0.8) with a maximum of 0.6 raises the maximum to 0.8, and SetIntensity then
    // lifts the intensity to 0.8.
    FMax = std::max(FMax, FMin);
    // Re-applying the current intensity clamps it into the new limits, and it notifies only if the
    // intensity moved while on.
    SetIntensity(FIntensity);
  }

  void SetMaxIntensity(float Value) override {
    if (std::isnan(Value)) return;
    FMax = ClampLimit(Value);
    FMin = std::min(FMin, FMax);
    SetIntensity(FIntensity);
  }

  TColor ConvertColor(TColor Color) const override {
    // Resolved even while off, so a system colour always comes back as a plain $00BBGGRR.
    const TColor C = KvColorToRGB(Color);
    if (!FActive) return C;
    // TColor is blue-green-red but the table works on $xxRRGGBB, so the colour is repacked before
    // the lookup and unpacked after it.
    const uint32_t Night = FTable.Rgb(MakeRgb(C));
    return MakeTColor(static_cast<uint8_t>(Night >> 16), static_cast<uint8_t>(Night >> 8), static_cast<uint8_t>(Night));
  }

  uint32_t ConvertRGB(uint32_t Color) const override { return FActive ? FTable.Rgb(Color) : Color; }

  void ConvertBmp32(IBmp32& Bmp) const override {
    // An empty picture gives nullptr and is skipped.
    if (uint32_t* Pixels = Bmp.GetPixels()) ConvertPixels32(Pixels, Bmp.GetDesc());
  }

  void ConvertPixels32(void* Pixels, const TBitmapDesc& Desc) const override {
    if (!FActive || !Pixels || !IsValidBitmapDesc(Desc)) return;
    if (Desc.PixelKind != KvPixel32 && Desc.PixelKind != KvPixel32Premultiplied) return;
    // Premultiplied pixels need no care: the transform is linear and never exceeds the luma, so
    // a colour never rises above its alpha.
    auto* Row = static_cast<uint8_t*>(Pixels);
    // Rows advance by Desc.Pitch bytes from the lowest-addressed scan line, so any row padding is
    // left alone.
    for (int32_t Y = 0; Y < Desc.Height; ++Y, Row += Desc.Pitch) {
      auto* P = reinterpret_cast<uint32_t*>(Row);
      for (int32_t X = 0; X < Desc.Width; ++X) P[X] = FTable.Rgb(P[X]);
    }
  }

  void ConvertPixels24(void* Pixels, const TBitmapDesc& Desc) const override {
    if (!FActive || !Pixels || !IsValidBitmapDesc(Desc) || Desc.PixelKind != KvPixel24) return;
    auto* Row = static_cast<uint8_t*>(Pixels);
    for (int32_t Y = 0; Y < Desc.Height; ++Y, Row += Desc.Pitch) {
      uint8_t* P = Row;
      for (int32_t X = 0; X < Desc.Width; ++X, P += 3) {
        // The bytes are stored blue, green, red, so P[2] is red; blue is set to 0, as in the
        // transform.
        const int L = Luma(P[2], P[1], P[0]);
        P[0] = 0;
        P[1] = FTable.Green[L];
        P[2] = FTable.Red[L];
      }
    }
  }

  void RegisterColor(TColor& Color) override {
    const auto It = Find(&Color);
    if (It != FColors.end()) {
      // A repeated registration only counts, so the variable is never converted twice.
      ++It->Count;
      return;
    }
    // Day and Written both start at the current value, so Rewrite sees no program write; if night
    // mode is on, it converts the variable at once.
    FColors.push_back({&Color, Color, Color, 1});
    Rewrite(FColors.back());
  }

  void UnregisterColor(TColor& Color) override {
    const auto It = Find(&Color);
    if (It == FColors.end() || --It->Count > 0) return;
    // A value the program wrote since the last rewrite becomes the day value restored here.
    if (Color != It->Written) It->Day = Color;
    Color = It->Day;
    FColors.erase(It);
  }

  void AddListener(TNightScreenListener Callback, void* Data) override {
    // Null callbacks and duplicate pairs are ignored.
    if (!Callback || std::find(FListeners.begin(), FListeners.end(), TListener{Callback, Data}) != FListeners.end())
      return;
    FListeners.push_back({Callback, Data});
  }

  void RemoveListener(TNightScreenListener Callback, void* Data) override {
    std::erase(FListeners, TListener{Callback, Data});
  }

 private:
  static uint32_t MakeRgb(TColor C) {
    return uint32_t(TColorRed(C)) << 16 | uint32_t(TColorGreen(C)) << 8 | TColorBlue(C);
  }

  std::vector<TRegisteredColor>::iterator Find(TColor* Var) {
    return std::find_if(FColors.begin(), FColors.end(), [Var](const TRegisteredColor& C) { return C.Var == Var; });
  }

  void Rewrite(TRegisteredColor& C) {
    // A value that differs from the one last written came from the program, so it becomes the new
    // day value.
    if (*C.Var != C.Written) C.Day = *C.Var;
    *C.Var = FActive ? ConvertColor(C.Day) : C.Day;
    // Recorded so that the next rewrite can tell program writes from its own.
    C.Written = *C.Var;
  }

  void RewriteColors() {
    for (TRegisteredColor& C : FColors) Rewrite(C);
  }

  // A listener may add or remove listeners; one removed before its turn is not called.
  void Notify(int32_t Event) {
    // Iterating a copy keeps the loop valid when a callback changes FListeners; pairs added during
    // a notification are not called until the next one.
    const std::vector<TListener> Snapshot = FListeners;
    for (const TListener& L : Snapshot) {
      if (std::find(FListeners.begin(), FListeners.end(), L) == FListeners.end()) continue;
      L.Callback(L.Data, this, Event);
    }
  }

  bool FActive = false;
  float FIntensity = KvNightDefaultIntensity;
  float FMin = KvNightDefaultMinIntensity;
  float FMax = KvNightDefaultMaxIntensity;
  TNightTable FTable;
  std::vector<TRegisteredColor> FColors;
  std::vector<TListener> FListeners;
};

}  // namespace

// A function-local static, created on the first call; default visibility and "used" keep the
// symbol exported so it can be looked up by name.
extern "C" __attribute__((visibility("default"), used)) INightScreen* GetNightScreen() {
  static TNightScreen Screen;
  return &Screen;
}

uint32_t KvNightColorOf(uint32_t Rgb, float Intensity) {
  // Builds a fresh table on each call, independent of the shared object's state and limits; the
  // intensity is clamped only to the floor and the ceiling.
  TNightTable Table;
  Table.Build(std::clamp(Intensity, KvNightIntensityFloor, KvNightIntensityCeiling));
  return Table.Rgb(Rgb);
}
