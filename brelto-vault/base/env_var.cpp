/*
 * Reads an environment variable as trimmed text, giving none when it is unset, is not valid UTF-8,
 * or is blank after Unicode white-space trimming.
 */
#include "base/env_var.hpp"

#include <cstdlib>

#include "app_config/white_space.hpp"
#include "base/text.hpp"

namespace brelto {

std::optional<std::string> env_var_trimmed(const std::string& name) {
  const char* raw = std::getenv(name.c_str());
  if (raw == nullptr) return std::nullopt;
  std::string_view value(raw);
  if (!is_valid_utf8(value)) return std::nullopt;
  std::string_view trimmed = app_config::trim_white_space(value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace brelto
