#pragma once
// The fixture of the command tests: the registered vaults of
// support/registered_vaults.hpp, every page command in one registry, an
// application handle whose asset scope is managed, a note-cache folder of
// the test's own, hermetic git, and an opener program that is never there.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "asset_scope/allow_vault_asset_scope.hpp"
#include "commands/page_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "platform/opener.hpp"
#include "support/bare_app.hpp"
#include "support/git_repo.hpp"
#include "support/path_arguments.hpp"
#include "support/registered_vaults.hpp"
#include "support/run_command.hpp"
#include "support/scoped_cache_dir.hpp"
#include "support/scoped_env_var.hpp"

// Readable failure messages for replies.
namespace tl {
inline void PrintTo(const expected<std::string, std::string>& reply, std::ostream* out) {
  if (reply) {
    *out << "reply " << *reply;
  } else {
    *out << "error " << reply.error();
  }
}
}  // namespace tl

namespace brelto::commands::testing {

// What vaults.json holds: `active` and `other` registered, with `active`
// active or none; `other` alone, none active; no vault; no file at all.
enum class Vaults { kBoth, kBothNoActive, kOtherOnly, kNone, kNoFile };

class CommandTest : public test_support::RegisteredVaults {
 protected:
  CommandTest() {
    register_page_commands(registry_);
    EXPECT_TRUE(app_.states_for_testing().manage(asset_scope::AllowedAssetScopeRoots{}));
  }


  // The reply's JSON text, or the error (argument errors included).
  Result<std::string> run(std::string_view name, json::Value args) {
    return test_support::run_command(app_, registry_, name, std::move(args));
  }

  void use(Vaults vaults) {
    switch (vaults) {
      case Vaults::kBoth:
        register_both();
        break;
      case Vaults::kBothNoActive:
        register_vaults({active_.string(), other_.string()}, std::nullopt);
        break;
      case Vaults::kOtherOnly:
        register_vaults({other_.string()}, std::nullopt);
        break;
      case Vaults::kNone:
        register_vaults({}, std::nullopt);
        break;
      case Vaults::kNoFile:
        std::filesystem::remove(config_.file("vaults.json"));
        break;
    }
  }

  // What a refused command may not change: everything below the temp
  // folder (the vaults, the folder outside them, the cache folder) and the
  // home folder. vaults.json lies outside both, so switching it is none.
  std::map<std::string, std::string> disk() const {
    auto tree = test_support::tree_of(tmp_.path());
    for (auto& [path, held] : test_support::tree_of(config_.home())) tree["~/" + path] = held;
    return tree;
  }

  dispatch::CommandRegistry registry_;
  test_support::BareApp app_;
  std::filesystem::path cache_dir_ = tmp_ / "cache";
  test_support::ScopedCacheDir cache_scope_{cache_dir_};
  test_support::HermeticGitEnvironment git_env_;
  test_support::ScopedEnvVar no_opener_{platform::kOpenerEnvironmentVariable, (tmp_ / "no-opener").string()};
};

}  // namespace brelto::commands::testing
