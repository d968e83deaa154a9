#include "KvAIS.h"

#include "KvNMEA.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Deg = std::numbers::pi / 180.0;
constexpr double Knot = 1852.0 / 3600.0;

// The six-bit value of an armoured payload character; -1 for a character outside the armour
// ('0'..'W' and '`'..'w').
int32_t SixBits(char C) {
  const auto U = static_cast<unsigned char>(C);
  if (U >= 48 && U <= 87) return U - 48;
  if (U >= 96 && U <= 119) return U - 56;
  return -1;
}

// Reads fields of the bit string MSB first; bits past the end read as 0 (a sender that leaves
// off trailing padding of text is common).
class TBits {
 public:
  TBits(const uint8_t* Values, size_t Bits) : FValues(Values), FBits(Bits) {}
  size_t Size() const { return FBits; }
  uint32_t Unsigned(size_t Start, size_t Length) const {
    uint32_t V = 0;
    for (size_t I = Start; I < Start + Length; ++I) {
      V <<= 1;
      if (I < FBits) V |= (FValues[I / 6] >> (5 - I % 6)) & 1u;
    }
    return V;
  }
  int32_t Signed(size_t Start, size_t Length) const {
    const uint32_t V = Unsigned(Start, Length);
    const uint32_t Sign = 1u << (Length - 1);
    return static_cast<int32_t>(V & Sign ? V - (Sign << 1) : V);
  }
  // Six-bit text: '@' ends it (padding), trailing blanks are dropped.
  std::string Text(size_t Start, size_t Chars) const {
    std::string S;
    for (size_t I = 0; I < Chars; ++I) {
      const uint32_t V = Unsigned(Start + 6 * I, 6);
      if (V == 0) break;
      S.push_back(static_cast<char>(V < 32 ? V + 64 : V));
    }
    while (!S.empty() && S.back() == ' ') S.pop_back();
    return S;
  }

 private:
  const uint8_t* FValues;
  size_t FBits;
};

// Position as 1/10000 minute: 181° longitude and 91° latitude mean "not available"; anything
// else out of range is not a position either.
std::optional<TGeoPoint> Position(const TBits& B, size_t LonAt, size_t LatAt) {
  const double Lon = B.Signed(LonAt, 28) / 600000.0;
  const double Lat = B.Signed(LatAt, 27) / 600000.0;
  if (std::fabs(Lon) > 180 || std::fabs(Lat) > 90) return std::nullopt;
  return TGeoPoint{Lat * Deg, Lon * Deg};
}

// SOG in 1/10 knot (1023 not available), COG in 1/10 degree (3600 not available), heading in
// degrees (511 not available).
void Motion(const TBits& B, size_t SOGAt, size_t COGAt, size_t HeadingAt, TAISMessage& M) {
  if (const uint32_t SOG = B.Unsigned(SOGAt, 10); SOG < 1023) M.SOG = SOG / 10.0 * Knot;
  if (const uint32_t COG = B.Unsigned(COGAt, 12); COG < 3600) M.COG = COG / 10.0 * Deg;
  if (const uint32_t H = B.Unsigned(HeadingAt, 9); H < 360) M.Heading = H * Deg;
}

// Bow, stern, port, starboard in metres; all zero means "not known".
void Dimensions(const TBits& B, size_t At, TAISMessage& M) {
  const std::array<double, 4> D{double(B.Unsigned(At, 9)), double(B.Unsigned(At + 9, 9)),
                                double(B.Unsigned(At + 18, 6)), double(B.Unsigned(At + 24, 6))};
  if (D[0] + D[1] > 0 || D[2] + D[3] > 0) M.Dimensions = D;
}

void ShipType(const TBits& B, size_t At, TAISMessage& M) {
  if (const uint32_t T = B.Unsigned(At, 8); T > 0) M.ShipType = static_cast<int32_t>(T);
}

// A one-digit field in [Min, Max]; -1 otherwise.
int32_t Digit(std::string_view F, int32_t Min, int32_t Max) {
  if (F.size() != 1 || F[0] < '0' || F[0] > '9') return -1;
  const int32_t V = F[0] - '0';
  return V >= Min && V <= Max ? V : -1;
}

}  // namespace

