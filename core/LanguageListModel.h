#pragma once
// The languages of a mask as list rows (flag and the language's own name), for the language
// dialog. Rows are fixed at construction.

#include <QAbstractListModel>
#include <QPixmap>

#include <cstdint>
#include <vector>

// The flag of a language (1..8), 24 x 16, drawn by us.
QPixmap LanguageFlag(int Language);

class TLanguageListModel final : public QAbstractListModel {
  Q_OBJECT
public:
  enum TRole { LanguageRole = Qt::UserRole };

  explicit TLanguageListModel(uint32_t Mask, QObject* Parent = nullptr);
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;

  // Row of Language, -1 when it is not listed.
  int RowOfLanguage(int Language) const;
  int LanguageOfRow(int Row) const;

private:
  std::vector<int> FLanguages;
};
