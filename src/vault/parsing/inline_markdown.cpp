#include "vault/parsing/inline_markdown.hpp"

#include <cstddef>
#include <optional>

#include "text/unicode.hpp"
#include "text/utf8.hpp"

// The five patterns are matched by hand rather than by a regular-expression
// engine: each is a bracket or tilde scan whose match at a position is
// decided by the first closing character after it, which keeps a text full
// of unclosed brackets linear. tests/vault/parsing/inline_markdown_test.cpp
// checks them against PCRE2 on generated texts.

namespace brelto::vault {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The first offset at or after a query of one of `chars`, remembered so
// that queries moving forward through the text scan it once.
class NextOf {
 public:
  NextOf(std::string_view text, std::string_view chars) : text_(text), chars_(chars) {}

  std::size_t at_or_after(std::size_t from) {
    if (!(valid_ && from >= from_ && from <= found_)) {
      from_ = from;
      found_ = from >= text_.size() ? kNone : text_.find_first_of(chars_, from);
      valid_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view chars_;
  bool valid_ = false;
  std::size_t from_ = 0;
  std::size_t found_ = 0;
};

struct Match {
  std::size_t end = 0;          // offset after the match
  std::size_t group_begin = 0;  // the first group
  std::size_t group_end = 0;
};

// What a matcher says about a position: a match, no match there (try from
// `resume`), or no match anywhere further on.
struct Attempt {
  enum class Kind { match, retry, stop } kind = Kind::stop;
  Match match{};
  std::size_t resume = 0;
};

Attempt retry_from(std::size_t at) { return Attempt{Attempt::Kind::retry, {}, at}; }
Attempt stop() { return Attempt{}; }
Attempt matched(Match match) { return Attempt{Attempt::Kind::match, match, 0}; }

bool has_at(std::string_view text, std::size_t at, std::string_view what) {
  return at <= text.size() && text.substr(at).starts_with(what);
}

// Replaces every match found from the candidate starts `opener` by its group.
template <class TryAt>
std::string replace_each(std::string_view text, std::string_view opener, TryAt try_at) {
  std::string out;
  std::size_t copied = 0;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t start = text.find(opener, from);
    if (start == kNone) break;
    const Attempt attempt = try_at(start);
    if (attempt.kind == Attempt::Kind::stop) break;
    if (attempt.kind == Attempt::Kind::retry) {
      from = attempt.resume > start ? attempt.resume : start + 1;
      continue;
    }
    const Match& m = attempt.match;
    out.append(text, copied, start - copied);
    out.append(text, m.group_begin, m.group_end - m.group_begin);
    copied = m.end;
    from = m.end;
  }
  out.append(text, copied);
  return out;
}

bool non_space_at(std::string_view text, std::size_t at, std::size_t& length) {
  if (at >= text.size()) return false;
  return !text::is_white_space(text::decode_utf8_at(text, at, length));
}

// ~~(\S[^~]*\S|\S)~~
std::string strikethrough(std::string_view text) {
  NextOf tilde(text, "~");
  return replace_each(text, "~~", [&](std::size_t i) {
    const std::size_t p = i + 2;
    std::size_t first_length = 0;
    if (!non_space_at(text, p, first_length)) return retry_from(i + 1);
    const std::size_t after_first = p + first_length;
    // First alternative: [^~]* runs up to the next tilde q, then \S and ~~.
    const std::size_t q = tilde.at_or_after(after_first);
    if (q != kNone) {
      if (has_at(text, q + 1, "~~")) return matched({q + 3, p, q + 1});  // \S is the tilde at q
      if (q > after_first && has_at(text, q, "~~")) {
        std::size_t last_start = 0;
        const char32_t last = text::decode_utf8_before(text, q, last_start);
        if (last_start >= after_first && !text::is_white_space(last)) return matched({q + 2, p, q});
      }
    }
    // Second alternative: one \S, then ~~.
    if (has_at(text, after_first, "~~")) return matched({after_first + 2, p, after_first});
    return retry_from(i + 1);
  });
}

// \[([^\]]+)\]\([^)]+\)
std::string markdown_links(std::string_view text) {
  NextOf close(text, "]");
  NextOf paren(text, ")");
  return replace_each(text, "[", [&](std::size_t i) {
    const std::size_t j = close.at_or_after(i + 1);
    if (j == kNone) return stop();
    if (j == i + 1) return retry_from(i + 1);
    if (!has_at(text, j + 1, "(")) return retry_from(j + 1);
    const std::size_t k = paren.at_or_after(j + 2);
    if (k == kNone) return stop();
    if (k == j + 2) return retry_from(j + 1);
    return matched({k + 1, i + 1, j});
  });
}

// \[\[[^|\]]+\|([^\]]+)\]\]
std::string aliased_wikilinks(std::string_view text) {
  NextOf pipe_or_close(text, "|]");
  NextOf close(text, "]");
  return replace_each(text, "[[", [&](std::size_t i) {
    const std::size_t a = pipe_or_close.at_or_after(i + 2);
    if (a == kNone) return stop();
    if (a == i + 2) return retry_from(i + 1);
    if (text[a] == ']') return retry_from(a + 1);
    const std::size_t b = close.at_or_after(a + 1);
    if (b == kNone) return stop();
    if (b == a + 1 || !has_at(text, b + 1, "]")) return retry_from(a + 1);
    return matched({b + 2, a + 1, b});
  });
}

// \[\[([^\]]+)\]\]
std::string wikilinks(std::string_view text) {
  NextOf close(text, "]");
  return replace_each(text, "[[", [&](std::size_t i) {
    const std::size_t b = close.at_or_after(i + 2);
    if (b == kNone) return stop();
    if (b == i + 2) return retry_from(i + 1);
    if (!has_at(text, b + 1, "]")) return retry_from(b + 1);
    return matched({b + 2, i + 2, b});
  });
}

// \[\[([^\]]*)$ with $ at the end of the text only: the first "[[" after
// the last "]".
std::string open_wikilink(std::string_view text) {
  const std::size_t last_close = text.rfind(']');
  const std::size_t open = text.find("[[", last_close == kNone ? 0 : last_close + 1);
  if (open == kNone) return std::string(text);
  std::string out(text.substr(0, open));
  out.append(text.substr(open + 2));
  return out;
}

}  // namespace

namespace detail {

std::string apply_inline_markdown_patterns(std::string_view text) {
  std::string step = strikethrough(text);
  step = markdown_links(step);
  step = aliased_wikilinks(step);
  step = wikilinks(step);
  return open_wikilink(step);
}

}  // namespace detail

std::string strip_inline_markdown(std::string_view text) {
  const std::string replaced = detail::apply_inline_markdown_patterns(text);
  const std::string_view in = replaced;
  std::string out;
  out.reserve(in.size());
  std::optional<char32_t> last_written;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t length = 0;
    const char32_t c = text::decode_utf8_at(in, i, length);
    if (c == '*' || c == '`') {
      i += length;
      continue;
    }
    if (c == '\\' && i + 1 < in.size() && (in[i + 1] == '*' || in[i + 1] == '_' || in[i + 1] == '`')) {
      out += in[i + 1];
      last_written = static_cast<char32_t>(in[i + 1]);
      i += 2;
      continue;
    }
    if (c == '_') {
      std::size_t next_length = 0;
      const bool next_alphanumeric =
          i + length < in.size() && text::is_alphanumeric(text::decode_utf8_at(in, i + length, next_length));
      if (last_written && text::is_alphanumeric(*last_written) && next_alphanumeric) {
        out += '_';
        last_written = U'_';
      }
      i += length;
      continue;
    }
    out.append(in, i, length);
    last_written = c;
    i += length;
  }
  return out;
}

}  // namespace brelto::vault
