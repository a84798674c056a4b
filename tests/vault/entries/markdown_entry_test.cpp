// Note entries from Markdown notes: the snippet, link and width rules, the
// light builder against the full one, and which builder a file gets.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.hpp"
#include "vault/entries/entry_metadata.hpp"
#include "vault/entries/markdown_entry.hpp"
#include "vault/entries/note_entry.hpp"
#include "vault/entries/note_snippet.hpp"
#include "vault/entries/outgoing_links.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;

TEST(NoteSnippet, FollowsTheLineRules) {
  // Output longer than 160 bytes is cut to 160 and given "...". The 400-byte line gives 160 bytes
  // plus the mark, and exactly 160 bytes are kept whole. "word " plus 200 letters keeps 155
  // letters, and a two-byte letter across the limit is dropped whole, which leaves 159 bytes.
  const std::string long_line(400, 'w');
  // 159 ASCII bytes and then a two-byte letter across byte 160.
  const std::string straddling = std::string(159, 'a') + "\xC3\xA9" + "tail";
  // Level-one headings and "#tag" lines without a space are dropped, while "##" and "###" headings
  // keep their text. Frontmatter and "---" lines are skipped, and fence lines go while the code
  // inside them stays. List markers and one- or two-digit "N." prefixes are removed, and bold,
  // link and code marks are stripped. Lines are joined by single spaces, with leading whitespace
  // trimmed but trailing whitespace kept.
  const std::pair<std::string, std::string> cases[] = {
      {"# Title\n\n- first item\n- second item", "first item second item"},
      {"Intro\n# Title\ntext", "Intro text"},
      {"## One\n### Two", "One Two"},
      {"```js\nlet a = 1;\n```", "let a = 1;"},
      {"12. Step", "Step"},
      {"1234. Step", "1234. Step"},
      {". Step", ". Step"},
      {"- [ ] task", "[ ] task"},
      {"* star\n+ plus", "star plus"},
      {"---\ntags: [a]\n---\n\n# Heading\nHello **bold** and [link](http://x) `code`", "Hello bold and link code"},
      {"# T\r\n\r\nline one  \r\nline two\r\n", "line one   line two"},
      {"ab\n---\ncd\n--", "ab cd --"},
      {"   indented\n\ttabbed", "indented tabbed"},
      {"# Only a title", ""},
      {"#tag line\n#another", ""},
      {"", ""},
      {long_line, std::string(160, 'w') + "..."},
      {straddling, std::string(159, 'a') + "..."},
      {std::string(160, 'x'), std::string(160, 'x')},
      {"word " + std::string(200, 'y'), "word " + std::string(155, 'y') + "..."},
      // The cut text is not trimmed again.
      {std::string(159, 'z') + " qqqq", std::string(159, 'z') + " ..."},
  };
  for (const auto& [text, snippet] : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_EQ(note_snippet(text), snippet);
  }
}

// Each [[...]] target is kept up to any "|", with "#" sections and surrounding spaces left as
// written. An embed "![[...]]" counts, while an unclosed link and an empty target are skipped, and
// links inside backticks are not excluded. The list is sorted and holds each target once, so
// "[[B]]" written twice yields one "B".
TEST(OutgoingLinks, SortedOnceEachUntrimmedAndCutAtTheBar) {
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"[[B]] [[A|x]] [[B#h]] [[B]] [[|y]]", {"A", "B", "B#h"}},
      {"[[ Note ]] and [[Note#Part|Shown]] and ![[image.png]]", {" Note ", "Note#Part", "image.png"}},
      {"[[a]] then [[never closed", {"a"}},
      {"`[[in code]]`", {"in code"}},
      {"no links", {}},
      {"[[]] [[b]]", {"b"}},
  };
  for (const auto& [content, links] : cases) {
    SCOPED_TRACE(std::string(content));
    EXPECT_EQ(outgoing_links(content), links);
  }
}

// Accepted values are trimmed and lower-cased. They are the words wide, full and normal, or a
// whole positive pixel count followed by "px". A leading plus and leading zeros are dropped, so
// "+0300px" gives "300px", and the count must fit in 4294967295, the largest 32-bit unsigned
// value. Zero, negatives, fractions, a missing number or unit, and any other word give nullopt.
TEST(NoteWidth, KeepsTheKnownWordsAndWholePixelWidths) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Wide", "wide"},
      {"FULL", "full"},
      {" normal\t", "normal"},
      {" 300PX ", "300px"},
      {"+0300px", "300px"},
      {"4294967295px", "4294967295px"},
      {"4294967296px", std::nullopt},
      {"99999999999999999999px", std::nullopt},
      {"0px", std::nullopt},
      {"-5px", std::nullopt},
      {"12.5px", std::nullopt},
      {"px", std::nullopt},
      {"+px", std::nullopt},
      {"100", std::nullopt},
      {"narrow", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [width, normalized] : cases) {
    SCOPED_TRACE(std::string(width));
    EXPECT_EQ(normalize_note_width(width), normalized);
  }
}

