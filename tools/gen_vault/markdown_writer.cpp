/*
 * Builds a note body from blocks chosen by weighted rolls: paragraphs, sections, small headings,
 * lists, code blocks, quotes, tables, embeds, rules and emoji lines. Every block ends in a blank
 * line and draws only from the Rng passed in, so the order of draws fixes the text for a given
 * stream. render_body may open with a first-level or second-level heading and then appends exactly
 * the requested number of blocks.
 */
#include "gen_vault/markdown_writer.hpp"

#include <array>

#include "gen_vault/word_pools.hpp"

namespace brelto::gen_vault {

namespace {

std::string code_block(Rng& rng) {
  const std::string language(rng.pick(code_languages()));
  std::string out = "```" + language + "\n";
  // These lines would be headings, rules, wikilinks, tags or YAML outside a fence. The list also
  // holds non-ASCII text and an empty line, and each pick is independent, so a line can repeat.
  constexpr std::array kLines{std::string_view{"let total = items.reduce((a, b) => a + b, 0);"},
                              std::string_view{"for item in items:\n    print(item)"},
                              std::string_view{"SELECT id, title FROM notes WHERE archived = 0;"},
                              std::string_view{"# not a heading inside a code block"},
                              std::string_view{"---"},
                              std::string_view{"see [[not a link either]] and #not-a-tag"},
                              std::string_view{"if (x > 0) { return x * 2; }"},
                              std::string_view{"key: value"},
                              std::string_view{"echo \"$HOME\" | tr a-z A-Z"},
                              std::string_view{"fn main() { println!(\"héllo 世界\"); }"},
                              std::string_view{"    indented line"},
                              std::string_view{""}};
  // 2 to 14 picks. The Python entry holds its own line feed, so a block can have more lines than
  // picks.
  const auto lines = rng.between(2, 14);
  for (std::int64_t i = 0; i < lines; ++i) {
    out += rng.pick(std::span<const std::string_view>(kLines));
    out += '\n';
  }
  out += "```\n\n";
  return out;
}

std::string list_block(Rng& rng, Language language, const LinkSource& links) {
  // The kind holds for the whole list. 0 gives "-" bullets, 1 numbers from 1, 2 gives tasks that
  // are checked 40% of the time, and 3 gives "*" bullets, 30% of them indented two spaces.
  const auto kind = rng.below(4);
  const auto items = rng.between(2, 8);
  std::string out;
  for (std::int64_t i = 0; i < items; ++i) {
    switch (kind) {
      case 0:
        out += "- ";
        break;
      case 1:
        out += std::to_string(i + 1) + ". ";
        break;
      case 2:
        out += rng.chance(400) ? "- [x] " : "- [ ] ";
        break;
      default:
        out += rng.chance(300) ? "  * " : "* ";
        break;
    }
    // A quarter of the items are full sentences with inline markup, and the rest are plain phrases
    // of 1 to 6 words.
    out += rng.chance(250) ? sentence(rng, language, links)
                           : phrase(rng, language, static_cast<int>(rng.between(1, 6)));
    out += '\n';
  }
  out += '\n';
  return out;
}

std::string table_block(Rng& rng, Language language) {
  const auto columns = rng.between(2, 4);
  const auto rows = rng.between(1, 6);
  std::string out;
  // r starts at -2. Row -2 is a header of one-word English cells, row -1 is the separator and rows
  // 0 and up are the body. With 3 columns the separator reads "| --- | --- | --- |".
  for (std::int64_t r = -2; r < rows; ++r) {
    out += '|';
    for (std::int64_t c = 0; c < columns; ++c) {
      if (r == -1) {
        out += " --- |";
      } else {
        out += ' ' + phrase(rng, r == -2 ? Language::English : language, 1) + " |";
      }
    }
    out += '\n';
  }
  out += '\n';
  return out;
}

std::string quote_block(Rng& rng, Language language, const LinkSource& links) {
  // 30% of quotes open with a "[!note]" line before their 1 to 3 sentences.
  std::string out = rng.chance(300) ? "> [!note]\n" : "";
  const auto lines = rng.between(1, 3);
  for (std::int64_t i = 0; i < lines; ++i) out += "> " + sentence(rng, language, links) + "\n";
  out += '\n';
  return out;
}

}  // namespace

std::string render_block(Rng& rng, Language language, const LinkSource& links) {
  // Out of 100: 0–47 paragraph, 48–59 section with paragraph, 60–63 small heading, 64–79 list,
  // 80–85 code, 86–89 quote, 90–92 table, 93–95 embed, 96 rule and 97–99 emoji line.
  const auto roll = rng.below(100);
  if (roll < 48) {
    return paragraph(rng, language, links, static_cast<int>(rng.between(1, 5))) + "\n\n";
  }
  if (roll < 60) {
    return "## " + std::string(rng.pick(headings(language))) + "\n\n" +
           paragraph(rng, language, links, static_cast<int>(rng.between(1, 3))) + "\n\n";
  }
  if (roll < 64) return "### " + phrase(rng, language, 3) + "\n\n";
  if (roll < 80) return list_block(rng, language, links);
  if (roll < 86) return code_block(rng);
  if (roll < 90) return quote_block(rng, language, links);
  if (roll < 93) return table_block(rng, language);
  if (roll < 96) {
    const std::string embed = links.embed(rng);
    // Without attachments the embed slot becomes a rule, so the block is never empty.
    return embed.empty() ? std::string("---\n\n") : embed + "\n\n";
  }
  if (roll < 97) return "---\n\n";
  return std::string(rng.pick(emoji())) + " " + phrase(rng, language, 4) + "\n\n";
}

std::string render_body(Rng& rng, const NotePlan& note, const LinkSource& links, std::size_t blocks) {
  std::string out;
  // 72% of bodies open with "#". Of those, 6% have a blank line before it and 8% name the note
  // with a random phrase. Of the rest, 15% open with "##".
  if (rng.chance(720)) {
    if (rng.chance(60)) out += "\n";
    // Now and then the first heading names the note differently.
    out += "# " + (rng.chance(80) ? phrase(rng, note.language, 3) : note.title) + "\n\n";
  } else if (rng.chance(150)) {
    out += "## " + std::string(rng.pick(headings(note.language))) + "\n\n";
  }
  for (std::size_t i = 0; i < blocks; ++i) out += render_block(rng, note.language, links);
  return out;
}

}  // namespace brelto::gen_vault
