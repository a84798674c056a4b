#pragma once
// What the page opens for each Markdown file handed to the app: a note of
// the active vault, or an external document.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record_fields.hpp"

namespace brelto::shell {

struct MarkdownLaunchTarget {
  std::string kind;  // "vaultNote" or "external"
  std::string path;
  std::optional<std::string> vault_root{};  // vaultNote only
  std::optional<std::string> note_path{};   // vaultNote only: relative, "/" separated, without ".md"
};

// `path` as a note of the vault (its root as the vault list names it, after
// normalisation): a `.md` file whose canonical form lies inside the
// vault's canonical folder; "external" otherwise, and with no vault.
MarkdownLaunchTarget markdown_launch_target(std::string_view path, const std::optional<std::string>& vault_root);

}  // namespace brelto::shell

namespace brelto::json {
template <>
struct Record<shell::MarkdownLaunchTarget> {
  using T = shell::MarkdownLaunchTarget;
  static constexpr std::string_view name = "MarkdownLaunchTarget";
  static constexpr auto fields = std::tuple{
      field("kind", &T::kind),
      field("path", &T::path),
      field("vaultRoot", &T::vault_root).skip_if_unset(),
      field("notePath", &T::note_path).skip_if_unset(),
  };
};
}  // namespace brelto::json
