#include "platform/stream/Secret.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using stream::Secret;

TEST(Secret, CopiesShareOneTextThatWipeZeroesForAll)
{
  const std::string typed = "source-secret";
  const Secret secret(typed.data(), typed.size());
  const Secret copy = secret; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
  EXPECT_STREQ(copy.c_str(), "source-secret");
  EXPECT_EQ(copy.c_str(), secret.c_str()) << "one text, not two";

  const char* text = secret.c_str();
  copy.Wipe();
  EXPECT_TRUE(secret.empty());
  EXPECT_TRUE(copy.empty());
  for (std::size_t i = 0; i < typed.size(); ++i)
    EXPECT_EQ(text[i], '\0') << "byte " << i;
}

TEST(Secret, NoneIsEmpty)
{
  const Secret none;
  EXPECT_TRUE(none.empty());
  EXPECT_STREQ(none.c_str(), "");
  none.Wipe();
  EXPECT_TRUE(none.empty());
}

TEST(Secret, WipeStringZeroesEveryByteTheStringOwns)
{
  // A short text stays inside the string object, a long one on the heap: both are zeroed whole,
  // beyond the length too.
  for (const std::size_t length : {std::size_t{5}, std::size_t{100}}) {
    SCOPED_TRACE(length);
    std::string text(length, 'p');
    text.resize(length / 2); // what was cut off is still in the string's memory
    const char* bytes = text.data();
    const std::size_t capacity = text.capacity();
    stream::WipeString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.data(), bytes) << "the memory was not moved";
    for (std::size_t i = 0; i < capacity; ++i)
      ASSERT_EQ(bytes[i], '\0') << "byte " << i;
  }
}

} // namespace
