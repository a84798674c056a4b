// The translatable error texts, byte for byte.

#include "vault_boundary/i18n_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelto::commands {
namespace {

TEST(I18nError, IsThePrefixAndACompactObject) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"vault.create.notEmpty", R"(brelto:i18n-error:{"key":"vault.create.notEmpty","values":{}})"},
      {"", R"(brelto:i18n-error:{"key":"","values":{}})"},
      {"a\"b\\c", R"(brelto:i18n-error:{"key":"a\"b\\c","values":{}})"},
      {"tab\tnl\n\x01", R"(brelto:i18n-error:{"key":"tab\tnl\n\u0001","values":{}})"},
      {"schlüssel ✓", "brelto:i18n-error:{\"key\":\"schlüssel ✓\",\"values\":{}}"},
      // Bytes that are not UTF-8 never break the JSON text.
      {"bad\xff", "brelto:i18n-error:{\"key\":\"bad\xef\xbf\xbd\",\"values\":{}}"},
  };
  for (const auto& [key, expected] : cases) {
    // Streaming the key names the failing case.
    EXPECT_EQ(vault_boundary::i18n_error(key), expected) << key;
    EXPECT_EQ(vault_boundary::i18n_error_with_values(key), expected) << key;
  }
}

// One name and value become the only member of values, escaped by the same rules as the key. An
// empty value stays an empty string, and invalid bytes are replaced in the name as well as the
// value.
TEST(I18nError, CarriesOnePlaceholderValue) {
  EXPECT_EQ(vault_boundary::i18n_error_with_value("vault.clone.error.auth", "detail", "fatal: \"x\"\n\x02"),
            R"(brelto:i18n-error:{"key":"vault.clone.error.auth","values":{"detail":"fatal: \"x\"\n\u0002"}})");
  EXPECT_EQ(vault_boundary::i18n_error_with_value("k", "detail", ""),
            R"(brelto:i18n-error:{"key":"k","values":{"detail":""}})");
  EXPECT_EQ(vault_boundary::i18n_error_with_value("k", "n\xff", "v\xc3"),
            "brelto:i18n-error:{\"key\":\"k\",\"values\":{\"n\xef\xbf\xbd\":\"v\xef\xbf\xbd\"}}");
}

}  // namespace
}  // namespace brelto::commands
