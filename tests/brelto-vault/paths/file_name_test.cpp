/*
 * Checks validate_file_name, which accepts or refuses a single name and, on refusal, returns
 * exactly the message the caller passed in. The refused set covers empty and blank names, dot
 * names, a trailing dot, separators and reserved punctuation, control characters, and device names
 * in any case, with or without an extension.
 */
#include "paths/file_name.hpp"

#include <string>

#include <gtest/gtest.h>

namespace brelto::vault {
namespace {

TEST(FileName, AcceptedNames) {
  // Leading or surrounding spaces, leading dots, non-ASCII bytes, and names that only begin like
  // device names or end in 0 are all allowed.
  for (std::string name : {"  note  ", "note.md", ".hidden", ".gitignore", "COM0", "LPT0", "CONSOLE", "con_notes",
                           "caf\xC3\xA9", "a.b.c", "\xC2\xA0note\xC2\xA0"}) {
    EXPECT_TRUE(paths::validate_file_name(name, "Invalid filename").has_value()) << name;
  }
}

TEST(FileName, RefusedNamesGiveTheCallersText) {
  using namespace std::string_literals;
  // The NUL entry uses the s suffix so the NUL stays inside the string; a plain literal would stop
  // at it.
  const std::string names[] = {"",
                               "   ",
                               ".",
                               "..",
                               "note.",
                               "a|b",
                               "a<b",
                               "a>b",
                               "a:b",
                               "a\"b",
                               "a/b",
                               "a\\b",
                               "a?b",
                               "a*b",
                               "a\tb",
                               "a\0b"s,
                               "a\x7F"
                               "b",
                               "a\xC2\x85"
                               "b",
                               "con.txt",
                               "Lpt9",
                               "nul.tar.gz",
                               "CON",
                               "aux",
                               "com1",
                               "PRN.md"};
  for (const std::string& name : names) {
    auto checked = paths::validate_file_name(name, "Invalid folder name");
    ASSERT_FALSE(checked.has_value()) << name;
    EXPECT_EQ(checked.error(), "Invalid folder name");
  }
}

}  // namespace
}  // namespace brelto::vault
