/*
 * Builds the text shown under a search hit. With terms, the body is lower-cased once and the lines
 * containing any term are collected. Up to three lines are then chosen greedily, each adding the
 * most terms not yet shown. Around each chosen match a piece of the original body is cut, and the
 * pieces are joined with separators. Offsets found in the lower-cased copy are mapped back to the
 * original body, because lowering can change byte lengths. Without terms, the preview is the
 * body's first characters with runs of white space reduced to single spaces.
 */
#include "search/snippet.hpp"

#include <algorithm>
#include <cstring>
#include <map>

#include <unicode/uchar.h>

#include "paths/path_forms.hpp"
#include "search/search_text.hpp"
#include "search/term_finder.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault/parsing/note_parts.hpp"

namespace brelto::search {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kWindowSeparator = " \xE2\x80\xA6 ";
constexpr std::size_t kMaxWindows = 3;
// Window limits are byte counts, compared with a piece's byte size.
constexpr std::size_t kOneTermWindow = 200;
constexpr std::size_t kManyTermWindow = 120;
constexpr std::size_t kLeadBeforeMatch = 60;
constexpr std::size_t kTailAfterMatch = 120;
// The preview limit counts characters, including the single spaces that join words.
constexpr std::size_t kPreviewChars = 160;

struct LineHit {
  std::size_t term = 0;
  std::size_t first = 0;  // offset of the term's first occurrence in the line
};

struct LineCandidate {
  std::size_t start = 0;  // offset of the line in the lower-cased body
  std::size_t matches = 0;
  std::vector<LineHit> hits;  // in term order
};

// The lines of the lower-cased body in which any term occurs, by line
// start. A term holds no line feed, so its occurrences over the whole text
// are those of each line.
std::vector<LineCandidate> line_candidates(const std::vector<std::string>& terms, std::string_view lower) {
  // A map keyed by line start merges the hits of different terms on one line and yields the lines
  // in text order.
  std::map<std::size_t, LineCandidate> lines;
  for (std::size_t t = 0; t < terms.size(); ++t) {
    const TermFinder finder(terms[t]);
    LineCandidate* line = nullptr;
    std::size_t line_start = 0;
    std::size_t next_line = 0;  // start of the line after the current one
    // Each search resumes after the previous occurrence's end, so occurrences never overlap.
    for (std::size_t at = finder.find(lower); at != std::string_view::npos;
         at = finder.find(lower, at + terms[t].size())) {
      // Line bounds are recomputed only when a match leaves the current line. A line records each
      // term's first occurrence once, while matches counts every occurrence.
      if (line == nullptr || at >= next_line) {
        // Only the bytes since the last known line end are looked at, so
        // the walk stays linear however long a line is.
        const void* feed = ::memrchr(lower.data() + next_line, '\n', at - next_line);
        line_start = feed == nullptr ? next_line
                                     : static_cast<std::size_t>(static_cast<const char*>(feed) - lower.data()) + 1;
        const auto end = lower.find('\n', at);
        next_line = end == std::string_view::npos ? lower.size() : end + 1;
        // An earlier term may already have created this line, in which case the hit joins its
        // list.
        line = &lines[line_start];
        line->start = line_start;
        line->hits.push_back({t, at - line_start});
      }
      ++line->matches;
    }
  }
  std::vector<LineCandidate> out;
  out.reserve(lines.size());
  for (auto& entry : lines) out.push_back(std::move(entry.second));
  return out;
}

std::vector<const LineCandidate*> pick_windows(const std::vector<LineCandidate>& candidates, std::size_t term_count) {
  std::vector<bool> shown(term_count, false);
  std::vector<const LineCandidate*> picked;
  // Each round picks the line adding the most unshown terms, ties going to more matches. With
  // terms a and b and lines {a}, {a,b}, {b}, the second line wins round one. No line adds anything
  // afterwards, so one window results.
  for (std::size_t round = 0; round < kMaxWindows; ++round) {
    const LineCandidate* best = nullptr;
    std::size_t best_new = 0;
    for (const auto& candidate : candidates) {
      std::size_t fresh = 0;
      for (const auto& hit : candidate.hits) fresh += shown[hit.term] ? 0 : 1;
      if (fresh == 0) continue;
      // Ties keep the earlier line: candidates come in line order.
      if (best == nullptr || fresh > best_new || (fresh == best_new && candidate.matches > best->matches)) {
        best = &candidate;
        best_new = fresh;
      }
    }
    if (best == nullptr) break;
    for (const auto& hit : best->hits) shown[hit.term] = true;
    picked.push_back(best);
  }
  // Windows appear in text order, whatever order they were picked in.
  std::sort(picked.begin(), picked.end(),
            [](const LineCandidate* a, const LineCandidate* b) { return a->start < b->start; });
  return picked;
}

// The byte length of the full lower-case form of the character at `at`.
std::size_t lowered_length(std::string_view body, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(body[at]);
  // An ASCII character always lowers to one byte.
  if (lead < 0x80) return 1;
  std::size_t decoded = 0;
  const char32_t c = text::decode_utf8_at(body, at, decoded);
  // Characters that lowering leaves unchanged keep their length. Others are lowered alone to learn
  // their length in the lowered body.
  if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED)) return length;
  return text::unicode_lowercase(body.substr(at, length)).size();
}

