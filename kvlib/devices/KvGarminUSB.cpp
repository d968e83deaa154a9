/*
 * Runs the USB packet layer over libusb: it finds Garmin devices whose first alternate setting of
 * some interface has an interrupt IN, a bulk IN and a bulk OUT endpoint, opens and claims one, and
 * wraps it in a handle. TGarminUSBSession builds and cuts the 12-byte-header packets: Read drains
 * the interrupt endpoint, and on "data available" pulls a bulk burst, queueing the whole packets
 * in FReady and handing them out one per call. Writes go one at a time under a mutex, with a
 * zero-length packet where the length is a multiple of the endpoint's packet size. TGarminUSBLink
 * starts Run on its own thread in its constructor and posts "started", packets and failures to the
 * object's own thread, holding back Send until "session started" has been handled there.
 */
#include "KvGarminUSB.h"

#include <kvlib/base/KvInternal.h>

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Little-endian; the caller must have four bytes at P. Example: 10 00 00 00 gives 16.
uint32_t ReadU32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}

// NOT_FOUND counts as an unplugged receiver too; every code not listed becomes Error.
TGarminUSBStatus StatusOf(int Code) {
  switch (Code) {
    case LIBUSB_SUCCESS: return TGarminUSBStatus::Ok;
    case LIBUSB_ERROR_TIMEOUT: return TGarminUSBStatus::Timeout;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return TGarminUSBStatus::NoDevice;
    case LIBUSB_ERROR_ACCESS: return TGarminUSBStatus::Access;
    case LIBUSB_ERROR_BUSY: return TGarminUSBStatus::Busy;
    default: return TGarminUSBStatus::Error;
  }
}

// The receiver's interface: the one with an interrupt IN, a bulk IN and a bulk OUT endpoint.
struct TEndpoints {
  int Interface = -1;
  uint8_t InterruptIn = 0;
  uint8_t BulkIn = 0;
  uint8_t BulkOut = 0;
};

