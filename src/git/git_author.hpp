#pragma once
// The author identity of the app's commits: making sure git finds one in a
// repository before the app commits there, and reporting which one git will
// use and where its e-mail address comes from.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.hpp"
#include "json/record_fields.hpp"

namespace brelto::git {

// The identity written into a repository's local configuration when no
// configuration scope gives one.
inline constexpr std::string_view kDefaultAuthorName = "brelto";
inline constexpr std::string_view kDefaultAuthorEmail = "vault@brelto.app";
// The address earlier versions wrote with the name "brelto"; found in a
// repository's local configuration, that identity is removed again. Both
// addresses stay fixed: repositories written by older builds hold them.
inline constexpr std::string_view kLegacyAuthorEmail = "brelto@localhost";

// Which identity git will use for the next commit in a folder.
struct GitAuthorIdentity {
  std::string name;
  std::string email;
  // Where the e-mail address comes from: "repository", "global", "system",
  // "environment", "fallback" (the default address) or "unknown".
  std::string source;
  // "local_overrides_global" when the repository sets a full identity that
  // differs from a full global one.
  std::optional<std::string> warning;

  bool operator==(const GitAuthorIdentity&) const = default;
};

enum class ConfigScope { Local, Global };

// `git config --local|--global <key>` in the folder, trimmed. Nothing when
// the key is unset or empty (any non-zero exit, `--local` outside a
// repository included); "Failed to check git config {}: {}" (key, the
// runner's start failure) when git cannot be started.
Result<std::optional<std::string>> read_identity_config(const std::filesystem::path& folder, ConfigScope scope,
                                                        std::string_view key);

// Makes sure a commit in the folder (git runs with `-C` it) has an author:
// removes the legacy identity from the local configuration, then writes
// `user.name` "brelto" and the default address locally for each key that
// no scope sets (or, for `user.email`, that is the legacy address in
// effect). A value any scope already sets is never changed. Idempotent: a
// second call only reads.
Status ensure_git_author_identity(const std::filesystem::path& folder);

// `ensure_git_author_identity`, then the identity of `git var
// GIT_AUTHOR_IDENT` with the source of its address and the local-over-global
// warning. Errors: those of `ensure_git_author_identity`, "Failed to resolve
// git author identity: {}" and "Failed to parse git author identity".
Result<GitAuthorIdentity> resolve_git_author_identity(const std::filesystem::path& folder);

}  // namespace brelto::git

template <>
struct brelto::json::Record<brelto::git::GitAuthorIdentity> {
  using R = brelto::git::GitAuthorIdentity;
  static constexpr std::string_view name = "GitAuthorIdentity";
  static constexpr auto fields = std::tuple{
      field("name", &R::name),
      field("email", &R::email),
      field("source", &R::source),
      field("warning", &R::warning),
  };
};
