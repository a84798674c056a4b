/*
 * Builds a note's YAML frontmatter block as text, or an empty string for a note without one.
 * render_frontmatter walks a fixed list of keys, each gated by a draw from the note's Rng. The
 * helpers choose among formats that vary key case, date style, list shape and quoting, and a few
 * of these formats are invalid on purpose. Every value comes from the one rng in call order, so
 * inserting or reordering a line changes all later output for the same seed.
 */
#include "gen_vault/frontmatter_writer.hpp"

#include <fmt/core.h>

#include <array>
#include <cstdio>

#include "gen_vault/time_text.hpp"
#include "gen_vault/word_pools.hpp"
#include "gen_vault/yaml_text.hpp"

namespace brelto::gen_vault {

namespace {

// 60 and 120 appear twice, so those offsets are picked more often than the others.
constexpr std::array kOffsetsMinutes{0, 60, 120, 180, -300, -240, 330, 540, -480, 60, 120};

// Five draws masked to 32, 16, 16, 16 and 48 bits print as 8-4-4-4-12 hex digits, which is 36
// characters and fits the buffer.
std::string hex_id(Rng& rng) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%08llx-%04llx-%04llx-%04llx-%012llx",
                static_cast<unsigned long long>(rng.next() & 0xFFFFFFFFULL),
                static_cast<unsigned long long>(rng.next() & 0xFFFFULL),
                static_cast<unsigned long long>(rng.next() & 0xFFFFULL),
                static_cast<unsigned long long>(rng.next() & 0xFFFFULL),
                static_cast<unsigned long long>(rng.next() & 0xFFFFFFFFFFFFULL));
  return buffer;
}

// A date the way notes hold them: mostly what the app writes itself (RFC
// 3339 with an offset), sometimes UTC, a local wall-clock time, a fraction,
// or something no date reader accepts.
std::string date_value(Rng& rng, std::int64_t instant) {
  // A roll below 78 uses a picked offset, 78 to 87 gives UTC, 88 to 92 wall-clock time, 93 to 95
  // UTC with a fraction, 96 and 97 a date only, and 98 and 99 an unreadable value.
  const auto roll = rng.below(100);
  std::string text;
  if (roll < 78) {
    text = rfc3339_text(instant, rng.pick(std::span<const int>(kOffsetsMinutes)));
  } else if (roll < 88) {
    text = rfc3339_text(instant, 0, true);
  } else if (roll < 93) {
    text = wall_clock_text(instant);
  } else if (roll < 96) {
    text = rfc3339_text(instant, 0, true);
    // Puts a three-digit fraction such as ".123" at index 19 of the UTC text.
    text.insert(19, fmt::format(".{}", rng.between(100, 999)));
  } else if (roll < 98) {
    text = date_text(instant);
  } else {
    constexpr std::array kUnreadable{
        std::string_view{"last tuesday"}, std::string_view{"2024-02-30T10:00:00Z"},
        std::string_view{"2024-03-05T14:30:00"}, std::string_view{"2024-03-05T14:30:00+0100"}};
    text = std::string(rng.pick(std::span<const std::string_view>(kUnreadable)));
  }
  // The quoting draw is made for every date, after the format has been chosen.
  return rng.chance(300) ? yaml_quoted(text) : text;
}

std::string tags_key(Rng& rng) {
  // The second draw is made only when the first one fails.
  if (rng.chance(40)) return "Tags";
  if (rng.chance(10)) return "TAGS";
  return "tags";
}

std::string tag(Rng& rng) {
  std::string name(rng.pick(tag_names()));
  return rng.chance(100) ? "#" + name : name;
}

void write_tags(Rng& rng, std::string& out) {
  const std::string key = tags_key(rng);
  // The count is drawn before the shape, including for the single-value case that does not use it.
  const auto count = rng.between(1, 5);
  // Of the four values, 0 writes one scalar, 1 a flow list, and 2 and 3 a block list, so the block
  // form comes up twice as often as either of the others.
  switch (rng.below(4)) {
    case 0:
      out += key + ": " + yaml_scalar(tag(rng)) + "\n";
      return;
    case 1: {
      out += key + ": [";
      for (std::int64_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        out += yaml_scalar(tag(rng));
      }
      out += "]\n";
      return;
    }
    default: {
      out += key + ":\n";
      for (std::int64_t i = 0; i < count; ++i) out += "  - " + yaml_scalar(tag(rng)) + "\n";
      return;
    }
  }
}

void write_status(Rng& rng, std::string& out) {
  const std::string key = rng.chance(50) ? "Status" : "status";
  if (rng.chance(120)) {
    out += key + ": [" + std::string(rng.pick(statuses())) + ", " + std::string(rng.pick(statuses())) + "]\n";
  } else {
    out += key + ": " + std::string(rng.pick(statuses())) + "\n";
  }
}

void write_icon(Rng& rng, std::string& out) {
  if (rng.chance(150)) {
    out += "_icon: [" + yaml_quoted(rng.pick(emoji())) + ", " + yaml_quoted(rng.pick(emoji())) + "]\n";
  } else if (rng.chance(200)) {
    out += "_icon: book-open\n";
  } else {
    out += "_icon: " + yaml_quoted(rng.pick(emoji())) + "\n";
  }
}

void write_width(Rng& rng, std::string& out) {
  // Besides the named widths, the list holds pixel values with a sign, a fraction, capitals, inner
  // spaces and quotes.
  constexpr std::array kWidths{std::string_view{"wide"},        std::string_view{"full"},
                               std::string_view{"normal"},      std::string_view{"720px"},
                               std::string_view{"\" 300PX \""}, std::string_view{"Wide"},
                               std::string_view{"+0300px"},     std::string_view{"12.5px"}};
  out += "_width: " + std::string(rng.pick(std::span<const std::string_view>(kWidths))) + "\n";
}