// Tries the active configuration, then configuration 0. Only altsetting 0 of each interface is
// looked at, the first interface with all three endpoints wins, and where one kind appears twice
// the later endpoint is kept. Interface stays -1 when none fits.
TEndpoints FindEndpoints(libusb_device* Device) {
  TEndpoints Found;
  libusb_config_descriptor* Config = nullptr;
  if (libusb_get_active_config_descriptor(Device, &Config) != LIBUSB_SUCCESS &&
      libusb_get_config_descriptor(Device, 0, &Config) != LIBUSB_SUCCESS)
    return Found;
  for (int I = 0; I < Config->bNumInterfaces && Found.Interface < 0; ++I) {
    const libusb_interface& Interface = Config->interface[I];
    if (Interface.num_altsetting < 1) continue;
    const libusb_interface_descriptor& Alt = Interface.altsetting[0];
    TEndpoints E;
    for (int J = 0; J < Alt.bNumEndpoints; ++J) {
      const libusb_endpoint_descriptor& End = Alt.endpoint[J];
      const int Type = End.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
      const bool In = (End.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
      if (Type == LIBUSB_TRANSFER_TYPE_INTERRUPT && In) E.InterruptIn = End.bEndpointAddress;
      if (Type == LIBUSB_TRANSFER_TYPE_BULK && In) E.BulkIn = End.bEndpointAddress;
      if (Type == LIBUSB_TRANSFER_TYPE_BULK && !In) E.BulkOut = End.bEndpointAddress;
    }
    if (E.InterruptIn && E.BulkIn && E.BulkOut) {
      E.Interface = Alt.bInterfaceNumber;
      Found = E;
    }
  }
  libusb_free_config_descriptor(Config);
  return Found;
}

// Bus number and port path: stays while the receiver stays in its socket.
std::string KeyOf(libusb_device* Device, QString& Location) {
  uint8_t Ports[8];
  const int Count = libusb_get_port_numbers(Device, Ports, static_cast<int>(sizeof Ports));
  std::string Key = std::to_string(libusb_get_bus_number(Device)) + "-";
  QString Path;
  for (int I = 0; I < Count; ++I) {
    if (I > 0) {
      Key += '.';
      Path += u'.';
    }
    Key += std::to_string(Ports[I]);
    Path += QString::number(Ports[I]);
  }
  if (Count <= 0) {
    Key += "a" + std::to_string(libusb_get_device_address(Device));
    Path = QString::number(libusb_get_device_address(Device));
  }
  Location = QStringLiteral("bus %1, port %2").arg(libusb_get_bus_number(Device)).arg(Path);
  return Key;
}

class TLibUSBHandle final : public IGarminUSBHandle {
 public:
  TLibUSBHandle(libusb_device_handle* Handle, const TEndpoints& E) : FHandle(Handle), FEnd(E) {
    // A negative (failed) or zero answer falls back to 64, the full-speed size Write divides by.
    const int Size = libusb_get_max_packet_size(libusb_get_device(Handle), E.BulkOut);
    // The receivers of this protocol are full-speed devices.
    FBulkOutPacketSize = Size > 0 ? Size : 64;
  }
  // The handle owns both the claimed interface and the libusb handle; the interface is released
  // before the handle is closed.
  ~TLibUSBHandle() override {
    libusb_release_interface(FHandle, FEnd.Interface);
    libusb_close(FHandle);
  }
  int BulkOutPacketSize() const override { return FBulkOutPacketSize; }
  TGarminUSBStatus ReadInterrupt(uint8_t* Buffer, int Size, int& Transferred, int TimeoutMs) override {
    // Reset first so that a call failing before any transfer reports zero bytes.
    Transferred = 0;
    return StatusOf(libusb_interrupt_transfer(FHandle, FEnd.InterruptIn, Buffer, Size, &Transferred,
                                              static_cast<unsigned>(TimeoutMs)));
  }
  TGarminUSBStatus ReadBulk(uint8_t* Buffer, int Size, int& Transferred, int TimeoutMs) override {
    Transferred = 0;
    return StatusOf(
        libusb_bulk_transfer(FHandle, FEnd.BulkIn, Buffer, Size, &Transferred, static_cast<unsigned>(TimeoutMs)));
  }
  TGarminUSBStatus WriteBulk(std::span<const uint8_t> Data, int TimeoutMs) override {
    int Done = 0;
    // libusb does not write from a const buffer (nor from none: a zero-length packet needs one).
    std::vector<uint8_t> Copy(Data.begin(), Data.end());
    uint8_t None = 0;
    const int Code = libusb_bulk_transfer(FHandle, FEnd.BulkOut, Copy.empty() ? &None : Copy.data(),
                                          static_cast<int>(Copy.size()), &Done, static_cast<unsigned>(TimeoutMs));
    // A write that libusb calls successful but that sent fewer bytes counts as Error, so a caller
    // never sees a partial packet as Ok.
    if (Code == LIBUSB_SUCCESS && Done != static_cast<int>(Copy.size())) return TGarminUSBStatus::Error;
    return StatusOf(Code);
  }

 private:
  libusb_device_handle* FHandle;
  TEndpoints FEnd;
  int FBulkOutPacketSize = 64;
};

class TLibUSBBus final : public IGarminUSBBus {
 public:
  // With FContext null, ForEachReceiver visits nothing: List is empty and Open reports NoDevice.
  TLibUSBBus() {
    // Without a usable USB system there are simply no receivers.
    if (libusb_init(&FContext) != LIBUSB_SUCCESS) FContext = nullptr;
  }
  ~TLibUSBBus() override {
    if (FContext) libusb_exit(FContext);
  }

  std::vector<TGarminUSBDeviceInfo> List() override {
    std::vector<TGarminUSBDeviceInfo> Result;
    // Returning false keeps the walk going, so every matching receiver is listed.
    ForEachReceiver([&](libusb_device*, const TGarminUSBDeviceInfo& Info, const TEndpoints&) {
      Result.push_back(Info);
      return false;
    });
    return Result;
  }

  std::unique_ptr<IGarminUSBHandle> Open(const std::string& Key, TGarminUSBStatus& Status) override {
    // Stays NoDevice when no receiver has this Key. Once the key matches, the visitor returns true
    // whatever happens, so only one device is tried.
    Status = TGarminUSBStatus::NoDevice;
    std::unique_ptr<IGarminUSBHandle> Result;
    ForEachReceiver([&](libusb_device* Device, const TGarminUSBDeviceInfo& Info, const TEndpoints& E) {
      if (Info.Key != Key) return false;
      libusb_device_handle* Handle = nullptr;
      Status = StatusOf(libusb_open(Device, &Handle));
      if (Status != TGarminUSBStatus::Ok) return true;
      // The kernel's own driver for these receivers would keep the interface.
      libusb_set_auto_detach_kernel_driver(Handle, 1);
      Status = StatusOf(libusb_claim_interface(Handle, E.Interface));
      if (Status != TGarminUSBStatus::Ok) {
        // The handle is closed on a failed claim, so only a claimed handle leaves this function,
        // owned by TLibUSBHandle.
        libusb_close(Handle);
        return true;
      }
      Result = std::make_unique<TLibUSBHandle>(Handle, E);
      return true;
    });
    return Result;
  }

 private:
  // Calls Visit for every Garmin device with the receiver's interface until it returns true.
  template <class F>
  void ForEachReceiver(F&& Visit) {
    if (!FContext) return;
    libusb_device** List = nullptr;
    // Count is negative on failure; then the loop does nothing and the list is not freed.
    const ssize_t Count = libusb_get_device_list(FContext, &List);
    for (ssize_t I = 0; I < Count; ++I) {
      libusb_device_descriptor D{};
      if (libusb_get_device_descriptor(List[I], &D) != LIBUSB_SUCCESS || D.idVendor != GarminUSBVendor) continue;
      const TEndpoints E = FindEndpoints(List[I]);
      if (E.Interface < 0) continue;  // a receiver in mass-storage mode, or another Garmin device
      TGarminUSBDeviceInfo Info;
      Info.Key = KeyOf(List[I], Info.Location);
      Info.ProductId = D.idProduct;
      if (Visit(List[I], Info, E)) break;
    }
    // The 1 drops the list's references to the devices; a handle opened from one keeps its own.
    if (Count >= 0) libusb_free_device_list(List, 1);
  }

  libusb_context* FContext = nullptr;
};

// Null means the libusb bus; set only through GarminUSBSetBus.
IGarminUSBBus* TestBus = nullptr;

}  // namespace

