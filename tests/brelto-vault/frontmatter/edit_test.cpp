/*
 * Tests edit_frontmatter_key, which sets or removes one top-level key in a note's leading `---`
 * block and returns the whole new text, and frontmatter_edit_line_key, which finds the key of a
 * single line. Table cases pin exact output. A property test reads each edited note back with
 * read_note_frontmatter and checks that other keys keep their values and order and that repeating
 * an edit changes nothing. Further cases cover blocks that do not parse as YAML, anchors and
 * aliases, fences with trailing blanks, a byte-order mark or CR LF, and unclosed blocks.
 */
#include "frontmatter/edit.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontmatter/split.hpp"
#include "frontmatter_values.hpp"
#include "json/value.hpp"
#include "vault/parsing/frontmatter_reader.hpp"
#include "vault/parsing/yaml_json.hpp"

namespace brelto::vault {
namespace {

// One table row: the note, the key to edit, the value to set or none to remove, and the exact text
// expected back.
struct EditCase {
  std::string name;
  std::string text;
  std::string key;
  std::optional<frontmatter::FrontmatterValue> value;  // none: remove
  std::string expected;
};

using frontmatter::testing::text;

TEST(FrontmatterEdit, SetsAndRemovesKeys) {
  // Worked examples: indented continuation lines, `- ` items and a following blank line all go
  // with their key; the number 2.0 is written `2`, while the text `1` is quoted so it stays text;
  // a text with a line feed becomes a `|-` block scalar.
  const std::vector<EditCase> cases = {
      {"new block", "# Note\n", "title", text("Hello"), "---\ntitle: Hello\n---\n# Note\n"},
      {"remove without block", "# Note\n", "title", std::nullopt, "# Note\n"},
      {"null removes", "---\na: 1\ntitle: x\n---\n", "title", frontmatter::FrontmatterValue{}, "---\na: 1\n---\n"},
      {"matched ignoring ASCII case, written as given", "---\ntitle: Old\n---\nBody", "Title", text("Hello"),
       "---\nTitle: Hello\n---\nBody"},
      {"indented list items go with the key", "---\ntags:\n  - x\n  - y\nb: 2\n---\n", "tags",
       frontmatter::FrontmatterValue{std::vector<std::string>{"a", "b"}}, "---\ntags: [\"a\", \"b\"]\nb: 2\n---\n"},
      {"items at the line start go with the key too", "---\ntags:\n- x\n- y\n---\n", "tags",
       frontmatter::FrontmatterValue{std::vector<std::string>{"a", "b"}}, "---\ntags: [\"a\", \"b\"]\n---\n"},
      {"empty line goes with the removed value", "---\na: 1\nstatus: |\n  long\n\nb: 2\n---\n", "status", std::nullopt,
       "---\na: 1\nb: 2\n---\n"},
      {"tab-indented value lines go too", "---\nk: |\n\tx\nz: 1\n---\n", "k", text("v"), "---\nk: v\nz: 1\n---\n"},
      {"a continued value goes whole", "---\nk: v\n x\n---\n", "k", std::nullopt, "---\n\n---\n"},
      {"absent key appended", "---\na: 1\n---\nBody", "b", 2.0, "---\na: 1\nb: 2\n---\nBody"},
      {"key present twice keeps its first place and one entry", "---\nk: 1\nx: 0\nk: 2\n---\n", "k", 3.0,
       "---\nk: 3\nx: 0\n---\n"},
      {"an indented line is no key of its own", "---\nk: 1\nx: 0\n K : 2\n---\n", "k", std::nullopt,
       "---\nx: 0\n K : 2\n---\n"},
      {"CR LF kept between block lines", "---\r\na: 1\r\nb: 2\r\n---\r\nBody\r\n", "a", text("x"),
       "---\r\na: x\r\nb: 2\r\n---\r\nBody\r\n"},
      {"empty block", "---\n---\nBody", "a", text("x"), "---\na: x\n---\nBody"},
      {"all lines removed", "---\na: 1\n---\nBody", "a", std::nullopt, "---\n\n---\nBody"},
      {"quoted keys", "---\n'my key': 1\n\"other\" : 2\n---\n", "my key", text("v"),
       "---\n\"my key\": v\n\"other\" : 2\n---\n"},
      {"a quoted key needs its colon", "---\n'a' b: 1\n---\n", "a", text("v"), "---\n'a' b: 1\na: v\n---\n"},
      {"lines without a key stay", "---\n# comment\nplain\n: empty key\n---\n", "x", text("1"),
       "---\n# comment\nplain\n: empty key\nx: \"1\"\n---\n"},
      {"block scalar value", "---\na: 1\n---\n", "notes", text("one\ntwo"),
       "---\na: 1\nnotes: |-\n  one\n  two\n---\n"},
  };
  for (const auto& c : cases) {
    auto edited = frontmatter::edit_frontmatter_key(c.text, c.key, c.value);
    ASSERT_TRUE(edited.has_value()) << c.name << ": " << edited.error();
    EXPECT_EQ(*edited, c.expected) << c.name;
  }
}

TEST(FrontmatterEdit, NestedKeyIsNotTheTopLevelKey) {
  // The nested `title:` belongs to `meta`; the top-level key is added.
  auto edited = frontmatter::edit_frontmatter_key("---\nmeta:\n  title: x\n  more: y\nb: 1\n---\n", "title", text("T"));
  ASSERT_TRUE(edited.has_value());
  EXPECT_EQ(*edited, "---\nmeta:\n  title: x\n  more: y\nb: 1\ntitle: T\n---\n");
}

// The top-level entries the YAML reader gives for a note; none when its
// block does not parse as a mapping (an empty block has no entries).
std::optional<YamlValue::Mapping> read_entries(std::string_view note) {
  const NoteFrontmatter read = read_note_frontmatter(note);
  if (!read.data) return YamlValue::Mapping{};
  // A block that parses to something other than a mapping gives none, which the property test
  // treats as a failure.
  if (!read.data->is_mapping()) return std::nullopt;
  return read.data->as_mapping();
}

YamlValue::Mapping without(YamlValue::Mapping entries, std::string_view key) {
  // Drops every entry with that key, duplicates included, so the edited key can be left out of the
  // comparison.
  std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
  return entries;
}

// The same keys in the same order with the same values, except that the
// last value may have lost a final line feed: the reader trims the block,
// so a block scalar (`|`, `>`) that a removal leaves last reads without it.
bool same_entries(const YamlValue::Mapping& before, const YamlValue::Mapping& after) {
  // A change in count means a key was lost or gained.
  if (before.size() != after.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto& [key, value] = before[i];
    if (key != after[i].first) return false;
    if (value == after[i].second) continue;
    // Only the last entry may differ, and only by one trailing line feed; e.g. `keep me\n` before
    // matches `keep me` after.
    const bool trimmed = i + 1 == after.size() && value.kind() == YamlValue::Kind::text &&
                         after[i].second.kind() == YamlValue::Kind::text &&
                         value.as_text() == after[i].second.as_text() + "\n";
    if (!trimmed) return false;
  }
  return true;
}

// Renders entries as a JSON array of key and value pairs, which keeps their order and any
// duplicates in failure messages.
std::string describe(const YamlValue::Mapping& entries) {
  json::Value out = json::Value::array();
  for (const auto& [key, value] : entries) out.push_back({key, yaml_to_json(value)});
  return out.dump();
}

// Frontmatter as people write it. After every edit the block still parses,
// the edited key has its new value (or is gone), every other key keeps its
// value and place, and a second identical edit changes nothing.
TEST(FrontmatterEdit, RealWorldBlocksKeepEveryOtherKey) {
  struct Case {
    std::string name;
    std::string note;
    // One edit with its exact result: the bytes outside the entry stay.
    std::string key;
    std::optional<frontmatter::FrontmatterValue> value;
    std::string expected;
  };
  // List value used by cases that replace a block list with a flow list.
  const frontmatter::FrontmatterValue list{std::vector<std::string>{"x", "y"}};
  const std::vector<Case> cases = {
      {"block list at column 0", "---\ntitle: Trip\ntags:\n- travel\n- 2024\nstatus: draft\n---\n# Trip\n", "tags",
       list, "---\ntitle: Trip\ntags: [\"x\", \"y\"]\nstatus: draft\n---\n# Trip\n"},
      {"indented block lists", "---\ntags:\n  - a\n  - b\naliases:\n    - Long name\n    - other\ncount: 3\n---\n",
       "aliases", std::nullopt, "---\ntags:\n  - a\n  - b\ncount: 3\n---\n"},
      {"flow lists on one line and over several", "---\ntags: [a, b]\nrefs: [one,\n  two,\n  three]\nnext: 1\n---\n",
       "refs", text("r"), "---\ntags: [a, b]\nrefs: r\nnext: 1\n---\n"},
      {"nested map with the same keys",
       "---\nmeta:\n  status: x\n  owner: y\n  title: nested\nstatus: top\n---\nBody\n", "status", std::nullopt,
       "---\nmeta:\n  status: x\n  owner: y\n  title: nested\n---\nBody\n"},
      {"block scalars holding key lines",
       "---\nsummary: |\n  line one\n  status: not a key\n\n  after a blank\ndesc: >-\n  folded\n  text\ntitle: T\n---\n",
       "status", text("Done"),
       "---\nsummary: |\n  line one\n  status: not a key\n\n  after a blank\ndesc: >-\n  folded\n  text\ntitle: T\n"
       "status: Done\n---\n"},
      {"multi-line flow mapping", "---\nmeta: {a: 1,\n  b: 2}\nafter: x\n---\n", "meta", text("m"),
       "---\nmeta: m\nafter: x\n---\n"},
      {"comments everywhere",
       "---\n# leading comment\ntitle: x # trailing\n# between\ntags:\n  - a # item\n  # inside\n  - b\n# last\n---\n",
       "tags", std::nullopt, "---\n# leading comment\ntitle: x # trailing\n# between\n# last\n---\n"},
      {"duplicate keys", "---\nk: 1\nother: 2\nk: 3\n---\n", "k", text("v"), "---\nk: v\nother: 2\n---\n"},
      {"CR LF lines", "---\r\ntitle: x\r\ntags:\r\n- a\r\n- b\r\nnote: |\r\n  one\r\n  two\r\nz: 1\r\n---\r\nBody\r\n",
       "tags", list, "---\r\ntitle: x\r\ntags: [\"x\", \"y\"]\r\nnote: |\r\n  one\r\n  two\r\nz: 1\r\n---\r\nBody\r\n"},
      {"quoted keys and values over lines",
       "---\n\"my key\": 1\n'other': \"multi\n  line\"\nplain: a\n  continued\nlast: 1\n---\n", "other", std::nullopt,
       "---\n\"my key\": 1\nplain: a\n  continued\nlast: 1\n---\n"},
      {"anchors and aliases", "---\nbase: &b\n  x: 1\nderived: *b\nlist: &l [1, 2]\n---\n", "list", text("L"),
       "---\nbase: &b\n  x: 1\nderived: *b\nlist: L\n---\n"},
      {"Unicode keys and values", "---\nt\xC3\xADtulo: Ol\xC3\xA1\nemoji: \xF0\x9F\x98\x80\nnext: 2\n---\n", "emoji",
       text("\xE2\x9C\x93"), "---\nt\xC3\xADtulo: Ol\xC3\xA1\nemoji: \xE2\x9C\x93\nnext: 2\n---\n"},
      {"a last block scalar keeps its value", "---\na: 1\nnotes: |\n  keep me\n---\n", "added", text("v"),
       "---\na: 1\nadded: v\nnotes: |\n  keep me\n---\n"},
      {"blank lines and trailing blanks", "--- \n\ntitle: x\n\n\nstatus: y\n\n---  \nBody", "title", std::nullopt,
       "--- \n\nstatus: y\n\n---  \nBody"},
      {"indented mapping after a comment", "---\n# c\n  a: 1\n  b: 2\n---\n", "c", text("3"),
       "---\n# c\n  a: 1\n  b: 2\n  c: \"3\"\n---\n"},
      {"byte-order mark", std::string(frontmatter::kByteOrderMark) + "---\ntags:\n- a\n---\nBody", "tags", text("t"),
       std::string(frontmatter::kByteOrderMark) + "---\ntags: t\n---\nBody"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto edited = frontmatter::edit_frontmatter_key(c.note, c.key, c.value);
    ASSERT_TRUE(edited.has_value()) << edited.error();
    EXPECT_EQ(*edited, c.expected);

    const auto before = read_entries(c.note);
    ASSERT_TRUE(before.has_value());
    // Besides the case's own edit, each note gets a new key, a `status` change, the removal of a
    // key it lacks, and both a change and a removal of every key it has.
    std::vector<std::pair<std::string, std::optional<frontmatter::FrontmatterValue>>> edits = {
        {"added", text("new")}, {"status", text("Done")}, {"missing", std::nullopt}};
    for (const auto& entry : *before) {
      edits.emplace_back(entry.first, text("changed"));
      edits.emplace_back(entry.first, std::nullopt);
    }
    for (const auto& edit : edits) {
      const std::string& key = edit.first;
      const std::optional<frontmatter::FrontmatterValue>& value = edit.second;
      const std::string what = key + (value ? " set" : " removed");
      auto once = frontmatter::edit_frontmatter_key(c.note, key, value);
      // Only `base` may be refused, and only with this message; any other failure stops the test.
      if (!once && key == "base") {
        // Another key refers to its value by an alias.
        EXPECT_EQ(once.error(), "Cannot edit frontmatter key base: the YAML would no longer parse");
        continue;
      }
      ASSERT_TRUE(once.has_value()) << what << ": " << once.error();
      const auto after = read_entries(*once);
      ASSERT_TRUE(after.has_value()) << what << "\n" << *once;
      // Leaving the edited key out on both sides compares the other keys alone, in order.
      EXPECT_TRUE(same_entries(without(*before, key), without(*after, key)))
          << what << "\nbefore " << describe(*before) << "\nafter  " << describe(*after) << "\n" << *once;
      const auto entry = std::find_if(after->begin(), after->end(), [&](const auto& e) { return e.first == key; });
      if (value) {
        ASSERT_NE(entry, after->end()) << what << "\n" << *once;
        // Every value set here is text, so it must read back as the same string and not as another
        // YAML type.
        EXPECT_EQ(entry->second, YamlValue(std::get<std::string>(*value))) << what;
      } else {
        EXPECT_EQ(entry, after->end()) << what << "\n" << *once;
      }
      // Removing a key the note never had must return the note byte for byte.
      if (!value && !std::any_of(before->begin(), before->end(), [&](const auto& e) { return e.first == key; })) {
        EXPECT_EQ(*once, c.note) << what;
      }
      // Repeating the edit on its own output must change nothing.
      auto twice = frontmatter::edit_frontmatter_key(*once, key, value);
      ASSERT_TRUE(twice.has_value()) << what;
      EXPECT_EQ(*twice, *once) << what;
    }
  }
}

TEST(FrontmatterEdit, BlocksThatDoNotParseAreEditedByTheirKeyLines) {
  // A key counts only at the start of its line; its value takes the
  // indented lines below and, for a key line without a value, `- ` items.
  const std::vector<EditCase> cases = {
      {"tab indentation", "---\nk: |\n\tx\ntags:\n- a\n\n- b\nz: 1\n---\n", "tags", text("t"),
       "---\nk: |\n\tx\ntags: t\nz: 1\n---\n"},
      {"an indented key line is no key", "---\na: [\n  k: 1\nk: 2\n---\n", "k", std::nullopt, "---\na: [\n  k: 1\n---\n"},
      {"items follow only an empty key line", "---\nk: \"a\" b\n- x\nj:\n- y\n---\n", "k", std::nullopt,
       "---\n- x\nj:\n- y\n---\n"},
      {"a blank line ends the value without more value lines", "---\nk: v\n\tw\n\nz: 1\n\tq\n---\n", "k", text("n"),
       "---\nk: n\n\nz: 1\n\tq\n---\n"},
      {"duplicates in a broken block", "---\nk: 1\n\tbad\nk: 2\n---\n", "k", 3.0, "---\nk: 3\n---\n"},
  };
  // Here `\tw` goes with `k` but the blank line after it stays, and `\tq` stays with `z`.
  for (const auto& c : cases) {
    auto edited = frontmatter::edit_frontmatter_key(c.text, c.key, c.value);
    ASSERT_TRUE(edited.has_value()) << c.name << ": " << edited.error();
    EXPECT_EQ(*edited, c.expected) << c.name;
  }
}

TEST(FrontmatterEdit, AnEntryOtherKeysReferToIsNotBroken) {
  const std::string note = "---\nbase: &b\n  x: 1\nderived: *b\n---\n";
  // Setting or removing `base` would leave `*b` with no anchor, so both are refused with the same
  // message.
  for (const auto& value : {std::optional<frontmatter::FrontmatterValue>(text("v")), std::optional<frontmatter::FrontmatterValue>()}) {
    auto edited = frontmatter::edit_frontmatter_key(note, "base", value);
    ASSERT_FALSE(edited.has_value());
    EXPECT_EQ(edited.error(), "Cannot edit frontmatter key base: the YAML would no longer parse");
  }
  // A key written as an alias is that key too.
  EXPECT_EQ(frontmatter::edit_frontmatter_key("---\n&k k: 1\nother: 2\n*k : 3\n---\n", "k", std::nullopt),
            Result<std::string>("---\nother: 2\n---\n"));
  // The alias itself may go, and the anchored entry after it.
  EXPECT_EQ(frontmatter::edit_frontmatter_key(note, "derived", std::nullopt), Result<std::string>("---\nbase: &b\n  x: 1\n---\n"));
  // A scalar anchor stays valid when its alias entry is replaced.
  EXPECT_EQ(frontmatter::edit_frontmatter_key("---\nbase: &b 1\nderived: *b\n---\n", "derived", text("d")),
            Result<std::string>("---\nbase: &b 1\nderived: d\n---\n"));
}

TEST(FrontmatterEdit, NothingChangesWithoutTheKey) {
  for (std::string note : {"---\n---\n", "---\n\n---\nBody", "---\r\na: 1\r\n---\r\n", "---\nmeta:\n  k: 1\n---\n",
                           "---\nnotes: |\n  k: 1\n---\n", "---\n[k: 1]\n---\n", "--- \n# k: 1\n---\n"}) {
    // With no top-level `k`, removal returns the note unchanged, whether `k` is nested, inside a
    // block scalar or a flow collection, or in a comment.
    EXPECT_EQ(frontmatter::edit_frontmatter_key(note, "k", std::nullopt), Result<std::string>(note)) << note;
  }
}

TEST(FrontmatterEdit, TheFenceRuleOfTheReader) {
  // Trailing blanks after the dashes, a byte-order mark, CR LF: the block is
  // edited where it is, never a second one put in front.
  const std::string bom(frontmatter::kByteOrderMark);
  // A `---x` line is no fence, so a new block goes in front of it and the old lines become body.
  const std::vector<EditCase> cases = {
      {"trailing blanks", "--- \ntags: [a]\n---\t\nBody", "k", text("v"), "--- \ntags: [a]\nk: v\n---\t\nBody"},
      {"byte-order mark", bom + "---\ntags: [a]\n---\nBody", "k", text("v"), bom + "---\ntags: [a]\nk: v\n---\nBody"},
      {"both with CR LF", bom + "---  \r\ntags: [a]\r\n--- \r\nBody\r\n", "tags", std::nullopt,
       bom + "---  \r\n\r\n--- \r\nBody\r\n"},
      {"a new block goes after the mark", bom + "# Note\n", "k", text("v"), bom + "---\nk: v\n---\n# Note\n"},
      {"a line that only starts with dashes", "---x\nk: 1\n---\n", "k", text("v"), "---\nk: v\n---\n---x\nk: 1\n---\n"},
  };
  for (const auto& c : cases) {
    auto edited = frontmatter::edit_frontmatter_key(c.text, c.key, c.value);
    ASSERT_TRUE(edited.has_value()) << c.name << ": " << edited.error();
    EXPECT_EQ(*edited, c.expected) << c.name;
    const NoteFrontmatter read = read_note_frontmatter(*edited);
    // The reader must find the same fence: no `tags` may end up in the body after it.
    EXPECT_EQ(read.content.find("tags"), std::string::npos) << c.name;
  }
}

TEST(FrontmatterEdit, UnclosedBlockIsRefusedForSetAndRemove) {
  for (const auto& value : {std::optional<frontmatter::FrontmatterValue>(text("x")), std::optional<frontmatter::FrontmatterValue>()}) {
    // Without a closing fence both setting and removing fail rather than guess where the block
    // ends.
    auto edited = frontmatter::edit_frontmatter_key("---\na: 1\nno end\n", "a", value);
    ASSERT_FALSE(edited.has_value());
    EXPECT_EQ(edited.error(), "Malformed frontmatter: no closing ---");
  }
}

TEST(FrontmatterEdit, LineKeys) {
  struct Case {
    std::string line;
    std::optional<std::string> key;
  };
  // Leading blanks and blanks before the colon are dropped; the first colon ends the key, quotes
  // are removed, a backslash inside single quotes stays as is, and an unclosed quote, an empty key
  // or a line with no colon gives none.
  const Case cases[] = {
      {"title: x", "title"}, {"  Title  : x", "Title"},  {"'a b': 1", "a b"},     {"\"q\"  :1", "q"},
      {"'a\\': 1", "a\\"},   {"'open: 1", std::nullopt}, {"plain", std::nullopt}, {"", std::nullopt},
      {"   ", std::nullopt}, {" : v", std::nullopt},     {"- item: x", "- item"}, {"url: http://x", "url"},
  };
  for (const auto& c : cases) {
    auto key = frontmatter::frontmatter_edit_line_key(c.line);
    // The returned key is turned into an optional string so it can be compared with the expected
    // one.
    EXPECT_EQ(key ? std::optional<std::string>(*key) : std::nullopt, c.key) << c.line;
  }
}

}  // namespace
}  // namespace brelto::vault