// A list-valued status takes its first element, an empty icon list clears the old icon to nullopt,
// and the width goes through normalize_note_width. A plain string of tags becomes one tag with
// only its leading "#" removed, and it is not split at commas. The metadata title and properties
// are not copied here, and unset organized and favorite flags become false.
TEST(ApplyNoteMetadata, TakesTheFirstTextOfAListAndDefaultsTheFlags) {
  NoteMetadata metadata;
  metadata.status = std::vector<std::string>{"done", "later"};
  metadata.icon = std::vector<std::string>{};
  metadata.width = std::string("Wide");
  metadata.tags = std::string("#a, #b");
  metadata.title = "ignored here";
  metadata.archived = true;
  metadata.properties = {{"k", PropertyValue(1)}};
  VaultEntry entry;
  entry.title = "Kept";
  entry.icon = "old";
  entry = apply_note_metadata(std::move(entry), metadata);
  EXPECT_EQ(entry.status, "done");
  EXPECT_EQ(entry.icon, std::nullopt);
  EXPECT_EQ(entry.note_width, "wide");
  EXPECT_EQ(entry.tags, std::vector<std::string>{"a, #b"});
  EXPECT_EQ(entry.title, "Kept");
  EXPECT_TRUE(entry.archived);
  EXPECT_FALSE(entry.organized);
  EXPECT_FALSE(entry.favorite);
  EXPECT_TRUE(entry.properties.empty());
}

class MarkdownEntry : public ::testing::Test {
 protected:
  // Writes the text under the vault folder and returns the full path, ready to pass to a builder.
  fs::path write(const std::string& name, std::string_view text) {
    const fs::path path = vault_ / name;
    test_support::write_text_file(path, text);
    return path;
  }

  test_support::TempFolder folder_{"brelto-markdown-entry"};
  const fs::path vault_ = folder_.path();
};

// The frontmatter puts a value into each kind of field. _title and _date set the title and the
// creation time, with the date read as UTC seconds; tags gives a list, a quoted wikilink a
// relationship, and a plain number a property. Padding the note to at least 100 KiB makes it long
// enough that the light builder skips its costly fields.
TEST_F(MarkdownEntry, TheLightBuilderLeavesTheCostlyFieldsOfALongNoteEmpty) {
  std::string text =
      "---\n_title: Long one\ntags: [x]\nproject: \"[[P]]\"\ncount: 3\n_date: \"2024-03-05T14:30:00Z\"\n---\n"
      "First line with [[Link]].\n";
  while (text.size() < 100 * 1024) text += "more words in the body\n";
  const fs::path path = write("long.md", text);

  auto light = read_markdown_entry(path);
  ASSERT_TRUE(light) << light.error();
  EXPECT_EQ(light->title, "Long one");
  EXPECT_EQ(light->tags, std::vector<std::string>{"x"});
  EXPECT_EQ(light->created_at, 1709649000u);
  // file_size matches the whole text, even though the body fields are skipped.
  EXPECT_EQ(light->file_size, text.size());
  EXPECT_EQ(light->snippet, "");
  EXPECT_EQ(light->word_count, 0u);
  EXPECT_TRUE(light->outgoing_links.empty());
  EXPECT_TRUE(light->relationships.empty());
  EXPECT_TRUE(light->properties.empty());

  auto full = read_vault_entry(path);
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->title, "Long one");
  EXPECT_TRUE(full->snippet.starts_with("First line with Link. more words in the body")) << full->snippet;
  // Each padding line is 23 bytes and five words, so about 4450 lines are added and the count is
  // far above 16000.
  EXPECT_GT(full->word_count, 4u * 4000u);
  EXPECT_EQ(full->outgoing_links, std::vector<std::string>{"Link"});
  // Only the wikilink value lands in relationships and only the plain number in properties; the
  // underscore keys and tags fill their own fields instead.
  EXPECT_EQ(full->relationships, (std::map<std::string, std::vector<std::string>>{{"project", {"[[P]]"}}}));
  EXPECT_EQ(full->properties, (std::map<std::string, PropertyValue>{{"count", PropertyValue(3)}}));

  // Everything the light builder fills, it fills as the full one does.
  VaultEntry trimmed = *full;
  // Clearing just the five fields the light builder skips leaves the full result, which must then
  // equal the light one field for field.
  trimmed.snippet.clear();
  trimmed.word_count = 0;
  trimmed.outgoing_links.clear();
  trimmed.relationships.clear();
  trimmed.properties.clear();
  EXPECT_EQ(*light, trimmed);
}

