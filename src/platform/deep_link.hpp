#pragma once
// The deep-link service: URLs of the app's own schemes handed over on a
// command line become the current deep link and reach the page as
// "deep-link://new-url"; on Linux the schemes are registered for the user
// as a desktop entry that handles `x-scheme-handler/<scheme>`.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

class AppHandle;

// The scheme of `url` (lower-cased) when it starts with a well-formed
// scheme followed by ':' and something more.
std::optional<std::string> url_scheme(std::string_view url);

// The URL of a launch whose arguments are exactly the program and one URL
// of one of `schemes`.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

// Hands a launch's arguments to the service: a deep link among them becomes
// the current one and is sent to the page (a failed send is ignored).
// Answers whether it acted.
bool handle_deep_link_args(AppHandle& app, const std::vector<std::string>& args);

// The last deep link received, if any.
std::optional<std::string> current_deep_link();

// The text of the desktop entry that opens `schemes` with `executable`.
// Fails for a scheme that is not a plain scheme name, or an executable path
// a desktop entry cannot hold (control characters).
Result<std::string> deep_link_desktop_entry(const std::filesystem::path& executable,
                                            const std::vector<std::string>& schemes);

// Writes that entry as `<data home>/applications/com.brelto.app-url-handler.desktop`.
Status register_deep_link_desktop_entry(const std::filesystem::path& data_home,
                                        const std::filesystem::path& executable,
                                        const std::vector<std::string>& schemes);

inline constexpr std::string_view kDeepLinkDesktopFile = "com.brelto.app-url-handler.desktop";

}  // namespace brelto::platform
