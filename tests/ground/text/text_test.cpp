// The text module: UTF-8 validation, sequences, decoding, encoding, the
// lossy forms, the White_Space set and trimming, letters and digits, case.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "text/lines.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::text {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

TEST(TextUtf8, ValidationTable) {
  const struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xEF\xBF\xBD", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xC2", false},
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"\x80", false},
      {"\xC0\xAF", false},        // overlong
      {"\xE0\x80\x80", false},    // overlong
      {"\xF0\x80\x80\x80", false},
      {"\xED\xA0\x80", false},    // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFF", false},
  };
  // Alone (short texts take the byte-by-byte path) and inside long text
  // (the vector one), at the end and before more bytes.
  for (const auto& c : cases) {
    for (const std::string& text : {c.bytes, std::string(17, 'a') + c.bytes + "zz", std::string(40, 'b') + c.bytes}) {
      EXPECT_EQ(is_utf8(text), c.valid) << ::testing::PrintToString(text);
      EXPECT_EQ(is_utf8_scalar(text), c.valid) << ::testing::PrintToString(text);
      EXPECT_EQ(brelto::is_valid_utf8(text), c.valid) << ::testing::PrintToString(text);
    }
  }
  EXPECT_TRUE(is_utf8(std::string(100, 'a') + "\xC3\xA4\xE2\x80\xA6\xF0\x9F\x98\x80" + std::string(20, 'b')));
}

TEST(TextUtf8, VectorCheckAgreesWithTheScalarOne) {
  // Pieces that are valid alone, pieces that are not, glued at random so
  // that sequences cross the 16-byte blocks and end the text.
  const std::vector<std::string> pieces = {"a", "zz", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD",
                                           "\xF4\x8F\xBF\xBF", "\xC2", "\xE2\x82", "\x80", "\xC0\xAF", "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE0\x80\x80", "\xF0\x80\x80\x80", "\xFF"};
  std::mt19937 random(11);
  int invalid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      // Mostly valid pieces, so that a text is often valid as a whole.
      const std::size_t pick = random() % 8 == 0 ? random() % pieces.size() : random() % 7;
      text += pieces[pick];
    }
    const bool expected = is_utf8_scalar(text);
    invalid += expected ? 0 : 1;
    ASSERT_EQ(is_utf8(text), expected) << ::testing::PrintToString(text);
  }
  EXPECT_GT(invalid, 1000);
  EXPECT_LT(invalid, 19000);
}

TEST(TextUtf8, LongAsciiRunsAreSkippedWithoutHidingWhatFollows) {
  // The ASCII skip goes a block at a time; a bad or cut sequence right at,
  // before or after a block's edge must still be found.
  const std::vector<std::string> tails = {"", "\xC3\xA9", "\xE2\x82", "\x80", "\xFF", "\xF0\x9F\x98\x80x", "\xED\xA0\x80"};
  for (std::size_t run : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
    for (const std::string& tail : tails) {
      for (const std::string& after : {std::string(), std::string(70, 'b')}) {
        const std::string text = std::string(run, 'a') + tail + after;
        ASSERT_EQ(is_utf8(text), is_utf8_scalar(text)) << run << " " << ::testing::PrintToString(tail);
        const std::size_t prefix = ascii_prefix_length(text);
        EXPECT_LE(prefix, run + (tail.empty() ? after.size() : 0));
        EXPECT_EQ(is_ascii(text), tail.empty()) << run;
      }
    }
  }
  EXPECT_TRUE(is_ascii(""));
  EXPECT_EQ(ascii_prefix_length(std::string(130, 'a')), 128u);  // whole blocks, then whole words
}

TEST(TextUtf8, SequenceLengths) {
  const struct Case {
    std::string_view text;
    std::size_t at;
    std::size_t length;
  } cases[] = {
      {"a", 0, 1},
      {"x\xC3\xA9", 1, 2},
      {"\xE2\x82\xAC", 0, 3},
      {"\xF0\x9F\x98\x80", 0, 4},
      {"\xF0\x9F\x98\x80", 1, 0},  // a continuation byte starts nothing
      {"\xE2\x82", 0, 0},          // cut short by the end
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xED\xA0\x80", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},
      {"\xF5\x80\x80\x80", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_sequence_length(c.text, c.at), c.length) << ::testing::PrintToString(std::string(c.text));
  }
  // What a lead byte announces, whatever follows it.
  const std::pair<unsigned char, std::size_t> leads[] = {{'a', 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2},
                                                         {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 1},
                                                         {0xFF, 1}};
  for (const auto& lead : leads) EXPECT_EQ(utf8_lead_length(lead.first), lead.second) << int{lead.first};
}

TEST(TextUtf8, DecodeForwardAndBackward) {
  const struct Case {
    std::string_view text;
    char32_t first;
    std::size_t first_length;
    char32_t last;
    std::size_t last_start;
  } cases[] = {
      {"a", U'a', 1, U'a', 0},
      {"\xC3\xA9x", 0xE9, 2, U'x', 2},
      {"x\xE2\x82\xAC", U'x', 1, 0x20AC, 1},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, 0x1F600, 0},
      // Ill-formed bytes decode as U+FFFD, one byte long.
      {"\xFF\x80", 0xFFFD, 1, 0xFFFD, 1},
      {"\xE2\x82", 0xFFFD, 1, 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    std::size_t length = 0;
    EXPECT_EQ(decode_utf8_at(c.text, 0, length), c.first) << ::testing::PrintToString(std::string(c.text));
    EXPECT_EQ(length, c.first_length);
    std::size_t start = 0;
    EXPECT_EQ(decode_utf8_before(c.text, c.text.size(), start), c.last);
    EXPECT_EQ(start, c.last_start);
  }
}

