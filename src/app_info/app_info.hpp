#pragma once
// What the page learns about the running application: the short build label
// made from the version text, the host's title-bar double-click preference
// and whether the process runs inside a sandbox package.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brelto::app_info {

struct VersionTriple {
  std::string major;
  std::string minor;
  std::string patch;
};

// Exactly three "."-separated parts, each non-empty ASCII digits.
std::optional<VersionTriple> parse_version_triple(std::string_view text);

// The page's label for a version: "b14", "2025.1.5", "Alpha 2025.1.5.3",
// "dev", "v0.2.2-1491", "b?"...
std::string build_label(std::string_view version);

// `defaults read -g <key>`: its output trimmed, or none when the program is
// missing, fails, prints something that is not UTF-8 or only white space.
std::optional<std::string> read_global_user_default(const std::string& key);

enum class TitlebarAction { Zoom, Minimize, Nothing };

// The action a title-bar double click takes, from the two preference values.
TitlebarAction titlebar_action_from(const std::optional<std::string>& action_on_double_click,
                                    const std::optional<std::string>& miniaturize_on_double_click);

// The same, read from the host's preferences.
TitlebarAction titlebar_double_click_action();

// True when the file-system entry exists, whatever its kind.
bool is_running_in_flatpak(const std::filesystem::path& marker = "/.flatpak-info");

}  // namespace brelto::app_info