// The libusb bus is a function-local static, so libusb_init runs once, on the first call that
// finds no test bus.
IGarminUSBBus& GarminUSBBus() {
  if (TestBus) return *TestBus;
  static TLibUSBBus Bus;
  return Bus;
}

void GarminUSBSetBus(IGarminUSBBus* Bus) { TestBus = Bus; }

// Layout: byte 0 type, bytes 4-5 id, bytes 8-11 data size, all little-endian, reserved bytes zero.
// Example: the start-session request (type 0, id 5, no data) is 12 bytes, 00 00 00 00 05 00 00 00
// 00 00 00 00.
std::vector<uint8_t> GarminUSBMakePacket(uint8_t Type, uint16_t Id, std::span<const uint8_t> Data) {
  std::vector<uint8_t> P(GarminUSBHeaderSize + Data.size(), 0);
  P[0] = Type;
  P[4] = static_cast<uint8_t>(Id & 0xFF);
  P[5] = static_cast<uint8_t>(Id >> 8);
  const auto Size = static_cast<uint32_t>(Data.size());
  for (int I = 0; I < 4; ++I) P[8 + static_cast<size_t>(I)] = static_cast<uint8_t>(Size >> (8 * I));
  if (!Data.empty()) std::memcpy(P.data() + GarminUSBHeaderSize, Data.data(), Data.size());
  return P;
}

