// The small shared helpers: digests, environment variables, name lists,
// identifiers and cut texts.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/digest.hpp"
#include "base/env_var.hpp"
#include "base/names.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto {
namespace {

using test_support::ScopedEnvVar;

// These cover the empty text, short texts and a million-byte input that spans many blocks. Each
// digest is compared as lowercase hex.
TEST(Sha256Hex, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(HmacSha256, KnownMacs) {
  // RFC 4231 cases 1, 2 and 6 (a key longer than the block is hashed first).
  EXPECT_EQ(hex_lower(hmac_sha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hex_lower(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex_lower(hmac_sha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  // An empty key and an empty message still give a full 32-byte MAC, shown as 64 hex digits.
  EXPECT_EQ(hex_lower(hmac_sha256("", "")), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  // hex_lower keeps leading zero bytes and embedded NULs: three bytes give six digits.
  EXPECT_EQ(hex_lower(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST(RandomSource, UuidsAndBytes) {
  const std::string a = random_uuid_v4();
  const std::string b = random_uuid_v4();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  // Position 14 holds the version digit 4, and position 19 holds the variant, one of 8, 9, a or b.
  // Dashes sit at 8, 13, 18 and 23 of the 36 characters.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
  for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[i], '-');
  // 64 bytes drawn twice do not come out the same, and a long draw is filled
  // to its end (some byte of the last 16 is not zero).
  std::string first(64, '\0');
  std::string second(64, '\0');
  fill_random_bytes(reinterpret_cast<unsigned char*>(first.data()), first.size());
  fill_random_bytes(reinterpret_cast<unsigned char*>(second.data()), second.size());
  EXPECT_NE(first, second);
  EXPECT_NE(first.substr(48), std::string(16, '\0'));
}

TEST(EnvVarTrimmed, ValuesAndAbsence) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> expected;
  };
  // Trimming removes Unicode white space such as U+3000 and U+00A0 as well as ASCII. A value that
  // trims to nothing, or that is not valid UTF-8, reads as absent.
  const Case cases[] = {
      {std::string("  sk-123 \n"), std::string("sk-123")},
      {std::string("\u3000x y\u00A0"), std::string("x y")},
      {std::string("   "), std::nullopt},
      {std::string(""), std::nullopt},
      {std::string("\xff"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  const std::string name = "BRELTO_TEST_ENV_VAR_TRIMMED";
  for (const auto& c : cases) {
    // ScopedEnvVar sets the variable, or unsets it for nullopt, for one iteration only, so each
    // case starts from its own state.
    ScopedEnvVar variable(name, c.value);
    EXPECT_EQ(env_var_trimmed(name), c.expected) << c.value.value_or("<unset>");
  }
}

TEST(EnvVarVerbatim, ValuesAsSet) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> expected;
  };
  // The verbatim read keeps white space, and it keeps the empty string as a present value. Only
  // invalid UTF-8 and an unset variable give nullopt.
  const Case cases[] = {
      {std::string("  spaced \n"), std::string("  spaced \n")},
      {std::string(""), std::string("")},
      {std::string("\xff"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  const std::string name = "BRELTO_TEST_ENV_VAR_VERBATIM";
  for (const auto& c : cases) {
    ScopedEnvVar variable(name, c.value);
    EXPECT_EQ(env_var_verbatim(name), c.expected) << c.value.value_or("<unset>");
  }
}

TEST(RandomSource, LettersAndDigits) {
  const std::string a = random_letters_and_digits(40);
  ASSERT_EQ(a.size(), 40u);
  // Only ASCII letters of both cases and digits may appear.
  for (char c : a) EXPECT_TRUE(is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << c;
  EXPECT_NE(a, random_letters_and_digits(40));
  EXPECT_EQ(random_letters_and_digits(0), "");
}

TEST(DedupStrings, KeepsFirstOccurrencesCaseSensitively) {
  EXPECT_EQ(dedup_strings({"a", "b", "a"}), (std::vector<std::string>{"a", "b"}));
  // Comparison is by exact bytes, so "Path" survives beside "PATH". The repeated empty string
  // keeps one copy at its first place.
  EXPECT_EQ(dedup_strings({"PATH", "Path", "PATH", "", ""}), (std::vector<std::string>{"PATH", "Path", ""}));
  EXPECT_EQ(dedup_strings({}), std::vector<std::string>{});
}

TEST(TakeIdentifierPrefix, WholeIdentifiersOnly) {
  struct Case {
    std::string text;
    bool passes;
  };
  // The whole text must be an identifier: an ASCII letter or underscore first, then letters,
  // digits or underscores. A trailing space, a dash or any non-ASCII letter makes the call fail
  // rather than return a shorter prefix.
  const Case cases[] = {
      {"API_KEY", true}, {"_x1", true},   {"a", true},     {"1KEY", false},      {"MY-KEY", false},
      {"", false},       {"KEY ", false}, {"ÄKEY", false}, {"KEY\u00e9", false},
  };
  for (const auto& c : cases) {
    auto out = take_identifier_prefix(c.text);
    EXPECT_EQ(out.has_value(), c.passes) << c.text;
    if (out) {
      EXPECT_EQ(*out, c.text);
    }
  }
}

TEST(CutText, LongTextsKeepTheirStartAndSayHowMuchWasCut) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  // The kept text is followed by this mark and the count of bytes dropped, with "byte" used for a
  // count of one.
  const std::string mark = "\xE2\x80\xA6 [cut ";
  // Worked cases: "abcd" at limit 3 keeps "abc" and drops 1 byte. 50,000,000 bytes at limit 1000
  // drop 49,999,000. "é" occupies bytes 2 and 3, so limit 3 backs up to 2 and drops 2. The emoji
  // occupies bytes 1 to 4, so limit 4 keeps only "a" and drops 5, while limit 5 keeps the emoji
  // and drops just the "z".
  const Case cases[] = {
      {"", 0, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc" + mark + "1 byte]"},
      {std::string(50'000'000, 'x'), 1000, std::string(1000, 'x') + mark + "49999000 bytes]"},
      // A character is never split: "é" is two bytes, "😀" four.
      {"ab\xC3\xA9", 3, "ab" + mark + "2 bytes]"},
      {"a\xF0\x9F\x98\x80z", 4, "a" + mark + "5 bytes]"},
      {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80" + mark + "1 byte]"},
      // Bytes that are not UTF-8 are cut where the limit falls.
      {std::string(10, '\x80'), 4, std::string(4, '\x80') + mark + "6 bytes]"},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_text(c.text, c.limit), c.expected) << c.text.substr(0, 20);
}

}  // namespace
}  // namespace brelto
