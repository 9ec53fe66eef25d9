#include "platform/stream/Secret.h"

#include <algorithm>
#include <vector>

#include <string.h>

namespace stream {

/** The one text of a secret and its copies, zeroed when the last of them goes. */
struct Secret::Text {
  explicit Text(std::size_t size) : bytes(size + 1, '\0') {}
  ~Text() { Zero(); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  void Zero() { ::explicit_bzero(bytes.data(), bytes.size()); }

  std::vector<char> bytes; // never resized, so never copied elsewhere
};

Secret::Secret(const char* text, std::size_t size) : m_text(std::make_shared<Text>(size))
{
  std::copy(text, text + size, m_text->bytes.begin());
}

const char* Secret::c_str() const { return m_text ? m_text->bytes.data() : ""; }

bool Secret::empty() const { return c_str()[0] == '\0'; }

void Secret::Wipe() const
{
  if (m_text)
    m_text->Zero();
}

void WipeString(std::string& text)
{
  // Growing to the capacity never moves the text, and makes every byte it owns part of it.
  text.resize(text.capacity());
  if (!text.empty())
    ::explicit_bzero(text.data(), text.size());
  text.clear();
}

} // namespace stream