// Ok, Timeout and Error all take the default text.
QString GarminUSBStatusText(TGarminUSBStatus Status) {
  switch (Status) {
    case TGarminUSBStatus::Access:
      return KvLangText(
          {"This user may not open the Garmin USB receiver. Install the udev rule 51-harvex-garmin.rules from the "
           "folder udev of the program folder into /etc/udev/rules.d (see the README), then plug the receiver in "
           "again.",
           "Deze gebruiker mag de Garmin USB-ontvanger niet openen. Installeer de udev-regel 51-harvex-garmin.rules "
           "uit de map udev van de programmamap in /etc/udev/rules.d (zie de README) en sluit de ontvanger opnieuw "
           "aan.",
           "Dieser Benutzer darf den Garmin-USB-Empfänger nicht öffnen. Installieren Sie die udev-Regel "
           "51-harvex-garmin.rules aus dem Ordner udev des Programmordners nach /etc/udev/rules.d (siehe README) und "
           "schließen Sie den Empfänger erneut an.",
           "Cet utilisateur ne peut pas ouvrir le récepteur Garmin USB. Installez la règle udev "
           "51-harvex-garmin.rules du dossier udev du dossier du programme dans /etc/udev/rules.d (voir le README), "
           "puis rebranchez le récepteur.",
           "Este usuario no puede abrir el receptor Garmin USB. Instale la regla udev 51-harvex-garmin.rules de la "
           "carpeta udev de la carpeta del programa en /etc/udev/rules.d (vea el README) y vuelva a conectar el "
           "receptor.",
           "Questo utente non può aprire il ricevitore Garmin USB. Installare la regola udev 51-harvex-garmin.rules "
           "della cartella udev della cartella del programma in /etc/udev/rules.d (vedere il README), poi "
           "ricollegare il ricevitore.",
           "Denne bruger må ikke åbne Garmin USB-modtageren. Installér udev-reglen 51-harvex-garmin.rules fra "
           "mappen udev i programmappen i /etc/udev/rules.d (se README), og tilslut modtageren igen.",
           "Den här användaren får inte öppna Garmin USB-mottagaren. Installera udev-regeln 51-harvex-garmin.rules "
           "från mappen udev i programmappen i /etc/udev/rules.d (se README) och anslut mottagaren igen."});
    case TGarminUSBStatus::Busy:
      return KvLangText({"Another program is using the Garmin USB receiver.",
                         "Een ander programma gebruikt de Garmin USB-ontvanger.",
                         "Ein anderes Programm verwendet den Garmin-USB-Empfänger.",
                         "Un autre programme utilise le récepteur Garmin USB.",
                         "Otro programa está usando el receptor Garmin USB.",
                         "Un altro programma sta usando il ricevitore Garmin USB.",
                         "Et andet program bruger Garmin USB-modtageren.",
                         "Ett annat program använder Garmin USB-mottagaren."});
    case TGarminUSBStatus::NoDevice:
      return KvLangText({"The Garmin USB receiver is not connected.", "De Garmin USB-ontvanger is niet aangesloten.",
                         "Der Garmin-USB-Empfänger ist nicht angeschlossen.",
                         "Le récepteur Garmin USB n'est pas branché.", "El receptor Garmin USB no está conectado.",
                         "Il ricevitore Garmin USB non è collegato.", "Garmin USB-modtageren er ikke tilsluttet.",
                         "Garmin USB-mottagaren är inte ansluten."});
    default:
      return KvLangText({"The Garmin USB receiver does not answer as expected.",
                         "De Garmin USB-ontvanger antwoordt niet zoals verwacht.",
                         "Der Garmin-USB-Empfänger antwortet nicht wie erwartet.",
                         "Le récepteur Garmin USB ne répond pas comme prévu.",
                         "El receptor Garmin USB no responde como se esperaba.",
                         "Il ricevitore Garmin USB non risponde come previsto.",
                         "Garmin USB-modtageren svarer ikke som forventet.",
                         "Garmin USB-mottagaren svarar inte som väntat."});
  }
}

namespace {

// Cuts the whole packets off the front of Pending into Out; false for a header announcing more
// than any packet holds (the stream is lost: Pending is dropped).
bool SplitPackets(std::vector<uint8_t>& Pending, std::vector<TGarminUSBPacket>& Out) {
  // Out is appended to, never cleared. Example: 30 pending bytes whose first header announces 4
  // data bytes yield one 16-byte packet; if the next header announces 20, the 14 bytes left stay
  // in Pending until 32 are there.
  size_t At = 0;
  bool Sound = true;
  while (Pending.size() - At >= GarminUSBHeaderSize) {
    const uint8_t* H = Pending.data() + At;
    const uint32_t Size = ReadU32(H + 8);
    // Setting At to the end makes the erase below drop every pending byte.
    if (Size > GarminUSBMaxData) {
      Sound = false;
      At = Pending.size();
      break;
    }
    if (Pending.size() - At < GarminUSBHeaderSize + Size) break;
    TGarminUSBPacket P;
    P.Type = H[0];
    P.Id = static_cast<uint16_t>(H[4] | H[5] << 8);
    P.Data.assign(H + GarminUSBHeaderSize, H + GarminUSBHeaderSize + Size);
    Out.push_back(std::move(P));
    At += GarminUSBHeaderSize + Size;
  }
  Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(At));
  return Sound;
}

// A bulk burst ends with a transfer of length zero; a receiver that keeps sending is left for the
// next read after this much.
constexpr size_t BurstLimit = 1 << 20;
// Each bulk read waits this long; a pause longer than this ends the burst without error.
constexpr int BulkTimeoutMs = 250;

}  // namespace

