#include "platform/input_line.hpp"

#include <memory>
#include <utility>

#include "base/base64.hpp"

namespace brelto::platform {

using Json = nlohmann::ordered_json;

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

InputLine read_input_line(std::string_view line) {
  InputLine read;
  Json message = Json::parse(line, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return read;
  if (message.contains("cmd")) {
    read.kind = InputKind::Command;
  } else if (message.contains("scheme")) {
    read.kind = InputKind::Scheme;
  } else if (message.contains("window_event")) {
    read.kind = InputKind::WindowEvent;
  } else if (message.contains("query")) {
    read.kind = InputKind::Query;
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

Json input_id(const Json& message) { return message.contains("id") ? message["id"] : Json(nullptr); }

std::string input_text(const Json& message, const char* key, std::string fallback) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

CommandCall command_call_of(const Json& message) {
  CommandCall call;
  call.name = input_text(message, "cmd");
  call.window_label = input_text(message, "window", "main");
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
  if (auto headers = message.find("headers"); headers != message.end() && headers->is_object()) {
    for (const auto& [key, value] : headers->items()) {
      if (value.is_string()) request.headers.emplace_back(key, value.get<std::string>());
    }
  }
  if (auto body = message.find("body_base64"); body != message.end() && body->is_string()) {
    auto decoded = base64_decode(body->get<std::string>());
    if (!decoded) return fail("body_base64 is not base64");
    request.body = std::move(*decoded);
  }
  return request;
}

}  // namespace brelto::platform
