/*
 * Splits the input stream into lines and sorts each line into a channel message, keeping its
 * top-level id as the text it came as. read_input_line first runs scan_line, a pass that builds
 * nothing and notes the nesting depth and the spans of top-level id values. id_text judges each
 * span, and the readable ones become null in a copy of the line before the JSON parser sees it. A
 * line that nests too deep is refused without being parsed. command_call_of and scheme_request_of
 * then read the fields of a sorted message through input_text.
 */
#include "platform/input_line.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/base64.hpp"
#include "base/text.hpp"

namespace brelto::platform {

using Json = json::Value;

// Example: pending "a\r\n\nb" yields ["a"] and leaves "b". The empty middle line is dropped, and
// erasing only up to `start` keeps the partial line for the next call.
std::vector<std::string> take_input_lines(std::string& pending) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = pending.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
  }
  pending.erase(0, start);
  return lines;
}

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One past the closing quote of the string opening at `at`; npos when the
// line ends first.
std::size_t string_end(std::string_view line, std::size_t at) {
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      // A backslash skips the next character, so an escaped quote does not end the string; a
      // backslash at the very end runs the loop out to npos.
      ++i;
    } else if (line[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The grammar of a JSON number, whatever its size.
bool is_json_number(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && text[i] == '-') ++i;
  // A leading 0 stands alone, so "01" stops at the 1 and fails the final check. "-0.5e+3" passes,
  // while "1." and "1e" fail.
  if (i < n && text[i] == '0') {
    ++i;
  } else if (i < n && is_ascii_digit(text[i])) {
    while (i < n && is_ascii_digit(text[i])) ++i;
  } else {
    return false;
  }
  if (i < n && text[i] == '.') {
    if (++i >= n || !is_ascii_digit(text[i])) return false;
    while (i < n && is_ascii_digit(text[i])) ++i;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    if (++i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= n || !is_ascii_digit(text[i])) return false;
    while (i < n && is_ascii_digit(text[i])) ++i;
  }
  return i == n;
}

bool is_id_key(std::string_view token) {
  // Without a backslash, only the exact token "id" (quotes included) matches. With one, the token
  // is parsed, so an escaped spelling of the same key still counts.
  if (token.find('\\') == std::string_view::npos) return token == "\"id\"";
  const Json key = Json::parse(token, nullptr, false);
  return key.is_string() && key.get_ref<const std::string&>() == "id";
}

// The text without the white space between its tokens.
std::string without_space(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      // An unterminated string gives npos, which is clamped so the rest is copied as it is.
      // Setting i to end - 1 lets the loop's increment land just past the string.
      const std::size_t end = std::min(string_end(text, i), text.size());
      out.append(text.substr(i, end - i));
      i = end - 1;
    } else if (!is_json_space(text[i])) {
      out.push_back(text[i]);
    }
  }
  return out;
}

// How deep the text nests, brackets inside strings not counted.
int nesting(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      i = std::min(string_end(text, i), text.size()) - 1;
    } else if (text[i] == '{' || text[i] == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (text[i] == '}' || text[i] == ']') {
      --depth;
    }
  }
  return deepest;
}

// The reply text of an id value, or nothing when it is not one JSON value.
std::optional<std::string> id_text(std::string_view value) {
  // The parser stops at a NUL as at the end; what follows would be echoed.
  if (value.empty() || value.find('\0') != std::string_view::npos) return std::nullopt;
  // Numbers are checked by grammar only and never parsed, so a value beyond any number type, such
  // as 1e400, is still echoed byte for byte.
  if (value[0] == '-' || is_ascii_digit(value[0])) {
    if (is_json_number(value)) return std::string(value);
    return std::nullopt;
  }
  // An id is echoed only when it could have been a line's member.
  if (nesting(value) >= kMaxInputDepth) return std::nullopt;
  if (Json::parse(value, nullptr, false).is_discarded()) return std::nullopt;
  // A string keeps its inner spaces. Arrays, objects and literals lose only the space between
  // tokens, so [1, 2] becomes [1,2].
  if (value[0] == '"') return std::string(value);
  return without_space(value);
}

struct Span {
  std::size_t begin;
  std::size_t end;
};

struct LineScan {
  int depth = 0;  // the deepest nesting seen
  std::vector<Span> ids;  // the values of the top-level `id` members
};

