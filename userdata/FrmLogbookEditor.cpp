#include "FrmLogbookEditor.h"

#include <core/KvMsgBox.h>
#include <core/NotAvailableYet.h>

int TFormLogbookEditor::Execute(INavLogbook*, int32_t) {
  ShowNotAvailableYet();
  return mrCancel;
}
