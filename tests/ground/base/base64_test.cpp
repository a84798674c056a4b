// Base64: the encoder and both strict decoders, and the faults the checked
// decoder names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.hpp"

namespace brelto {
namespace {

TEST(Base64DecodeChecked, RoundTripsEveryLength) {
  std::string bytes;
  for (int n = 0; n < 40; ++n) {
    const std::string text = base64_encode(bytes);
    auto decoded = base64_decode_checked(text);
    ASSERT_TRUE(decoded) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes);
    EXPECT_EQ(base64_decode(text), bytes);
    bytes.push_back(static_cast<char>(0xF7 - 13 * n));
  }
  EXPECT_EQ(base64_decode_checked("aGVsbG8gd29ybGQ="), Result<std::string>("hello world"));
  EXPECT_EQ(base64_decode_checked("+/+/"), Result<std::string>("\xfb\xff\xbf"));
}

struct Base64Refusal {
  std::string text;
  std::string error;
};

TEST(Base64DecodeChecked, NamesTheFirstFault) {
  const std::vector<Base64Refusal> refusals = {
      // Padding missing or short.
      {"aGVsbG8gd29ybGQ", "Invalid padding"},
      {"aGk", "Invalid padding"},
      {"aA=", "Invalid padding"},
      {"aGk==", "Invalid symbol 61, offset 3."},
      // A line break inside, or at the end, and white space around.
      {"aGVs\nbG8=", "Invalid symbol 10, offset 4."},
      {"aGVsbG8=\n", "Invalid symbol 10, offset 8."},
      {" aGk=", "Invalid symbol 32, offset 0."},
      // A data URL's prefix.
      {"data:image/png;base64,iVBORw0KGgo=", "Invalid symbol 58, offset 4."},
      // The URL-safe alphabet is another one.
      {"a-_a", "Invalid symbol 45, offset 1."},
      // Padding in the middle, or too early in the last quad.
      {"aA==aGk=", "Invalid symbol 61, offset 2."},
      {"aA==aG", "Invalid symbol 61, offset 2."},
      {"a===", "Invalid symbol 61, offset 1."},
      {"====", "Invalid symbol 61, offset 0."},
      {"aGk=a", "Invalid symbol 61, offset 3."},
      {"aGVsbG8=b", "Invalid symbol 61, offset 7."},
      // One symbol alone cannot make a byte.
      {"a", "Invalid input length: 1"},
      {"aGVsb", "Invalid input length: 5"},
      // Bits the last symbol carries past the bytes must be zero.
      {"aB==", "Invalid last symbol 66, offset 1."},
      {"aGl=", "Invalid last symbol 108, offset 2."},
      // Bytes past ASCII are named as numbers.
      {"aG\xc3\xa9", "Invalid symbol 195, offset 2."},
  };
  for (const auto& [text, error] : refusals) {
    EXPECT_EQ(base64_decode_checked(text), Result<std::string>(fail(error))) << text;
  }
}

TEST(Base64DecodeChecked, EmptyTextIsNoBytes) {
  EXPECT_EQ(base64_decode_checked(""), Result<std::string>(""));
}

}  // namespace
}  // namespace brelto
