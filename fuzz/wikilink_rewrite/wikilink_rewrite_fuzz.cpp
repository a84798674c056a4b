// Rewriting the wikilinks of one note text after a rename. The input is
// cut at NUL bytes: the note text, then up to three link names, then the
// new key.
//
// The hand-written matcher gives exactly what the link pattern gives as a
// regular expression (PCRE2 on bytes, each name escaped, leftmost-first,
// non-overlapping matches): the same text, and no text when nothing
// matched. The rewritten text holds the new key once more per link
// replaced.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "renames/wikilink_rewrite.hpp"
#include "support/fuzz_support.hpp"

namespace {

struct PatternFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// "\[\[(?:names)(\|[^\]]*?)?\]\]", the names escaped and joined by "|".
std::string link_pattern(const std::vector<std::string>& names) {
  std::string source = "\\[\\[(?:";
  bool first = true;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (!first) source += '|';
    first = false;
    for (char c : name) {
      if (std::string_view("\\.+*?()|[]{}^$#&-~").find(c) != std::string_view::npos) source += '\\';
      source += c;
    }
  }
  return source + ")(\\|[^\\]]*?)?\\]\\]";
}

// The reference rewrite; `matches` counts the links replaced.
std::optional<std::string> reference_rewrite(std::string_view text, const std::vector<std::string>& names,
                                             std::string_view new_key, std::size_t& matches) {
  const std::string source = link_pattern(names);
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, PatternFree> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), 0, &error, &offset, nullptr));
  BRELTO_FUZZ_CHECK(code != nullptr);
  std::unique_ptr<pcre2_match_data, PatternFree> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  BRELTO_FUZZ_CHECK(data != nullptr);
  std::string out;
  matches = 0;
  PCRE2_SIZE at = 0;
  for (;;) {
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at, 0,
                               data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    BRELTO_FUZZ_CHECK(rc > 0);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    ++matches;
    out.append(text.substr(at, ovector[0] - at));
    out += "[[";
    out.append(new_key);
    if (rc >= 2 && ovector[2] != PCRE2_UNSET) out.append(text.substr(ovector[2], ovector[3] - ovector[2]));
    out += "]]";
    at = ovector[1];
  }
  if (matches == 0) return std::nullopt;
  out.append(text.substr(at));
  return out;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::vector<std::string_view> parts = brelto::fuzz::split_at_nul(brelto::fuzz::as_text(data, size));
  const std::string_view text = parts[0];
  std::vector<std::string> names;
  for (std::size_t i = 1; i < parts.size() && i <= 3; ++i) names.emplace_back(parts[i]);
  // A key that cannot appear by accident unless the input wrote it.
  const std::string new_key = parts.size() > 4 ? std::string(parts[4]) : std::string("\x01key\x02");

  const std::optional<std::string> rewritten = brelto::renames::rewrite_wikilinks_in_text(text, names, new_key);
  bool any_name = false;
  for (const std::string& name : names) any_name = any_name || !name.empty();
  if (!any_name) {
    BRELTO_FUZZ_CHECK(!rewritten.has_value());
    return 0;
  }
  std::size_t matches = 0;
  const std::optional<std::string> expected = reference_rewrite(text, names, new_key, matches);
  BRELTO_FUZZ_CHECK(rewritten == expected);
  // Each link replaced adds the key once; none can vanish unless a name
  // held it (the key has no brackets or bar to straddle a link's edge).
  bool key_in_a_name = false;
  for (const std::string& name : names) key_in_a_name = key_in_a_name || name.find(new_key) != std::string::npos;
  if (rewritten && parts.size() <= 4 && !key_in_a_name) {
    BRELTO_FUZZ_CHECK(occurrences(*rewritten, new_key) == occurrences(text, new_key) + matches);
  }
  return 0;
}
