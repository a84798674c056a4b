// The arguments of a per-vault window: its vault and its workspace colour.

#include "vault_lifecycle/vault_instance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brelto::vault_lifecycle {
namespace {

using Text = std::optional<std::string>;

// Each case gives a full argv, program name first, and the vault path expected. A flag with no
// value or an empty value yields no args. The fifth case shows that a later flag with a real path
// does not rescue an empty first one. The flag is matched with its exact letter case, so the
// capitalised spelling is ignored.
TEST(VaultInstanceArgs, FirstFlagWithAPathDecides) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> vault;
  } cases[] = {
      {{"brelto"}, std::nullopt},
      {{"brelto", "--brelto-vault-instance", "/v"}, "/v"},
      {{"brelto", "--brelto-vault-instance"}, std::nullopt},
      {{"brelto", "--brelto-vault-instance", ""}, std::nullopt},
      {{"brelto", "--brelto-vault-instance", "", "--brelto-vault-instance", "/late"}, std::nullopt},
      {{"brelto", "--Brelto-Vault-Instance", "/v"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto args = vault_instance_args_from(c.args);
    // Only the vault path is compared, and absent args map to nullopt so that both sides are
    // optional strings.
    EXPECT_EQ(args ? std::optional(args->vault_path) : std::nullopt, c.vault);
  }
}

// The colour flag may come before or after the instance flag, and its value is trimmed and
// lowercased (" Purple " gives "purple"). An unknown name such as "teal", a non-UTF-8 value or a
// missing value leaves the colour empty while the vault still counts. A colour given without a
// vault gives no args at all.
TEST(WorkspaceColors, ColourOfAPerVaultWindow) {
  struct Case {
    std::vector<std::string> args;
    Text vault;
    Text color;
  };
  const Case cases[] = {
      {{"brelto", "--brelto-vault-instance", "/v", "--brelto-vault-color", " Purple "}, "/v", "purple"},
      {{"brelto", "--brelto-vault-color", "pink", "--brelto-vault-instance", "/v"}, "/v", "pink"},
      {{"brelto", "--brelto-vault-instance", "/v", "--brelto-vault-color", "teal"}, "/v", std::nullopt},
      {{"brelto", "--brelto-vault-instance", "/v", "--brelto-vault-color", "\xff"}, "/v", std::nullopt},
      {{"brelto", "--brelto-vault-instance", "/v", "--brelto-vault-color"}, "/v", std::nullopt},
      {{"brelto", "--brelto-vault-instance", "/v"}, "/v", std::nullopt},
      {{"brelto", "--brelto-vault-color", "blue"}, std::nullopt, std::nullopt},
      {{"brelto", "--brelto-vault-instance", ""}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto args = vault_instance_args_from(c.args);
    // ASSERT leaves the test at the first mismatch, because the lines below dereference c.vault.
    // The streamed argv size tells which case failed.
    ASSERT_EQ(args.has_value(), c.vault.has_value()) << c.args.size();
    if (!args) continue;
    EXPECT_EQ(args->vault_path, *c.vault);
    EXPECT_EQ(args->color, c.color) << c.args.back();
  }
}

}  // namespace
}  // namespace brelto::vault_lifecycle
