#pragma once
// The instrument error window: non-modal, on top, it lists the instrument problems reported while
// communication is open (a connection error, missing data, a failed port), at most one message per
// instrument and kind (per port for port messages), newest last. Each message's text is made when
// it is queued and the instrument and port are kept only as keys, never called again, so that an
// instrument removed meanwhile is never touched. Closing drops all but the missing-data messages.
// Created once by the main window. UI thread only.

#include <core/KvForms.h>

#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class INavMsgDevice;
class INavMsgInstrument;
class QPushButton;
class QVBoxLayout;
class QWindow;
class TFrameMsgGPSErrorPanel;
class TScrollBoxEx;
struct TNavMsgErrorInfo;

// Message kinds.
constexpr uint8_t GPSErrorConnection = 0;
constexpr uint8_t GPSErrorNoData = 1;
constexpr uint8_t GPSErrorPort = 2;

struct TErrorMsg {
  INavMsgInstrument* Instrument = nullptr;  // key only
  int32_t Code = 0;
  QString Text1;
  QString Text2;
  uint8_t Kind = GPSErrorConnection;
  bool Flag = false;
  INavMsgDevice* Port = nullptr;  // key only
  int32_t NoDataKind = 0;
  QString Text;  // as shown
};

class TFormMsgGPSError : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormMsgGPSError(QWidget* Parent = nullptr);
  ~TFormMsgGPSError() override;

  // The instrument's own name, else the name of its type ("" for unknown types).
  static QString InstrumentName(const INavMsgInstrument* Instrument);
  // The texts of the three kinds, from the instrument and port as they are now.
  static QString ConnectionText(const INavMsgInstrument* Instrument, int32_t Code, bool Flag);
  static QString NoDataText(const INavMsgInstrument* Instrument, int32_t NoDataKind);
  static QString PortErrorText(const INavMsgDevice* Port, int32_t Code, const QString& Text1, const QString& Text2,
                               bool Flag);

  // Flag: while connecting (opening, for a port). A connection error leaves the showing to the
  // caller; missing data and port errors show the window.
  void AddConnectionError(INavMsgInstrument* Instrument, int32_t Code, bool Flag);
  void AddNoDataMessage(INavMsgInstrument* Instrument, int32_t NoDataKind);
  void RemoveNoDataMessage(INavMsgInstrument* Instrument);
  void AddPortError(INavMsgDevice* Port, int32_t Code, const TNavMsgErrorInfo* Error, bool Flag);
  // The port is open again (its device came back): its message goes.
  void RemovePortMessage(INavMsgDevice* Port);
  // Caption and button in the current language (the queued messages keep the texts they were made
  // with).
  void SetLanguageTexts();
  int GetMessageCount() const { return static_cast<int>(FMessages.size()); }
  const std::vector<TErrorMsg>& Messages() const { return FMessages; }
  const std::vector<TFrameMsgGPSErrorPanel*>& Panels() const { return FPanels; }
  void RebuildPanels();

  // Where the window's frame (of Frame's size, at Frame's place now) goes beside a modal dialog
  // whose frame is Dialog and whose buttons are Buttons, inside Area (the screen's available
  // part): off the dialog where the screen has room; else off every button, over as little of the
  // dialog as can be; nearest to where it is among equals.
  static QPoint PlaceBesideDialog(const QRect& Frame, const QRect& Dialog, const std::vector<QRect>& Buttons,
                                  const QRect& Area);

  void ButtonCloseClick();
  void FormClose();

  QPushButton* ButtonClose = nullptr;
  TScrollBoxEx* ScrollBoxMessages = nullptr;

 public:
  void reject() override;

 protected:
  bool event(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  // A modal dialog (the settings that mend what this window reports) would block this window:
  // it stays usable above that dialog and moves aside so as to cover none of it where the screen
  // has room, and never its buttons; back under the main window when the dialog goes. OnlyButtons:
  // moves only off the dialog's buttons (after this window was moved or resized, by the user or by
  // the window manager's frame).
  void StayAboveModal(bool OnlyButtons = false);
  void QueueStayAboveModal(bool OnlyButtons);
  void ModalVisibleChanged(bool Visible);
  // Removes the last message of Kind with that key; whether one was removed.
  bool Remove(uint8_t Kind, const void* Key);
  void FitPanels();

  std::vector<TErrorMsg> FMessages;
  std::vector<TFrameMsgGPSErrorPanel*> FPanels;
  QWidget* FContents = nullptr;
  QVBoxLayout* FContentsLayout = nullptr;
  QPointer<QWindow> FModal;
  bool FPlacing = false;
  bool FPlaceQueued = false;
  bool FPlaceAll = false;
  int FPlaceTries = 0;
};
