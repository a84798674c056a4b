// The permission test of the page's calls: the command name and window
// label the page sends, and the URL it asks the opener to open (input cut
// at NUL bytes: command, window label, URL, then a glob pattern and a text).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/permissions/permission_authority.hpp"
#include "support/fuzz_support.hpp"

namespace platform = brelto::platform;

namespace {

const platform::PermissionAuthority& authority() {
  static const platform::PermissionAuthority built = platform::build_permission_authority();
  return built;
}

bool in_a_group(std::string_view label) {
  return label == "main" || label.starts_with("note-") || label.starts_with("file-");
}

bool has_no_glob_syntax(std::string_view text) { return text.find_first_of("*?[") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const auto parts = brelto::fuzz::split_at_nul(brelto::fuzz::as_text(data, size));
  const std::string_view command = parts[0];
  const std::string_view label = parts.size() > 1 ? parts[1] : "main";
  const std::string_view url = parts.size() > 2 ? parts[2] : "";

  const platform::CommandCaller caller{label, label, true, {}};
  auto admitted = platform::authorize(authority(), command, caller);
  if (admitted) {
    const bool tested = command.starts_with("plugin:") && command != platform::kChannelDataFetchCommand;
    // What the table admits has a row and comes from a window of a group.
    if (tested) {
      BRELTO_FUZZ_CHECK(!admitted->empty());
      BRELTO_FUZZ_CHECK(authority().allowed_commands.count(command) == 1);
      BRELTO_FUZZ_CHECK(in_a_group(label));
    } else {
      BRELTO_FUZZ_CHECK(admitted->empty());
    }
  } else {
    BRELTO_FUZZ_CHECK(admitted.error() == "Command " + std::string(command) + " not allowed by ACL");
  }
  // Another page is refused everything but the channel-data fetch, which
  // is never checked.
  if (command != platform::kChannelDataFetchCommand) {
    BRELTO_FUZZ_CHECK(!platform::authorize(authority(), command, platform::CommandCaller{label, label, false, url}));
  }

  if (platform::opener_url_allowed(authority(), url)) {
    BRELTO_FUZZ_CHECK(url.starts_with("mailto:") || url.starts_with("tel:") || url.starts_with("http://") ||
                      url.starts_with("https://"));
  }

  if (parts.size() > 4) {
    auto pattern = platform::GlobPattern::compile(parts[3]);
    if (pattern) {
      const bool matches = pattern->matches(parts[4]);
      // Without glob syntax a pattern matches only itself.
      if (has_no_glob_syntax(parts[3])) BRELTO_FUZZ_CHECK(matches == (parts[3] == parts[4]));
      BRELTO_FUZZ_CHECK(pattern->matches(parts[4]) == matches);
    }
  }
  return 0;
}
