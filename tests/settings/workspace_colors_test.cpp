// Workspace colour names, as vault list entries and per-vault windows give
// them.

#include "settings/workspace_colors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault_lifecycle/vault_instance.hpp"

namespace brelto::settings {
namespace {

using Text = std::optional<std::string>;

TEST(WorkspaceColors, TrimmedAsciiLowercase) {
  struct Case {
    std::string input;
    Text expected;
  };
  const Case cases[] = {
      {"  Blue ", "blue"},     {"GRAY", "gray"},        {"purple", "purple"}, {"\u00A0Red\u3000", "red"},
      {"teal", std::nullopt},  {"Grey", std::nullopt},  {"", std::nullopt},   {"   ", std::nullopt},
      {"b lue", std::nullopt}, {"blue!", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(trimmed_ascii_lowercase(c.input), c.expected) << '"' << c.input << '"';
  for (auto name : kWorkspaceColorNames) EXPECT_EQ(trimmed_ascii_lowercase(name), std::string(name));
  EXPECT_TRUE(is_workspace_color(kDefaultWorkspaceColor));
}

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
    auto args = vault_lifecycle::vault_instance_args_from(c.args);
    ASSERT_EQ(args.has_value(), c.vault.has_value()) << c.args.size();
    if (!args) continue;
    EXPECT_EQ(args->vault_path, *c.vault);
    EXPECT_EQ(args->color, c.color) << c.args.back();
  }
}

}  // namespace
}  // namespace brelto::settings
