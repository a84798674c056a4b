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

// Unicode spaces such as U+00A0 and U+3000 are trimmed as well as ASCII ones; after lowercasing,
// only an exact colour name is returned, so "Grey", inner spaces and punctuation give nullopt.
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
  // Every canonical name maps to itself, so normalising a valid name changes nothing.
  for (auto name : kWorkspaceColorNames) EXPECT_EQ(trimmed_ascii_lowercase(name), std::string(name));
  EXPECT_TRUE(is_workspace_color(kDefaultWorkspaceColor));
}

}  // namespace
}  // namespace brelto::settings