// The first two files hold their body only after 70000 bytes of blank lines or spaces, so the
// builder must read past that run to reach the late text; their snippets show that it did. The
// short file expects an empty snippet.
TEST_F(MarkdownEntry, TheLightBuilderFallsBackWhenItsPrefixShowsNoBody) {
  const std::string blank = std::string(70000, '\n') + "Late [[Body]] text\n";
  const std::string blank_body = "---\na: 1\n---\n" + std::string(70000, ' ') + "\nLate body\n";
  const std::string short_blank = std::string(100, '\n') + "Short";
  for (const auto& [name, text, snippet] :
       {std::tuple{"blank.md", blank, "Late Body text"}, std::tuple{"blank-body.md", blank_body, "Late body"},
        std::tuple{"short.md", short_blank, ""}}) {
    SCOPED_TRACE(name);
    auto entry = read_markdown_entry(write(name, text));
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->snippet, snippet);
  }
}

// The _modified value with a +01:00 offset is stored as UTC seconds and takes the place of the
// file time set below. The other note has no date key and a file time before 1970, which yields
// nullopt rather than a wrapped unsigned number.
TEST_F(MarkdownEntry, FileTimesStandInForMissingFrontmatterDates) {
  const fs::path dated = write("dated.md", "---\n_modified: 2025-03-14T09:26:53+01:00\n---\nx\n");
  const fs::path old = write("old.md", "# Old\n");
  // utimensat accepts a negative tv_sec, which gives a time before the epoch.
  const timespec before_1970[2] = {{-100, 0}, {-100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), before_1970, 0), 0);
  const timespec recent[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dated.c_str(), recent, 0), 0);

  auto with_date = read_markdown_entry(dated);
  ASSERT_TRUE(with_date) << with_date.error();
  EXPECT_EQ(with_date->modified_at, 1741940813u);
  auto without = read_markdown_entry(old);
  ASSERT_TRUE(without) << without.error();
  EXPECT_EQ(without->modified_at, std::nullopt);
}

// Only a regular file with the exact lower-case ".md" extension is read as a note and takes its
// title from the heading. "NOTES.MD", "a.markdown" and a folder named "folder.md" keep their
// filename as title, though all four report the markdown kind.
TEST_F(MarkdownEntry, OnlyExactlyMdGoesToTheMarkdownBuilders) {
  write("NOTES.MD", "# Upper\n");
  write("a.markdown", "# Long name\n");
  fs::create_directories(vault_ / "folder.md");
  write("b.md", "# Bee\n");
  for (const auto& [name, title] : {std::pair{"NOTES.MD", "NOTES.MD"}, std::pair{"a.markdown", "a.markdown"},
                                    std::pair{"folder.md", "folder.md"}, std::pair{"b.md", "Bee"}}) {
    SCOPED_TRACE(name);
    auto entry = read_vault_entry(vault_ / name);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->title, title);
    EXPECT_EQ(entry->file_kind, "markdown");
  }
  const fs::path missing = vault_ / "missing.md";
  // A missing note fails with its own message, not with the stat message that file entries give.
  EXPECT_EQ(read_vault_entry(missing).error(), "File does not exist: " + missing.string());
}

TEST_F(MarkdownEntry, ASpecialFileUnderANoteNameIsNeverOpened) {
  const fs::path pipe = vault_ / "pipe.md";
  // mkfifo makes a named pipe that carries a note's name, so the builders must check the file type
  // before they open the file.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // Opening the FIFO for reading would wait for a writer forever.
  EXPECT_EQ(read_vault_entry(pipe).error(), "Failed to read " + pipe.string() + ": Not a regular file");
  // The light builder refuses it with the same message as the full one.
  EXPECT_EQ(read_markdown_entry(pipe).error(), "Failed to read " + pipe.string() + ": Not a regular file");
}

}  // namespace
}  // namespace brelto::vault