TEST(TextUtf8, EncodeCodePoints) {
  const std::pair<char32_t, std::string_view> cases[] = {
      {U'a', "a"},
      {0xE9, "\xC3\xA9"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, fffd},
      {0x110000, fffd},
  };
  for (const auto& c : cases) {
    std::string out = "<";
    append_utf8(out, c.first);
    EXPECT_EQ(out, "<" + std::string(c.second)) << static_cast<std::uint32_t>(c.first);
  }
}

TEST(TextUtf8, LossyFormsReplaceIllFormedBytes) {
  const struct Case {
    std::string_view bytes;
    std::string_view per_sequence;
    std::string_view per_byte;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFFz", "a\xEF\xBF\xBDz", "a\xEF\xBF\xBDz"},
      // A truncated three-byte sequence is one replacement, then the next
      // byte; one per byte in the other form.
      {"\xE2\x82z", "\xEF\xBF\xBDz", "\xEF\xBF\xBD\xEF\xBF\xBDz"},
      // A lead byte whose second byte is out of its range: each byte alone.
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.per_sequence) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(utf8_lossy_per_byte(c.bytes), c.per_byte) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TextLines, SplitLinesCutsAtLineFeedsAndDropsTheirCarriageReturns) {
  struct LinesCase {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const LinesCase cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"a\n\n", {"a", ""}},
      // Only a CR before a LF goes; a lone CR is text.
      {"a\rb\nc\r", {"a\rb", "c\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(TextUnicode, WhiteSpaceIsTheUnicodeProperty) {
  const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2005,
                            0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const char32_t not_white[] = {U'a', 0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x180E, 0x200B, 0x2060, 0xFEFF, 0xFFFD};
  for (const char32_t c : white) EXPECT_TRUE(is_white_space(c)) << static_cast<std::uint32_t>(c);
  for (const char32_t c : not_white) EXPECT_FALSE(is_white_space(c)) << static_cast<std::uint32_t>(c);
  // The byte loops see the same set.
  for (const char32_t c : white) {
    std::string bytes;
    append_utf8(bytes, c);
    EXPECT_EQ(white_space_length_at(bytes + "x", 0), bytes.size()) << static_cast<std::uint32_t>(c);
  }
  for (const char32_t c : not_white) {
    std::string bytes;
    append_utf8(bytes, c);
    EXPECT_EQ(white_space_length_at(bytes + "x", 0), 0u) << static_cast<std::uint32_t>(c);
  }
  // Ill-formed bytes, even the start of a white-space character, are not.
  for (const std::string_view bytes : {"\xC2", "\xE3\x80", "\xE2\x80\x20", "\x80", "\xFF"}) {
    EXPECT_EQ(white_space_length_at(bytes, 0), 0u) << ::testing::PrintToString(std::string(bytes));
  }
}

TEST(TextUnicode, TrimmingTable) {
  const struct Case {
    std::string_view text;
    std::string_view both;
    std::string_view start;
    std::string_view end;
  } cases[] = {
      {"", "", "", ""},
      {" \t\n", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\xE3\x80\x80x\xC2\xA0", "x", "x\xC2\xA0", "\xE3\x80\x80x"},
      {"\xE2\x80\xA8\xC2\x85x\xE2\x80\xAF\xE2\x81\x9F", "x", "x\xE2\x80\xAF\xE2\x81\x9F", "\xE2\x80\xA8\xC2\x85x"},
      // A zero-width space is not white space.
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      // Ill-formed bytes are never white space, not even a cut-short one.
      {" \xFF ", "\xFF", "\xFF ", " \xFF"},
      {" \xE3\x80", "\xE3\x80", "\xE3\x80", " \xE3\x80"},
      {"\x80 x", "\x80 x", "\x80 x", "\x80 x"},
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(std::string(c.text));
    EXPECT_EQ(trim_white_space(c.text), c.both) << shown;
    EXPECT_EQ(trim_white_space_start(c.text), c.start) << shown;
    EXPECT_EQ(trim_white_space_end(c.text), c.end) << shown;
  }
}

TEST(TextUnicode, LettersAndDigits) {
  const char32_t alphanumeric[] = {U'a', U'Z', U'7', 0xE9, 0x4E2D, 0x0663, 0x2167, 0x00BD};
  const char32_t other[] = {U' ', U'-', U'_', U'.', 0x2014, 0x1F600};
  for (const char32_t c : alphanumeric) EXPECT_TRUE(is_alphanumeric(c)) << static_cast<std::uint32_t>(c);
  for (const char32_t c : other) EXPECT_FALSE(is_alphanumeric(c)) << static_cast<std::uint32_t>(c);
}

TEST(TextUnicode, CaseMappingTable) {
  const struct Case {
    std::string_view text;
    std::string_view lower;
    std::string_view upper;
  } cases[] = {
      {"", "", ""},
      {"Garden Pond", "garden pond", "GARDEN POND"},
      {"CAF\xC3\x89", "caf\xC3\xA9", "CAF\xC3\x89"},
      {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE"},
      {"\xCE\xA3\xCE\x97", "\xCF\x83\xCE\xB7", "\xCE\xA3\xCE\x97"},
      // Language-neutral: a dotted capital I keeps its dot as a combining mark.
      {"\xC4\xB0", "i\xCC\x87", "\xC4\xB0"},
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(std::string(c.text));
    EXPECT_EQ(unicode_lowercase(c.text), c.lower) << shown;
    EXPECT_EQ(unicode_uppercase(c.text), c.upper) << shown;
  }
}

}  // namespace
}  // namespace brelto::text
