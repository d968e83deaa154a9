#pragma once
// Lists the user's text format profiles of one profile file (waypoint or route profiles; the
// built-in default profile is not listed) and adds, edits, renames and deletes them. Every change
// the user confirms saves the whole profile file at once; the editor works on a copy, so a
// cancelled edit changes nothing. A failing save throws the engine's error to the caller (the
// change stays in memory). Kind: 1 waypoint profiles, 2 route profiles. UI thread.

#include <core/KvForms.h>

class ITxtFormatProfile;
class ITxtFormatProfileManager;
class QPushButton;
class QTabWidget;
class QTreeView;
class TFormatProfileListModel;
class THarvex4NavEnv;

class TFormFormatProfileManager final : public TFormScaled {
  Q_OBJECT
 public:
  // Manager is borrowed; Env may be nullptr.
  TFormFormatProfileManager(ITxtFormatProfileManager* Manager, int Kind, THarvex4NavEnv* Env);

  void ButtonProfileAddClick();
  void ButtonProfileEditClick();
  void ButtonProfileDeleteClick();
  void ListViewChange();
  void ListViewHeaderClick();
  // A name typed into a row (an empty one is ignored).
  void ListViewNewText(ITxtFormatProfile* Profile, const QString& Name);

  QTreeView* ListView() const { return FListView; }
  TFormatProfileListModel* Model() const { return FModel; }
  QPushButton* ButtonProfileAdd() const { return FButtonAdd; }
  QPushButton* ButtonProfileEdit() const { return FButtonEdit; }
  QPushButton* ButtonProfileDelete() const { return FButtonDelete; }
  QPushButton* ButtonClose() const { return FButtonClose; }

 private:
  void Save();
  // The one selected profile, nullptr unless exactly one row is selected.
  ITxtFormatProfile* SelectedProfile() const;
  void Select(const ITxtFormatProfile* Profile);

  ITxtFormatProfileManager* FManager;
  int FKind;
  THarvex4NavEnv* FEnv;
  QTabWidget* FTabs = nullptr;
  QTreeView* FListView = nullptr;
  TFormatProfileListModel* FModel = nullptr;
  QPushButton* FButtonAdd = nullptr;
  QPushButton* FButtonEdit = nullptr;
  QPushButton* FButtonDelete = nullptr;
  QPushButton* FButtonHelp = nullptr;
  QPushButton* FButtonClose = nullptr;
};

// Shows the profile manager modally.
void ShowFormatProfileManager(ITxtFormatProfileManager* Manager, int Kind, THarvex4NavEnv* Env);
