// Skipping a value of the text (the value of an unknown key): checked for
// well-formedness and dropped, without building anything and without
// recursion. Its rules are looser than a real read in a few places: numbers
// are not range-checked, \u escapes are not paired up, and the error after a
// comma inside a skipped value is the one of a value or key that is missing.

#include "base/text.hpp"
#include "json/detail/text_source.hpp"

namespace brelto::json::detail {

bool TextSource::skip_number() {
  if (cur_ == end_) return error(Syntax::invalid_number);
  const char first = *cur_++;
  if (first == '0') {
    if (cur_ != end_ && is_ascii_digit(*cur_)) return peek_error(Syntax::invalid_number);
  } else if (first >= '1' && first <= '9') {
    while (cur_ != end_ && is_ascii_digit(*cur_)) ++cur_;
  } else {
    return error(Syntax::invalid_number);
  }
  if (cur_ != end_ && *cur_ == '.') {
    ++cur_;
    const char* const fraction = cur_;
    while (cur_ != end_ && is_ascii_digit(*cur_)) ++cur_;
    if (cur_ == fraction) return peek_error(Syntax::invalid_number);
  }
  if (cur_ != end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
    if (cur_ == end_) return error(Syntax::invalid_number);
    if (!is_ascii_digit(*cur_++)) return error(Syntax::invalid_number);
    while (cur_ != end_ && is_ascii_digit(*cur_)) ++cur_;
  }
  return true;
}

bool TextSource::skip() {
  // The open containers of the skipped value, innermost last: '[' or '{'.
  char open[max_depth + 1];
  int open_count = 0;
  for (;;) {
    // A value.
    char frame = 0;
    switch (peek_past_white_space()) {
      case 'n': ++cur_; if (!parse_ident("ull")) return false; break;
      case 't': ++cur_; if (!parse_ident("rue")) return false; break;
      case 'f': ++cur_; if (!parse_ident("alse")) return false; break;
      case '-': ++cur_; if (!skip_number()) return false; break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        if (!skip_number()) return false;
        break;
      case '"': ++cur_; if (!scan_string<false>(nullptr)) return false; break;
      case '[': frame = '['; break;
      case '{': frame = '{'; break;
      case -1: return peek_error(Syntax::eof_value);
      default: return peek_error(Syntax::expected_value);
    }

    // What may follow it: a new container's first element or end, or the
    // enclosing container's comma or end.
    bool after_element = false;
    if (frame != 0) {
      if (depth_ == max_depth) return peek_error(Syntax::recursion_limit_exceeded);
      ++depth_;
      ++cur_;
    } else {
      if (open_count == 0) return true;
      frame = open[--open_count];
      after_element = true;
    }
    for (;;) {
      const int c = peek_past_white_space();
      if (c == ',' && after_element) {
        ++cur_;
        break;
      }
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        ++cur_;
        --depth_;
        if (open_count == 0) return true;
        frame = open[--open_count];
        after_element = true;
        continue;
      }
      if (c < 0) return peek_error(frame == '[' ? Syntax::eof_list : Syntax::eof_object);
      if (after_element) {
        return peek_error(frame == '[' ? Syntax::expected_list_comma_or_end : Syntax::expected_object_comma_or_end);
      }
      break;
    }

    // An object's next entry up to its value.
    if (frame == '{') {
      int c = peek_past_white_space();
      if (c != '"') return peek_error(c < 0 ? Syntax::eof_object : Syntax::key_must_be_a_string);
      ++cur_;
      if (!scan_string<false>(nullptr)) return false;
      c = peek_past_white_space();
      if (c != ':') return peek_error(c < 0 ? Syntax::eof_object : Syntax::expected_colon);
      ++cur_;
    }
    open[open_count++] = frame;
  }
}

}  // namespace brelto::json::detail