TGarminUSBStatus TGarminUSBSession::Write(const std::vector<uint8_t>& Packet, int TimeoutMs) {
  const TGarminUSBStatus S = FHandle->WriteBulk(Packet, TimeoutMs);
  if (S != TGarminUSBStatus::Ok) return S;
  // Without it the receiver waits for the rest of the transfer, and the next packet would be
  // taken as that rest: a waypoint record of 116 or 180 bytes (one in about 64) stalls an upload.
  const int Size = std::max(FHandle->BulkOutPacketSize(), 1);
  if (Packet.size() % static_cast<size_t>(Size) == 0) return FHandle->WriteBulk({}, TimeoutMs);
  return S;
}

TGarminUSBStatus TGarminUSBSession::Start() {
  std::lock_guard Lock(FWriteLock);
  // Start allows one second for its write, Send two.
  return Write(GarminUSBMakePacket(GarminUSBLayer, GarminUSBStartSession, {}), 1000);
}

TGarminUSBStatus TGarminUSBSession::Send(uint16_t Id, std::span<const uint8_t> Data) {
  std::lock_guard Lock(FWriteLock);
  return Write(GarminUSBMakePacket(GarminUSBApplication, Id, Data), 2000);
}

// Bulk packets go straight into FReady, after whatever Read already queued in this round. A
// timeout with no bytes and a zero-length transfer both end the burst as Ok; any other failure is
// returned at once; a broken header gives Error with FBulkPending already emptied.
TGarminUSBStatus TGarminUSBSession::ReadBulkBurst() {
  // A packet cut at the end of the burst before stays in FBulkPending for this one to complete.
  std::vector<uint8_t>& Pending = FBulkPending;
  uint8_t Buffer[4096];
  size_t Total = 0;
  while (Total < BurstLimit) {
    int N = 0;
    const TGarminUSBStatus S = FHandle->ReadBulk(Buffer, static_cast<int>(sizeof Buffer), N, BulkTimeoutMs);
    // A timeout that still delivered bytes is treated as data, not as the end.
    if (S != TGarminUSBStatus::Ok && !(S == TGarminUSBStatus::Timeout && N > 0)) {
      if (S != TGarminUSBStatus::Timeout) return S;
      break;
    }
    if (N == 0) break;
    Total += static_cast<size_t>(N);
    Pending.insert(Pending.end(), Buffer, Buffer + N);
    if (!SplitPackets(Pending, FReady)) return TGarminUSBStatus::Error;
  }
  return TGarminUSBStatus::Ok;
}

// The device is read only once the packets queued before are used up: one interrupt read, whose
// bytes join FPending across calls. The caller may wait longer than TimeoutMs when a bulk burst
// follows.
TGarminUSBStatus TGarminUSBSession::Read(TGarminUSBPacket& Packet, int TimeoutMs) {
  if (FNextReady >= FReady.size()) {
    // Cleared here because ReadBulkBurst appends to FReady and FNextReady indexes it from zero.
    FReady.clear();
    FNextReady = 0;
    uint8_t Buffer[1024];
    int N = 0;
    const TGarminUSBStatus S = FHandle->ReadInterrupt(Buffer, static_cast<int>(sizeof Buffer), N, TimeoutMs);
    if (S != TGarminUSBStatus::Ok && !(S == TGarminUSBStatus::Timeout && N > 0)) return S;
    FPending.insert(FPending.end(), Buffer, Buffer + N);
    std::vector<TGarminUSBPacket> Interrupt;
    if (!SplitPackets(FPending, Interrupt)) return TGarminUSBStatus::Error;
    for (TGarminUSBPacket& P : Interrupt) {
      if (P.Type == GarminUSBLayer && P.Id == GarminUSBDataAvailable) {
        const TGarminUSBStatus B = ReadBulkBurst();
        if (B != TGarminUSBStatus::Ok) return B;
      } else {
        FReady.push_back(std::move(P));
      }
    }
    // Timeout also when the interrupt read succeeded but brought no whole packet, or only a "data
    // available" whose burst was empty.
    if (FReady.empty()) return TGarminUSBStatus::Timeout;
  }
  // The moved-from slot stays until the next refill clears the queue.
  Packet = std::move(FReady[FNextReady++]);
  return TGarminUSBStatus::Ok;
}

TGarminUSBLink::TGarminUSBLink(std::unique_ptr<IGarminUSBHandle> Handle, TStarted Started, TPacketHandler Packet,
                               TFailed Failed)
    : FSession(std::move(Handle)),
      FOnStarted(std::move(Started)),
      FOnPacket(std::move(Packet)),
      FOnFailed(std::move(Failed)) {
  // Started in the body, so every member Run touches is already built.
  FThread = std::thread([this] { Run(); });
}

