#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/pattern.hpp"

#include <pcre2.h>

#include <fmt/core.h>

#include "text/utf8.hpp"

namespace brelto::text {

namespace {

// Enough for any pattern of the app over a note of megabytes; a pattern that
// backtracks without end stops at it instead of stalling the caller.
constexpr std::uint32_t kMatchLimit = 10'000'000;
// The interpreter's backtracking memory, in KiB.
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return fmt::format("error {}", code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

struct Pattern::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  std::size_t groups = 0;

  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

Pattern::Pattern(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

Result<Pattern> Pattern::compile(std::string_view pattern) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  auto compiled = std::make_unique<Compiled>();
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                                 &error_code, &error_offset, nullptr);
  if (compiled->code == nullptr) {
    return fail(fmt::format("Invalid pattern at offset {}: {}", error_offset, pcre2_message(error_code)));
  }
  compiled->context = pcre2_match_context_create(nullptr);
  if (compiled->context == nullptr) return fail(std::string("Invalid pattern: out of memory"));
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  pcre2_set_heap_limit(compiled->context, kHeapLimitKib);
  std::uint32_t captures = 0;
  pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  compiled->groups = captures;
  return Pattern(std::move(compiled));
}

std::size_t Pattern::group_count() const { return compiled_->groups; }

bool Pattern::for_each_match(std::string_view text, const std::function<bool(const PatternMatch&)>& visit) const {
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr));
  if (!data) return false;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  // PCRE2 checks the whole subject on the first search only: the later ones
  // start on character boundaries of text already known to be UTF-8.
  std::uint32_t options = 0;
  std::size_t start = 0;
  PatternMatch match;
  while (start <= text.size()) {
    const int rc = pcre2_match(compiled_->code, subject, text.size(), start, options, data.get(), compiled_->context);
    // No match ends the search whole; text that is not UTF-8, or a limit
    // reached, ends it short.
    if (rc == PCRE2_ERROR_NOMATCH) return true;
    if (rc < 0) return false;
    options = PCRE2_NO_UTF_CHECK;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::size_t pairs = pcre2_get_ovector_count(data.get());
    match.groups.assign(compiled_->groups + 1, std::nullopt);
    // rc counts the pairs up to the highest group that took part; 0 means the
    // match data was too small, which the pattern's own size never is.
    const std::size_t set = rc == 0 ? pairs : static_cast<std::size_t>(rc);
    for (std::size_t group = 0; group < set && group <= compiled_->groups; ++group) {
      if (ovector[2 * group] == PCRE2_UNSET) continue;
      match.groups[group] = GroupSpan{ovector[2 * group], ovector[2 * group + 1]};
    }
    const std::size_t begin = ovector[0];
    const std::size_t end = ovector[1];
    if (!visit(match)) return true;
    if (end > begin && end > start) {
      start = end;
      continue;
    }
    // An empty match: the next search starts one character further on.
    const std::size_t from = end > start ? end : start;
    if (from >= text.size()) return true;
    start = from + utf8_lead_length(static_cast<unsigned char>(text[from]));
  }
  return true;
}

bool Pattern::matches_anywhere(std::string_view text) const {
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr));
  if (!data) return false;
  return pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                     compiled_->context) >= 0;
}

std::string Pattern::escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + text.size() / 4);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    // A backslash before any ASCII character that is not a letter or digit
    // stands for that character; bytes of other characters pass as they are.
    if (byte < 0x80 && !alphanumeric) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace brelto::text
