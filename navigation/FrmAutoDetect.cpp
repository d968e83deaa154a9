/*
 * Runs the detector on a worker thread and shows one progress line per port, sorted by port
 * description. The constructor posts a start event to itself, which creates the lines and starts
 * the thread. The worker reports progress through a callback that copies each port's state and
 * posts it to the dialog; the end of the run is posted as a finished event. Only after that event
 * has waited for the thread does the dialog read the detector directly and show the result. While
 * the run lasts, Cancel, Escape and closing the window only abort it.
 */
#include "FrmAutoDetect.h"

#include "FraAutoDetectProgress.h"

#include <core/KvImage.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/devices/KvNavMsgDevices.h>

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

constexpr TLanguageStrings TextCaptionDetect = {"GPS Detection",    "GPS-detectie",      "GPS-Erkennung",
                                                "Détection du GPS", "Detección del GPS", "Rilevamento GPS",
                                                "GPS-registrering", "GPS-identifiering"};
constexpr TLanguageStrings TextCaptionTest = {"GPS Test",       "GPS-test", "GPS-Test", "Test du GPS",
                                              "Prueba del GPS", "Test GPS", "GPS-test", "GPS-test"};
constexpr TLanguageStrings TextApply = {"&Apply",   "&Toepassen", "&Übernehmen", "&Appliquer",
                                        "&Aplicar", "&Applica",   "&Anvend",     "&Verkställ"};
constexpr TLanguageStrings TextBusyDetecting = {
    "Busy detecting...", "Bezig met detecteren...", "Erkennung läuft...", "Détection en cours...",
    "Detectando...",     "Rilevamento in corso...", "Registrerer...",     "Identifierar..."};
constexpr TLanguageStrings TextBusyTesting = {
    "Busy testing...", "Bezig met testen...", "Test läuft...", "Test en cours...",
    "Probando...",     "Test in corso...",    "Tester...",     "Testar..."};
constexpr TLanguageStrings TextClose = {"&Close",  "&Sluiten", "&Schließen", "&Fermer",
                                        "&Cerrar", "&Chiudi",  "&Luk",       "&Stäng"};
constexpr TLanguageStrings TextNotWorking = {
    "The GPS is not working.", "De GPS werkt niet.",   "Das GPS funktioniert nicht.", "Le GPS ne fonctionne pas.",
    "El GPS no funciona.",     "Il GPS non funziona.", "GPS'en virker ikke.",         "GPS:en fungerar inte."};
constexpr TLanguageStrings TextWorking = {"The GPS is working.", "De GPS werkt.",    "Das GPS funktioniert.",
                                          "Le GPS fonctionne.",  "El GPS funciona.", "Il GPS funziona.",
                                          "GPS'en virker.",      "GPS:en fungerar."};
constexpr TLanguageStrings TextGPSFoundOn = {"GPS found on %s",   "GPS gevonden op %s",   "GPS gefunden an %s",
                                             "GPS trouvé sur %s", "GPS encontrado en %s", "GPS trovato su %s",
                                             "GPS fundet på %s",  "GPS hittad på %s"};

// Posted to itself at creation: the run starts once the modal loop runs.
const auto StartDetectionEvent = static_cast<QEvent::Type>(QEvent::User + 0x2001);
// Posted by the worker thread.
const auto ProgressEvent = static_cast<QEvent::Type>(QEvent::User + 0x2002);
// The three event types are told apart in event(); each posted event carries copies of its data,
// so no detector memory has to be read across threads.
const auto FinishedEvent = static_cast<QEvent::Type>(QEvent::User + 0x2003);

using TStates = std::vector<std::pair<const INavMsgDetectPort*, TDetectPortState>>;

struct TProgressEvent final : QEvent {
  explicit TProgressEvent(TStates S) : QEvent(ProgressEvent), States(std::move(S)) {}
  TStates States;
};

