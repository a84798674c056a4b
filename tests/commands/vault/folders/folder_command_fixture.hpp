#pragma once
// The folder commands called through the command registry, in the command
// fixture's temp vaults: replies as JSON text, errors as text.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "commands/command_fixture.hpp"
#include "json/record.hpp"
#include "support/temp_folder.hpp"
#include "vault/folder_icons/folder_icons_file.hpp"

namespace brelto::commands::testing {

using Json = json::Value;

class FolderCommandTest : public CommandTest {
 protected:
  static std::string quoted(std::string_view text) { return json::write_compact(std::string(text)); }

  // The icon table as stored, sorted for comparison.
  std::map<std::string, std::string> icons(const std::filesystem::path& vault) const {
    auto table = brelto::vault::read_vault_folder_icons(vault);
    return {table.begin(), table.end()};
  }
  void store_icons(const std::filesystem::path& vault, const std::map<std::string, std::string>& entries) const {
    brelto::vault::FolderIconTable table(entries.begin(), entries.end());
    ASSERT_TRUE(brelto::vault::write_folder_icons(vault, table));
  }
};

}  // namespace brelto::commands::testing
