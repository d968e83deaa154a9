#pragma once
// The question the route text export asks when a route's file already exists in the chosen
// folder: keep the existing file, overwrite it, or write the new route under a new name, and
// whether to do the same for the export's further existing files. UI thread.

#include "DataSelectPages.h"

#include <core/KvForms.h>

#include <QString>

#include <cstdint>

class QCheckBox;
class QPushButton;
class QRadioButton;

class TFormExportDuplicateAction final : public TFormScaled {
  Q_OBJECT
 public:
  // Name: the file name with its extension, without folder.
  explicit TFormExportDuplicateAction(const QString& Name);
  ~TFormExportDuplicateAction() override;

  // Action: 0 keep, 1 overwrite, 2 rename. Both are set also after Cancel; true on OK.
  static bool Execute(const QString& Name, uint8_t& Action, bool& ApplyToAll);

  QRadioButton* RadioButtonActionKeep() const { return FKeep; }
  QRadioButton* RadioButtonActionOverwrite() const { return FOverwrite; }
  QRadioButton* RadioButtonActionRename() const { return FRename; }
  QCheckBox* CheckBoxAction() const { return FCheckBox; }
  QPushButton* ButtonOk() const { return FButtonOk; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }
  QString Message() const;

 private:
  TDataSelectPage FPage;
  QRadioButton* FKeep = nullptr;
  QRadioButton* FOverwrite = nullptr;
  QRadioButton* FRename = nullptr;
  QCheckBox* FCheckBox = nullptr;
  QPushButton* FButtonOk = nullptr;
  QPushButton* FButtonCancel = nullptr;
};