// One pass over the line without building anything: how deep it nests and
// where the values of its top-level `id` members are. It trusts nothing;
// the parser judges the line afterwards.
LineScan scan_line(std::string_view line) {
  LineScan scan;
  // A top-level member moves from Key to Colon on its name, to Value on ':', and to InValue at its
  // first non-space character. It goes back to Key at a ',' or at the closing bracket at depth 1.
  enum class Member { Key, Colon, Value, InValue };
  int depth = 0;
  bool in_top_object = false;
  // Only the first top-level value is treated as the object; top_done keeps any later bracket from
  // restarting member tracking.
  bool top_done = false;
  Member state = Member::Key;
  bool key_is_id = false;
  std::size_t value_begin = 0;

  // Trailing white space is trimmed, so {"id": 7 , ...} records "7". Leading white space is never
  // in the span, because value_starts ignores it.
  auto close_value = [&](std::size_t end) {
    while (end > value_begin && is_json_space(line[end - 1])) --end;
    if (key_is_id) scan.ids.push_back({value_begin, end});
    state = Member::Key;
  };
  auto value_starts = [&](std::size_t at) {
    if (in_top_object && depth == 1 && state == Member::Value) {
      value_begin = at;
      state = Member::InValue;
    }
  };

  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      const std::size_t end = string_end(line, i);
      // An unterminated string ends the scan; the spans found so far are kept.
      if (end == std::string_view::npos) break;
      if (in_top_object && depth == 1 && state == Member::Key) {
        key_is_id = is_id_key(line.substr(i, end - i));
        state = Member::Colon;
      } else {
        value_starts(i);
      }
      i = end - 1;
    } else if (c == '{' || c == '[') {
      value_starts(i);
      ++depth;
      scan.depth = std::max(scan.depth, depth);
      if (depth == 1 && !top_done) {
        in_top_object = c == '{';
        state = Member::Key;
      }
    } else if (c == '}' || c == ']') {
      if (depth == 1) {
        if (in_top_object && state == Member::InValue) close_value(i);
        in_top_object = false;
        top_done = true;
      }
      if (depth > 0) --depth;
    } else if (in_top_object && depth == 1) {
      if (c == ':' && state == Member::Colon) {
        state = Member::Value;
      } else if (c == ',' && state == Member::InValue) {
        close_value(i);
      } else if (!is_json_space(c)) {
        value_starts(i);
      }
    }
  }
  return scan;
}

}  // namespace

InputLine read_input_line(std::string_view line) {
  InputLine read;
  const LineScan scan = scan_line(line);
  // The parse sees every readable id as null: the reply echoes the text.
  std::string parsed_text;
  std::size_t copied = 0;
  // Each readable id becomes null in parsed_text, and an unreadable one is left for the parser to
  // judge. When ids repeat, the last readable one is the one kept in read.id.
  for (const Span& span : scan.ids) {
    auto text = id_text(line.substr(span.begin, span.end - span.begin));
    if (!text) continue;
    read.id = std::move(*text);
    read.has_id = true;
    parsed_text.append(line.substr(copied, span.begin - copied)).append("null");
    copied = span.end;
  }
  // The depth check comes after the id loop, so a TooDeep reply still carries the id. Returning
  // here keeps the parser off the deep line.
  if (scan.depth > kMaxInputDepth) {
    read.kind = InputKind::TooDeep;
    return read;
  }
  if (read.has_id) parsed_text.append(line.substr(copied));

  // Example: {"id": [1, 2], "ping":1} gives the id "[1,2]", and the text parsed is {"id": null,
  // "ping":1}, which is a Ping.
  Json message = Json::parse(read.has_id ? std::string_view(parsed_text) : line, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return read;
  if (message.contains("cmd")) {
    read.kind = InputKind::Command;
  } else if (message.contains("scheme")) {
    read.kind = InputKind::Scheme;
  } else if (message.contains("window_event")) {
    read.kind = InputKind::WindowEvent;
  } else if (message.contains("query")) {
    read.kind = InputKind::Query;
  } else if (message.contains("dialogAnswer")) {
    read.kind = InputKind::DialogAnswer;
  } else if (message.contains("tray_event")) {
    read.kind = InputKind::TrayEvent;
  } else if (message.contains("ping")) {
    read.kind = InputKind::Ping;
  } else if (message.contains("quit")) {
    read.kind = InputKind::Quit;
  } else {
    read.kind = InputKind::Unknown;
  }
  read.message = std::move(message);
  return read;
}

std::string input_text(const Json& message, const char* key, std::string fallback) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

CommandCall command_call_of(const Json& message) {
  CommandCall call;
  call.name = input_text(message, "cmd");
  call.window_label = input_text(message, "window", "main");
  // Any `bytes` member, whatever its value, selects the raw-bytes payload and leaves the JSON
  // payload null. Otherwise `args` is copied whatever its type.
  if (message.contains("bytes")) {
    call.bytes_payload = true;
    call.payload = std::make_shared<const Json>(nullptr);
  } else {
    auto args = message.find("args");
    call.payload = std::make_shared<const Json>(args == message.end() ? Json::object() : *args);
  }
  return call;
}

Result<SchemeRequest> scheme_request_of(const Json& message) {
  SchemeRequest request;
  request.method = input_text(message, "method", "GET");
  request.uri = input_text(message, "uri");
  request.window_label = input_text(message, "window", "main");
  // Headers that are not an object are ignored, and only string values are kept from them; other
  // members are dropped without an error.
  if (auto headers = message.find("headers"); headers != message.end() && headers->is_object()) {
    for (const auto& [key, value] : headers->items()) {
      if (value.is_string()) request.headers.emplace_back(key, value.get<std::string>());
    }
  }
  // A body_base64 that is not a string is ignored; only one that fails to decode fails the
  // request.
  if (auto body = message.find("body_base64"); body != message.end() && body->is_string()) {
    auto decoded = base64_decode(body->get<std::string>());
    if (!decoded) return fail("body_base64 is not base64");
    request.body = std::move(*decoded);
  }
  return request;
}

}  // namespace brelto::platform
