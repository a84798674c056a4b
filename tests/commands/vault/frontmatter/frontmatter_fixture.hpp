#pragma once
// The frontmatter commands run through the command registry, with the
// active vault and a second one registered.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "commands/vault/frontmatter/frontmatter_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "support/registered_vaults.hpp"
#include "support/run_command.hpp"
#include "support/temp_folder.hpp"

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

using Json = json::Value;

class FrontmatterCommandTest : public test_support::RegisteredVaults {
 protected:
  FrontmatterCommandTest() { register_frontmatter_commands(registry_); }

  // The reply's JSON text, or the error (argument errors included).
  Result<std::string> run(std::string_view name, Json args) {
    return test_support::run_command(registry_, name, std::move(args));
  }

  // A note of the active vault holding `text`; its absolute path.
  std::string note(std::string_view name, std::string_view text) {
    const auto path = active_ / std::string(name);
    test_support::write_text_file(path, text);
    return path.string();
  }

  static std::string reply_text(const std::string& text) { return json::write_compact(text); }

  dispatch::CommandRegistry registry_;
};

}  // namespace brelto::commands::testing