struct TFinishedEvent final : QEvent {
  TFinishedEvent(int R, QString Text) : QEvent(FinishedEvent), Result(R), ErrorText(std::move(Text)) {}
  int Result;
  QString ErrorText;
};

// Made on the worker thread, from entries only it writes while the run lasts.
TStates ReadStates(const INavMsgDetector& Detector) {
  TStates States;
  for (int32_t I = 0; I < Detector.GetPortEntryCount(); ++I) {
    const INavMsgDetectPort* Entry = Detector.GetPortEntry(I);
    States.emplace_back(Entry, ReadDetectPortState(*Entry));
  }
  return States;
}

}  // namespace

// Borrows the device manager's detector.
TFormAutoDetect::TFormAutoDetect(QWidget* Owner, int Mode, INavMsgDeviceManager* DeviceManager)
    : TFormAutoDetect(Owner, Mode, DeviceManager->GetDetector()) {}

TFormAutoDetect::TFormAutoDetect(QWidget* Owner, int Mode, INavMsgDetector* Detector)
    : TFormScaled(Owner), FMode(Mode), FDetector(Detector) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Mode 1 tests; any other value runs detection.
  const bool Test = FMode == 1;
  setWindowTitle(LangStr(Test ? TextCaptionTest : TextCaptionDetect));

  auto* PanelInformation = new QFrame(this);
  PanelInformation->setFrameShape(QFrame::StyledPanel);
  PanelInformation->setAutoFillBackground(true);
  PanelInformation->setBackgroundRole(QPalette::ToolTipBase);
  FImageError = new TImage(PanelInformation);
  FImageInformation = new TImage(PanelInformation);
  QImage Icon;
  LoadMessageIcon(mtError, true, 16, Icon, false);
  FImageError->SetPicture(Icon);
  LoadMessageIcon(mtInformation, true, 16, Icon, false);
  FImageInformation->SetPicture(Icon);
  FImageError->hide();
  // These registrations are undone in the destructor.
  RegisterNightScreenImage(NightScreen(), FImageError, true);
  RegisterNightScreenImage(NightScreen(), FImageInformation, true);
  FLabelInformation = new QLabel(PanelInformation);
  FLabelInformation->setTextFormat(Qt::PlainText);
  FLabelInformation->setForegroundRole(QPalette::ToolTipText);
  FLabelInformation->setWordWrap(true);
  auto* InfoLayout = new QHBoxLayout(PanelInformation);
  InfoLayout->setContentsMargins(8, 6, 8, 6);
  InfoLayout->addWidget(FImageError);
  InfoLayout->addWidget(FImageInformation);
  InfoLayout->addWidget(FLabelInformation, 1);
  ShowInformation(false, LangStr(Test ? TextBusyTesting : TextBusyDetecting));

  FScrollBox = new QScrollArea(this);
  FScrollBox->setWidgetResizable(true);
  FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* Contents = new QWidget(FScrollBox);
  FFrameLayout = new QVBoxLayout(Contents);
  FFrameLayout->setContentsMargins(0, 0, 0, 0);
  FFrameLayout->setSpacing(0);
  // The stretch stays last, so the progress lines sit at the top.
  FFrameLayout->addStretch(1);
  FScrollBox->setWidget(Contents);

  FButtonApply = new QPushButton(LangStr(TextApply), this);
  // Stays disabled until a run reports a port in state 5, and is hidden in test mode.
  FButtonApply->setEnabled(false);
  FButtonApply->setVisible(!Test);
  FButtonCancel = new QPushButton(LangStr(HarvexTexts::Cancel), this);
  connect(FButtonApply, &QPushButton::clicked, this, &QDialog::accept);
  connect(FButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  auto* Buttons = new QHBoxLayout();
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonApply);
  Buttons->addWidget(FButtonCancel);

  auto* Main = new QVBoxLayout(this);
  Main->addWidget(PanelInformation);
  Main->addWidget(FScrollBox, 1);
  Main->addLayout(Buttons);
  setMinimumSize(420, 300);
  resize(480, 360);

  // Posted rather than called, so the run starts only once the dialog's event loop handles the
  // event.
  QCoreApplication::postEvent(this, new QEvent(StartDetectionEvent));
}

