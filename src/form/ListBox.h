#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/**
 * A list box that keeps its entries in the order of file names (NameOrderKey: alphabetical without
 * regard to case, a dot ahead of every other character); entries that compare equal keep the order
 * in which they came. At most one entry is selected.
 */
class ListBox {
public:
  void Clear();
  void AddItem(const QString& item);
  /** Replaces all entries at once, sorting them once. */
  void SetItems(QStringList items);

  int ListCount() const { return static_cast<int>(m_items.size()); }
  /** The entry at `index`, or empty text outside the list. */
  QString List(int index) const;
  const QStringList& Items() const { return m_items; }

  /** The selected entry's index, or -1. */
  int ListIndex() const { return m_index; }
  /** Selects the entry at `index`; -1 or an index outside the list selects nothing. */
  void SetListIndex(int index);

  /** Called after every change of the entries or the selection. */
  std::function<void()> onChanged;

private:
  void Changed();

  QStringList m_items;
  int m_index = -1;
};