TGarminUSBLink::~TGarminUSBLink() {
  // Run checks FStop between reads, each of which waits about 100 ms for the interrupt endpoint,
  // so the join follows soon after.
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

void TGarminUSBLink::Dispose(std::unique_ptr<TGarminUSBLink> Link) {
  if (!Link) return;
  // The thread is joined before the handlers are cleared, so it posts nothing more. FFailed makes
  // the calls already queued return early.
  Link->FStop = true;
  if (Link->FThread.joinable()) Link->FThread.join();
  Link->FOnStarted = nullptr;
  Link->FOnPacket = nullptr;
  Link->FOnFailed = nullptr;
  Link->FFailed = true;
  // May run inside one of its own handlers: the object goes after it.
  Link.release()->deleteLater();
}

bool TGarminUSBLink::Send(uint16_t Id, std::span<const uint8_t> Data) {
  // FStarted, FFailed and FWaiting are plain fields touched only on the object's thread, here and
  // in the queued calls from Run.
  if (FFailed) return false;
  if (!FStarted) {
    FWaiting.emplace_back(Id, std::vector<uint8_t>(Data.begin(), Data.end()));
    return true;
  }
  const TGarminUSBStatus S = FSession.Send(Id, Data);
  if (S == TGarminUSBStatus::Ok) return true;
  // Only the flag is set: later Sends return false and queued packets are no longer handed on.
  FFailed = true;
  return false;
}

void TGarminUSBLink::Fail(TGarminUSBStatus Status) {
  // Run returns right after calling this, so the reading thread ends with the first failure. Only
  // the first of two failures reaches the handler.
  QMetaObject::invokeMethod(
      this,
      [this, Status] {
        if (FFailed || !FOnFailed) return;
        FFailed = true;
        // A handler may dispose of the link, and with it of the handler itself.
        const TFailed Handler = FOnFailed;
        Handler(Status);
      },
      Qt::QueuedConnection);
}

// Each unanswered request is sent again after more than a second of 100 ms reads, at about 0 s, 1
// s and 2 s. After the third, the thread waits for the answer until stopped. USB-layer packets
// other than "session started" are dropped.
void TGarminUSBLink::Run() {
  using namespace std::chrono;
  TGarminUSBStatus S = FSession.Start();
  if (S != TGarminUSBStatus::Ok) return Fail(S);
  // Some receivers miss the first request just after they were plugged in: ask up to three times.
  int Requests = 1;
  auto Asked = steady_clock::now();
  bool Started = false;
  while (!FStop) {
    TGarminUSBPacket P;
    S = FSession.Read(P, 100);
    if (S == TGarminUSBStatus::Timeout) {
      if (!Started && Requests < 3 && steady_clock::now() - Asked > seconds(1)) {
        S = FSession.Start();
        if (S != TGarminUSBStatus::Ok) return Fail(S);
        ++Requests;
        Asked = steady_clock::now();
      }
      continue;
    }
    if (S != TGarminUSBStatus::Ok) return Fail(S);
    if (P.Type == GarminUSBLayer && P.Id == GarminUSBSessionStarted) {
      // A repeat answer to a repeated request is ignored.
      if (Started) continue;
      Started = true;
      // The unit id is the first four data bytes; 0 when the packet is shorter.
      const uint32_t Unit = P.Data.size() >= 4 ? ReadU32(P.Data.data()) : 0;
      QMetaObject::invokeMethod(
          this,
          [this, Unit] {
            if (FFailed || FStarted) return;
            FStarted = true;
            // What waited for the session goes out in its order, before anything newer.
            const auto Waiting = std::move(FWaiting);
            FWaiting.clear();
            for (const auto& [Id, Data] : Waiting) {
              const TGarminUSBStatus Sent = FSession.Send(Id, Data);
              if (Sent == TGarminUSBStatus::Ok) continue;
              FFailed = true;
              // When a held-back packet fails, Failed is called and Started never is.
              if (const TFailed Handler = FOnFailed) Handler(Sent);
              return;
            }
            if (const TStarted Handler = FOnStarted) Handler(Unit);
          },
          Qt::QueuedConnection);
    } else if (P.Type == GarminUSBApplication) {
      QMetaObject::invokeMethod(
          this,
          [this, Id = P.Id, Data = std::move(P.Data)] {
            if (FFailed) return;
            if (const TPacketHandler Handler = FOnPacket) Handler(Id, Data);
          },
          Qt::QueuedConnection);
    }
  }
}
