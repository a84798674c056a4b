/*
 * Builds the vault's edge-case notes: a fixed list of hand-written files whose bytes, names or
 * frontmatter are malformed or extreme, followed by the profile's count of generated huge notes.
 * One Rng stream serves every file. Each call of the add lambda draws a modified time, and the
 * huge notes draw their sizes and content from the same stream. Adding, removing or reordering an
 * entry therefore changes the times and contents of everything after it.
 */
#include <fmt/core.h>

#include <string_view>

#include "gen_vault/markdown_writer.hpp"
#include "gen_vault/note_writer.hpp"
#include "gen_vault/rng.hpp"
#include "gen_vault/side_files.hpp"
#include "gen_vault/time_text.hpp"
#include "gen_vault/word_pools.hpp"

namespace brelto::gen_vault {

namespace {

using std::string_literals::operator""s;

constexpr std::int64_t kMoonLanding = -14'182'940;  // 1969-07-20T20:17:40Z

// A note of at least `size` bytes. The kinds differ in what makes them
// expensive: many blocks, CRLF lines, one giant table, one giant line.
std::string huge_note(Rng& rng, std::size_t kind, std::size_t size, const LinkSource& links) {
  // Only kind 0 gets the "Research log" title. Every huge note carries the same tag list and date,
  // then a heading numbered by its kind.
  std::string text = "---\n_title: " + std::string(kind == 0 ? "Research log" : "Big note") +
                     "\ntags: [big, log]\n_date: 2021-02-03T04:05:06+01:00\n---\n# Big note " +
                     std::to_string(kind) + "\n\n";
  // `kind` is the note's zero-based index, so the four shapes repeat in turn: index 5 gives 5 % 4
  // == 1, which is CRLF blocks, and index 6 gives a table.
  switch (kind % 4) {
    case 0:
    case 1:
      // Pieces are appended until the size is reached, so a note can run past `size` by up to one
      // block, row or phrase.
      while (text.size() < size) {
        text += render_block(rng, static_cast<Language>(rng.below(5)), links);
      }
      // The CRLF form is converted after the size loop, so the loop measured the text with plain
      // line feeds.
      return kind % 4 == 1 ? with_crlf(text) : text;
    case 2:
      // A header row and a separator, then rows that each hold a date, a three-word phrase, a
      // number below 100000 and a person.
      text += "| day | title | amount | owner |\n| --- | --- | --- | --- |\n";
      while (text.size() < size) {
        text += "| " + date_text(rng.between(kFirstInstant, kLastInstant)) + " | " +
                phrase(rng, Language::English, 3) + " | " + std::to_string(rng.below(100000)) + " | " +
                std::string(rng.pick(people())) + " |\n";
      }
      return text;
    default:
      // One unbroken line of phrases and wikilinks, with no line feed anywhere.
      while (text.size() < size) {
        text += phrase(rng, static_cast<Language>(rng.below(5)), 12) + " " + links.wikilink(rng) + " ";
      }
      return text;
  }
}

// Writes the opening fence and `keys` numbered lines but no closing fence. Callers append either a
// closing line or plain text, which gives the closed and the unclosed cases.
std::string long_frontmatter(std::size_t keys) {
  std::string text = "---\n_title: Long frontmatter\n";
  for (std::size_t i = 0; i < keys; ++i) {
    text += "key_" + std::to_string(i) + ": a value that takes some room in the block " + std::to_string(i) +
            "\n";
  }
  return text;
}

// With depth 400, the flow value nests 400 brackets on each side, the block part has 200 keys
// indented from 2 to 400 spaces, and the leaf sits at 402 spaces under the deepest key.
std::string deep_nesting(std::size_t depth) {
  std::string text = "---\ntags: [deep]\nflow: ";
  text.append(depth, '[');
  text += "x";
  text.append(depth, ']');
  text += "\nblock:\n";
  for (std::size_t i = 0; i < depth / 2; ++i) {
    text.append(2 * (i + 1), ' ');
    text += fmt::format("k{}:\n", i);
  }
  text.append(depth + 2, ' ');
  text += "leaf\n---\n# Deeply nested frontmatter\n";
  return text;
}

// Nine aliases of nine aliases, nine levels down: expanded in full it is
// nearly 400 million texts.
std::string alias_bomb() {
  std::string text =
      "---\ntags: [hostile]\na0: &a0 [\"lol\", \"lol\", \"lol\", \"lol\", \"lol\", \"lol\", \"lol\", "
      "\"lol\", \"lol\"]\n";
  // Each level from a1 to a9 is a list of nine references to the level below, so each level's full
  // expansion is nine times the size of the one before.
  for (int level = 1; level <= 9; ++level) {
    const std::string previous = "*a" + std::to_string(level - 1);
    text += fmt::format("a{0}: &a{0} [", level);
    for (int i = 0; i < 9; ++i) text += (i > 0 ? ", " : "") + previous;
    text += "]\n";
  }
  text += "---\n# Alias bomb\n\nThe frontmatter above must not be expanded in full.\n";
  return text;
}

}  // namespace

std::vector<GeneratedFile> awkward_files(std::uint64_t seed, const SizeProfile& profile,
                                         const LinkSource& links) {
  Rng rng = Rng::stream(seed, Stream::AwkwardFiles, 0);
  std::vector<GeneratedFile> files;
  // Every add draws a modified time from the shared stream at the moment it is called.
  auto add = [&](std::string path, std::string bytes) {
    files.push_back(
        GeneratedFile{std::move(path), std::move(bytes), rng.between(kFirstInstant, kLastInstant)});
  };

  add("Empty note.md", "");
  add("Blank.md", "\n\n   \n\t\n");
  add("Frontmatter only.md", "---\n_title: Only frontmatter\ntags: [x, y]\nstatus: draft\n---\n");
  add("Frontmatter only without line feed.md", "---\ntags: [x]\n---");
  add("Unclosed frontmatter.md",
      "---\n_title: Never closed\ntags: [a, b]\n\n# Heading below\n\nBody text with [[Inbox]].\n");
  add("Empty frontmatter.md", "---\n---\n# Nothing above\n");
  add("Invalid UTF-8.md",
      "---\ntags: [broken]\n---\n# Invalid bytes\n\nLatin-1 caf\xE9, a lone \x80 continuation, "
      "\xC3\x28 a bad pair, \xE2\x82 cut short, \xC0\xAF overlong, \xED\xA0\x80 a surrogate, "
      "\xFF\xFE at the end.\n");
  add("Invalid UTF-8 in frontmatter.md", "---\n_title: Caf\xE9\ntags: [caf\xE9]\n---\nBody.\n");
  add("Byte order mark.md", "\xEF\xBB\xBF---\n_title: With a byte order mark\n---\n# BOM\n");
  add("Space before fence.md", " ---\ntags: [a]\n---\nThe fence is indented, so no frontmatter.\n");
  add("Dashes in body.md", "First line.\n\n---\n\nnot: frontmatter\n\n---\n");
  // The std::string literal keeps the embedded null byte; a plain char pointer would end the text
  // at that byte.
  add("Null byte.md", "# Null\n\nBefore\0after.\n"s);
  add("Classic Mac endings.md", "---\r_title: CR only\r---\r# CR\r\rtext\r");
  add("Tab indented frontmatter.md", "---\ntags:\n\t- a\n\t- b\nstatus: done\n---\nTabs are not YAML.\n");
  add("Odd keys.md",
      "---\n\"my key\": v\n'a': 1\n: empty key\n Tags: [spaced]\nTAGS: [upper]\n_Favorite_Index: 2\n"
      "_Date: 2024-03-05T14:30:00Z\n---\nKeys in odd spellings.\n");
  add("Not a mapping.md", "---\n- a\n- b\n---\nThe block is a list.\n");
  add("Just a scalar.md", "---\njust text\n---\nThe block is one text.\n");
  add("Document end marker.md", "---\ntags: [a]\n...\n---\nA YAML document end inside the block.\n");
  // The first three values lie just outside the signed and unsigned 64-bit ranges, and the next
  // two sit exactly at their limits. The rest are YAML forms such as hex, octal, .inf, .nan and ~.
  add("Numbers at the edges.md",
      "---\n_favorite_index: 99999999999999999999\ncount: 18446744073709551616\n"
      "small: -9223372036854775809\nmax: 18446744073709551615\nmin: -9223372036854775808\n"
      "hex: 0x10\noctal: 0o17\ninfinite: .inf\nnot_a_number: .nan\ntilde: ~\nexp: 1e3\n"
      "star: \"*bold\"\n---\nNumbers YAML might not hold.\n");
  add("Anchors and merges.md",
      "---\nbase: &base {colour: blue, size: 3}\ncopy: *base\nmerged:\n  <<: *base\n  size: 4\n"
      "tagged: !custom value\n---\nAnchors that are fine.\n");
  add("Deep nesting.md", deep_nesting(400));
  add("Alias bomb.md", alias_bomb());
  add("Wikilink edge cases.md",
      "# Links\n\n[[ Spaced ]] [[|shown only]] [[]] [[A]][[B]] ![[diagram 1.png]] "
      "[[Note#Part|Shown]] `[[in code]]` [[unclosed\n\n[[A]]\n");
  add("Long frontmatter.md", long_frontmatter(1500) + "---\n# After a long block\n\nBody.\n");
  add("Long unclosed frontmatter.md", long_frontmatter(1500) + "\nNo closing line anywhere.\n");
  // 70,000 line feeds come before the first heading.
  add("Blank start.md", std::string(70'000, '\n') + "# Late heading\n\nText after a long gap.\n");
  add("Upper case extension.MD", "# Upper case\n\nRead by the plain file builder.\n");
  add("Legacy.markdown", "---\ntags: [legacy]\n---\n# Old extension\n");
  add("notes.md.bak", "# Backup\n");
  add("Cafe\xCC\x81 decomposed.md", "# Café written with a combining accent in its name\n");
  add("🚀 Launch plan.md", "---\n_icon: \"🚀\"\n---\n# 🚀 Launch\n\n- [ ] ship\n");
  add("Q&A (draft) — v2.md", "# Q&A\n\nPunctuation in the name.\n");
  add("C# notes.md", "# C#\n\n```cs\nConsole.WriteLine(\"hi\");\n```\n");
  // 180 'l' characters followed by "ong name.md" make a 191-byte file name.
  add(std::string(180, 'l') + "ong name.md", "# A very long name\n");
  add("Journal/Undated.md", "No frontmatter, no heading, only text.\n");

  // Written before 1970, with no date of its own.
  files.push_back(GeneratedFile{"Old note.md", "# Old\n\nFrom before 1970.\n", kMoonLanding});
  // Two notes with the very same time keep the order of the walk.
  const std::int64_t same = rng.between(kFirstInstant, kLastInstant);
  // These three entries bypass add, so they take no time draw of their own; `same` is drawn once
  // and given to both notes.
  files.push_back(GeneratedFile{"Same time A.md", "# Same time A\n", same});
  files.push_back(GeneratedFile{"Same time B.md", "# Same time B\n", same});

  // Each size is drawn just before its note, between the profile's minimum and maximum byte
  // counts, and huge_note then draws from the same stream.
  for (std::size_t i = 0; i < profile.huge_note_count; ++i) {
    const auto size =
        static_cast<std::size_t>(rng.between(static_cast<std::int64_t>(profile.huge_note_min_bytes),
                                             static_cast<std::int64_t>(profile.huge_note_max_bytes)));
    add("Resources/Huge note " + std::to_string(i + 1) + ".md", huge_note(rng, i, size, links));
  }
  return files;
}

}  // namespace brelto::gen_vault
