#include "KvGRIBMessages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t Edition2Header = 16;
constexpr size_t EndMarker = 4;
// Edition 1 messages over 8 MiB set the top bit of their length. Over 16 MiB the length is in
// units of 120 bytes, told by a section 4 length below 120 (the data section's length is then
// coded with it); between the two the length is the plain number.
constexpr uint32_t LargeFlag = 0x800000;
constexpr uint32_t LargeUnit = 120;

uint64_t Unsigned(const uint8_t* At, int Count) {
  uint64_t Value = 0;
  for (int I = 0; I < Count; ++I) Value = (Value << 8) | At[I];
  return Value;
}

size_t Find(const uint8_t* Data, size_t Size, size_t From, std::string_view Word) {
  if (From >= Size) return Size;
  const std::string_view Text(reinterpret_cast<const char*>(Data) + From, Size - From);
  const size_t At = Text.find(Word);
  return At == std::string_view::npos ? Size : From + At;
}

bool EndsWell(const uint8_t* Data, size_t Start, size_t Length) {
  return std::memcmp(Data + Start + Length - EndMarker, "7777", EndMarker) == 0;
}

// An edition 1 message's total length, as ecCodes reads it; Units: the length was coded in units
// of 120 bytes (and may end before it). Sections that run past the file leave the plain number.
uint64_t Edition1Length(const uint8_t* Data, size_t Size, size_t Start, bool& Units) {
  Units = false;
  const uint64_t Length = Unsigned(Data + Start + 4, 3);
  if (!(Length & LargeFlag)) return Length;
  size_t At = Start + 8;
  if (Size - At < 8) return Length;
  const uint8_t Flags = Data[At + 7];
  // The product, grid (flag 0x80) and bitmap (flag 0x40) sections come before the data's.
  for (const bool Present : {true, (Flags & 0x80) != 0, (Flags & 0x40) != 0}) {
    if (!Present) continue;
    if (Size - At < 3) return Length;
    const uint64_t Section = Unsigned(Data + At, 3);
    if (Section < 3 || Section > Size - At) return Length;
    At += static_cast<size_t>(Section);
  }
  if (Size - At < 3) return Length;
  const uint64_t Section4 = Unsigned(Data + At, 3);
  if (Section4 >= LargeUnit || (Length & ~uint64_t(LargeFlag)) == 0) return Length;
  Units = true;
  return (Length & ~uint64_t(LargeFlag)) * LargeUnit - Section4 + 4;
}

// A section of an edition 2 message: offset from the message's start and length.
struct TSection {
  size_t At = 0;
  size_t Length = 0;
  bool Present() const { return Length > 0; }
};

