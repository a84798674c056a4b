#pragma once
// Calls the listing commands the way the dispatcher does (arguments read
// from a JSON object, reply written as JSON), against real folders in a
// temp HOME with their own note-cache folder and hermetic git.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_fixture.hpp"
#include "support/git_repo.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands::testing {

using Json = nlohmann::ordered_json;


class ListingTest : public CommandTest {
 protected:
  ListingTest() {
    std::filesystem::create_directories(vault_);
    // Listings take only a registered vault.
    register_vaults({vault_.string()}, std::nullopt);
  }

  Json reply(std::string_view command, Json args) {
    auto text = run(command, std::move(args));
    if (!text) {
      ADD_FAILURE() << command << ": " << text.error();
      return Json();
    }
    return Json::parse(*text);
  }

  std::string error(std::string_view command, Json args) {
    auto text = run(command, std::move(args));
    if (text) {
      ADD_FAILURE() << command << " answered " << *text;
      return {};
    }
    return text.error();
  }

  Json at(const std::filesystem::path& folder) const { return Json{{"path", folder.string()}}; }

  void write(const std::filesystem::path& relative, std::string_view text = "x") const {
    test_support::write_text_file(vault_ / relative, text);
  }
  void write_settings(const std::string& bytes) const { config_.write("settings.json", bytes); }

  // The vault-relative paths of an entry list, in reply order.
  std::vector<std::string> relative_paths(const Json& entries) const {
    std::vector<std::string> paths;
    const std::string prefix = vault_.string() + "/";
    for (const Json& entry : entries) {
      std::string path = entry.at("path").get<std::string>();
      paths.push_back(path.starts_with(prefix) ? path.substr(prefix.size()) : path);
    }
    return paths;
  }

  std::vector<std::string> messages_with(std::string_view fragment) {
    std::vector<std::string> found;
    for (const auto& line : log_lines()) {
      if (line.message.find(fragment) != std::string::npos) found.push_back(line.message);
    }
    return found;
  }

  std::filesystem::path vault_ = outside_ / "vault";  // registered, not active
};

inline std::vector<std::string> sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

inline std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

}  // namespace brelto::commands::testing
