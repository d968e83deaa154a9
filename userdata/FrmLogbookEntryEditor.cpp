#include "FrmLogbookEntryEditor.h"

#include <core/KvMsgBox.h>
#include <core/NotAvailableYet.h>

int TFormLogbookEntryEditor::Execute(INavLogbookEntry*, THarvex4NavEnv*) {
  ShowNotAvailableYet();
  return mrCancel;
}
