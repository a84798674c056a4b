#pragma once
// Connecting a vault's repository to a remote repository, always named
// `origin`. Careful about history: the vault's branch is pushed and starts
// tracking the remote branch of the same name only when the remote is
// empty, or already has that branch with nothing on it the vault lacks.
// Every other outcome is answered with a sentence for the user, and once
// the remote has been written, every outcome but success removes it again.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.hpp"
#include "git/git_runner.hpp"
#include "json/record_fields.hpp"

namespace brelto::git {

enum class RemoteConnectKind { Connected, AlreadyConfigured, IncompatibleHistory, AuthError, NetworkError, Error };

// The reply of a connection: the kind's name ("connected",
// "already_configured", "incompatible_history", "auth_error",
// "network_error", "error") and the sentence that goes with it.
struct GitRemoteConnectResult {
  std::string status;
  std::string message;

  bool operator==(const GitRemoteConnectResult&) const = default;
};

inline constexpr std::string_view kConnectRemoteName = "origin";
inline constexpr std::string_view kConnectFetchRefspec = "+refs/heads/*:refs/remotes/origin/*";

std::string_view remote_connect_kind_name(RemoteConnectKind kind);
GitRemoteConnectResult new_remote_connect_result(RemoteConnectKind kind, std::string message);

// The result for a failed fetch or push, by the markers its text holds
// (any letter case): an authentication problem, a network problem, or
// "Could not connect that remote: " and the first line git printed
// (without leading "fatal:").
GitRemoteConnectResult classify_remote_connect_error(std::string_view error);

// `git config --local --replace-all <key> <value>` in the repository.
Status set_local_git_config(const std::filesystem::path& repository, std::string_view key, std::string_view value);

// `git push -u origin <branch>` (prompts off, within the time limit):
// `connected` with the message, or the classified failure.
GitRemoteConnectResult push_and_track_branch(const std::filesystem::path& repository, std::string_view branch,
                                             std::string success_message,
                                             std::chrono::milliseconds time_limit = kRemoteTransferTimeLimit);

// Removes every remote of the repository, in the order they are listed,
// then unsets the current branch's upstream (its outcome ignored). The
// first failed removal ends it with git's error text.
Status git_remove_remote(const std::filesystem::path& repository);

// Connects the repository that holds `vault` to `url` (trimmed). The vault
// may be a folder inside a larger repository: the checks (no remote at
// all, a current branch, a remote that is empty or shares the branch's
// history) are then those of that repository, which is what gets
// connected. A URL with a password in it is answered `error` before
// anything is written. Errors: the vault is no folder ("invalid_vault")
// or lies in no work tree ("Vault is not inside a Git work tree"), and the
// failures of the lookups and configuration writes before the fetch.
Result<GitRemoteConnectResult> connect_git_remote(const std::filesystem::path& vault, std::string_view url,
                                                  std::chrono::milliseconds time_limit = kRemoteTransferTimeLimit);

}  // namespace brelto::git

template <>
struct brelto::json::Record<brelto::git::GitRemoteConnectResult> {
  using R = brelto::git::GitRemoteConnectResult;
  static constexpr std::string_view name = "GitRemoteConnectResult";
  static constexpr auto fields = std::tuple{field("status", &R::status), field("message", &R::message)};
};
