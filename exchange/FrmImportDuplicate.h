#pragma once
// The duplicate question of the import step: the new item beside the existing one (or a list of
// the existing ones when there are several), the actions for it, and whether the action holds for
// all further duplicates of the kind. TImportDialogQuestions puts the step's questions to the user
// with it and with message dialogs. UI thread.

#include "ImportCommit.h"

#include <core/KvForms.h>

#include <vector>

class QCheckBox;
class QListView;
class QPushButton;
class QRadioButton;
class QSize;

class TFormImportDuplicate final : public TFormScaled {
  Q_OBJECT
 public:
  TFormImportDuplicate(const TDuplicateQuestion& Question, QWidget* Parent);
  // Cancel (Escape, the Cancel button, closing) gives the action Cancel.
  static TDuplicateAnswer Execute(const TDuplicateQuestion& Question, QWidget* Parent);

  TDuplicateAnswer Answer() const;
  QRadioButton* ActionButton(TDuplicateAction Action) const;
  QCheckBox* CheckBoxAll() const { return FCheckBoxAll; }
  QListView* List() const { return FList; }
  QPushButton* ButtonOK() const { return FButtonOK; }

 private:
  // A side's texts (its labels, or the list of existing items), the width they take unwrapped and
  // the least width they wrap in without cutting a word.
  struct TSide {
    QWidget* Content;
    int Natural;
    int Least;
  };

  QWidget* MakeSide(const QString& Title, const TDuplicateItem& Item);
  // The first size: every text whole, on one line where Room (the screen's, less the window's
  // frame) allows, else wrapped; all existing items shown when they fit in Room's height.
  void FitInto(const QSize& Room);

  const TDuplicateQuestion& FQuestion;
  std::vector<TSide> FSides;            // the existing side or list first, then the new side
  int FExplanationWidth = 0;            // the explanation on one line
  std::vector<QRadioButton*> FActions;  // as FQuestion.Actions
  QListView* FList = nullptr;
  QCheckBox* FCheckBoxAll = nullptr;
  QPushButton* FButtonOK = nullptr;
};

class TImportDialogQuestions final : public IImportQuestions {
 public:
  explicit TImportDialogQuestions(QWidget* Parent) : FParent(Parent) {}
  TDuplicateAnswer AskDuplicate(const TDuplicateQuestion& Question) override;
  bool AskContinue(const QString& Message) override;

 private:
  QWidget* FParent;
};
