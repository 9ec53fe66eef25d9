#pragma once

#include <functional>

/** A hidden horizontal scroll bar: a whole-number value within its range. */
class ScrollBar {
public:
  ScrollBar(int min, int max) : m_min(min), m_max(max), m_value(min) {}

  int Value() const { return m_value; }
  /** Sets the value, held within the range; the Change handler runs when the value changes. */
  void SetValue(int value)
  {
    value = value < m_min ? m_min : (value > m_max ? m_max : value);
    if (value == m_value)
      return;
    m_value = value;
    if (onChange)
      onChange();
  }

  std::function<void()> onChange;

private:
  int m_min;
  int m_max;
  int m_value;
};