void write_people(Rng& rng, std::string& out) {
  out += rng.chance(500) ? "authors:\n" : "attendees:\n";
  const auto count = rng.between(1, 4);
  for (std::int64_t i = 0; i < count; ++i) {
    // Each person is written as a quoted wikilink, since an unquoted [[ would open a YAML flow
    // sequence.
    out += "  - \"[[" + std::string(rng.pick(people())) + "]]\"\n";
  }
}

void write_nested(Rng& rng, std::string& out) {
  switch (rng.below(3)) {
    case 0:
      out += "project:\n  client: " + yaml_scalar(rng.pick(people())) +
             "\n  budget: " + std::to_string(rng.between(100, 90000)) + "\n  owners:\n    - " +
             yaml_scalar(rng.pick(people())) + "\n    - " + yaml_scalar(rng.pick(people())) +
             "\n  phase:\n    name: " + std::string(rng.pick(statuses())) +
             "\n    week: " + std::to_string(rng.between(1, 52)) + "\n";
      return;
    case 1:
      out += "meta: {source: web, rating: " + std::to_string(rng.between(1, 5)) +
             ", reviewed: " + (rng.chance(500) ? "true" : "false") + "}\n";
      return;
    default:
      out += "reviews: [{by: " + yaml_scalar(rng.pick(people())) +
             ", score: " + std::to_string(rng.between(1, 5)) + "}]\n";
      return;
  }
}

// One line that YAML refuses, so that the line scanner has to read the
// block.
void write_broken_line(Rng& rng, std::string& out) {
  switch (rng.below(3)) {
    case 0:
      out += "summary: Agenda: budget and hiring\n";
      return;
    case 1:
      out += "topics: [planning, review\n";
      return;
    default:
      out += "quote: \"unterminated\n";
      return;
  }
}

}  // namespace

std::string render_frontmatter(Rng& rng, const NotePlan& note, const LinkSource& links) {
  // A note with no frontmatter returns before any further draw, and daily notes use a different
  // chance argument here.
  if (rng.chance(note.daily ? 200 : 100)) return {};
  std::string out = "---\n";
  if (note.title_in_frontmatter) out += "_title: " + yaml_scalar(note.title) + "\n";
  if (rng.chance(300)) out += "_id: " + hex_id(rng) + "\n";
  // A YAML comment line, which parsers skip.
  if (rng.chance(30)) out += "# written by hand\n";
  if (rng.chance(820)) out += "_date: " + date_value(rng, note.created) + "\n";
  if (rng.chance(750)) out += "_modified: " + date_value(rng, note.modified) + "\n";
  // Daily notes always get the journal tag and never get the created, tags or status lines.
  if (note.daily) {
    out += "tags: [journal]\n";
    if (rng.chance(400)) {
      out += "mood: " + std::to_string(rng.between(1, 5)) + "\n";
    }
    if (rng.chance(200)) out += "weather: " + yaml_scalar(rng.pick(emoji())) + "\n";
  } else {
    if (rng.chance(100)) out += "created: " + date_text(note.created) + "\n";
    if (rng.chance(600)) write_tags(rng, out);
    if (rng.chance(350)) write_status(rng, out);
  }
  if (rng.chance(100)) write_icon(rng, out);
  if (rng.chance(50)) out += std::string("_archived: ") + (rng.chance(700) ? "true" : "false") + "\n";
  // This line can follow an earlier _archived line and so give a duplicate key. It uses yes, which
  // YAML 1.1 reads as true but YAML 1.2 reads as text.
  if (rng.chance(20)) out += "_archived: yes\n";
  if (rng.chance(100)) out += "_organized: true\n";
  if (rng.chance(40)) {
    // The index range starts at -2, so some favourites carry a negative index.
    out += "_favorite: true\n_favorite_index: " + std::to_string(rng.between(-2, 40)) + "\n";
  }
  if (rng.chance(50)) write_width(rng, out);
  if (rng.chance(100)) write_people(rng, out);
  if (rng.chance(150)) out += "related: \"[[" + links.note_name(rng) + "]]\"\n";
  // Unquoted, so YAML reads the link as a list nested in a list rather than as text.
  if (rng.chance(50)) out += "up: [[" + links.note_name(rng) + "]]\n";
  if (rng.chance(80)) {
    out += "aliases: [" + yaml_scalar(phrase(rng, note.language, 2)) + ", " +
           yaml_scalar(phrase(rng, Language::English, 1)) + "]\n";
  }
  if (rng.chance(80)) out += "rating: " + std::to_string(rng.between(1, 5)) + "\n";
  // Writes a decimal such as 7.75.
  if (rng.chance(30)) out += "score: " + std::to_string(rng.between(1, 9)) + ".75\n";
  if (rng.chance(50)) out += std::string("published: ") + (rng.chance(500) ? "true" : "false") + "\n";
  if (rng.chance(60))
    out += "url: https://example.com/notes/" + std::to_string(rng.below(100000)) + "?ref=vault\n";
  if (rng.chance(30)) out += "location: \"İstanbul, Türkiye\"\n";
  if (rng.chance(90)) write_nested(rng, out);
  if (rng.chance(20)) out += "cssclasses: [wide-page]\n";
  if (rng.chance(20)) out += "empty:\n";
  // The broken line comes last, just before the closing fence.
  if (rng.chance(20)) write_broken_line(rng, out);
  out += "---\n";
  return out;
}

}  // namespace brelto::gen_vault
