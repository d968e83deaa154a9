/*
 * Shows TextNotAvailableYet in the current language through MessageDlg, as information with OK.
 */
#include "NotAvailableYet.h"

#include <core/KvMsgBox.h>

void ShowNotAvailableYet() { MessageDlg(LangStr(TextNotAvailableYet), mtInformation, {mbOK}, 0); }