TFormAutoDetect::~TFormAutoDetect() {
  // The worker's lambda uses this object, so the run is aborted and the thread waited for before
  // any member goes away.
  if (FWorker) {
    FDetector->Abort();
    FWorker->wait();
  }
  UnregisterNightScreenImage(NightScreen(), FImageError);
  UnregisterNightScreenImage(NightScreen(), FImageInformation);
  // Clearing the detector empties it after the dialog.
  if (FDetector) FDetector->Clear();
}

INavMsgDetectPort* TFormAutoDetect::GetResult() const {
  // Null while the run lasts. Afterwards the port named in the message wins; otherwise the
  // detector's first result is used, which is the only source in test mode, where FReported is
  // never set.
  if (FRunning) return nullptr;
  // The port the dialog named is the port applied, also when several ports have a GPS.
  if (FReported) return FReported;
  return FDetector && FDetector->GetResultCount() > 0 ? FDetector->GetResult(0) : nullptr;
}

bool TFormAutoDetect::event(QEvent* Event) {
  if (Event->type() == StartDetectionEvent) {
    WMStartDetection();
    return true;
  }
  if (Event->type() == ProgressEvent) {
    ShowProgress(static_cast<TProgressEvent*>(Event)->States);
    return true;
  }
  if (Event->type() == FinishedEvent) {
    const auto* F = static_cast<TFinishedEvent*>(Event);
    DetectionFinished(F->Result, F->ErrorText);
    return true;
  }
  return TFormScaled::event(Event);
}

void TFormAutoDetect::BuildPortFrames() {
  // Any earlier lines are deleted, so each run starts with one fresh line per detector entry.
  for (TFrameAutoDetectProgress* F : FFrames) delete F;
  FFrames.clear();
  std::vector<std::pair<QString, INavMsgDetectPort*>> Entries;
  for (int32_t I = 0; I < FDetector->GetPortEntryCount(); ++I) {
    INavMsgDetectPort* Entry = FDetector->GetPortEntry(I);
    // Entries without a port sort under an empty text. Because stable_sort keeps equal texts in
    // detector order, they come first and keep their order among themselves.
    Entries.emplace_back(Entry->GetPort() ? GetPortDescription(Entry->GetPort()) : QString(), Entry);
  }
  std::stable_sort(Entries.begin(), Entries.end(),
                   [](const auto& A, const auto& B) { return QString::localeAwareCompare(A.first, B.first) < 0; });
  for (const auto& [Text, Entry] : Entries) {
    auto* Frame = new TFrameAutoDetectProgress(FScrollBox->widget(), Entry, FMode);
    // Inserted before the trailing stretch, in sorted order.
    FFrameLayout->insertWidget(FFrameLayout->count() - 1, Frame);
    FFrames.push_back(Frame);
  }
}

void TFormAutoDetect::WMStartDetection() {
  // Guards against a second start while a run or its thread still exists.
  if (!FDetector || FRunning || FWorker) return;
  BuildPortFrames();
  FRunning = true;
  // Prepared on the UI thread before the worker starts, so the run begins from that state.
  FDetector->Prepare(true);
  FWorker.reset(QThread::create([this] {
    IKvError* Error = nullptr;
    const int Result = FDetector->Run(FMode == 1, &DetectionProgress, this, Error);
    // The error is turned into text on the worker thread. This post is the lambda's last step, so
    // the wait in DetectionFinished returns quickly.
    QCoreApplication::postEvent(this, new TFinishedEvent(Result, Error ? KvErrorToStr(Error) : QString()));
  }));
  FWorker->start();
}

// Called on the worker thread with this dialog as Data; the states are read there and only their
// copy crosses to the UI thread.
void TFormAutoDetect::DetectionProgress(void* Data) {
  auto* Self = static_cast<TFormAutoDetect*>(Data);
  QCoreApplication::postEvent(Self, new TProgressEvent(ReadStates(*Self->FDetector)));
}

