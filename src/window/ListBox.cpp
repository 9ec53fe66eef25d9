/*
 * Keeps strings in case-insensitive order with one selected index, -1 meaning none. Changing the
 * items drops the selection, since positions may shift, and every change ends in onChanged.
 */
#include "window/ListBox.h"

#include <algorithm>

namespace {

bool Before(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

} // namespace

void ListBox::Clear()
{
  m_items.clear();
  m_index = -1;
  Changed();
}

void ListBox::AddItem(const QString& item)
{
  // An equal item goes after those present: "B" added to a, b, c lands at index 2.
  m_items.insert(std::upper_bound(m_items.begin(), m_items.end(), item, Before), item);
  m_index = -1;
  Changed();
}

void ListBox::SetItems(QStringList items)
{
  std::stable_sort(items.begin(), items.end(), Before);
  m_items = std::move(items);
  m_index = -1;
  Changed();
}

QString ListBox::List(int index) const
{
  return index >= 0 && index < m_items.size() ? m_items.at(index) : QString();
}

void ListBox::SetListIndex(int index)
{
  m_index = index >= 0 && index < m_items.size() ? index : -1;
  Changed();
}

void ListBox::Changed()
{
  if (onChanged)
    onChanged();
}
