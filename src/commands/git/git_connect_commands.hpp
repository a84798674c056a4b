#pragma once
// git_add_remote: the page connects a registered vault's repository to a
// remote repository by its URL.

#include <string>
#include <string_view>
#include <tuple>

#include "base/result.hpp"
#include "git/git_connect.hpp"
#include "json/record_fields.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

struct GitAddRemoteRequest {
  std::string vault_path;
  std::string remote_url;  // as the user typed it
};

// The registered vault first, then the URL check (a refused URL is the
// reply `error` with its sentence, and no git runs), then the connection.
Result<git::GitRemoteConnectResult> git_add_remote(const GitAddRemoteRequest& request);

void register_git_connect_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands

template <>
struct brelto::json::Record<brelto::commands::GitAddRemoteRequest> {
  using R = brelto::commands::GitAddRemoteRequest;
  static constexpr std::string_view name = "GitAddRemoteRequest";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path), field("remoteUrl", &R::remote_url)};
};