void TFormAutoDetect::ShowProgress(const TStates& States) {
  if (!FRunning) return;  // a late report after the end
  for (auto F = FFrames.rbegin(); F != FFrames.rend(); ++F) {
    // Matched by entry pointer; a line whose entry is missing from the report keeps its last
    // state.
    const auto S = std::find_if(States.begin(), States.end(), [&](const auto& P) { return P.first == (*F)->Entry(); });
    if (S == States.end()) continue;
    (*F)->UpdateFromDetector(S->second);
    // In detect mode the lines of ports without a GPS turn grey.
    (*F)->SetActiveLook(FMode == 1 || (*F)->State() < 2 || (*F)->State() == 5);
  }
}

void TFormAutoDetect::DetectionFinished(int Result, const QString& ErrorText) {
  if (FWorker) {
    // The thread has posted its last event; waiting makes sure it has returned before the QThread
    // is destroyed.
    FWorker->wait();
    FWorker.reset();
  }
  // The run is over: the entries are the dialog's to read again.
  ShowProgress(ReadStates(*FDetector));
  // Cleared only after the final ShowProgress, which ignores calls made while not running.
  FRunning = false;
  // Result 2 closes the dialog as rejected without showing anything.
  if (Result == 2) {
    done(QDialog::Rejected);
    return;
  }
  if (Result != 0) {
    ShowInformation(true, ErrorText);
    // An error keeps the Cancel text and leaves Apply disabled.
    FButtonCancel->setText(LangStr(HarvexTexts::Cancel));
    return;
  }
  if (FMode == 1) {
    // Test mode reads the first line only. With no lines, or a state outside 2 to 5, the busy text
    // stays.
    const int State = FFrames.empty() ? -1 : FFrames.front()->State();
    if (State >= 2 && State <= 4) ShowInformation(true, LangStr(TextNotWorking));
    if (State == 5) ShowInformation(false, LangStr(TextWorking));
    FButtonCancel->setText(LangStr(TextClose));
    return;
  }
  // Searches from the end, so the last found line in display order wins. If "COM1" and "COM3" both
  // reach state 5, COM3 is named and applied.
  const auto Found = std::find_if(FFrames.rbegin(), FFrames.rend(), [](const auto* F) { return F->State() == 5; });
  if (Found != FFrames.rend()) {
    FReported = (*Found)->Entry();
    // The "%s" in the translated text is replaced by the line's port label.
    ShowInformation(false, LangStr(TextGPSFoundOn).replace(QStringLiteral("%s"), (*Found)->LabelName()->text()));
    FScrollBox->ensureWidgetVisible(*Found);
    FButtonApply->setEnabled(true);
    // As the default button, Apply is what Enter triggers.
    FButtonApply->setDefault(true);
  } else {
    ShowInformation(true, LangStr(GPSTexts::NoGPSFound));
  }
  FButtonCancel->setText(LangStr(HarvexTexts::Cancel));
}

void TFormAutoDetect::ShowInformation(bool Error, const QString& Text) {
  FImageError->setVisible(Error);
  FImageInformation->setVisible(!Error);
  FLabelInformation->setText(Text);
}

void TFormAutoDetect::ButtonCancelClick() {
  // While running, the dialog stays open and the run's end decides how it closes.
  if (FRunning)
    FDetector->Abort();
  else
    done(QDialog::Rejected);
}

void TFormAutoDetect::reject() {
  // Escape while running aborts; the run's end then closes the dialog.
  if (FRunning)
    FDetector->Abort();
  else
    TFormScaled::reject();
}

void TFormAutoDetect::closeEvent(QCloseEvent* Event) {
  if (FRunning) {
    FDetector->Abort();
    // Ignoring the event keeps the window open until the run has ended.
    Event->ignore();
    return;
  }
  TFormScaled::closeEvent(Event);
}
