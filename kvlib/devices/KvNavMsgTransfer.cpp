/*
 * Drives one receiver through its port for the transfer layer. ApplyGPSSettings, SelectModel and
 * SetProtocol choose brand, model, protocol and port; RequestDeviceInfo opens the port and works
 * out what the receiver can do; Upload, UploadTrack and Download then move waypoints, routes and
 * tracks. Everything runs on the Qt event loop as a state machine in FState: serial signals, the
 * USB link's callbacks and the single-shot FTimer feed PacketReceived, LineReceived and TimedOut,
 * which move the state on. Callbacks and progress reports always go out through Post, and Abort
 * bumps FGeneration so calls posted before it are dropped. The IsGarmin path exchanges
 * acknowledged packets, NMEA sends timed sentences, and brand 4 hands the protocol to FMagellan.
 */
#include "KvGarmin.h"
#include "KvGarminUSB.h"
#include "KvGarminRecords.h"
#include "KvMagellanSerial.h"
#include "KvNMEA.h"
#include "KvNavMsgDownload.h"
#include "KvNavMsgInternal.h"
#include "KvNavMsgSettings.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvProgress.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// A packet or sentence to send, with the progress record that holds once it is through.
struct TOutgoing {
  // Complete bytes ready to write: a framed packet or a whole sentence.
  std::string Bytes;
  uint8_t Id = 0;  // Garmin packet id; 0 for an NMEA sentence
  // Reported once this item is acknowledged, or once the pause after an NMEA sentence or a USB
  // packet is over; Fail also reports it for the item that was being sent.
  TTransferProgress After;
};

// ClosePort always returns the state to Idle. Connected is reached through DeviceKnown or
// StartTransfer, and Sending, Receiving and Listening go back to Connected when a transfer ends
// without error.
enum class TState {
  Idle,           // port closed
  AskingProduct,  // Garmin: product request sent
  // Product data has arrived; a short wait for the protocol array follows, and its timeout counts
  // as success.
  AwaitingProtocols,
  Connected,  // the receiver is known; the port stays open
  Sending,
  Receiving,  // Garmin: the transfers of a download, asked for one after the other
  Listening,  // NMEA: a download takes what the receiver sends until it is ended
};

// What goes into one Garmin or NMEA record of a waypoint or route point.
struct TPointData {
  std::string Name;
  std::string Comment;
  double Latitude = 0;
  double Longitude = 0;
  float Proximity = 0;
};

// Copies a waypoint into one record type, so waypoints and route points are encoded the same way.
TPointData WaypointData(const IWaypoint* W) {
  return {std::string(W->GetName()->View()), std::string(W->GetComment()->View()), W->GetLatitude(),
          W->GetLongitude(), W->GetProximity()};
}

// A route point linked to a waypoint takes all of that waypoint's data. An unlinked point gives
// only its own name and position, with an empty comment and proximity 0.
TPointData RoutePointData(const IWaypointRoutePoint* P) {
  if (const IWaypoint* W = P->GetWaypoint()) return WaypointData(W);
  return {std::string(P->GetName()->View()), {}, P->GetLatitude(), P->GetLongitude(), 0};
}

