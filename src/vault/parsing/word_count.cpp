/*
 * Counts the words of a note body in four passes over UTF-8 text, using ICU patterns from the
 * built-in contract. Wikilinks are cut out, Markdown marker characters are deleted, each Han,
 * Hiragana or Katakana character is replaced by a space and counted, and then the remaining word
 * matches are counted. Each pass returns a view that is either its input unchanged or a string
 * held by the caller. The caller must therefore keep every intermediate string alive until the
 * next pass has finished. The patterns are compiled once and shared, and each pass makes its own
 * `Matcher` for the text it reads.
 */
#include "vault/parsing/word_count.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "vault/parsing/note_parts.hpp"
#include "vault/parsing/word_count_contract.hpp"

namespace brelto::vault {
namespace {

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

// Compiles the UTF-8 pattern text with no flags; a compile error aborts the process instead of
// returning to the caller.
std::unique_ptr<const icu::RegexPattern> compile(const std::string& source) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<const icu::RegexPattern> pattern(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<std::int32_t>(source.size()))), 0,
      where, status));
  if (U_FAILURE(status)) {
    stop("shared word-count pattern must be a valid regular expression: " + source + ": " + u_errorName(status));
  }
  return pattern;
}

// A matcher over UTF-8 text; positions are byte offsets.
class Matcher {
 public:
  // Opening the text as a UTF-8 UText lets ICU match without a UTF-16 copy and makes every index
  // it reports a byte offset into `text`, which must outlive the matcher.
  Matcher(const icu::RegexPattern& pattern, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    text_ = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    matcher_.reset(pattern.matcher(status));
    if (U_FAILURE(status) || matcher_ == nullptr) stop("word-count matcher could not be created");
    matcher_->reset(text_);
  }
  ~Matcher() { utext_close(text_); }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // The next match after the previous one: [start, end).
  bool find(std::size_t& start, std::size_t& end) {
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher_->find(status) || U_FAILURE(status)) return false;
    return span(start, end);
  }

  // A match that begins exactly at `at`; `end` gets where it ends.
  bool match_at(std::size_t at, std::size_t limit, std::size_t& end) {
    UErrorCode status = U_ZERO_ERROR;
    // Limiting the region to [at, limit) and calling lookingAt anchors the match at `at` instead
    // of searching forward from it.
    matcher_->region(static_cast<std::int64_t>(at), static_cast<std::int64_t>(limit), status);
    if (U_FAILURE(status) || !matcher_->lookingAt(status) || U_FAILURE(status)) return false;
    std::size_t start = 0;
    return span(start, end);
  }

 private:
  bool span(std::size_t& start, std::size_t& end) {
    UErrorCode status = U_ZERO_ERROR;
    start = static_cast<std::size_t>(matcher_->start64(status));
    end = static_cast<std::size_t>(matcher_->end64(status));
    return U_SUCCESS(status);
  }

  UText* text_ = nullptr;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

// Step 2: the text without its wikilinks. A link can only begin at a "[["
// whose first "]" after it starts "]]", so the pattern is tried only there:
// a text full of unclosed brackets stays linear.
std::string_view remove_wikilinks(const icu::RegexPattern& pattern, std::string_view text, std::string& storage) {
  // Created only once a candidate "[[...]]" is found, so a body without links never builds an ICU
  // matcher.
  std::optional<Matcher> matcher;
  std::string out;
  std::size_t copied = 0;
  std::size_t from = 0;
  for (;;) {
    const auto open = text.find("[[", from);
    if (open == std::string_view::npos) break;
    const auto close = text.find(']', open + 2);
    if (close == std::string_view::npos) break;
    if (close + 1 >= text.size() || text[close + 1] != ']') {
      from = close + 1;
      continue;
    }
    if (!matcher) matcher.emplace(pattern, text);
    std::size_t end = 0;
    if (!matcher->match_at(open, text.size(), end)) {
      from = open + 1;
      continue;
    }
    // For "Check [[note-a]] and", `open` is 6 and `end` is 16: "Check " is copied, the link is
    // dropped, and the copy resumes at " and".
    out.append(text, copied, open - copied);
    copied = end;
    from = end;
  }
  // When no link was removed, the input view is returned and `storage` is left untouched.
  if (copied == 0) return text;
  out.append(text, copied);
  storage = std::move(out);
  return storage;
}

// Every match replaced by `replacement`; `matches` counts them.
std::string_view replace_matches(const icu::RegexPattern& pattern, std::string_view text,
                                 std::string_view replacement, std::string& storage, std::uint64_t* matches) {
  Matcher matcher(pattern, text);
  std::string out;
  std::size_t copied = 0;
  std::uint64_t found = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  while (matcher.find(start, end)) {
    ++found;
    // Copies the text between the previous match and this one, then the replacement; with the
    // marker pattern and an empty replacement, "well-known" becomes "wellknown".
    out.append(text, copied, start - copied);
    out.append(replacement);
    copied = end;
  }
  if (matches != nullptr) *matches = found;
  if (found == 0) return text;
  out.append(text, copied);
  storage = std::move(out);
  return storage;
}

std::uint64_t count_matches(const icu::RegexPattern& pattern, std::string_view text) {
  Matcher matcher(pattern, text);
  std::uint64_t found = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  while (matcher.find(start, end)) ++found;
  return found;
}

}  // namespace

// ICU RegexPattern objects are immutable once compiled and can be shared across threads, while
// each call makes its own matchers.
struct WordCountPatterns {
  std::unique_ptr<const icu::RegexPattern> wikilink;
  std::unique_ptr<const icu::RegexPattern> markdown_marker;
  std::unique_ptr<const icu::RegexPattern> unspaced_cjk;
  std::unique_ptr<const icu::RegexPattern> word;
};

const WordCountPatterns& word_count_patterns() {
  // A function-local static is initialised once even when several threads call it first; reading
  // the contract inside it means a broken contract aborts before any pattern compiles.
  static const WordCountPatterns patterns = [] {
    const auto& sources = word_count_contract().patterns;
    WordCountPatterns compiled;
    compiled.wikilink = compile(sources.wikilink);
    compiled.markdown_marker = compile(sources.markdown_marker);
    compiled.unspaced_cjk = compile(sources.unspaced_cjk);
    compiled.word = compile(sources.word);
    return compiled;
  }();
  return patterns;
}

std::uint32_t count_note_words(std::string_view text) { return count_note_words(read_note_parts(text)); }

std::uint32_t count_note_words(const NoteParts& note) {
  const auto& patterns = word_count_patterns();
  std::string_view body = note.body;

  // Each pass gets its own storage string because its input view may point into the previous
  // pass's storage; reusing one string would overwrite the text still being read.
  std::string without_links;
  body = remove_wikilinks(*patterns.wikilink, body, without_links);
  std::string without_markers;
  body = replace_matches(*patterns.markdown_marker, body, "", without_markers, nullptr);
  std::string spaced;
  std::uint64_t cjk = 0;
  // The word pattern also treats Han and kana as letters, so without the spaces "abc中文def" would
  // be one word; spaced, it gives 2 CJK characters plus "abc" and "def", 4 in all.
  body = replace_matches(*patterns.unspaced_cjk, body, " ", spaced, &cjk);
  const std::uint64_t words = count_matches(*patterns.word, body);

  // The sum is kept in 64 bits and clamped, so a count past 4294967295 saturates instead of
  // wrapping.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t total = cjk + words;
  return static_cast<std::uint32_t>(total > kMax ? kMax : total);
}

}  // namespace brelto::vault