namespace {

// The shortest position reports taken: the standard's 168 bits (class A, class B) and 312 (class B
// extended) end in radio status or spare bits that receivers leave off in part (a 163-bit type 1
// is common); what a plotter reads ends with the heading (class A, class B) or the dimensions
// (class B extended), which must be there whole.
constexpr size_t ClassAReportBits = 137;
constexpr size_t ClassBReportBits = 133;
constexpr size_t ClassBExtendedBits = 301;

TAISResult DecodePayload(std::string_view Payload, int32_t FillBits, TAISMessage& M) {
  if (Payload.empty() || Payload.size() > AISMaxPayload) return TAISResult::Malformed;
  if (FillBits < 0 || FillBits > 5) return TAISResult::BadFillBits;
  std::array<uint8_t, AISMaxPayload> Values;
  for (size_t I = 0; I < Payload.size(); ++I) {
    const int32_t V = SixBits(Payload[I]);
    if (V < 0) return TAISResult::Malformed;
    Values[I] = static_cast<uint8_t>(V);
  }
  const TBits B(Values.data(), Payload.size() * 6 - size_t(FillBits));
  if (B.Size() < 38) return TAISResult::Malformed;
  M.Type = static_cast<int32_t>(B.Unsigned(0, 6));
  M.MMSI = B.Unsigned(8, 30);
  switch (M.Type) {
    case 1:
    case 2:
    case 3:
      if (B.Size() < ClassAReportBits) return TAISResult::Malformed;
      M.NavStatus = static_cast<int32_t>(B.Unsigned(38, 4));
      M.Position = Position(B, 61, 89);
      Motion(B, 50, 116, 128, M);
      return TAISResult::Decoded;
    case 5:
      // The standard has 424 bits; many transponders leave off the last four.
      if (B.Size() < 420) return TAISResult::Malformed;
      if (const uint32_t IMO = B.Unsigned(40, 30); IMO > 0) M.IMO = IMO;
      M.CallSign = B.Text(70, 7);
      M.Name = B.Text(112, 20);
      ShipType(B, 232, M);
      Dimensions(B, 240, M);
      if (const uint32_t Draught = B.Unsigned(294, 8); Draught > 0) M.Draught = Draught / 10.0;
      M.Destination = B.Text(302, 20);
      return TAISResult::Decoded;
    case 18:
    case 19:
      if (B.Size() < (M.Type == 18 ? ClassBReportBits : ClassBExtendedBits)) return TAISResult::Malformed;
      M.Position = Position(B, 57, 85);
      Motion(B, 46, 112, 124, M);
      if (M.Type == 19) {
        M.Name = B.Text(143, 20);
        ShipType(B, 263, M);
        Dimensions(B, 271, M);
      }
      return TAISResult::Decoded;
    case 24: {
      if (B.Size() < 160) return TAISResult::Malformed;
      M.Part = static_cast<int32_t>(B.Unsigned(38, 2));
      if (M.Part == 0) {
        M.Name = B.Text(40, 20);
        return TAISResult::Decoded;
      }
      if (M.Part != 1 || B.Size() < 162) return TAISResult::Malformed;
      ShipType(B, 40, M);
      M.CallSign = B.Text(90, 7);
      // An auxiliary craft (MMSI 98xxxxxxx) names its mother ship there instead.
      if (M.MMSI / 10000000 != 98) Dimensions(B, 132, M);
      return TAISResult::Decoded;
    }
    default:
      return TAISResult::Unsupported;
  }
}

}  // namespace

TAISResult AISDecodePayload(std::string_view Payload, int32_t FillBits, TAISMessage& Message) {
  const TAISResult R = DecodePayload(Payload, FillBits, Message);
  // Nothing of a message that cannot be read is handed on.
  if (R != TAISResult::Decoded && R != TAISResult::Unsupported) Message = TAISMessage();
  return R;
}

