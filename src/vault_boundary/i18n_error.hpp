#pragma once
// Error texts the page translates: "brelto:i18n-error:" and the compact
// object {"key":<key>,"values":{...}}.

#include <string>
#include <string_view>

namespace brelto::vault_boundary {

inline constexpr std::string_view kI18nErrorPrefix = "brelto:i18n-error:";

std::string i18n_error(std::string_view key);
// The same for a key a service computed; the text is taken over.
std::string i18n_error_with_values(std::string key);
// The same with one placeholder value: {"key":<key>,"values":{<name>:<value>}}.
std::string i18n_error_with_value(std::string_view key, std::string_view name, std::string_view value);

}  // namespace brelto::vault_boundary
