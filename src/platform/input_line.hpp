#pragma once
// Reading the headless host's input channel: cutting the byte stream into
// lines, and one line into what it asks for (see docs/channel.md). No
// state; the host acts on the result.

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "json/value.hpp"
#include "platform/host.hpp"

namespace brelto::platform {

// Takes every complete line out of `pending`, without its LF and a CR
// before it; empty lines are dropped. What follows the last LF stays.
std::vector<std::string> take_input_lines(std::string& pending);

// How deep a line may nest, its own object counted (as deep as the record
// codec reads). A deeper line is refused before anything walks it.
inline constexpr int kMaxInputDepth = 128;

enum class InputKind { NotAnObject, TooDeep, Command, Scheme, WindowEvent, Query, DialogAnswer, TrayEvent, Ping, Quit, Unknown };

struct InputLine {
  InputKind kind = InputKind::NotAnObject;
  json::Value message;  // the line's object; null when it is none
  // The top-level `id` as the JSON text it came as, for the replies: numbers
  // and strings byte for byte, arrays and objects without the white space
  // between their tokens. "null" when the line has none or it cannot be
  // read. In `message` the id reads null, so an id no JSON number type holds
  // (1e400) does not spoil the line.
  std::string id = "null";
  bool has_id = false;
};

// The first of `cmd`, `scheme`, `window_event`, `query`, `dialogAnswer`,
// `tray_event`, `ping`, `quit` the
// object has decides its kind. A line nesting deeper than kMaxInputDepth is
// TooDeep (its id is still read).
InputLine read_input_line(std::string_view line);

// The text under `key`; `fallback` when missing or not a text.
std::string input_text(const json::Value& message, const char* key, std::string fallback = {});

// The number under `key` as a T; `fallback` when missing, not a number, or
// (for an integer T) outside T's range, so no value from the page makes an
// out-of-range conversion.
template <class T>
T input_number(const json::Value& message, const char* key, T fallback) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number()) return fallback;
  if constexpr (std::is_floating_point_v<T>) {
    return it->get<T>();
  } else {
    using Limits = std::numeric_limits<T>;
    if (it->is_number_float()) {
      const double value = std::trunc(it->get<double>());
      // The bounds as doubles: the lower one is exact, the upper one is
      // 2^digits, the first value past the range.
      const double low = static_cast<double>(Limits::min());
      const double past_high = std::ldexp(1.0, Limits::digits);
      if (!(value >= low && value < past_high)) return fallback;
      return static_cast<T>(value);
    }
    if (it->is_number_unsigned()) {
      const auto value = it->get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(Limits::max())) return fallback;
      return static_cast<T>(value);
    }
    const auto value = it->get<std::int64_t>();
    if constexpr (std::is_signed_v<T>) {
      if (value < static_cast<std::int64_t>(Limits::min()) || value > static_cast<std::int64_t>(Limits::max()))
        return fallback;
    } else {
      if (value < 0 || static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(Limits::max())) return fallback;
    }
    return static_cast<T>(value);
  }
}

// The call a command line makes, without its reply: `cmd`, `window`
// ("main" by default), and `args` (an empty object by default) or, with
// `bytes`, a raw-bytes payload.
CommandCall command_call_of(const json::Value& message);

// The request a scheme line makes; "body_base64 is not base64" when its
// body does not decode.
Result<SchemeRequest> scheme_request_of(const json::Value& message);

}  // namespace brelto::platform
