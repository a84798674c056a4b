#pragma once
// The frontmatter commands run through the command registry, with the
// active vault and a second one registered.

#include <string>
#include <string_view>

#include "commands/command_fixture.hpp"
#include "json/record.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands::testing {

using Json = json::Value;

class FrontmatterCommandTest : public CommandTest {
 protected:
  // A note of the active vault holding `text`; its absolute path.
  std::string note(std::string_view name, std::string_view text) {
    const auto path = active_ / std::string(name);
    test_support::write_text_file(path, text);
    return path.string();
  }

  static std::string reply_text(const std::string& text) { return json::write_compact(text); }
};

}  // namespace brelto::commands::testing
