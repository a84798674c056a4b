#include "vault_boundary/i18n_error.hpp"

#include <utility>

#include "json/record.hpp"
#include "text/utf8.hpp"

namespace brelto::vault_boundary {

std::string i18n_error(std::string_view key) {
  // The page parses the object, so a key that is not UTF-8 must not break
  // the JSON text.
  const std::string text = text::utf8_lossy(key);
  std::string out(kI18nErrorPrefix);
  out += R"({"key":)";
  out += json::write_compact(text);
  out += R"(,"values":{}})";
  return out;
}

std::string i18n_error_with_value(std::string_view key, std::string_view name, std::string_view value) {
  std::string out(kI18nErrorPrefix);
  out += R"({"key":)";
  out += json::write_compact(text::utf8_lossy(key));
  out += R"(,"values":{)";
  out += json::write_compact(text::utf8_lossy(name));
  out += ':';
  out += json::write_compact(text::utf8_lossy(value));
  out += "}}";
  return out;
}

std::string i18n_error_with_values(std::string key) {
  const std::string owned = std::move(key);
  return i18n_error(owned);
}

}  // namespace brelto::vault_boundary
