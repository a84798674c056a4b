#pragma once
// Regular expressions over UTF-8 text, the one engine of the app (PCRE2,
// compiled in UTF mode with Unicode properties, so `\s`, `\w`, `\b` and
// `(?i)` are Unicode-aware). A compiled pattern is immutable and may be
// shared by threads; each search brings its own match state.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::text {

// One capture group of a match: byte offsets into the searched text; none
// when the group took no part in the match.
struct GroupSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view in(std::string_view text) const { return text.substr(begin, end - begin); }
};

struct PatternMatch {
  // Group 0 is the whole match.
  std::vector<std::optional<GroupSpan>> groups;
  const GroupSpan& whole() const { return *groups.front(); }
};

class Pattern {
 public:
  // Compiles `pattern`; the error names the offset and PCRE2's message. A
  // searched text that is not valid UTF-8 matches nothing (each search
  // checks it once, before its first match).
  static Result<Pattern> compile(std::string_view pattern);

  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  ~Pattern();

  // Every non-overlapping match, left to right (an empty match advances by
  // one character); `visit` returns false to stop. False when the search
  // ended short of the text's end: the engine's match or memory limit was
  // reached (or the text is not UTF-8), so matches after that point are
  // unknown; a caller that must not miss one treats that as a failure.
  bool for_each_match(std::string_view text, const std::function<bool(const PatternMatch&)>& visit) const;

  bool matches_anywhere(std::string_view text) const;

  // The number of capture groups, not counting group 0.
  std::size_t group_count() const;

  // `text` with every special character of a pattern escaped, for matching
  // it literally.
  static std::string escape(std::string_view text);

 private:
  struct Compiled;
  explicit Pattern(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace brelto::text
