#pragma once
// The records of Garmin's serial transfer protocols as the receivers take and give them: the
// product data and protocol capability answers, the transfer commands, and the waypoint, proximity
// waypoint, route and track records in the data types the receiver names. Written: waypoints D100,
// D103, D108, D109, D110; proximity waypoints D400, D403 and the D108 family with their distance
// field; route headers D200, D201, D202 with links D210; tracks D300, D301 with headers D310.
// Read besides: waypoints D101 to D107, route links of any type, tracks D302 to D304 and headers
// D311, D312. Little-endian, positions as semicircles, texts of the fixed fields padded with
// blanks. Pure data, any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Link packet ids (L001) and transfer commands (A010).
constexpr uint8_t GarminCommandData = 10;
constexpr uint8_t GarminXferCmplt = 12;
constexpr uint8_t GarminPrxWptData = 19;
constexpr uint8_t GarminRecords = 27;
constexpr uint8_t GarminRteHdr = 29;
constexpr uint8_t GarminRteWptData = 30;
constexpr uint8_t GarminTrkData = 34;
constexpr uint8_t GarminWptData = 35;
constexpr uint8_t GarminRteLinkData = 98;
constexpr uint8_t GarminTrkHdr = 99;
constexpr uint16_t GarminCmndAbortTransfer = 0;
constexpr uint16_t GarminCmndTransferPrx = 3;
constexpr uint16_t GarminCmndTransferRte = 4;
constexpr uint16_t GarminCmndTransferTrk = 6;
constexpr uint16_t GarminCmndTransferWpt = 7;

// What a Product_Data packet says: the product number, the software version times 100 and the
// description (the first of its texts).
struct TGarminProduct {
  uint16_t ProductID = 0;
  int16_t SoftwareVersion = 0;
  std::string Description;
};
std::optional<TGarminProduct> GarminReadProduct(std::span<const uint8_t> Data);

// A Protocol_Array packet: the protocols and, after each application protocol, its data types.
// Without one (older receivers) the device speaks A100 D100, A200 D200 D100, A300 D300.
class TGarminProtocols {
 public:
  TGarminProtocols();
  // False (and nothing kept) for a packet that is no protocol array.
  bool Read(std::span<const uint8_t> Data);
  bool Has(char Tag, uint16_t Number) const;
  // The data types that follow application protocol Number; empty when it is not spoken.
  std::vector<uint16_t> DataTypes(uint16_t Number) const;

 private:
  std::vector<std::pair<char, uint16_t>> FEntries;
};

struct TGarminWaypoint {
  std::string Ident;
  std::string Comment;
  double Latitude = 0;  // radians
  double Longitude = 0;
  float Proximity = 0;  // metres; 0 none
  double Height = 0;    // metres; read only, 0 when the record gives none
};

struct TGarminTrackPoint {
  double Latitude = 0;  // radians
  double Longitude = 0;
  double Time = 0;  // TDateTime UTC; 0 none
  bool NewTrack = false;  // read: the receiver starts a new track (or segment) here
};

// A route header as read: the number (-1 for the named D202) and the name, which for numbered
// routes is the comment (D201) or, without one, the number.
struct TGarminRouteHeader {
  int32_t Number = -1;
  std::string Name;
};

// The record of one waypoint in DataType; nullopt for a type we cannot write. WithProximity puts
// the distance into the types that carry one.
std::optional<std::vector<uint8_t>> GarminWaypointRecord(uint16_t DataType, const TGarminWaypoint& Waypoint,
                                                         bool WithProximity);
std::optional<std::vector<uint8_t>> GarminRouteHeader(uint16_t DataType, int32_t Number, const std::string& Name);
std::optional<std::vector<uint8_t>> GarminRouteLink(uint16_t DataType);
std::optional<std::vector<uint8_t>> GarminTrackRecord(uint16_t DataType, const TGarminTrackPoint& Point);
std::optional<std::vector<uint8_t>> GarminTrackHeader(uint16_t DataType, const std::string& Name);
std::vector<uint8_t> GarminWord(uint16_t Value);

// Whether a record of DataType can be read, and the record read; nullopt for a type we cannot read
// or a record too short for its type. Texts come as UTF-8: a receiver's 8-bit text (not valid
// UTF-8) is taken as Latin-1. A track point whose position the receiver marks as missing (D303,
// D304 give heart rate alone) has latitude and longitude NaN.
bool GarminReadsWaypoint(uint16_t DataType);
bool GarminReadsRouteHeader(uint16_t DataType);
bool GarminReadsTrackPoint(uint16_t DataType);
bool GarminReadsTrackHeader(uint16_t DataType);
std::optional<TGarminWaypoint> GarminReadWaypoint(uint16_t DataType, std::span<const uint8_t> Data);
std::optional<TGarminRouteHeader> GarminReadRouteHeader(uint16_t DataType, std::span<const uint8_t> Data);
std::optional<TGarminTrackPoint> GarminReadTrackPoint(uint16_t DataType, std::span<const uint8_t> Data);
std::optional<std::string> GarminReadTrackHeader(uint16_t DataType, std::span<const uint8_t> Data);
