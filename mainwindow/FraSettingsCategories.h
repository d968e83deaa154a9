#pragma once
// The frame shared by the settings pages of the view dialogs: a vertical list of categories with
// pictures on the left, and on the right a title bar over the page of the chosen category. The
// chosen category is stored at once (value "Category" of the frame's settings section) under its
// stored name, also when the dialog is later cancelled. Owns the pages. UI thread.

#include <core/KvFrameScaled.h>
#include <core/LanguageStrings.h>

#include <QString>

#include <cstdint>
#include <vector>

class QLabel;
class QListWidget;
class QVBoxLayout;
class TImageList;

struct TSettingsCategory {
  uint8_t Kind;
  const char* StoredName;
  TLanguageStrings Caption;
  TLanguageStrings Title;
  int ImageIndex;
};

class TFrameSettingsCategories : public TFrameScaled {
  Q_OBJECT
 public:
  // Section: the settings section holding "Category"; NoneName: what is stored for no category.
  TFrameSettingsCategories(QWidget* Parent, const QString& Section, const char* NoneName);
  ~TFrameSettingsCategories() override;

  // Appends a row; the frame takes Page.
  void AddRow(const TSettingsCategory& Category, QWidget* Page);
  // The kind of the stored category (compared without regard to case), Default when none fits.
  int StoredKind(const std::vector<TSettingsCategory>& Known, int Default) const;
  // Selects the row of Kind, or none when no row has it (the page area then stays empty).
  void SelectKind(int Kind);
  // The selected row's kind, -1 without a selection.
  int SelectedKind() const;
  // The page of Kind, nullptr when no row has it.
  QWidget* Page(int Kind) const;
  QListWidget* ListView() const { return FListView; }
  QLabel* LabelTitle() const { return FLabelTitle; }

 private:
  void ListViewChange();

  struct TNodeData {
    TSettingsCategory Category;
    QWidget* Frame;
  };
  QString FSection;
  const char* FNoneName;
  std::vector<TNodeData> FRows;
  QListWidget* FListView = nullptr;
  QLabel* FLabelTitle = nullptr;
  QWidget* FPanelContent = nullptr;
  QVBoxLayout* FContentLayout = nullptr;
  QWidget* FShown = nullptr;
  TImageList* FImages = nullptr;
};
