#pragma once
// The program's message dialog: multilingual captions and buttons, the program's own icons,
// and the modal results of the classic message box (Yes 6, No 7, OK 1, Cancel 2 ...).

#include "HandlerBoundary.h"

#include <QDialog>

#include <cstdint>
#include <initializer_list>

class QFont;
class QImage;
class QLabel;
class QPushButton;

enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

enum TMsgDlgBtn {
  mbYes = 0, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp
};
constexpr int MsgDlgBtnCount = 11;

// A set of buttons: MessageDlg(Text, mtConfirmation, {mbYes, mbNo}, 0).
class TMsgDlgButtons {
public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> Buttons) {
    for (TMsgDlgBtn B : Buttons) FBits |= static_cast<uint16_t>(1u << B);
  }
  constexpr bool Contains(TMsgDlgBtn B) const { return (FBits >> B) & 1u; }
  constexpr int Count() const {
    int N = 0;
    for (int B = 0; B < MsgDlgBtnCount; ++B) N += (FBits >> B) & 1u;
    return N;
  }

private:
  uint16_t FBits = 0;
};

enum TModalResult {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
  mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10
};

class TMessageForm final : public THandlerBoundary<QDialog> {
  Q_OBJECT
public:
  explicit TMessageForm(QWidget* Parent = nullptr);

  QLabel* Message() const { return FMessage; }
  QLabel* Image() const { return FImage; }
  // The button of B, nullptr when the dialog has none.
  QPushButton* Button(TMsgDlgBtn B) const { return FButtons[B]; }
  int CancelResult() const { return FCancelResult; }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Context) { FHelpContext = Context; }

  void reject() override;  // Escape and the close box give the cancel button's result

private:
  friend TMessageForm* CreateMessageDialog(const QString&, const QString&, const char*, TMsgDlgType,
                                           TMsgDlgButtons, bool);
  QLabel* FMessage = nullptr;
  QLabel* FImage = nullptr;
  QPushButton* FButtons[MsgDlgBtnCount] = {};
  int FCancelResult = mrCancel;
  int FHelpContext = 0;
};

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, long HelpCtx, bool Shield = false);
int MessageDlgWithCaption(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                          TMsgDlgButtons Buttons, long HelpCtx, bool Shield = false);
// The worker: X or Y >= 0 places the dialog, both negative centre it. IconName names a file in the
// program's Icons folder ("" or nullptr: the type's icon). HelpFileName is kept for the help viewer.
int MessageDlgPosHelp(const QString& Caption, const QString& Msg, const char* IconName, TMsgDlgType DlgType,
                      TMsgDlgButtons Buttons, long HelpCtx, int X, int Y, const QString& HelpFileName,
                      bool Shield);
// The caller owns the form (parentless).
TMessageForm* CreateMessageDialog(const QString& Caption, const QString& Msg, const char* IconName,
                                  TMsgDlgType DlgType, TMsgDlgButtons Buttons, bool Shield);
// Loads the type's icon (Png: the PNG variant; Size 16 or 32); types outside 0..3 and a missing
// picture leave Image untouched. Night: in night colours while night view is on; false gives the
// day picture, for an image the night screen converts (registered as a sign).
void LoadMessageIcon(TMsgDlgType DlgType, bool Png, int Size, QImage& Image, bool Night = true);

// The least width of a message dialog titled Caption (0 for none): the title's width in Font made
// bold, as window managers draw it, with room for the title bar's icon and buttons on both sides.
// A short message never cuts its title ("Informa…").
int MessageTitleMinimumWidth(const QString& Caption, const QFont& Font);

// What the Help button of a message dialog calls; the help viewer installs itself here.
using THelpContextHandler = void (*)(int Context);
void SetHelpContextHandler(THelpContextHandler Handler);

// The cached width of a button caption in a language (0 until measured); for tests.
int MessageButtonWidthCache(int Language, TMsgDlgBtn Button);
