/*
 * Checks note identifiers and the frontmatter stamped on new notes. note_id_from_uuid maps a
 * 128-bit value to seven base-36 characters, or to nothing when the result is all digits or all
 * letters, and new_note_id draws fresh ones. The stamping helpers put an identifier and two equal
 * timestamps at the head of a note.
 */
#include "note_file/note_identity.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "brelto-vault/note_file/note_file_test_support.hpp"

namespace brelto::vault {
namespace {

using namespace note_testing;

// Packs the two 64-bit halves big-endian, high half first, so a test can write a UUID as two
// integers.
std::array<std::uint8_t, 16> uuid_of(std::uint64_t high, std::uint64_t low) {
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 8; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
    bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
  }
  return bytes;
}

TEST(NoteIdentity, IdentifierFromUuid) {
  // Character i is (V >> 6i) mod 36 of the whole 128-bit value V, not of a
  // 6-bit window: with V = 2^64 + 63 the first character is 79 mod 36.
  EXPECT_EQ(note_file::note_id_from_uuid(uuid_of(1, 63)), "7gggggg");
  // Here V = 10 + 704 = 714: 714 mod 36 is 30, giving 'u', and 714 >> 6 is 11, giving 'b'; every
  // higher character is zero.
  EXPECT_EQ(note_file::note_id_from_uuid(uuid_of(0, 10 + 11 * 64)), "ub00000");
  EXPECT_EQ(note_file::note_id_from_uuid(uuid_of(0x0123456789abcdef, 0xfedcba9876543210)), "o8rxulx");
  // Only digits or only letters: drawn again.
  EXPECT_EQ(note_file::note_id_from_uuid(uuid_of(0, 1)), std::nullopt);  // "1000000"
  EXPECT_EQ(note_file::note_id_from_uuid(uuid_of(1, 0)), std::nullopt);  // "ggggggg"
}

TEST(NoteIdentity, NewIdentifiersHaveDigitsAndLetters) {
  std::set<std::string> seen;
  for (int i = 0; i < 300; ++i) {
    const std::string id = note_file::new_note_id();
    ASSERT_EQ(id.size(), 7u);
    bool digit = false;
    bool letter = false;
    for (char c : id) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << id;
      (c <= '9' ? digit : letter) = true;
    }
    EXPECT_TRUE(digit && letter) << id;
    seen.insert(id);
  }
  // Three hundred draws are allowed a few repeats; the bound only catches a generator that keeps
  // returning the same values.
  EXPECT_GT(seen.size(), 290u);
}

TEST(NoteIdentity, NewNoteFrontmatter) {
  const std::string stamped = note_file::stamp_new_note_frontmatter("# Hello");
  ASSERT_TRUE(stamped.starts_with("---\n_id: ")) << stamped;
  // The search starts past the opening "---\n", so it finds the end of the _id line; 9 is the
  // length of "---\n_id: ".
  const std::size_t id_end = stamped.find('\n', 4);
  const std::string id_value = stamped.substr(9, id_end - 9);
  // Written bare, or quoted when it reads as a number.
  EXPECT_TRUE(id_value.size() == 7 || (id_value.size() == 9 && id_value.front() == '"')) << id_value;
  EXPECT_EQ(mask_times(stamped.substr(id_end)), "\n_date: \"<time>\"\n_modified: \"<time>\"\n---\n# Hello");
  const std::size_t date = stamped.find("_date: \"") + 8;
  const std::size_t modified = stamped.find("_modified: \"") + 12;
  // 25 characters is one whole stamp, so both fields carry the same instant.
  EXPECT_EQ(stamped.substr(date, 25), stamped.substr(modified, 25));

  EXPECT_EQ(note_file::stamp_new_note_frontmatter("---\nunclosed"), "---\nunclosed");
  // An existing _id is replaced rather than kept alongside, and the other keys and the body follow
  // unchanged.
  const std::string replaced = note_file::add_new_note_id("---\n_id: old\nb: 1\n---\nx");
  EXPECT_TRUE(replaced.starts_with("---\n_id: ")) << replaced;
  EXPECT_EQ(replaced.find("old"), std::string::npos);
  EXPECT_TRUE(replaced.ends_with("\nb: 1\n---\nx")) << replaced;
}

}  // namespace
}  // namespace brelto::vault
