/*
 * Builds and runs the program's message dialog. CreateMessageDialog measures the form's font and
 * derives margins, spacings and button sizes from it. It then sizes the window around the wrapped
 * message, the optional icon, the centred button row and the title's least width, and wires each
 * button to a modal result. MessageDlgPosHelp owns the form while it places and runs it;
 * MessageDlg and MessageDlgWithCaption only supply its defaults. Two file-level variables are
 * shared between calls: the button-width cache per language and the help handler set by
 * SetHelpContextHandler.
 */
#include "KvMsgBox.h"

#include "KvLibBinding.h"
#include "KvNightscreen.h"
#include "KvUtils.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvProgInfo.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <array>

namespace {

// Indexed by TMsgDlgBtn, with one caption per language for LangStr to pick. '&' marks the
// accelerator letter and is left out when the width is measured.
const TLanguageStrings ButtonCaptions[MsgDlgBtnCount] = {
    {"&Yes", "&Ja", "Ja", "&Oui", "&Sí", "&Si", "Ja", "Ja"},
    {"&No", "&Nee", "&Nein", "&Non", "&No", "&No", "&Nej", "&Nej"},
    {"OK", "OK", "OK", "OK", "OK", "OK", "OK", "OK"},
    {"Cancel", "Annuleren", "Annullieren", "Annuler", "Cancelar", "Annulla", "Fortryd", "Avbryt"},
    {"&Abort", "&Afbreken", "&Abbrechen", "&Abandonner", "&Abortar", "&Interrompi", "&Afbryd", "&Avbryt"},
    {"&Retry", "&Opnieuw", "&Wiederholen", "&Réessayer", "&Reintentar", "&Riprova", "&Prøv igen", "&Försök igen"},
    {"&Ignore", "&Negeren", "&Ignorieren", "&Ignorer", "&Ignorar", "&Ignora", "&Ignorer", "&Ignorera"},
    {"&All", "&Alles", "&Alle", "&Tous", "&Todo", "&Tutti", "&Alle", "&Alla"},
    {"N&o to All", "N&ee op alles", "Nein zu Allem", "N&on à tout", "N&o a Todo", "N&o a Tutto", "Nej til alle", "Nej till Allt"},
    {"Yes to &All", "Ja op a&lles", "Ja zu &Allem", "Oui à &tout", "Sí a &todo", "Sì a &tutto", "Ja til &alle", "Ja till &alla"},
    {"&Help", "&Help", "&Hilfe", "&Aide", "A&yuda", "&Guida", "&Hjælp", "&Hjälp"},
};

// Holds the modal result of each button in the same order. The Help entry is never passed to done,
// since that button only calls the help handler.
const int ButtonResults[MsgDlgBtnCount] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore,
                                           mrAll, mrNoToAll, mrYesToAll, mrNone};

// The left-to-right order of the button row, which differs from the enum order.
const TMsgDlgBtn PlacementOrder[MsgDlgBtnCount] = {mbYes,   mbYesToAll, mbNo,    mbNoToAll, mbOK,  mbAbort,
                                                   mbRetry, mbIgnore,   mbAll,   mbCancel,  mbHelp};

// Default titles indexed by TMsgDlgType 0..3; a custom dialog keeps its caption as given, even
// when it is empty.
const TLanguageStrings DialogCaptions[4] = {
    {"Warning", "Waarschuwing", "Warnung", "Attention", "Peligro", "Attenzione", "Advarsel", "Varning"},
    {"Error", "Fout", "Fehler", "Erreur", "Error", "Errore", "Fejl", "Fel"},
    {"Information", "Informatie", "Information", "Information", "Información", "Informazione", "Information", "Information"},
    {"Confirm", "Bevestigen", "Bestätigen", "Confirmer", "Confirmar", "Conferma", "Bekræft", "Bekräfta"},
};

// The icon file number is the base, plus 1 for the PNG variant, plus 2 for 32 pixels or more: a
// 32-pixel PNG warning icon is 133.png.
const int IconBase[4] = {130, 110, 120, 100};  // warning, error, information, confirmation

