/*
 * Holds a sorted list of entries and one selected index. AddItem places a single entry by binary
 * search, which relies on the list being in key order already, and SetItems sorts a whole batch.
 * Both drop the selection, since an index may name another entry afterwards.
 */
#include "form/ListBox.h"

#include "text/NameOrder.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

void ListBox::Clear()
{
  m_items.clear();
  m_index = -1;
  Changed();
}

void ListBox::AddItem(const QString& item)
{
  const QString key = NameOrderKey(item);
  // The position is past all equal keys, so a later equal entry lands behind the earlier ones.
  auto at = std::upper_bound(m_items.begin(), m_items.end(), key,
                             [](const QString& k, const QString& entry) { return k < NameOrderKey(entry); });
  m_items.insert(at, item);
  m_index = -1;
  Changed();
}

void ListBox::SetItems(QStringList items)
{
  // Keys made once each, rather than in every comparison.
  std::vector<QString> keys;
  keys.reserve(static_cast<std::size_t>(items.size()));
  for (const QString& item : items)
    keys.push_back(NameOrderKey(item));
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting indexes leaves keys and items paired; keys b, a give the order 1, 0.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  m_items.clear();
  m_items.reserve(items.size());
  for (std::size_t i : order)
    m_items.append(std::move(items[static_cast<qsizetype>(i)]));
  m_index = -1;
  Changed();
}

QString ListBox::List(int index) const { return index >= 0 && index < m_items.size() ? m_items.at(index) : QString(); }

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
