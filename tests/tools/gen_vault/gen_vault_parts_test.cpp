// The generator's building blocks whose output other code reads back: the
// command line, frontmatter times and scalars, and the attachment formats.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gen_vault/binary_files.hpp"
#include "gen_vault/cli.hpp"
#include "gen_vault/time_text.hpp"
#include "gen_vault/yaml_text.hpp"

namespace brelto::gen_vault {
namespace {

// Takes the vector by value, so the brace lists of string literals in each test bind to it
// directly.
Result<GenerateOptions> parse(std::vector<std::string_view> args) { return parse_command_line(args); }

TEST(GenVaultCommandLine, ReadsSizeSeedAndFolder) {
  // This seed is the largest value of a 64-bit unsigned integer, and it must parse without loss.
  const auto options = parse({"--out", "/tmp/v", "--seed", "18446744073709551615", "--size", "large"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->size, VaultSize::Large);
  EXPECT_EQ(options->seed, 18446744073709551615ULL);
  EXPECT_EQ(options->out, "/tmp/v");

  const auto defaulted = parse({"--size", "medium", "--out", "v"});
  ASSERT_TRUE(defaulted) << defaulted.error();
  // When --seed is left out, the seed is 1.
  EXPECT_EQ(defaulted->seed, 1u);
}

// Errors are matched word for word: a missing required option, an unknown size, a seed with a
// non-digit, a minus sign or one more than the largest 64-bit value, a flag with no value after
// it, an empty folder, and an extra word.
TEST(GenVaultCommandLine, RefusesWhatItCannotUse) {
  const struct {
    std::vector<std::string_view> args;
    const char* error;
  } kCases[] = {
      {{"--out", "v"}, "--size is required"},
      {{"--size", "small"}, "--out is required"},
      {{"--size", "giant", "--out", "v"}, "unknown size: giant (small, medium, large or huge)"},
      {{"--size", "small", "--out", "v", "--seed", "12x"},
       "the seed must be a whole number from 0 to 18446744073709551615: 12x"},
      {{"--size", "small", "--out", "v", "--seed", "-1"},
       "the seed must be a whole number from 0 to 18446744073709551615: -1"},
      {{"--size", "small", "--out", "v", "--seed", "18446744073709551616"},
       "the seed must be a whole number from 0 to 18446744073709551615: 18446744073709551616"},
      {{"--size", "small", "--out"}, "--out needs a value"},
      {{"--size", "small", "--out", ""}, "--out needs a folder"},
      {{"--size", "small", "--out", "v", "extra"}, "unknown argument: extra"},
  };
  for (const auto& c : kCases) {
    const auto options = parse(c.args);
    // ASSERT ends a case before error() is read from a result that holds options instead.
    ASSERT_FALSE(options) << c.error;
    EXPECT_EQ(options.error(), c.error);
  }
}

// The second argument is an offset in minutes added to the instant before formatting:
// 1'709'645'400 plus 60 × 60 seconds is 1'709'649'000, so the first two lines show the same wall
// time; 1'709'649'000 less 330 × 60 and 1'709'596'800 plus 540 × 60 both come to 09:00, and -1
// checks a time before the epoch.
TEST(GenVaultTimeText, WritesTheFormsTheDateReaderTakes) {
  const struct {
    std::string text;
    const char* expected;
  } kCases[] = {
      {rfc3339_text(1'709'649'000, 0, true), "2024-03-05T14:30:00Z"},
      {rfc3339_text(1'709'645'400, 60), "2024-03-05T14:30:00+01:00"},
      {rfc3339_text(1'741'940'813, 60), "2025-03-14T09:26:53+01:00"},
      {rfc3339_text(1'709'649'000, -330), "2024-03-05T09:00:00-05:30"},
      {rfc3339_text(1'709'596'800, 540), "2024-03-05T09:00:00+09:00"},
      {rfc3339_text(-1, 0, true), "1969-12-31T23:59:59Z"},
      {rfc3339_text(951'782'400, 0, true), "2000-02-29T00:00:00Z"},
      {wall_clock_text(1'709'649'000), "2024-03-05 14:30:00"},
      {date_text(1'709'649'000), "2024-03-05"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.text, c.expected);
  }
  EXPECT_EQ(year_of(kFirstInstant), 2019);
}

// Plain text, non-ASCII included, is left as it is; text with a comma or ": ", a leading #, - or
// *, a bracket, ~, the words yes or Null, a number, or nothing at all is double-quoted, and inside
// the quotes each quote and backslash gets a backslash.
TEST(GenVaultYamlText, QuotesWhatAPlainScalarWouldReadAsSomethingElse) {
  const struct {
    std::string_view text;
    const char* written;
  } kCases[] = {
      {"Weekly review", "Weekly review"},
      {"Ελένη Παππά", "Ελένη Παππά"},
      {"café, bar", "\"café, bar\""},
      {"Agenda: budget", "\"Agenda: budget\""},
      {"#idea", "\"#idea\""},
      {"yes", "\"yes\""},
      {"Null", "\"Null\""},
      {"~", "\"~\""},
      {"2024", "\"2024\""},
      {"-dash", "\"-dash\""},
      {"*bold", "\"*bold\""},
      {"a [b]", "\"a [b]\""},
      {"say \"hi\" \\ now:", "\"say \\\"hi\\\" \\\\ now:\""},
      {"", "\"\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(yaml_scalar(c.text), c.written) << c.text;
  }
}

std::uint32_t read_u32_be(std::string_view bytes, std::size_t at) {
  // Each byte is cast to unsigned char first, so a byte of 0x80 or above does not sign-extend into
  // the high bits; the bytes 00 00 01 2C read as 300.
  return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

// The reference CRC-32, bit by bit.
std::uint32_t slow_crc32(std::string_view bytes) {
  // Starts from all ones and inverts at the end; 0U - (crc & 1U) is all ones when the low bit is
  // set and zero otherwise, so the polynomial is XORed in only in that case.
  std::uint32_t crc = 0xFFFFFFFFU;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

TEST(GenVaultAttachments, PngChunksAreWholeAndCarryTheirChecksums) {
  Rng rng(3);
  const std::string png = png_bytes(rng, 300, 230);  // more than one stored deflate block
  ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));

  std::vector<std::string> types;
  // Chunks begin after the 8-byte signature; each one is a 4-byte length, a 4-byte type, the data
  // and a 4-byte CRC, 12 bytes beyond the data.
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = read_u32_be(png, at);
    // The whole chunk must lie inside the file before its CRC is read.
    ASSERT_LE(at + 12 + length, png.size());
    const std::string_view typed = std::string_view(png).substr(at + 4, 4 + length);
    // The CRC covers the type and the data, not the length field.
    EXPECT_EQ(read_u32_be(png, at + 8 + length), slow_crc32(typed)) << typed.substr(0, 4);
    types.emplace_back(typed.substr(0, 4));
    if (types.back() == "IHDR") {
      // The first eight data bytes of IHDR are the width and the height.
      EXPECT_EQ(read_u32_be(png, at + 8), 300u);
      EXPECT_EQ(read_u32_be(png, at + 12), 230u);
    }
    at += 12 + length;
  }
  // The walk must end exactly at the last byte, so no partial chunk and no trailing bytes remain.
  EXPECT_EQ(at, png.size());
  // However many deflate blocks there are, they all sit inside a single IDAT chunk.
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(GenVaultAttachments, PdfCrossReferencesPointAtTheirObjects) {
  const std::string pdf = pdf_bytes("Invoice (March)", "Total \\ due: 12 €");
  const auto startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  // The number after startxref is the byte offset of the cross-reference table.
  const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  ASSERT_TRUE(pdf.ends_with("%%EOF\n"));

  // Entries are 20 bytes each; entry 0 is the free list head.
  const std::size_t first_entry = pdf.find('\n', pdf.find('\n', xref) + 1) + 1;
  for (int object = 1; object <= 5; ++object) {
    // Entry n starts 20 × n bytes further on, and its first ten characters are the byte offset of
    // that object.
    const std::size_t offset =
        std::stoul(pdf.substr(first_entry + 20 * static_cast<std::size_t>(object), 10));
    // " 0 obj" is six characters, so the comparison covers the object number and that suffix.
    EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0)
        << "object " << object;
  }
  // The parentheses in the title are escaped with backslashes inside the PDF string literal.
  EXPECT_NE(pdf.find("(Invoice \\(March\\)) Tj"), std::string::npos);
  const auto length_at = pdf.find("/Length ");
  const std::size_t length = std::stoul(pdf.substr(length_at + 8));
  const std::size_t stream = pdf.find("stream\n", length_at) + 7;
  // The stream data starts after "stream\n", seven characters, and endstream must follow exactly
  // /Length bytes later, so the length counts every byte of the escaped backslash and of the
  // multi-byte euro sign.
  EXPECT_EQ(pdf.compare(stream + length, 9, "endstream"), 0);
}

}  // namespace
}  // namespace brelto::gen_vault
