#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace stream {

/**
 * A password, held once in memory however often it is handed on: copies share the one text, and
 * Wipe zeroes it for all of them as soon as nothing needs it any more (the text is zeroed too when
 * the last copy goes). It is never printed; c_str is for the library that sends it.
 */
class Secret {
public:
  Secret() = default;
  /** A copy of the `size` bytes at `text`; the caller zeroes its own. */
  Secret(const char* text, std::size_t size);

  /** The text, NUL-terminated; "" when there is none or it was wiped. */
  const char* c_str() const;
  bool empty() const;
  /** Zeroes the text for every copy (the copies are handles, so this is const). */
  void Wipe() const;

private:
  struct Text;
  std::shared_ptr<Text> m_text;
};

/** Zeroes every byte `text` owns (its capacity, not only its length) and empties it. */
void WipeString(std::string& text);

} // namespace stream
