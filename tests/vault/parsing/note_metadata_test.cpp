// A note's frontmatter metadata, from YAML and from the line scanner.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"

namespace brelto::vault {
namespace {

using Json = ::brelto::json::Value;
using Texts = std::vector<std::string>;

// Splits the note into its parts, then parses their metadata.
NoteMetadata metadata_of(std::string_view text) { return parse_note_metadata(read_note_parts(text)); }

// A note whose block holds `lines`; `broken` adds a line that makes the
// block invalid YAML, so that the line scanner reads it.
std::string note(std::string_view lines, bool broken = false) {
  return "---\n" + std::string(lines) + (broken ? "\nbroken: a: b" : "") + "\n---\nBody\n";
}

// True when all ten known fields are unset.
bool known_fields_unset(const NoteMetadata& m) {
  return !m.title && !m.id && !m.icon && !m.archived && !m.organized && !m.favorite && !m.favorite_index &&
         !m.width && !m.tags && !m.status;
}

// A leading space before the fence, an unclosed block and empty text all give the default record.
TEST(NoteMetadata, NotesWithoutABlockGiveTheEmptyRecord) {
  for (const std::string_view text : {"# Title\nbody", " ---\ntags: [a]\n---\n", "---\ntags: [a]\n", ""}) {
    EXPECT_EQ(metadata_of(text), NoteMetadata{}) << text;
  }
}

TEST(NoteMetadata, ReadsTheKnownFields) {
  // Known keys never reach properties. The title keeps its spaces while the id is trimmed, yes
  // reads as true, 0 reads as false, and a list stays a list.
  const NoteMetadata m = metadata_of(note(
      "_title: \"  Spaced\"\n_id: \" n-1 \"\n_icon: [star, moon]\n_archived: yes\n_organized: 0\n_favorite: true\n"
      "_favorite_index: -2\n_width: Wide\ntags: work\nstatus: done"));
  EXPECT_EQ(m.title, "  Spaced");
  EXPECT_EQ(m.id, "n-1");
  EXPECT_EQ(m.icon, StringOrList(Texts{"star", "moon"}));
  EXPECT_EQ(m.archived, true);
  EXPECT_EQ(m.organized, false);
  EXPECT_EQ(m.favorite, true);
  EXPECT_EQ(m.favorite_index, -2);
  EXPECT_EQ(m.width, StringOrList(std::string("Wide")));
  EXPECT_EQ(m.tags, StringOrList(std::string("work")));
  EXPECT_EQ(m.status, StringOrList(std::string("done")));
  EXPECT_TRUE(m.properties.empty());
  EXPECT_TRUE(m.relationships.empty());
}

// Tags and status match their key in any case. The spelling whose line comes last wins, on both
// the YAML path and the line-scanner path.
TEST(NoteMetadata, TheSpellingWrittenLastWins) {
  const struct {
    std::string_view lines;
    bool broken;
    StringOrList tags;
  } cases[] = {
      {"Tags: [a]\ntags: [b]", false, Texts{"b"}},
      {"tags: [b]\nTags: [a]", false, Texts{"a"}},
      {"tags: [b]\nTags: [a]", true, Texts{"a"}},
      {"{Tags: [x]}", false, Texts{"x"}},  // no line names it: taken as the only spelling
  };
  for (const auto& c : cases) {
    const NoteMetadata m = metadata_of(note(c.lines, c.broken));
    EXPECT_EQ(m.tags, c.tags) << c.lines;
    EXPECT_FALSE(m.properties.contains("tags") || m.properties.contains("Tags")) << c.lines;
  }
  const NoteMetadata status = metadata_of(note("Status: done"));
  EXPECT_EQ(status.status, StringOrList(std::string("done")));
  EXPECT_TRUE(status.properties.empty());
}

// Each line in refused is one bad value. favorite_index must be an in-range integer, not a float,
// a quoted number or a boolean, and tags must all be text. A single refused value unsets all ten
// known fields, while properties and relationships survive.
TEST(NoteMetadata, OneRefusedKnownValueUnsetsAllTen) {
  const std::string_view refused[] = {
      "_favorite_index: 2.5", "_favorite_index: \"3\"", "_favorite_index: yes", "_favorite_index: 1.0",
      "_favorite_index: 9223372036854775808", "_title: 42", "tags: [work, 2024]", "_archived: 1.5",
      "_id: [a]", "status: {a: 1}",
  };
  for (const auto line : refused) {
    const NoteMetadata m = metadata_of(note("_favorite: true\nstatus: done\nrelated: \"[[X]]\"\nmood: calm\n" +
                                            std::string(line)));
    EXPECT_TRUE(known_fields_unset(m)) << line;
    EXPECT_EQ(m.properties, (std::map<std::string, Json>{{"mood", "calm"}})) << line;
    EXPECT_EQ(m.relationships, (std::map<std::string, Texts>{{"related", {"[[X]]"}}})) << line;
  }
  // A plain in-range integer is accepted, so the refusals above come from their values.
  EXPECT_EQ(metadata_of(note("_favorite_index: 3")).favorite_index, 3);
}

TEST(NoteMetadata, TheLineScannerReadsBlocksThatAreNotYaml) {
  // On the line-scanner path, list items stay text, so the number in tags is not refused. The
  // title value keeps its inner colon.
  const NoteMetadata m = metadata_of(note("tags: [work, 2024]\n_favorite: yes\ntitle: Hello: world", true));
  EXPECT_EQ(m.tags, StringOrList(Texts{"work", "2024"}));
  EXPECT_EQ(m.favorite, true);
  EXPECT_EQ(m.properties.at("title"), "Hello: world");
  // A block that is one text or a list is read by the line scanner too.
  EXPECT_EQ(metadata_of(note("just words")).properties, (std::map<std::string, Json>{}));
  EXPECT_EQ(metadata_of("---\n- a\n- b\n---\n"), NoteMetadata{});
}

// A value holding wikilink text becomes a relationship. An unquoted [[X]], which YAML reads as a
// nested list, is recovered. A one-item list collapses to its item, a null item or top-level map
// drops the key, and a map inside a list becomes "key: value" text in key order, with nested
// values written as compact JSON.
TEST(NoteMetadata, UserKeysBecomeRelationshipsOrProperties) {
  using Properties = std::map<std::string, Json>;
  using Relationships = std::map<std::string, Texts>;
  const struct {
    std::string_view lines;
    Relationships relationships;
    Properties properties;
  } cases[] = {
      {"related: \"[[Project X]]\"", {{"related", {"[[Project X]]"}}}, {}},
      {"related: [[Project X]]", {{"related", {"[[Project X]]"}}}, {}},
      {"related:\n  - \"[[A]]\"\n  - \"[[B]]\"", {{"related", {"[[A]]", "[[B]]"}}}, {}},
      {"related: [A]", {}, {{"related", "A"}}},
      {"see: text with [[A]] and [[B]] inside", {{"see", {"text with [[A]] and [[B]] inside"}}}, {}},
      {"aliases: [one]", {}, {{"aliases", "one"}}},
      {"aliases: [one, two]", {}, {{"aliases", {"one", "two"}}}},
      {"aliases: []", {}, {{"aliases", Json::array()}}},
      {"aliases: [one, null]", {}, {}},
      {"meta: {b: 2, a: x}", {}, {}},
      {"meta: [{b: 2, a: x}]", {}, {{"meta", "a: x, b: 2"}}},
      {"meta: [{n: [1, 2.5], m: {k: v}}]", {}, {{"meta", "m: {\"k\":\"v\"}, n: [1,2.5]"}}},
      {"meta: [{}]", {}, {}},
      {"nested: [[1, 2]]", {}, {}},
      {"_private: x\n_Title: y", {}, {}},
      {"count: 3\nratio: 0.5\ndone: false\nnothing: ~", {},
       {{"count", 3}, {"ratio", 0.5}, {"done", false}, {"nothing", nullptr}}},
      {"odd: [\"[[A]] and [[B]]\", x]", {{"odd", {"[[A]] and [[B]]"}}}, {}},
      {"inf: .inf", {}, {{"inf", nullptr}}},
  };
  // Keys starting with an underscore that are not known fields are dropped. A .inf number becomes
  // null, and in a mixed list only the item with link text is kept.
  for (const auto& c : cases) {
    const NoteMetadata m = metadata_of(note(c.lines));
    EXPECT_EQ(m.relationships, c.relationships) << c.lines;
    EXPECT_EQ(m.properties, c.properties) << c.lines;
  }
}

TEST(NoteMetadata, NullItemsAreDroppedFromKnownLists) {
  // A null item is dropped without refusing the whole list.
  EXPECT_EQ(metadata_of(note("tags: [a, null]")).tags, StringOrList(Texts{"a"}));
  // A map inside a known list becomes its text.
  EXPECT_EQ(metadata_of(note("tags: [{k: v}]")).tags, StringOrList(Texts{"k: v"}));
}

TEST(NoteMetadata, TheKnownFieldsAloneAreThoseOfTheWholeRead) {
  // What the light note entry asks for: the same ten fields, nothing else.
  const std::string_view cases[] = {
      "no block",
      "---\n_title: T\ntags: [a, b]\nstatus: done\n_favorite: yes\nrel: \"[[x]]\"\nn: 1\n---\nbody",
      "---\nTags: [a]\ntags: b\n TAGS : c\n---\n",
      "---\n_archived: maybe\n_title: Kept out\nother: [[a]]\n---\n",
      "---\ntags: [unclosed\n_id: line-scanned\n_width: 12px\n---\n",
      "---\n- a list\n- not a mapping\n---\n",
      "---\n_icon: [one, two]\n_favorite_index: 7\nmap: {a: 1}\nlinks: [[[a]], [[b]]]\n---\n",
      "---\n_organized: true\n_organized: false\n---\n",
      "---\nunclosed: block\n",
  };
  for (const std::string_view text : cases) {
    SCOPED_TRACE(std::string(text));
    // The note is split once, and both reads use the same parts.
    const NoteParts note = read_note_parts(text);
    NoteMetadata whole = parse_note_metadata(note);
    whole.relationships.clear();
    whole.properties.clear();
    EXPECT_EQ(parse_note_metadata(note, MetadataParts::known_fields), whole);
  }
}

TEST(NormalizeTags, TrimsDropsHashesAndRepeats) {
  // Tags are trimmed, ideographic space included, and all leading hashes are stripped. Empty tags
  // are dropped. Repeats are found without regard to case, non-ASCII letters included, and the
  // first spelling is kept. A single text is one tag and is not split at commas.
  EXPECT_EQ(normalize_tags(StringOrList(Texts{" #Work ", "work", "##Ideas", "#", "", "WORK", "ΣΊΣΥΦΟΣ", "σίσυφος"})),
            (Texts{"Work", "Ideas", "ΣΊΣΥΦΟΣ"}));
  EXPECT_EQ(normalize_tags(StringOrList(std::string("#a, #b"))), Texts{"a, #b"});
  EXPECT_EQ(normalize_tags(std::nullopt), Texts{});
  EXPECT_EQ(normalize_tags(StringOrList(Texts{"# spaced\u3000"})), Texts{"spaced"});
}

TEST(CollectWikilinks, RecoversLinksThatYamlTurnedIntoLists) {
  const struct {
    Json value;
    Texts links;
  } cases[] = {
      {Json::array({Json::array({"Note A"})}), {"[[Note A]]"}},
      {Json::array({"Note A"}), {}},
      {Json::array({Json::array({"a", "b"})}), {}},
      {Json::array({Json::array({Json::array({"deep"})})}), {"[[deep]]"}},
      {"]] before [[", {"]] before [["}},
      {Json::object({{"k", "[[A]]"}}), {}},
      {42, {}},
  };
  // Only a text nested inside lists, alone at each level, is wrapped back into [[...]]. A plain
  // text is kept only when it holds both "[[" and "]]", in either order. Objects, numbers and
  // two-item lists give nothing.
  for (const auto& c : cases) {
    Texts links;
    collect_wikilinks(c.value, 0, links);
    EXPECT_EQ(links, c.links) << c.value.dump();
  }
}

}  // namespace
}  // namespace brelto::vault