void TAISDecoder::Reset() {
  for (TPartial& P : FPartials) P.Used = false;
}

TAISResult TAISDecoder::Decode(std::string_view Line, TAISMessage& Message) {
  Message = TAISMessage();
  std::string_view Body;
  bool Checked = false;
  const TNMEAResult Framing = NMEASentenceBody(Line, Body, Checked);
  if (Framing == TNMEAResult::Malformed) return TAISResult::Malformed;
  // AIS sentences always carry a checksum: a line without one may be torn.
  if (Framing == TNMEAResult::BadChecksum || !Checked) return TAISResult::BadChecksum;

  NMEASplitFields(Body, FFields);
  if (FFields.size() != 7) return TAISResult::Malformed;
  const std::string_view Address = FFields[0];
  if (Address.size() != 5 || (Address.substr(2) != "VDM" && Address.substr(2) != "VDO")) return TAISResult::Malformed;
  const bool Own = Address.substr(2) == "VDO";
  const int32_t Count = Digit(FFields[1], 1, 9);
  const int32_t Number = Count > 0 ? Digit(FFields[2], 1, Count) : -1;
  const int32_t Sequence = FFields[3].empty() ? -1 : Digit(FFields[3], 0, 9);
  if (Count < 0 || Number < 0 || (!FFields[3].empty() && Sequence < 0)) return TAISResult::Malformed;
  char Channel = 0;
  if (const std::string_view C = FFields[4]; !C.empty()) {
    if (C.size() != 1) return TAISResult::Malformed;
    // Some receivers number the channels.
    Channel = C[0] == '1' ? 'A' : C[0] == '2' ? 'B' : C[0];
    if (Channel != 'A' && Channel != 'B') return TAISResult::Malformed;
  }
  const std::string_view Payload = FFields[5];
  if (Payload.empty()) return TAISResult::Malformed;
  for (const char C : Payload)
    if (SixBits(C) < 0) return TAISResult::Malformed;
  const int32_t Fill = Digit(FFields[6], 0, 5);
  // Only the last fragment ends inside a character.
  if (Fill < 0 || (Number < Count && Fill != 0)) return TAISResult::BadFillBits;

  const auto Finish = [&](std::string_view Whole) {
    const TAISResult R = AISDecodePayload(Whole, Fill, Message);
    if (R == TAISResult::Decoded || R == TAISResult::Unsupported) {
      Message.OwnVessel = Own;
      Message.Channel = Channel;
    }
    return R;
  };
  if (Count == 1) return Finish(Payload);

  auto Match = [&](const TPartial& P) {
    return P.Used && P.Own == Own && P.Channel == Channel && P.SequenceId == Sequence;
  };
  TPartial* P = nullptr;
  for (TPartial& Q : FPartials)
    if (Match(Q)) P = &Q;
  if (Number == 1) {
    if (P) {
      ++FDropped;  // its message never got its other fragments
    } else {
      for (TPartial& Q : FPartials)
        if (!Q.Used) P = &Q;
      if (!P) {
        // Room for eight messages under way; the oldest one has waited longest.
        P = &*std::min_element(FPartials.begin(), FPartials.end(),
                               [](const TPartial& A, const TPartial& B) { return A.Age < B.Age; });
        ++FDropped;
      }
    }
    P->Used = true;
    P->Own = Own;
    P->Channel = Channel;
    P->SequenceId = Sequence;
    P->Count = Count;
    P->Next = 2;
    P->Age = ++FAge;
    P->Payload.assign(Payload);
    return TAISResult::Pending;
  }
  if (!P || P->Count != Count || P->Next != Number) {
    if (P) {
      P->Used = false;
      ++FDropped;
    }
    return TAISResult::MissingPart;
  }
  if (P->Payload.size() + Payload.size() > AISMaxPayload) {
    P->Used = false;
    return TAISResult::Malformed;
  }
  P->Payload.append(Payload);
  if (Number < Count) {
    ++P->Next;
    return TAISResult::Pending;
  }
  P->Used = false;
  return Finish(P->Payload);
}
