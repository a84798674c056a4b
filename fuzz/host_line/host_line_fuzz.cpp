// The headless host's input channel: the byte stream cut into lines, each
// line read into a command call, a scheme request, a window event's
// numbers or a query, and the texts the host writes back about it (which
// must always serialise).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input_line.hpp"
#include "support/fuzz_support.hpp"

namespace platform = brelto::platform;
using Json = nlohmann::ordered_json;

namespace {

void read_line(const std::string& line) {
  BRELTO_FUZZ_CHECK(!line.empty() && line.find('\n') == std::string::npos);
  const platform::InputLine input = platform::read_input_line(line);
  // The replies splice the id's text in as it is: it must be one JSON value
  // on one line.
  BRELTO_FUZZ_CHECK(input.id.find('\n') == std::string::npos && input.id.find('\r') == std::string::npos);
  BRELTO_FUZZ_CHECK(input.has_id || input.id == "null");
  // Only a number past every number type (1e400) does not read back.
  BRELTO_FUZZ_CHECK(!Json::parse("{\"id\":" + input.id + "}", nullptr, false).is_discarded() ||
                    input.id.find_first_not_of("0123456789-+.eE") == std::string::npos);
  if (input.kind == platform::InputKind::NotAnObject || input.kind == platform::InputKind::TooDeep) return;
  const Json& message = input.message;
  BRELTO_FUZZ_CHECK(message.is_object());

  switch (input.kind) {
    case platform::InputKind::Command: {
      const platform::CommandCall call = platform::command_call_of(message);
      BRELTO_FUZZ_CHECK(call.payload != nullptr);
      BRELTO_FUZZ_CHECK(call.bytes_payload == call.payload->is_null() || !call.bytes_payload);
      (void)call.payload->dump();
      break;
    }
    case platform::InputKind::Scheme: {
      auto request = platform::scheme_request_of(message);
      if (request) BRELTO_FUZZ_CHECK(!request->method.empty() || message.contains("method"));
      break;
    }
    case platform::InputKind::WindowEvent: {
      (void)platform::input_text(message, "window_event");
      (void)platform::input_text(message, "label", "main");
      (void)platform::input_number<std::int32_t>(message, "x", 0);
      (void)platform::input_number<std::int32_t>(message, "y", 0);
      (void)platform::input_number<std::uint32_t>(message, "width", 800);
      (void)platform::input_number<std::uint32_t>(message, "height", 600);
      (void)platform::input_number<double>(message, "scale_factor", 1.0);
      break;
    }
    case platform::InputKind::Ping:
      (void)Json{{"pong", message.at("ping")}}.dump();
      break;
    default:
      (void)platform::input_text(message, "query");
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  std::string pending(brelto::fuzz::as_text(data, size));
  // Fed in two reads, as a pipe may deliver it.
  std::string rest = pending.substr(pending.size() / 2);
  pending.resize(pending.size() / 2);
  for (const std::string& line : platform::take_input_lines(pending)) read_line(line);
  pending += rest;
  for (const std::string& line : platform::take_input_lines(pending)) read_line(line);
  BRELTO_FUZZ_CHECK(pending.find('\n') == std::string::npos);
  if (!pending.empty()) platform::read_input_line(pending);
  return 0;
}