class TNavMsgTransferDevice final : public TNavMsgTransferBase {
 public:
  // FMagellan is built in the initialiser list with callbacks that capture this. The timer reaches
  // TimedOut through FContext, so the connection ends when FContext is destroyed.
  explicit TNavMsgTransferDevice(TNavMsgManagerBase& Manager) : FManager(Manager), FMagellan(MagellanCreate()) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, &FContext, [this] { TimedOut(); });
  }
  // ClosePort releases the port and clears transfer state before the members go.
  ~TNavMsgTransferDevice() override { ClosePort(); }

  // Abort runs first, so no transfer continues under the old settings. An empty port name leaves
  // FPort null and sets Error, but the brand, model and protocol are still taken.
  void ApplyGPSSettings(const INavMsgGPSSettings* Settings, IKvError*& Error) override {
    Abort();
    FBrand = Settings->GetBrand();
    FModel = Settings->GetModel();
    FProtocol = Settings->GetProtocol();
    const QString Name = KvToQString(*Settings->GetPortName());
    FPort = Name.isEmpty() ? nullptr : FManager.FindOrAddPort(Name);
    if (!FPort) KvSetError(Error, QStringLiteral("The GPS has no port"));
  }
  int32_t GetBrand() const override { return FBrand; }
  int32_t GetModel() const override { return FModel; }
  int32_t GetProtocol() const override { return FProtocol; }
  // Only NMEA, or NavMsgProtocolGarmin on brand 3, is accepted. The check comes before Abort, so a
  // refused value leaves a running transfer alone.
  void SetProtocol(int32_t Protocol, IKvError*& Error) override {
    if (Protocol != NavMsgProtocolNMEA && (Protocol != NavMsgProtocolGarmin || FBrand != 3))
      return KvSetError(Error, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorProtocol)));
    Abort();
    FProtocol = Protocol;
  }
  // Checked against the device tables before Abort, so a bad model changes nothing. The protocol
  // is not re-checked against the new brand.
  void SelectModel(int32_t Brand, int32_t Model, IKvError*& Error) override {
    if (Model < 0 || Model >= NavMsgGetDeviceModelCount(Brand))
      return KvSetError(Error, QStringLiteral("SelectModel: no model %1 of brand %2").arg(Model).arg(Brand));
    Abort();
    FBrand = Brand;
    FModel = Model;
  }
  INavMsgDevice* GetPort() const override { return FPort; }
  // FLineFailed is read before Abort closes the port; a line that failed since the last open is
  // reported here as a read error.
  void ReleasePort(IKvError*& Error) override {
    const bool Failed = FLineFailed;
    Abort();
    if (Failed) KvSetError(Error, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorPortRead)));
  }

  // The three callbacks are wrapped with their data pointers and always run posted, never inside
  // this call. They are replaced even when busy, so a running request then answers through the new
  // ones. Earlier device info is cleared before the port opens, so after a failed request
  // GetDeviceInfo refuses.
  void RequestDeviceInfo(TNavMsgTransferReady Ready, void* ReadyData, TNavMsgTransferFailed Failed, void* FailedData,
                         TNavMsgTransferPortFailed PortFailed, void* PortData) override {
    FReady = [=] { Ready(ReadyData); };
    FFailed = [=](int32_t Code) { Failed(FailedData, Code); };
    FPortFailed = [this, PortFailed, PortData](int32_t Code, bool Opening) { PortFailed(PortData, FPort, Code, Opening); };
    if (FState != TState::Idle) return Post([this] { FFailed(NavMsgErrorBusy); });
    FInfoValid = false;
    FProduct = TGarminProduct();
    FModelName.Assign("");
    FProtocols = TGarminProtocols();
    int32_t Code = 0;
    if (!OpenPort(Code)) return Post([this, Code] { FPortFailed(Code, true); });
    // On the IsGarmin path FTimer bounds the wait for the product answer; FMagellan runs its own
    // timeout with FAnswerTimeout.
    if (IsGarmin()) {
      FState = TState::AskingProduct;
      Send(GarminMakePacket(GarminProductRequest, {}));
      FTimer.start(Milliseconds(FAnswerTimeout));
    } else if (IsMagellan()) {
      FState = TState::AskingProduct;
      FMagellan->RequestVersion(FAnswerTimeout);
    } else {
      // An NMEA receiver cannot be asked: it takes what its tables say.
      DeviceKnown();
    }
  }
  bool IsBusy() const override { return FState != TState::Idle; }
  // Bumping FGeneration first drops every call posted earlier, including progress reports and
  // callbacks. A running IsGarmin upload or download is sent an abort command before the port
  // closes.
  void Abort() override {
    ++FGeneration;
    if ((FState == TState::Sending || FState == TState::Receiving) && IsGarmin())
      Send(GarminMakePacket(GarminCommandData, GarminWord(GarminCmndAbortTransfer)));
    if (IsMagellan()) FMagellan->Abort();
    ClosePort();
  }
  void GetDeviceInfo(uint8_t& Flags, IKvError*& Error) const override {
    if (!FInfoValid) return KvSetError(Error, QStringLiteral("The GPS has not been asked yet"));
    Flags = FFlags;
  }
  // Both getters call Caps2 and keep only their half; the other half is discarded.
  void GetRouteCaps(TRouteCaps& Caps, IKvError*& Error) const override {
    TWaypointCaps W;
    if (!Caps2(W, Caps, Error)) return;
  }
  void GetWaypointCaps(TWaypointCaps& Caps, IKvError*& Error) const override {
    TRouteCaps R;
    if (!Caps2(Caps, R, Error)) return;
  }
  int32_t GetUnitID() const override { return IsMagellan() ? FMagellan->GetProductID() : FProduct.ProductID; }
  // A software version such as 312 becomes 3 in the top byte and 12 in the next, giving
  // 0x030C0000; zero or negative gives 0.
  uint32_t GetSoftwareVersion() const override {
    if (IsMagellan()) return FMagellan->GetSoftwareVersion();
    if (FProduct.SoftwareVersion <= 0) return 0;
    const auto V = static_cast<uint32_t>(FProduct.SoftwareVersion);
    return (V / 100) << 24 | (V % 100) << 16;
  }
  // Only index 0 has a name; every other index gets the empty FEmpty.
  const KvString* GetModelName(int32_t Index) const override {
    return Index != 0 ? &FEmpty : IsMagellan() ? &FMagellan->GetModelName() : &FModelName;
  }

  // Options must be 0. StartTransfer opens the port if needed before anything is built, so a
  // failed build leaves the port open in Connected. For brand 4, FMagellan does the whole upload;
  // otherwise every packet or sentence is built first and Begin sends them.
  void Upload(IWaypointDatabase* Database, int32_t Options, const int32_t* RouteNumbers, int32_t RouteNumberCount,
              bool SendProximity, TProgressStage& Stage, IKvError*& Error) override {
    if (Options != 0) return KvSetError(Error, QStringLiteral("Upload: options must be 0"));
    std::vector<TOutgoing> Out;
    if (!StartTransfer(Error)) return;
    if (IsMagellan())
      return MagellanStart(
          Stage, [&] { return FMagellan->Upload(*Database, RouteNumbers, RouteNumberCount, FAnswerTimeout, Error); });
    const bool Built = IsGarmin() ? BuildGarmin(*Database, RouteNumbers, RouteNumberCount, SendProximity, Out, Error)
                                  : BuildNMEA(*Database, RouteNumbers, RouteNumberCount, Out, Error);
    if (!Built) return;
    Begin(std::move(Out), Stage);
  }

  // Only the IsGarmin path and brand 4 send tracks. The protocol list sets the layout: with A301
  // or A302, a header record precedes the points, and data types [a, b] give header type a and
  // point type b; with A300 and types [c], only points of type c are sent.
  void UploadTrack(KvStrView Name, const TNavMsgTrackPoint* Points, int32_t Count, TProgressStage& Stage,
                   IKvError*& Error) override {
    if (IsMagellan()) {
      if (StartTransfer(Error))
        MagellanStart(Stage, [&] { return FMagellan->UploadTrack(Name, Points, Count, FAnswerTimeout, Error); });
      return;
    }
    if (!IsGarmin()) return KvSetError(Error, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorUnsupported)));
    if (!StartTransfer(Error)) return;
    std::vector<TOutgoing> Out;
    TTransferProgress P = EmptyProgress();
    P.TrackCount = 0;
    P.TrackPointCount = 0;
    const bool WithHeader = FProtocols.Has('A', 301) || FProtocols.Has('A', 302);
    const std::vector<uint16_t> Types = FProtocols.DataTypes(WithHeader ? (FProtocols.Has('A', 301) ? 301 : 302) : 300);
    const uint16_t HeaderType = WithHeader && Types.size() >= 1 ? Types[0] : 0;
    const uint16_t PointType = Types.empty() ? 0 : Types[WithHeader && Types.size() >= 2 ? 1 : 0];
    // Trial encodings of empty records check that the types are supported before anything is
    // built; after this, the encoders' results are dereferenced without a test.
    if (PointType == 0 || !GarminTrackRecord(PointType, {}) || (WithHeader && !GarminTrackHeader(HeaderType, "")))
      return KvSetError(Error, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorUnsupported)));
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Records;
    if (WithHeader) Records.emplace_back(GarminTrkHdr, *GarminTrackHeader(HeaderType, std::string(Name.View())));
    for (int32_t I = 0; I < Count; ++I) {
      const TNavMsgTrackPoint& Pt = Points[I];
      // The flag passed as the last field is true only for the first point.
      Records.emplace_back(GarminTrkData, *GarminTrackRecord(PointType, {Pt.Latitude, Pt.Longitude, Pt.Time, I == 0}));
    }
    P.Stage = 4;
    // One track is counted as soon as its header, or its first point, is reported; every point
    // then adds one.
    AddGarminKind(Out, P, Records, GarminCmndTransferTrk, [](TTransferProgress& Q, uint8_t Id) {
      if (Id == GarminTrkHdr || (Id == GarminTrkData && Q.TrackCount == 0)) Q.TrackCount = 1;
      if (Id == GarminTrkData) ++Q.TrackPointCount;
    });
    Begin(std::move(Out), Stage);
  }

  void Download(IWaypointDatabase* Database, INavTrackList* Tracks, int32_t Kinds, TProgressStage& Stage,
                IKvError*& Error) override {
    if (MagellanDownload(Database, Tracks, Kinds, Stage, Error)) return;
    constexpr int32_t All =
        NavMsgDownloadProximity | NavMsgDownloadRoutes | NavMsgDownloadTracks | NavMsgDownloadWaypoints;
    // Kinds must be a non-empty subset of the four download bits, and tracks need a list to go
    // into.
    if (!Database || Kinds == 0 || (Kinds & ~All) != 0 || ((Kinds & NavMsgDownloadTracks) && !Tracks))
      return KvSetError(Error, QStringLiteral("Download: no kind to receive, or nothing to receive it into"));
    std::vector<TGarminDownload::TStep> Steps;
    // IsGarmin plans one step per transfer from the protocol list. Before device info, Possible is
    // true, but StartTransfer then refuses. NMEA can give only waypoints and routes.
    const bool Possible = IsGarmin() ? !FInfoValid || TGarminDownload::Plan(FProtocols, Kinds, Steps)
                                     : (Kinds & (NavMsgDownloadTracks | NavMsgDownloadProximity)) == 0;
    if (!Possible)
      return KvSetError(Error, NavMsgErrorUnsupported, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorUnsupported)));
    if (!StartTransfer(Error)) return;
    FSink = std::make_unique<TNavMsgDownloadSink>(*Database, Tracks, Kinds);
    FStage = &Stage;
    TTransferProgress& P = FReceived;
    P = EmptyProgress();
    // Counts for kinds not asked for stay at -1 from EmptyProgress.
    if (Kinds & (NavMsgDownloadWaypoints | NavMsgDownloadProximity)) P.WaypointCount = 0;
    if (Kinds & NavMsgDownloadRoutes) P.RouteCount = P.RoutePointCount = 0;
    if (Kinds & NavMsgDownloadTracks) P.TrackCount = P.TrackPointCount = 0;
    // For NMEA, Steps is empty, so TotalMax is 0 and TransferMax is -1.
    P.TotalMax = static_cast<int32_t>(Steps.size());
    P.TransferMax = IsGarmin() ? 0 : -1;
    Report(P);
    if (IsGarmin()) {
      FState = TState::Receiving;
      FSteps = std::move(Steps);
      FStep = 0;
      FGarminDownload = std::make_unique<TGarminDownload>(FProtocols, *FSink);
      AskNextKind();
    } else {
      FState = TState::Listening;
      FLines.Clear();
      FNMEADownload = std::make_unique<TNMEADownload>(*FSink);
    }
  }
  // A Garmin receiver is told to stop sending; what came so far stays in both cases.
  void EndDownload(IKvError*&) override {
    // The abort is sent only on the IsGarmin path; an NMEA listen just stops taking lines.
    if (FState == TState::Receiving) Send(GarminMakePacket(GarminCommandData, GarminWord(GarminCmndAbortTransfer)));
    if (FState == TState::Receiving || FState == TState::Listening) DownloadDone();
  }
  // Both are in seconds. Milliseconds clamps a negative value to 0, so a negative timeout fires at
  // once.
  void SetTimings(double AnswerTimeout, double SentenceInterval) override {
    FAnswerTimeout = AnswerTimeout;
    FSentenceInterval = SentenceInterval;
  }

 private:
  // Brand 3 set to NMEA takes the NMEA path like any other brand except 4.
  bool IsGarmin() const { return FBrand == 3 && FProtocol == NavMsgProtocolGarmin; }
  // Rounds to the nearest millisecond: 0.1 s gives 100 and 0.0004 s gives 0.
  static int Milliseconds(double Seconds) { return static_cast<int>(std::lround(std::max(0.0, Seconds) * 1000)); }

  // Queued, and dropped when Abort or a release came first.
  void Post(std::function<void()> Call) {
    // The generation is captured at posting, and a bumped FGeneration makes the call a no-op.
    // Posting also keeps callbacks off the caller's own stack.
    QMetaObject::invokeMethod(
        &FContext, [this, G = FGeneration, Call = std::move(Call)] { if (G == FGeneration) Call(); },
        Qt::QueuedConnection);
  }

  // Reports failure as a code, so callers can pass it on either by callback or through Error. The
  // line settings come from FPort's device entry; a USB port goes to OpenUSB instead.
  bool OpenPort(int32_t& Code) {
    if (!FPort) {
      Code = NavMsgErrorPortMissing;
      return false;
    }
    if (FPort->IsActive()) {
      // Navigation still reads it.
      Code = NavMsgErrorPortInUse;
      return false;
    }
    if (FPort->GetKind() == NavMsgPortGarminUSB) return OpenUSB(Code);
    auto Port = std::make_unique<QSerialPort>();
    TNavMsgErrorInfo Info;
    if (!NavMsgOpenSerialPort(*Port, KvToQString(*FPort->GetDevicePath()), FPort->GetBaudRate(),
                              FPort->GetDataBits(), FPort->GetStopBits(), FPort->GetLineOption(), Info)) {
      Code = Info.Code;
      return false;
    }
    FSerial = std::move(Port);
    FLineFailed = false;
    // FReader is cleared so a partial frame left from an earlier session is not joined to new
    // bytes.
    FReader.Clear();
    QObject::connect(FSerial.get(), &QSerialPort::readyRead, &FContext, [this] { ReadAvailable(); });
    QObject::connect(FSerial.get(), &QSerialPort::errorOccurred, &FContext,
                     [this](QSerialPort::SerialPortError E) { LineFailed(E); });
    return true;
  }

  // A Garmin receiver on USB: the same packets through the USB packet layer, without ACK/NAK.
  bool OpenUSB(int32_t& Code) {
    if (!IsGarmin()) {
      Code = NavMsgErrorProtocol;
      return false;
    }
    const QString Path = KvToQString(*FPort->GetDevicePath());
    TGarminUSBStatus Status = TGarminUSBStatus::NoDevice;
    std::unique_ptr<IGarminUSBHandle> Handle;
    // A device is opened only if it is present and its path starts with "usb:", the rest naming it
    // on the bus. Otherwise Status stays NoDevice, which maps to NavMsgErrorPortMissing.
    if (FPort->IsPresent() && Path.startsWith(QLatin1String("usb:")))
      Handle = GarminUSBBus().Open(Path.mid(4).toStdString(), Status);
    if (!Handle) {
      // Busy or Access maps to NavMsgErrorPortInUse; any other status maps to NavMsgErrorPortOpen.
      Code = Status == TGarminUSBStatus::NoDevice                                     ? NavMsgErrorPortMissing
             : Status == TGarminUSBStatus::Busy || Status == TGarminUSBStatus::Access ? NavMsgErrorPortInUse
                                                                                      : NavMsgErrorPortOpen;
      return false;
    }
    FUSB = std::make_unique<TGarminUSBLink>(
        std::move(Handle), nullptr,
        [this](uint16_t Id, std::span<const uint8_t> Data) {
          // PacketReceived takes one-byte ids, so larger USB ids are dropped.
          if (Id <= 0xFF) PacketReceived(static_cast<uint8_t>(Id), Data);
        },
        [this](TGarminUSBStatus) { LineLost(NavMsgErrorPortRead); });
    FLineFailed = false;
    return true;
  }

  // Always ends in Idle with no transfer state, whatever was running. It posts nothing, so callers
  // report a failure themselves.
  void ClosePort() {
    TGarminUSBLink::Dispose(std::move(FUSB));
    FTimer.stop();
    FMagellan->Stop();
    FState = TState::Idle;
    FOut.clear();
    FStage = nullptr;
    FGarminDownload.reset();
    FNMEADownload.reset();
    FSink.reset();
    if (!FSerial) return;
    // May run inside one of the port's own signals: Qt deletes it afterwards.
    QSerialPort* Port = FSerial.release();
    // Disconnecting first keeps readyRead and errorOccurred from reaching this object while the
    // port closes.
    QObject::disconnect(Port, nullptr, nullptr, nullptr);
    Port->flush();
    Port->close();
    Port->deleteLater();
  }

  // A short write counts as a write failure, which through LineLost may close the port; callers
  // therefore check FState after Send.
  void Send(const std::string& Bytes) {
    if (FUSB) return SendUSB(Bytes);
    if (!FSerial) return;
    if (FSerial->write(Bytes.data(), static_cast<qint64>(Bytes.size())) != static_cast<qint64>(Bytes.size()))
      LineFailed(QSerialPort::WriteError);
  }

  // The protocol here is spoken in the serial link's frames; on USB each frame's packet goes into
  // the USB packet layer instead, and acknowledgements are left out, as that layer has none.
  void SendUSB(const std::string& Bytes) {
    // The outgoing bytes are parsed back into frames, so every builder can produce serial frames.
    // Each frame's id and data then go to the USB link, and after one failed send the rest are
    // skipped.
    bool Failed = false;
    TGarminPacketReader Frames;
    Frames.Add(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(),
               [&](uint8_t Id, std::span<const uint8_t> Data) {
                 if (Id != GarminAck && Id != GarminNak && !Failed) Failed = !FUSB->Send(Id, Data);
               });
    if (Failed) LineLost(NavMsgErrorPortWrite);
  }

  void LineFailed(QSerialPort::SerialPortError E) {
    // NoError and TimeoutError are not treated as failures, and a signal arriving after FSerial
    // was released is ignored.
    if (E == QSerialPort::NoError || E == QSerialPort::TimeoutError || !FSerial) return;
    LineLost(E == QSerialPort::WriteError ? NavMsgErrorPortWrite : NavMsgErrorPortRead);
  }

  // The line failed (a write, a read, the receiver unplugged): the port is closed and what runs
  // fails with Code.
  void LineLost(int32_t Code) {
    // During a transfer, the failure goes into the progress report. Otherwise a posted FPortFailed
    // tells the requester, but only if something was running. FLineFailed is set last, so
    // ReleasePort can report it.
    const TState State = FState;
    if (State == TState::Sending || State == TState::Receiving || State == TState::Listening) {
      // Fail closes the port itself, after taking the transfer's progress and stage to report.
      Fail(Code);
    } else {
      ClosePort();
      if (State != TState::Idle) Post([this, Code] { FPortFailed(Code, false); });
    }
    FLineFailed = true;
  }

  void ReadAvailable() {
    if (!FSerial) return;
    // Takes everything buffered; brand 4 gets the raw bytes.
    const QByteArray Bytes = FSerial->readAll();
    if (IsMagellan()) return FMagellan->Received(Bytes.constData(), static_cast<size_t>(Bytes.size()));
    const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.constData());
    const auto Size = static_cast<size_t>(Bytes.size());
    if (!IsGarmin()) {
      // Outside a download what an NMEA receiver says is not needed here.
      if (FState == TState::Listening) FLines.Add(Data, Size, [this](std::string_view Line) { LineReceived(Line); });
      return;
    }
    // FReader reassembles frames across reads. Whole packets go to PacketReceived, and a damaged
    // frame's id is answered with a NAK, but only during a download.
    FReader.Add(
        Data, Size, [this](uint8_t Id, std::span<const uint8_t> Packet) { PacketReceived(Id, Packet); },
        [this](uint8_t Id) {
          // A damaged record of a download is asked for again.
          if (FState == TState::Receiving) Send(GarminMakePacket(GarminNak, GarminWord(Id)));
        });
  }

  // An error from a line fails the whole download; otherwise progress is reported only when the
  // line changed something.
  void LineReceived(std::string_view Line) {
    if (!FNMEADownload) return;
    IKvError* E = nullptr;
    const bool Changed = FNMEADownload->Line(Line, FReceived, E);
    if (E) return Fail(ErrorCode(E));
    if (Changed) Report(FReceived);
  }

  // An error with no code is reported as NavMsgErrorProtocol.
  static int32_t ErrorCode(const IKvError* E) { return ErrorToCode(E) != 0 ? ErrorToCode(E) : NavMsgErrorProtocol; }

  // Runs one planned step per call: it starts that step in TGarminDownload, resets the step's
  // transfer counts and retries, sends its command and starts the answer timer. Past the last
  // step, it ends the download. The state test is needed because a failed write has already closed
  // the port.
  void AskNextKind() {
    if (FStep >= FSteps.size()) return DownloadDone();
    const TGarminDownload::TStep& S = FSteps[FStep];
    FGarminDownload->Start(S);
    FReceived.Stage = S.Stage;
    FReceived.TransferPosition = FReceived.TransferMax = 0;
    FCommandAnswered = false;
    FTries = 0;
    Send(GarminMakePacket(GarminCommandData, GarminWord(S.Command)));
    if (FState == TState::Receiving) FTimer.start(Milliseconds(FAnswerTimeout));
  }

  void DownloadPacket(uint8_t Id, std::span<const uint8_t> Data) {
    // Only answers to a command count, with empty data included, and only the first one. An ACK
    // starts the wait for records. A NAK resends twice, and the third NAK fails with
    // NavMsgErrorRefused.
    if (Id == GarminAck || Id == GarminNak) {
      const bool OurCommand = Data.empty() || Data[0] == GarminCommandData;
      if (FCommandAnswered || !OurCommand) return;
      if (Id == GarminAck) {
        FCommandAnswered = true;
        FTimer.start(Milliseconds(FAnswerTimeout));
      } else if (++FTries < 3) {
        Send(GarminMakePacket(GarminCommandData, GarminWord(FSteps[FStep].Command)));
        FTimer.start(Milliseconds(FAnswerTimeout));
      } else {
        Fail(NavMsgErrorRefused);
      }
      return;
    }
    IKvError* E = nullptr;
    // TGarminDownload decides what a packet means. Ignored packets do not restart the timer,
    // Record reports progress, and anything else finishes the step and asks for the next.
    const TGarminDownload::TResult R = FGarminDownload->Packet(Id, Data, FReceived, E);
    if (E) return Fail(ErrorCode(E));
    if (R == TGarminDownload::TResult::Ignored) return;
    // A receiver may answer with the records straight away.
    FCommandAnswered = true;
    FTimer.start(Milliseconds(FAnswerTimeout));
    if (R == TGarminDownload::TResult::Record) return Report(FReceived);
    ++FStep;
    // TotalPosition counts finished steps, and TransferPosition is set to its maximum so the step
    // shows as complete.
    FReceived.TotalPosition = static_cast<int32_t>(FStep);
    FReceived.TransferPosition = FReceived.TransferMax;
    Report(FReceived);
    AskNextKind();
  }

  // Ends a download with what came: stage 5, the port kept open.
  void DownloadDone() {
    FTimer.stop();
    IKvError* E = nullptr;
    // Pending records are flushed, or the NMEA side is finished; an error there turns the end into
    // a failure instead.
    if (FGarminDownload) FGarminDownload->Flush(E);
    if (FNMEADownload) FNMEADownload->Finish(FReceived, E);
    if (E) return Fail(ErrorCode(E));
    TTransferProgress Done = FReceived;
    Done.Stage = 5;
    Done.TotalPosition = Done.TotalMax;
    FGarminDownload.reset();
    FNMEADownload.reset();
    FSink.reset();
    // The port stays open in Connected, so a further transfer needs no reopen.
    FState = TState::Connected;
    Report(Done);
  }

  void PacketReceived(uint8_t Id, std::span<const uint8_t> Data) {
    if (FState == TState::Idle) return;
    // Every packet other than ACK/NAK is acknowledged before it is handled, even outside a
    // transfer; on USB, SendUSB leaves the ACK out.
    if (Id != GarminAck && Id != GarminNak) Send(GarminMakeAck(Id));
    switch (FState) {
      case TState::AskingProduct:
        if (Id == GarminProductData) {
          if (const auto P = GarminReadProduct(Data)) {
            FProduct = *P;
            FModelName.Assign(FProduct.Description);
          }
          // A receiver that knows its capabilities sends them right after.
          FState = TState::AwaitingProtocols;
          // The wait for the protocol array is capped at one second. On timeout, DeviceKnown runs
          // with whatever protocol list was read.
          FTimer.start(Milliseconds(std::min(FAnswerTimeout, 1.0)));
        }
        break;
      case TState::AwaitingProtocols:
        // A protocol array that cannot be read is ignored, and the wait runs on.
        if (Id == GarminProtocolArray && FProtocols.Read(Data)) DeviceKnown();
        break;
      case TState::Receiving: DownloadPacket(Id, Data); break;
      case TState::Sending:
        // An ACK or NAK counts only when its first data byte is the id of the packet just sent;
        // stray ones are ignored. Each packet is resent twice before the transfer fails.
        if ((Id == GarminAck || Id == GarminNak) && !FOut.empty() && FNext < FOut.size() && !Data.empty() &&
            Data[0] == FOut[FNext].Id) {
          if (Id == GarminAck) {
            Delivered();
          } else if (++FTries < 3) {
            Send(FOut[FNext].Bytes);
            FTimer.start(Milliseconds(FAnswerTimeout));
          } else {
            Fail(NavMsgErrorRefused);
          }
        }
        break;
      default: break;
    }
  }

  void TimedOut() {
    switch (FState) {
      case TState::AskingProduct: {
        // With no product answer, the port closes and the request's failure callback gets
        // NavMsgErrorNotResponding.
        ClosePort();
        Post([this] { FFailed(NavMsgErrorNotResponding); });
        break;
      }
      case TState::AwaitingProtocols: DeviceKnown(); break;
      case TState::Receiving: Fail(NavMsgErrorNotResponding); break;
      case TState::Sending:
        // Over serial, the IsGarmin path waited for an ACK. On USB the zero-length timer, and for
        // NMEA the sentence interval, simply moves on to the next item.
        if (IsGarmin() && !FUSB)
          Fail(NavMsgErrorNotResponding);
        else
          Delivered();  // NMEA: the pause between sentences is over
        break;
      default: break;
    }
  }

  // Works out FFlags from what the receiver said. For IsGarmin, it sets a get flag for each kind
  // TGarminDownload can give, and a put flag where the announced data types can be encoded, tested
  // on empty records. Brand 4 takes MagellanSerialFlags, and NMEA a fixed set. FInfoValid is then
  // set and the ready callback posted.
  void DeviceKnown() {
    FTimer.stop();
    FState = TState::Connected;
    FFlags = 0;
    if (IsGarmin()) {
      const auto Writable = [&](uint16_t Protocol, auto&& Test) {
        const std::vector<uint16_t> T = FProtocols.DataTypes(Protocol);
        return !T.empty() && Test(T);
      };
      const auto WaypointOK = [](const std::vector<uint16_t>& T) {
        return GarminWaypointRecord(T[0], {}, false).has_value();
      };
      // What we can read of what it gives, and write of what it takes.
      static constexpr std::pair<int32_t, uint8_t> Gives[] = {
          {NavMsgDownloadWaypoints, NavMsgTransferGetWaypoints},
          {NavMsgDownloadProximity, NavMsgTransferGetProximity},
          {NavMsgDownloadRoutes, NavMsgTransferGetRoutes},
          {NavMsgDownloadTracks, NavMsgTransferGetTracks}};
      for (const auto& [Kind, Flag] : Gives)
        if (TGarminDownload::CanGive(FProtocols, Kind)) FFlags |= Flag;
      if (Writable(100, WaypointOK)) FFlags |= NavMsgTransferPutWaypoints;
      if (Writable(400, WaypointOK)) FFlags |= NavMsgTransferPutProximity;
      for (const uint16_t A : {200, 201})
        if (FProtocols.Has('A', A) && RouteTypesOK()) FFlags |= NavMsgTransferPutRoutes;
      for (const uint16_t A : {300, 301, 302}) {
        if (!FProtocols.Has('A', A)) continue;
        const std::vector<uint16_t> T = FProtocols.DataTypes(A);
        const bool Header = A != 300;
        // A300 needs a point type at index 0; A301 and A302 need a header type at 0 and a point
        // type at 1.
        if (T.size() >= (Header ? 2u : 1u) && GarminTrackRecord(T[Header ? 1 : 0], {}) &&
            (!Header || GarminTrackHeader(T[0], "")))
          FFlags |= NavMsgTransferPutTracks;
      }
    } else if (IsMagellan()) {
      FFlags = MagellanSerialFlags;
    } else {
      FFlags = NavMsgTransferGetWaypoints | NavMsgTransferGetRoutes | NavMsgTransferPutWaypoints |
               NavMsgTransferPutRoutes;
    }
    FInfoValid = true;
    Post([this] { FReady(); });
  }

  // The route protocol spoken (200 or 201) with its header, point and link types.
  bool RouteTypes(uint16_t& Header, uint16_t& Point, uint16_t& Link) const {
    // A201 wins when both are announced. It needs three types and A200 needs two; under A200, Link
    // is 0, so no link records are built.
    for (const uint16_t A : {201, 200}) {
      const std::vector<uint16_t> T = FProtocols.DataTypes(A);
      if (!FProtocols.Has('A', A) || T.size() < (A == 201 ? 3u : 2u)) continue;
      Header = T[0];
      Point = T[1];
      Link = A == 201 ? T[2] : 0;
      return true;
    }
    return false;
  }
  bool RouteTypesOK() const {
    uint16_t H = 0, P = 0, L = 0;
    // All three encoders must accept the types, tested on empty records; a zero link type needs no
    // encoder.
    return RouteTypes(H, P, L) && GarminRouteHeader(H, 1, "") && GarminWaypointRecord(P, {}, false) &&
           (L == 0 || GarminRouteLink(L));
  }

  // Starts from the device tables for the model, falling back to model 0 of the brand. With
  // IsGarmin and known info, the record types then narrow the limits: a waypoint type below 108
  // gives 6-character names and 40-character comments. Route header 202 gives -1 for both number
  // limits; other headers give numbers 0..19.
  bool Caps2(TWaypointCaps& W, TRouteCaps& R, IKvError*& Error) const {
    if (!NavMsgGetDeviceCaps(FBrand, FModel, W, R) && !NavMsgGetDeviceCaps(FBrand, 0, W, R)) {
      KvSetError(Error, QStringLiteral("No rules for brand %1").arg(FBrand));
      return false;
    }
    if (IsGarmin() && FInfoValid) {
      // The record types decide what the fixed fields hold.
      const std::vector<uint16_t> T = FProtocols.DataTypes(100);
      if (!T.empty() && T[0] < 108) {
        W.Name.MaxLength = 6;
        W.Comment.MaxLength = 40;
      }
      uint16_t H = 0, P = 0, L = 0;
      if (RouteTypes(H, P, L)) {
        if (H == 202) {
          R.NumberMin = R.NumberMax = -1;
        } else {
          R.NumberMin = 0;
          R.NumberMax = 19;
          if (H == 200) R.Name.MaxLength = -1;
          if (H == 201) R.Name.MaxLength = 20;
        }
      }
    }
    return true;
  }

  // Refuses while a transfer runs. From Idle it opens the port, and on the IsGarmin path it first
  // needs device info, because building packets uses the protocol list. From Connected, the open
  // port is reused.
  bool StartTransfer(IKvError*& Error) {
    if (FState != TState::Idle && FState != TState::Connected) {
      KvSetError(Error, NavMsgErrorBusy, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorBusy)));
      return false;
    }
    if (FState == TState::Idle) {
      if (IsGarmin() && !FInfoValid) {
        KvSetError(Error, QStringLiteral("The GPS has not been asked yet"));
        return false;
      }
      int32_t Code = 0;
      if (!OpenPort(Code)) {
        KvSetError(Error, Code, KvToQString(NavMsgErrorCodeToStr(Code)));
        return false;
      }
      FState = TState::Connected;
    }
    return true;
  }

  // Every count starts at -1, and builders set the kinds they send to 0.
  static TTransferProgress EmptyProgress() {
    TTransferProgress P;
    P.WaypointCount = P.RouteCount = P.RoutePointCount = P.TrackCount = P.TrackPointCount = -1;
    return P;
  }

  // Records, the kind's packets, transfer complete; each packet carries the progress after it.
  template <class F>
  void AddGarminKind(std::vector<TOutgoing>& Out, TTransferProgress& P,
                     const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& Records, uint16_t Command,
                     F&& Count) {
    // Each kind is a records packet carrying N, then the N records, then a transfer-complete
    // packet with the kind's command, so TransferMax is N+2. For example, 3 waypoints give 5
    // packets reporting positions 0, 1, 2, 3 and 5.
    const auto N = static_cast<uint16_t>(Records.size());
    P.TransferPosition = 0;
    P.TransferMax = N + 2;
    Out.push_back({GarminMakePacket(GarminRecords, GarminWord(N)), GarminRecords, P});
    for (const auto& [Id, Data] : Records) {
      Count(P, Id);
      ++P.TransferPosition;
      Out.push_back({GarminMakePacket(Id, Data), Id, P});
    }
    P.TransferPosition = P.TransferMax;
    Out.push_back({GarminMakePacket(GarminXferCmplt, GarminWord(Command)), GarminXferCmplt, P});
  }

  static int32_t RouteNumber(const int32_t* Numbers, int32_t Count, int32_t Index) {
    // Uses the caller's number when given and non-negative, else the 1-based index. With Numbers
    // {7, -1}, route 0 gets 7, route 1 gets 2 and route 2 gets 3.
    return Numbers && Index < Count && Numbers[Index] >= 0 ? Numbers[Index] : Index + 1;
  }

  // Builds the whole upload up front, in order: proximity waypoints (stage 1), waypoints (stage
  // 2), routes (stage 3). A kind the receiver cannot take fails the build before any byte is sent.
  bool BuildGarmin(const IWaypointDatabase& Db, const int32_t* Numbers, int32_t NumberCount, bool SendProximity,
                   std::vector<TOutgoing>& Out, IKvError*& Error) {
    const auto Unsupported = [&] {
      KvSetError(Error, NavMsgErrorUnsupported, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorUnsupported)));
      return false;
    };
    const auto Point = [](const TPointData& D) {
      return TGarminWaypoint{D.Name, D.Comment, D.Latitude, D.Longitude, D.Proximity};
    };
    TTransferProgress P = EmptyProgress();
    const int32_t Waypoints = Db.GetWaypointCount();
    const int32_t Routes = Db.GetRouteCount();
    if (Waypoints > 0) P.WaypointCount = 0;
    if (Routes > 0) P.RouteCount = P.RoutePointCount = 0;
    // Proximity records go only when asked for and accepted, and only for waypoints with a
    // proximity above 0; the PutProximity flag means the A400 type list is non-empty.
    if (Waypoints > 0 && SendProximity && (FFlags & NavMsgTransferPutProximity)) {
      const uint16_t Type = FProtocols.DataTypes(400)[0];
      std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Records;
      for (int32_t I = 0; I < Waypoints; ++I) {
        const TPointData D = WaypointData(Db.GetWaypoint(I));
        if (D.Proximity > 0) Records.emplace_back(GarminPrxWptData, *GarminWaypointRecord(Type, Point(D), true));
      }
      if (!Records.empty()) {
        P.Stage = 1;
        AddGarminKind(Out, P, Records, GarminCmndTransferPrx, [](TTransferProgress& Q, uint8_t Id) {
          if (Id == GarminPrxWptData) ++Q.WaypointCount;
        });
        // Reset, so the waypoint stage counts from 0 again.
        P.WaypointCount = 0;
      }
    }
    if (Waypoints > 0) {
      if (!(FFlags & NavMsgTransferPutWaypoints)) return Unsupported();
      const uint16_t Type = FProtocols.DataTypes(100)[0];
      std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Records;
      for (int32_t I = 0; I < Waypoints; ++I)
        Records.emplace_back(GarminWptData, *GarminWaypointRecord(Type, Point(WaypointData(Db.GetWaypoint(I))),
                                                                  SendProximity));
      P.Stage = 2;
      AddGarminKind(Out, P, Records, GarminCmndTransferWpt, [](TTransferProgress& Q, uint8_t Id) {
        if (Id == GarminWptData) ++Q.WaypointCount;
      });
    }
    if (Routes > 0) {
      uint16_t H = 0, PT = 0, L = 0;
      if (!(FFlags & NavMsgTransferPutRoutes) || !RouteTypes(H, PT, L)) return Unsupported();
      std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Records;
      for (int32_t I = 0; I < Routes; ++I) {
        const IWaypointRoute* R = Db.GetRoute(I);
        Records.emplace_back(GarminRteHdr,
                             *GarminRouteHeader(H, RouteNumber(Numbers, NumberCount, I), std::string(R->GetName()->View())));
        for (int32_t J = 0; J < R->GetPointCount(); ++J) {
          // With a link type, a link record goes between consecutive points, never before the
          // first.
          if (J > 0 && L != 0) Records.emplace_back(GarminRteLinkData, *GarminRouteLink(L));
          Records.emplace_back(GarminRteWptData, *GarminWaypointRecord(PT, Point(RoutePointData(R->GetPoint(J))), false));
        }
      }
      P.Stage = 3;
      AddGarminKind(Out, P, Records, GarminCmndTransferRte, [](TTransferProgress& Q, uint8_t Id) {
        if (Id == GarminRteHdr) ++Q.RouteCount;
        if (Id == GarminRteWptData) ++Q.RoutePointCount;
      });
    }
    return true;
  }

  bool BuildNMEA(const IWaypointDatabase& Db, const int32_t* Numbers, int32_t NumberCount, std::vector<TOutgoing>& Out,
                 IKvError*&) {
    // One WPL sentence per waypoint, then RTE sentences per route, with route points given by name
    // only. The Error argument is never set.
    TTransferProgress P = EmptyProgress();
    const int32_t Waypoints = Db.GetWaypointCount();
    const int32_t Routes = Db.GetRouteCount();
    if (Waypoints > 0) P.WaypointCount = 0;
    if (Routes > 0) P.RouteCount = P.RoutePointCount = 0;
    const auto WPL = [](const TPointData& D) {
      return NMEAMakeSentence("GPWPL," + NMEAAngleField(D.Latitude, 2, 4, 'N', 'S') + "," +
                              NMEAAngleField(D.Longitude, 3, 4, 'E', 'W') + "," + NMEAPlainField(D.Name));
    };
    P.Stage = 2;
    P.TransferMax = Waypoints;
    P.TransferPosition = 0;
    for (int32_t I = 0; I < Waypoints; ++I) {
      ++P.WaypointCount;
      ++P.TransferPosition;
      Out.push_back({WPL(WaypointData(Db.GetWaypoint(I))), 0, P});
    }
    TRouteCaps Caps;
    TWaypointCaps W;
    IKvError* E = nullptr;
    // Only route numbering is taken from the caps, and any error here is ignored.
    Caps2(W, Caps, E);
    P.Stage = 3;
    P.TransferMax = Routes;
    P.TransferPosition = 0;
    for (int32_t I = 0; I < Routes; ++I) {
      const IWaypointRoute* R = Db.GetRoute(I);
      // The route's identifier: its number where the receiver numbers routes, else its name.
      const std::string Id = Caps.NumberMin >= 0 ? std::to_string(RouteNumber(Numbers, NumberCount, I))
                                                 : NMEAPlainField(R->GetName()->View());
      std::vector<std::string> Names;
      for (int32_t J = 0; J < R->GetPointCount(); ++J) Names.push_back(NMEAPlainField(RoutePointData(R->GetPoint(J)).Name));
      // A sentence holds at most 82 characters from "$" to the line end.
      std::vector<std::string> Parts;
      std::string Part;
      for (const std::string& N : Names) {
        // Estimates the sentence length by adding fixed allowances of 16 and 5 to the identifier,
        // the part, a comma and the next name; if that passes 82, the part so far becomes its own
        // sentence. A part always takes at least one name, however long.
        if (!Part.empty() && 16 + Id.size() + Part.size() + 1 + N.size() + 5 > 82) {
          Parts.push_back(Part);
          Part.clear();
        }
        Part += (Part.empty() ? "" : ",") + N;
      }
      // A route with no points still gives one sentence with an empty point list.
      Parts.push_back(Part);
      for (size_t K = 0; K < Parts.size(); ++K) {
        // A route is counted once, at its last sentence.
        if (K + 1 == Parts.size()) {
          ++P.RouteCount;
          ++P.TransferPosition;
        }
        // Points in a part are its commas plus one; the empty part of a pointless route adds none.
        P.RoutePointCount += static_cast<int32_t>(
            std::count(Parts[K].begin(), Parts[K].end(), ',') + (Parts[K].empty() && Names.empty() ? 0 : 1));
        // Each sentence carries the part count and its own 1-based number: 3 parts give counts 3,1
        // then 3,2 then 3,3.
        Out.push_back({NMEAMakeSentence("GPRTE," + std::to_string(Parts.size()) + "," + std::to_string(K + 1) + ",c," +
                                        Id + "," + Parts[K]),
                       0, P});
      }
    }
    return true;
  }

  void Begin(std::vector<TOutgoing> Out, TProgressStage& Stage) {
    FOut = std::move(Out);
    FNext = 0;
    FTries = 0;
    FStage = &Stage;
    FState = TState::Sending;
    // The first report shows stage 0 and nothing done, with the first item's counts and the
    // waypoint count back at 0. Then the first item is sent.
    TTransferProgress Start = FOut.empty() ? EmptyProgress() : FOut.front().After;
    Start.Stage = 0;
    Start.TotalMax = static_cast<int32_t>(FOut.size());
    Start.TotalPosition = 0;
    Start.TransferPosition = 0;
    if (Start.WaypointCount > 0) Start.WaypointCount = 0;
    Report(Start);
    SendNext();
  }

  void SendNext() {
    // After the last item, the final report takes stage 5 and full totals, and the port stays open
    // in Connected.
    if (FNext >= FOut.size()) {
      TTransferProgress Done = FOut.empty() ? EmptyProgress() : FOut.back().After;
      Done.Stage = 5;
      Done.TotalMax = Done.TotalPosition = static_cast<int32_t>(FOut.size());
      FOut.clear();
      FState = TState::Connected;
      Report(Done);
      return;
    }
    FTries = 0;
    Send(FOut[FNext].Bytes);
    if (FState != TState::Sending) return;  // the write failed
    // On USB nothing answers a packet: the next follows once the event loop had its turn.
    FTimer.start(FUSB ? 0 : Milliseconds(IsGarmin() ? FAnswerTimeout : FSentenceInterval));
  }

  void Delivered() {
    FTimer.stop();
    // Reports the progress stored with the delivered item, with TotalPosition counting items done,
    // then sends the next.
    TTransferProgress P = FOut[FNext].After;
    ++FNext;
    P.TotalMax = static_cast<int32_t>(FOut.size());
    P.TotalPosition = static_cast<int32_t>(FNext);
    Report(P);
    SendNext();
  }

  void Fail(int32_t Code) {
    // The progress is taken before ClosePort clears it: the download's counts, or the item being
    // sent. FStage is restored just for this report, because ClosePort nulls it, and cleared
    // afterwards so no later report reaches the stage.
    TTransferProgress P = FSink ? FReceived : FNext < FOut.size() ? FOut[FNext].After : EmptyProgress();
    TProgressStage* Stage = FStage;
    P.Error = Code;
    ClosePort();
    FStage = Stage;
    Report(P);
    FStage = nullptr;
  }

  // The posted call holds a copy of P and stores it in FProgress, so the stage gets a pointer that
  // outlives this call. Nothing is reported without a stage, and after Abort a report already
  // posted is dropped.
  void Report(const TTransferProgress& P) {
    if (!FStage) return;
    Post([this, P, Stage = FStage] {
      FProgress = P;
      ProgressStageReport(*Stage, &FProgress);
    });
  }

  // ---- Magellan serial: the protocol lives in KvMagellanSerial; these lend it the line and pass
  // its answers and records on as the other protocols' are.
  bool IsMagellan() const { return FBrand == 4; }
  std::unique_ptr<IMagellanSerial> MagellanCreate() {
    // The callbacks let FMagellan write through Send, mark the device known, fail a request after
    // closing the port, and report progress.
    return MagellanSerialCreate({[this](const std::string& Bytes) { Send(Bytes); }, [this] { DeviceKnown(); },
                                 [this](int32_t Code) {
                                   ClosePort();
                                   Post([this, Code] { FFailed(Code); });
                                 },
                                 [this](const TTransferProgress& P) { MagellanProgress(P); }});
  }
  template <class F>
  void MagellanStart(TProgressStage& Stage, F&& Start) {
    // The transfer is marked running before Start, so its first reports already have a stage. If
    // Start refuses, both are undone and the port stays Connected.
    FStage = &Stage;
    FState = TState::Sending;
    if (Start()) return;
    FStage = nullptr;
    FState = TState::Connected;
  }
  // Download's Magellan side: true when the receiver is a Magellan one and the call was taken.
  bool MagellanDownload(IWaypointDatabase* Database, INavTrackList* Tracks, int32_t Kinds, TProgressStage& Stage,
                        IKvError*& Error) {
    // Returns true for brand 4 even when StartTransfer fails, so Download then returns with Error
    // set.
    if (!IsMagellan()) return false;
    if (StartTransfer(Error))
      MagellanStart(Stage, [&] { return FMagellan->Download(*Database, *Tracks, Kinds, FAnswerTimeout, Error); });
    return true;
  }
  void MagellanProgress(const TTransferProgress& P) {
    // An error closes the port and is reported once through the saved stage; stage 5 means done
    // and goes back to Connected.
    if (P.Error != 0) {
      TProgressStage* Stage = FStage;
      ClosePort();
      FStage = Stage;
      Report(P);
      FStage = nullptr;
      return;
    }
    if (P.Stage == 5) FState = TState::Connected;
    Report(P);
  }
  // ---- end of Magellan serial

  TNavMsgManagerBase& FManager;
  // Defaults are brand 1, model 0 and NMEA, with no port until ApplyGPSSettings.
  int32_t FBrand = 1;
  int32_t FModel = 0;
  int32_t FProtocol = NavMsgProtocolNMEA;
  INavMsgDevice* FPort = nullptr;
  // The wait for an answer, and the pause between NMEA sentences, both in seconds.
  double FAnswerTimeout = 5;
  double FSentenceInterval = 0.1;

  QObject FContext;  // receiver of the queued calls and the port's signals
  QTimer FTimer;
  // Owned while open; ClosePort hands it to deleteLater instead of deleting it.
  std::unique_ptr<QSerialPort> FSerial;
  std::unique_ptr<TGarminUSBLink> FUSB;
  TGarminPacketReader FReader;
  TState FState = TState::Idle;
  // Bumped by Abort; Post compares it to drop stale calls.
  uint64_t FGeneration = 0;
  // Set when the line failed and cleared on the next open; ReleasePort reports it.
  bool FLineFailed = false;

  std::function<void()> FReady;
  std::function<void(int32_t)> FFailed;
  std::function<void(int32_t, bool)> FPortFailed;

  // Set by DeviceKnown and cleared when a new request starts.
  bool FInfoValid = false;
  uint8_t FFlags = 0;
  TGarminProduct FProduct;
  TGarminProtocols FProtocols;
  KvString FModelName;
  KvString FEmpty;

  std::vector<TOutgoing> FOut;
  // Index in FOut of the item awaiting its answer. FTries counts resends of that item, or of the
  // current download command.
  size_t FNext = 0;
  int FTries = 0;
  TProgressStage* FStage = nullptr;
  // The stage is given a pointer to this storage.
  TTransferProgress FProgress;

  // A download: what is built from it, the Garmin transfers still to ask for, the NMEA lines.
  std::unique_ptr<TNavMsgDownloadSink> FSink;
  std::unique_ptr<TGarminDownload> FGarminDownload;
  std::unique_ptr<TNMEADownload> FNMEADownload;
  std::vector<TGarminDownload::TStep> FSteps;
  size_t FStep = 0;
  // True once the current command got its ACK or its first record; later ACKs and NAKs for it are
  // ignored.
  bool FCommandAnswered = false;
  TNMEALineSplitter FLines;
  TTransferProgress FReceived;
  std::unique_ptr<IMagellanSerial> FMagellan;  // last: its callbacks reach every field above
};

}  // namespace

// Returns a new device in Idle, using NMEA, with no port until ApplyGPSSettings.
std::unique_ptr<TNavMsgTransferBase> NavMsgTransferDeviceCreate(TNavMsgManagerBase& Manager) {
  return std::make_unique<TNavMsgTransferDevice>(Manager);
}