// Splits one whole edition 2 message into its fields; false when its sections do not hold
// together (a length that runs past the end, a field without its grid, a bitmap referred to that
// was never given).
bool SplitEdition2(const uint8_t* Message, size_t Size, int Number, const std::function<void(const TGRIBFrame&)>& Visit) {
  std::array<TSection, 8> Last{};  // the latest of sections 1 to 7
  TSection DefinedBitmap;          // the latest bitmap that holds its bits
  struct TField {
    std::array<TSection, 8> Sections;
  };
  std::vector<TField> Fields;
  const size_t End = Size - EndMarker;
  for (size_t At = Edition2Header; At < End;) {
    if (At + 5 > End) return false;
    const uint64_t Length = Unsigned(Message + At, 4);
    const uint8_t Section = Message[At + 4];
    if (Length < 5 || Length > End - At || Section < 1 || Section > 7) return false;
    if ((Section == 1) != (At == Edition2Header)) return false;
    TSection Here{At, static_cast<size_t>(Length)};
    if (Section == 6) {
      if (Length < 6) return false;
      const uint8_t Indicator = Message[At + 5];
      if (Indicator == 0) DefinedBitmap = Here;
      // 254: the bitmap given before in this message applies again.
      if (Indicator == 254) {
        if (!DefinedBitmap.Present()) return false;
        Here = DefinedBitmap;
      }
    }
    // A new grid or local section starts afresh what follows it.
    if (Section == 2 || Section == 3)
      for (int Later = Section + 1; Later <= 7; ++Later) Last[static_cast<size_t>(Later)] = {};
    Last[Section] = Here;
    if (Section == 7) {
      for (int Needed : {1, 3, 4, 5, 6})
        if (!Last[static_cast<size_t>(Needed)].Present()) return false;
      Fields.push_back({Last});
      Last[4] = Last[5] = Last[6] = Last[7] = {};
    }
    At += static_cast<size_t>(Length);
  }
  if (Fields.empty()) return false;
  if (Fields.size() == 1) {
    Visit({TGRIBFrame::Field, Number, 2, true, Message, Size});
    return true;
  }
  std::vector<uint8_t> Single;
  bool First = true;
  for (const TField& Field : Fields) {
    Single.assign(Message, Message + Edition2Header);
    for (size_t Section = 1; Section <= 7; ++Section) {
      const TSection& Part = Field.Sections[Section];
      if (!Part.Present()) continue;
      // A bitmap taken over from an earlier field is that field's own (indicator 0).
      Single.insert(Single.end(), Message + Part.At, Message + Part.At + Part.Length);
    }
    Single.insert(Single.end(), {'7', '7', '7', '7'});
    const uint64_t Total = Single.size();
    for (int I = 0; I < 8; ++I) Single[8 + static_cast<size_t>(I)] = static_cast<uint8_t>(Total >> (56 - 8 * I));
    Visit({TGRIBFrame::Field, Number, 2, First, Single.data(), Single.size()});
    First = false;
  }
  return true;
}

}  // namespace

void GRIBWalkMessages(const uint8_t* Data, size_t Size, const std::function<void(const TGRIBFrame&)>& Visit) {
  int Number = 0;
  for (size_t Position = 0;;) {
    const size_t Start = Find(Data, Size, Position, "GRIB");
    if (Start + 8 > Size) {
      // "GRIB" with no room for its edition: a message cut right after its start.
      if (Start < Size) Visit({TGRIBFrame::Cut, Number + 1});
      return;
    }
    const uint8_t Edition = Data[Start + 7];
    if (Edition != 1 && Edition != 2) {
      Position = Start + 4;
      continue;
    }
    ++Number;
    uint64_t Length = 0;
    bool Units = false;
    if (Edition == 1) {
      Length = Edition1Length(Data, Size, Start, Units);
    } else if (Start + Edition2Header <= Size) {
      Length = Unsigned(Data + Start + 8, 8);
    } else {
      Visit({TGRIBFrame::Cut, Number});
      return;
    }
    const size_t Minimum = Edition == 1 ? 8 + EndMarker : Edition2Header + EndMarker;
    // Only a message that does not hold together needs the next one's start: a search through
    // its packed values would cost every whole message as much as reading it.
    const auto Next = [&] { return Find(Data, Size, Start + 4, "GRIB"); };
    if (Length > Size - Start) {
      // Past the end of the file: cut there, unless a message follows (then its length is wrong).
      const size_t Following = Next();
      if (Following == Size) {
        Visit({TGRIBFrame::Cut, Number});
        return;
      }
      Visit({TGRIBFrame::Damaged, Number});
      Position = Following;
      continue;
    }
    size_t Whole = static_cast<size_t>(Length);
    if (Units && Whole >= Minimum) {
      // The length in units is rounded up: the message ends at the last end marker within it.
      size_t Back = Whole;
      while (Back >= Minimum && Whole - Back < LargeUnit && !EndsWell(Data, Start, Back)) --Back;
      if (Back >= Minimum && EndsWell(Data, Start, Back)) Whole = Back;
    }
    if (Whole < Minimum || !EndsWell(Data, Start, Whole)) {
      Visit({TGRIBFrame::Damaged, Number});
      Position = Next();
      continue;
    }
    if (Edition == 1)
      Visit({TGRIBFrame::Field, Number, 1, true, Data + Start, Whole});
    else if (!SplitEdition2(Data + Start, Whole, Number, Visit))
      Visit({TGRIBFrame::Damaged, Number});
    Position = Start + Whole;
  }
}
