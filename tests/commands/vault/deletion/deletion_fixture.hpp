#pragma once
// The deletion commands through the command registry, in the command
// fixture's registered vaults.

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"

namespace brelto::commands::testing {

class DeletionTest : public CommandTest {
 protected:
  static std::string text(const std::filesystem::path& path) { return path.string(); }
};

}  // namespace brelto::commands::testing
