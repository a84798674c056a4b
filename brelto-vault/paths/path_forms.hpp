#pragma once
// The one text form every path from the page, the command line, the dialogs
// or the platform is brought into: Windows verbatim prefixes removed, a
// leading `~` expanded, verbatim paths given backslashes before a write.
//
// Windows forms are plain text work and behave the same on every platform.

#include <filesystem>
#include <string>
#include <string_view>

namespace brelto::paths {

// `\\?\C:\x` and `\??\C:\x` become `C:\x`, `\\?\UNC\srv\share` becomes
// `\\srv\share`, the prefix alone becomes the empty text. Removed once; any
// other text comes back unchanged.
std::string strip_verbatim_prefix(std::string_view path);

// The verbatim prefix removed, then `~` alone and `~/rest` expanded against
// the user's home folder (`~\x`, `~user`, `~~` stay). Without a home folder
// the stripped text comes back.
std::string normalize_user_path(std::string_view path);

// The canonical absolute form (links resolved) as text without a verbatim
// prefix; the given path as text when it cannot be canonicalised.
std::string canonicalize_path(const std::filesystem::path& path);

// A verbatim path (`\\?\`, `\??\`) takes no forward slash: each `/` of one
// becomes `\`. Other texts come back unchanged.
std::string verbatim_path_backslashes(std::string_view path);

// A platform path as UTF-8 text: bytes that do not form UTF-8 become U+FFFD
// (one per maximal ill-formed sequence).
std::string path_to_text(const std::filesystem::path& path);

}  // namespace brelto::paths
