#pragma once
// The language dialog of the first start: one row per offered language. Its own two captions
// follow the language under selection, not the current one, so a user who cannot read the
// current language still finds "OK".

#include "HandlerBoundary.h"

#include <QDialog>

#include <cstdint>

class QListView;
class QPushButton;
class TLanguageListModel;

class TFormLanguage final : public THandlerBoundary<QDialog> {
  Q_OBJECT
public:
  TFormLanguage(uint32_t Mask, int Language, QWidget* Parent = nullptr);

  int Selected() const { return FSelected; }
  int Hot() const { return FHot; }
  QListView* List() const { return FList; }
  QPushButton* ButtonOK() const { return FButtonOK; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void ListSelectionChange();
  void ListDblClick();
  void SetHot(int Language);
  void SetButtonCaptions();

  TLanguageListModel* FModel = nullptr;
  QListView* FList = nullptr;
  QPushButton* FButtonOK = nullptr;
  QPushButton* FButtonCancel = nullptr;
  int FSelected = 0;
  int FHot = 0;
};

// Shows the dialog with Language preselected; on OK stores the choice in Language and returns true.
bool ShowLanguageDialog(uint32_t Mask, int& Language, QWidget* Parent = nullptr);
