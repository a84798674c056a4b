#include "gen_vault/note_writer.hpp"

#include "gen_vault/frontmatter_writer.hpp"
#include "gen_vault/markdown_writer.hpp"
#include "gen_vault/rng.hpp"

namespace brelto::gen_vault {

namespace {

// How many blocks a note gets: most notes are short, some run to a few
// pages, and a few go past the 64 KiB the light entry builder reads.
std::size_t block_count(Rng& rng, bool daily) {
  const auto roll = rng.below(1000);
  if (daily) return static_cast<std::size_t>(rng.between(1, 6));
  if (roll < 600) return static_cast<std::size_t>(rng.between(1, 9));
  if (roll < 900) return static_cast<std::size_t>(rng.between(8, 18));
  if (roll < 992) return static_cast<std::size_t>(rng.between(16, 40));
  return static_cast<std::size_t>(rng.between(220, 420));
}

}  // namespace

std::string with_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string render_note(std::uint64_t seed, std::size_t index, const NotePlan& note,
                        const LinkSource& links) {
  Rng rng = Rng::stream(seed, Stream::NoteText, index);
  const std::string frontmatter = render_frontmatter(rng, note, links);
  std::string body = render_body(rng, note, links, block_count(rng, note.daily));
  // Most notes end in one line feed; some in none, as editors leave them.
  while (body.ends_with("\n\n")) body.pop_back();
  if (rng.chance(80)) body.pop_back();

  const auto endings = rng.below(1000);
  if (endings < 60) return with_crlf(frontmatter + body);
  // Frontmatter written on one system, body on another.
  if (endings < 70) return with_crlf(frontmatter) + body;
  return frontmatter + body;
}

}  // namespace brelto::gen_vault
