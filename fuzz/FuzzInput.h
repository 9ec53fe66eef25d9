#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace fuzz {

/**
 * Takes a fuzz input apart from the front, a few bytes at a time. Once the bytes run out every
 * read gives zeros and empty texts, so a decoder never has to check for the end.
 */
class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  bool Empty() const { return m_at >= m_size; }
  std::size_t Left() const { return m_size - m_at; }

  std::uint8_t Byte() { return Empty() ? 0 : m_data[m_at++]; }
  bool Flag() { return (Byte() & 1) != 0; }

  std::uint32_t Word32()
  {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value = (value << 8) | Byte();
    return value;
  }

  /** A number from 0 to `count` - 1 (0 when `count` is 0). */
  std::uint32_t Below(std::uint32_t count)
  {
    if (count <= 1)
      return 0;
    const std::uint32_t raw = count <= 256 ? Byte() : (count <= 65536 ? (Byte() << 8 | Byte()) : Word32());
    return raw % count;
  }

  template <typename T>
  const T& Pick(std::span<const T> choices)
  {
    return choices[Below(static_cast<std::uint32_t>(choices.size()))];
  }

  /** Up to `max` bytes, their count in the first byte (two bytes when `max` is above 255). */
  QByteArray Bytes(std::size_t max)
  {
    const std::size_t wanted = max <= 255 ? Byte() : (static_cast<std::size_t>(Byte()) << 8 | Byte());
    const std::size_t n = std::min({wanted, max, Left()});
    QByteArray bytes(reinterpret_cast<const char*>(m_data + m_at), static_cast<qsizetype>(n));
    m_at += n;
    return bytes;
  }

  /**
   * A text of up to `max` bytes: read as UTF-8 (broken sequences become U+FFFD), as Latin-1, or as
   * raw UTF-16 units, unpaired surrogates and NULs included.
   */
  QString Text(std::size_t max)
  {
    const std::uint8_t how = Byte() % 3;
    const QByteArray bytes = Bytes(max);
    switch (how) {
    case 0:
      return QString::fromUtf8(bytes);
    case 1:
      return QString::fromLatin1(bytes);
    default: {
      QString text(bytes.size() / 2, Qt::Uninitialized);
      std::memcpy(text.data(), bytes.constData(), static_cast<std::size_t>(text.size()) * 2);
      return text;
    }
    }
  }

  /** Everything that is left. */
  QByteArray Rest()
  {
    QByteArray bytes(reinterpret_cast<const char*>(m_data + m_at), static_cast<qsizetype>(Left()));
    m_at = m_size;
    return bytes;
  }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

} // namespace fuzz