// The body offset of the character whose lower-case form holds offset
// `lowered` of the lower-cased body (or the first one at or past it).
std::size_t body_offset_of_lowered(std::string_view body, std::size_t lowered) {
  // Sums lowered lengths over the original body until the total passes the target, so the cost is
  // linear in the target's position.
  std::size_t sum = 0;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t length = std::min(text::utf8_lead_length(static_cast<unsigned char>(body[at])), body.size() - at);
    const std::size_t grown = sum + lowered_length(body, at, length);
    if (grown > lowered) return at;
    sum = grown;
    at += length;
  }
  return body.size();
}

std::string window_piece(std::string_view body, std::size_t p, std::size_t limit) {
  // When a line feed precedes p, the window starts at that line's start. Only on the first line
  // does it back off up to 60 bytes, moved back to a character start.
  const std::size_t feed_before = p == 0 ? std::string_view::npos : body.rfind('\n', p - 1);
  const std::size_t start = feed_before != std::string_view::npos
                                ? feed_before + 1
                                : floor_char_boundary(body, p >= kLeadBeforeMatch ? p - kLeadBeforeMatch : 0);
  // Likewise, the window ends at the line's feed, or on the last line up to 120 bytes past p.
  const std::size_t feed_after = body.find('\n', p);
  std::size_t end = feed_after != std::string_view::npos
                        ? feed_after
                        : floor_char_boundary(body, std::min(p + kTailAfterMatch, body.size()));
  end = std::max(end, start);
  std::string_view piece = body.substr(start, end - start);
  if (piece.size() <= limit) return std::string(piece);
  // A piece over the limit keeps its first limit bytes, cut back to a character start, plus an
  // ellipsis. A 300-byte line with one term therefore keeps up to 200 bytes.
  std::string cut(piece.substr(0, floor_char_boundary(piece, limit)));
  cut += kEllipsis;
  return cut;
}

std::string terms_snippet(const std::vector<std::string>& terms, std::string_view body) {
  const std::string lower = text::unicode_lowercase(body);
  const auto candidates = line_candidates(terms, lower);
  const auto picked = pick_windows(candidates, terms.size());
  const std::size_t limit = terms.size() == 1 ? kOneTermWindow : kManyTermWindow;
  std::string snippet;
  for (const auto* candidate : picked) {
    std::size_t earliest = std::string_view::npos;
    // The window is anchored at the line's earliest hit among all terms.
    for (const auto& hit : candidate->hits) earliest = std::min(earliest, candidate->start + hit.first);
    if (candidate != picked.front()) snippet += kWindowSeparator;
    snippet += window_piece(body, body_offset_of_lowered(body, earliest), limit);
  }
  return snippet;
}

std::string preview_snippet(const vault::NoteParts& note) {
  const std::string_view source = note.body;
  std::string preview;
  std::size_t chars = 0;
  for (const auto word : split_white_space(source)) {
    // Each joining space counts as one character, so 160 is reached either inside a word or at a
    // space.
    if (chars == kPreviewChars) break;
    if (!preview.empty()) {
      preview += ' ';
      if (++chars == kPreviewChars) break;
    }
    std::size_t at = 0;
    // A word may be cut partway when the count reaches 160; the cut always falls on a character
    // start.
    while (at < word.size() && chars < kPreviewChars) {
      at += std::min(text::utf8_lead_length(static_cast<unsigned char>(word[at])), word.size() - at);
      ++chars;
    }
    preview.append(word.substr(0, at));
  }
  return preview;
}

}  // namespace

std::string search_snippet_text(const std::vector<std::string>& terms, const vault::NoteParts& note,
                                std::string_view body) {
  // The termless preview reads the note's parsed body, while term windows are cut from the body
  // argument.
  return terms.empty() ? preview_snippet(note) : terms_snippet(terms, body);
}

std::string search_snippet_text(const std::vector<std::string>& terms, std::string_view note_text,
                                std::string_view body) {
  // The note text is split into parts only when there are no terms.
  return terms.empty() ? preview_snippet(vault::read_note_parts(note_text)) : terms_snippet(terms, body);
}

SearchResult build_search_snippet(const std::vector<std::string>& terms, const std::filesystem::path& note_path,
                                  const vault::NoteParts& note, std::string_view body, std::string title,
                                  double score, std::vector<std::string> tags) {
  SearchResult result;
  result.title = std::move(title);
  // The path is stored as text, as the result's path field expects.
  result.path = paths::path_to_text(note_path);
  result.snippet = search_snippet_text(terms, note, body);
  result.score = score;
  result.tags = std::move(tags);
  return result;
}

}  // namespace brelto::search
