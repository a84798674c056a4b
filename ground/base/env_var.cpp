/*
 * Reads one environment variable through getenv and rejects values that are not valid UTF-8. The
 * trimmed form also treats an all-white-space value as unset, while the verbatim form keeps it.
 */
#include "base/env_var.hpp"

#include <cstdlib>

#include "base/text.hpp"
#include "text/unicode.hpp"

namespace brelto {

std::optional<std::string> env_var_trimmed(const std::string& name) {
  const char* raw = std::getenv(name.c_str());
  if (raw == nullptr) return std::nullopt;
  std::string_view value(raw);
  if (!is_valid_utf8(value)) return std::nullopt;
  std::string_view trimmed = text::trim_white_space(value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> env_var_verbatim(const std::string& name) {
  const char* raw = std::getenv(name.c_str());
  if (raw == nullptr) return std::nullopt;
  std::string_view value(raw);
  if (!is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace brelto
