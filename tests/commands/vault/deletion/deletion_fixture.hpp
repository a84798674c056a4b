#pragma once
// The deletion commands through the command registry, in vaults registered
// by the boundary fixture.

#include <memory>
#include <string>
#include <string_view>

#include "commands/vault/deletion/deletion_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "support/registered_vaults.hpp"
#include "support/run_command.hpp"

namespace brelto::commands::testing {

class DeletionTest : public test_support::RegisteredVaults {
 protected:
  DeletionTest() { register_deletion_commands(registry_); }

  // The reply's JSON text, or the error.
  Result<std::string> run(std::string_view name, json::Value args) {
    return test_support::run_command(registry_, name, std::move(args));
  }

  static std::string text(const std::filesystem::path& path) { return path.string(); }

  dispatch::CommandRegistry registry_;
};

}  // namespace brelto::commands::testing
