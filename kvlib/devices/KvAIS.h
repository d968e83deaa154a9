#pragma once
// AIS: the sentences an AIS receiver sends (!AIVDM for what it hears of other vessels, !AIVDO for
// what its own transponder sends), assembled from their fragments, and the six-bit payload decoded
// for the messages a plotter shows: position reports of class A (types 1, 2, 3) and class B
// (18, 19), static and voyage data (5) and class B static data (24, parts A and B). Values in the
// engine's units (radians, metres, metres per second); a field the sender marks "not available"
// stays empty, never a plausible number. Plain code, any thread; one decoder per stream, since
// fragments of one message follow each other on one line.

#include <kvlib/geo/KvGeoTypes.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TAISResult {
  Decoded,      // a whole message of a type read here, values in the message
  Pending,      // a fragment kept until the rest of its message arrives
  Unsupported,  // a whole, valid message of another type (its type and MMSI are in the message)
  BadChecksum,  // refused: the checksum is missing or does not match
  Malformed,    // refused: fields, payload characters or length cannot be read
  BadFillBits,  // refused: the fill bits are not 0..5, or not 0 on a fragment before the last
  MissingPart,  // refused: a fragment that does not continue its message (its message is dropped)
};

// What a vessel tells of itself: position and motion, static and voyage data.
struct TAISVesselData {
  std::optional<TGeoPoint> Position;
  std::optional<double> SOG;
  // Over ground and true heading, from true north, [0, 2 pi).
  std::optional<double> COG;
  std::optional<double> Heading;
  // Navigational status of class A (0 under way using engine ... 8 sailing, 15 not defined).
  std::optional<int32_t> NavStatus;
  // Upper case as sent, padding and trailing blanks removed; empty when not sent.
  std::string Name;
  std::string CallSign;
  std::string Destination;
  std::optional<uint32_t> IMO;
  std::optional<int32_t> ShipType;
  // From the position reference to bow, stern, port and starboard, metres; only when all four
  // are given (a sender that does not know them sends zeros).
  std::optional<std::array<double, 4>> Dimensions;
  std::optional<double> Draught;
};

struct TAISMessage : TAISVesselData {
  int32_t Type = 0;
  uint32_t MMSI = 0;
  // From !AIVDO: the own transponder's report.
  bool OwnVessel = false;
  // Radio channel 'A' or 'B' (0 when the sentence names none).
  char Channel = 0;
  // Type 24: 0 part A (name), 1 part B (ship type, call sign, dimensions); -1 for other types.
  int32_t Part = -1;
};

// The most a message may have: nine fragments (one digit numbers them) of at most 82 characters
// each, far more than the longest message read here (a type 5 of 424 bits, 71 characters).
constexpr size_t AISMaxPayload = 9 * 82;

class TAISDecoder {
 public:
  // Message is reset first. Line is one sentence; its checksum is required.
  TAISResult Decode(std::string_view Line, TAISMessage& Message);
  // Forgets the fragments waiting for the rest of their message.
  void Reset();
  // Messages that lost a fragment (a new first fragment replaced them, or room ran out).
  int64_t GetDropped() const { return FDropped; }

 private:
  // Fragments of one message so far, keyed by the sequential message ID and the channel.
  struct TPartial {
    bool Used = false;
    bool Own = false;
    char Channel = 0;
    int32_t SequenceId = -1;
    int32_t Count = 0;
    int32_t Next = 0;
    uint64_t Age = 0;
    std::string Payload;
  };
  std::array<TPartial, 8> FPartials{};
  uint64_t FAge = 0;
  int64_t FDropped = 0;
  std::vector<std::string_view> FFields;
};

// Decodes an assembled payload (armoured six-bit characters) of which the last FillBits bits are
// padding. Decoded, Unsupported, Malformed or BadFillBits.
TAISResult AISDecodePayload(std::string_view Payload, int32_t FillBits, TAISMessage& Message);