// One width per language and button, measured once per run: captions differ in length per language.
std::array<std::array<int, MsgDlgBtnCount>, KvLanguageCount> ButtonWidths{};

THelpContextHandler HelpHandler = nullptr;

// Languages count from 1; values outside are clamped to the first or last language before becoming
// a 0-based index.
int LanguageIndex() { return std::clamp(GetCurrentLanguage(), 1, KvLanguageCount) - 1; }

// Widens to 64 bits before multiplying and adds half the divisor so the result rounds: MulDiv(10,
// 7, 4) = (70 + 2) / 4 = 18.
int MulDiv(int A, int B, int C) { return static_cast<int>((static_cast<long long>(A) * B + C / 2) / C); }

QImage LoadIconFile(const QString& Name) {
  QImage Img;
  const QString File = KvStrToString(GetProgInfo()->GetProgramFolder()) + QStringLiteral("Icons/") + Name;
  // A missing file leaves Img null, which the callers treat as having no picture.
  if (QFile::exists(File)) Img.load(File);
  return Img;
}

}  // namespace

TMessageForm::TMessageForm(QWidget* Parent) : THandlerBoundary(Parent) {
  setFont(QApplication::font("QMessageBox"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void TMessageForm::reject() { done(FCancelResult); }

void LoadMessageIcon(TMsgDlgType DlgType, bool Png, int Size, QImage& Image, bool Night) {
  if (DlgType < mtWarning || DlgType > mtConfirmation) return;
  const int Number = IconBase[DlgType] + (Png ? 1 : 0) + (Size >= 32 ? 2 : 0);
  const QImage Img = LoadIconFile(QStringLiteral("%1.png").arg(Number));
  if (Img.isNull()) return;
  Image = Img;
  // With night view on, the icon is shown in night colours, its glyph kept readable on its fill.
  if (INightScreen* Screen = NightScreen(); Night && Screen && Screen->IsActive()) NightScreenConvertSign(Screen, Image);
}

TMessageForm* CreateMessageDialog(const QString& Caption, const QString& Msg, const char* IconName,
                                  TMsgDlgType DlgType, TMsgDlgButtons Buttons, bool Shield) {
  auto* Form = new TMessageForm();
  const QFontMetrics Fm(Form->font());
  const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average width over 52 letters and the line height are the dialog units below: horizontal
  // sizes in quarters of Cx, vertical ones in eighths of Cy. Cx = 7 gives HorzMargin (56 + 2) / 4
  // = 14.
  const int Cx = std::max(1, Fm.horizontalAdvance(Letters) / 52);
  const int Cy = std::max(1, Fm.height());
  const int HorzMargin = MulDiv(8, Cx, 4);
  const int VertMargin = MulDiv(8, Cy, 8);
  const int HorzSpacing = MulDiv(10, Cx, 4);
  const int VertSpacing = MulDiv(10, Cy, 8);
  // At least 50 units wide, then widened to the widest caption among the buttons present, so that
  // all buttons share one width.
  int ButtonWidth = MulDiv(50, Cx, 4);
  const int ButtonHeight = MulDiv(14, Cy, 8);
  const int ButtonSpacing = MulDiv(4, Cx, 4);

  const int Lang = LanguageIndex();
  for (int B = 0; B < MsgDlgBtnCount; ++B) {
    if (!Buttons.Contains(static_cast<TMsgDlgBtn>(B))) continue;
    int& Cached = ButtonWidths[static_cast<size_t>(Lang)][static_cast<size_t>(B)];
    if (Cached == 0) Cached = Fm.horizontalAdvance(WithoutAccelerator(LangStr(ButtonCaptions[B]))) + 8;
    ButtonWidth = std::max(ButtonWidth, Cached);
  }

  const QScreen* Screen = QGuiApplication::primaryScreen();
  const int ScreenWidth = Screen ? Screen->availableGeometry().width() : 1024;
  // The message wraps at half the screen width; without a primary screen, 1024 pixels are assumed.
  const QRect TextRect = Fm.boundingRect(QRect(0, 0, ScreenWidth / 2, 0),
                                         Qt::TextWordWrap | Qt::TextExpandTabs, Msg);

  QImage IconImage;
  bool HasIcon;
  // An icon file name takes precedence over the type, and a custom dialog without one gets no
  // icon. The 32-pixel slot is reserved whenever HasIcon is set, even when the file turns out to
  // be missing.
  if ((IconName && *IconName) || DlgType == mtCustom) {
    HasIcon = IconName && *IconName;
    if (HasIcon) IconImage = LoadIconFile(QString::fromUtf8(IconName));
  } else {
    HasIcon = true;
    LoadMessageIcon(DlgType, true, 32, IconImage);
  }
  int IconTextWidth = TextRect.width(), IconTextHeight = TextRect.height();
  if (HasIcon) {
    IconTextWidth += 32 + HorzSpacing;
    IconTextHeight = std::max(IconTextHeight, 32);
  }

  const QString Title = !Caption.isEmpty() || DlgType == mtCustom ? Caption : LangStr(DialogCaptions[DlgType]);
  const int N = Buttons.Count();
  const int ButtonGroupWidth = N > 0 ? N * ButtonWidth + (N - 1) * ButtonSpacing : 0;
  // Content plus margins sets the width, but never below what the title needs, and that minimum is
  // capped at the screen width.
  const int ClientWidth = std::max(std::max(IconTextWidth, ButtonGroupWidth) + 2 * HorzMargin,
                                   std::min(MessageTitleMinimumWidth(Title, Form->font()), ScreenWidth));
  const int ClientHeight = IconTextHeight + ButtonHeight + VertSpacing + 2 * VertMargin;
  Form->setFixedSize(ClientWidth, ClientHeight);

  Form->setWindowTitle(Title);

  if (HasIcon) {
    Form->FImage = new QLabel(Form);
    Form->FImage->setGeometry(HorzMargin, VertMargin, 32, 32);
    if (!IconImage.isNull()) Form->FImage->setPixmap(QPixmap::fromImage(IconImage));
  }

  Form->FMessage = new QLabel(Form);
  Form->FMessage->setTextFormat(Qt::PlainText);  // names and engine texts are never markup
  Form->FMessage->setWordWrap(true);
  Form->FMessage->setText(Msg);
  // IconTextWidth - TextRect.width() is the icon slot plus spacing, or 0 without an icon: with Cx
  // = 7 the text starts at 14 + 32 + 18 = 64.
  Form->FMessage->setGeometry(IconTextWidth - TextRect.width() + HorzMargin, VertMargin, TextRect.width(),
                              TextRect.height());

  // Enter goes to OK, else to Yes, else to Retry; with none of them present, no button is made
  // default and FButtons[mbRetry] stays null, so focus is not set.
  TMsgDlgBtn DefaultButton = mbRetry;
  if (Buttons.Contains(mbOK))
    DefaultButton = mbOK;
  else if (Buttons.Contains(mbYes))
    DefaultButton = mbYes;
  TMsgDlgBtn CancelButton = mbOK;
  if (Buttons.Contains(mbCancel))
    CancelButton = mbCancel;
  else if (Buttons.Contains(mbNo))
    CancelButton = mbNo;
  // Cancel's result, else No's, else OK's, else mrCancel: {mbYes, mbNo} gives mrNo, and {mbAbort,
  // mbRetry, mbIgnore} gives mrCancel.
  Form->FCancelResult = Buttons.Contains(CancelButton) ? ButtonResults[CancelButton] : mrCancel;

  int X = (ClientWidth - ButtonGroupWidth) / 2;
  for (TMsgDlgBtn B : PlacementOrder) {
    if (!Buttons.Contains(B)) continue;
    auto* Button = new QPushButton(LangStr(ButtonCaptions[B]), Form);
    Button->setGeometry(X, IconTextHeight + VertMargin + VertSpacing, ButtonWidth, ButtonHeight);
    // With auto-default off, moving the focus to another button does not take Enter away from the
    // chosen default.
    Button->setAutoDefault(false);
    Button->setDefault(B == DefaultButton);
    X += ButtonWidth + ButtonSpacing;
    Form->FButtons[B] = Button;
    if (B == mbHelp) {
      // Help keeps the dialog open and hands its help context to the installed handler, if there
      // is one.
      QObject::connect(Button, &QPushButton::clicked, Form, [Form] {
        if (HelpHandler) HelpHandler(Form->HelpContext());
      });
    } else {
      const int Result = ButtonResults[B];
      QObject::connect(Button, &QPushButton::clicked, Form, [Form, Result] { Form->done(Result); });
    }
    // The elevation shield has no meaning here; the standard shield icon marks the button where
    // the style has one.
    if (B == mbYes && Shield) Button->setIcon(Form->style()->standardIcon(QStyle::SP_VistaShield));
  }
  if (Form->FButtons[DefaultButton]) Form->FButtons[DefaultButton]->setFocus();
  return Form;
}

int MessageDlgPosHelp(const QString& Caption, const QString& Msg, const char* IconName, TMsgDlgType DlgType,
                      TMsgDlgButtons Buttons, long HelpCtx, int X, int Y, const QString& /*HelpFileName*/,
                      bool Shield) {
  // The form has no parent; the unique_ptr deletes it once exec returns.
  std::unique_ptr<TMessageForm> Form(CreateMessageDialog(Caption, Msg, IconName, DlgType, Buttons, Shield));
  Form->SetHelpContext(static_cast<int>(HelpCtx));
  if (X >= 0 || Y >= 0) {
    // A negative coordinate keeps the form's current value on that axis.
    Form->move(X >= 0 ? X : Form->x(), Y >= 0 ? Y : Form->y());
  } else if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    QRect R = Form->frameGeometry();
    R.moveCenter(Screen->availableGeometry().center());
    Form->move(R.topLeft());
  }
  return Form->exec();
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, long HelpCtx, bool Shield) {
  // -1, -1 centre the dialog, and the null IconName selects the type's icon.
  return MessageDlgPosHelp(QString(), Msg, nullptr, DlgType, Buttons, HelpCtx, -1, -1, QString(), Shield);
}

int MessageDlgWithCaption(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                          long HelpCtx, bool Shield) {
  return MessageDlgPosHelp(Caption, Msg, nullptr, DlgType, Buttons, HelpCtx, -1, -1, QString(), Shield);
}

int MessageTitleMinimumWidth(const QString& Caption, const QFont& Font) {
  if (Caption.isEmpty()) return 0;
  QFont Bold = Font;
  Bold.setBold(true);
  const QFontMetrics Fm(Bold);
  // The window system shows the program's name after the title, as Qt adds it there.
  const QString Program = QGuiApplication::applicationDisplayName();
  // The program name is appended after a dash unless it is empty or already ends the caption.
  const QString Shown =
      Program.isEmpty() || Caption.endsWith(Program) ? Caption : Caption + QStringLiteral(" \u2014 ") + Program;
  // Window managers draw the title bold, often centred, between the window's icon on one side and
  // its buttons (close, maybe minimise) on the other, each about a title bar high: the room on
  // both sides is kept, so that a centred title clears them too.
  const int TitleBarButton = Fm.height() + 10;
  // Each side gets two title-bar buttons plus 8 pixels: with a font 16 pixels high, that is 2 * (2
  // * 26 + 8) = 120 pixels on top of the text.
  return Fm.horizontalAdvance(Shown) + 2 * (2 * TitleBarButton + 8);
}

void SetHelpContextHandler(THelpContextHandler Handler) { HelpHandler = Handler; }

int MessageButtonWidthCache(int Language, TMsgDlgBtn Button) {
  // Language counts from 1; values outside the range give 0.
  if (Language < 1 || Language > KvLanguageCount) return 0;
  return ButtonWidths[static_cast<size_t>(Language - 1)][Button];
}
