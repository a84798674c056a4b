#pragma once
// The generator's manifest of the embedded page, and the CSP hash form, for
// the embedded page's tests.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "base/digest.hpp"
#include "page_data/embedded_page.hpp"

namespace brelto::page_data::page_testing {

inline const nlohmann::json& page_manifest() {
  static const nlohmann::json manifest = nlohmann::json::parse(page_manifest_json());
  return manifest;
}

inline std::string expected_csp_hash(std::string_view text) {
  const std::string hex = sha256_hex(text);
  std::string raw;
  for (std::size_t i = 0; i < hex.size(); i += 2) raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return "'sha256-" + base64_encode(raw) + "'";
}

inline bool is_script_path(std::string_view path) {
  return path.ends_with(".js") || path.ends_with(".mjs");
}

}  // namespace brelto::page_data::page_testing
