#pragma once
// The check of a repository URL the user typed, before it reaches git:
// connecting a remote and cloning both take only what it accepts.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::git {

inline constexpr std::string_view kEmptyRepositoryUrlMessage = "Enter a repository URL before continuing.";
inline constexpr std::string_view kRepositoryUrlDashMessage = "Repository URL cannot start with '-'.";
inline constexpr std::string_view kRepositoryUrlFormMessage =
    "Repository URL must start with https://, http://, ssh://, or git@host:path.";
// A password in the URL would be stored in the repository's configuration
// in plain text (and shown wherever the remote is listed).
inline constexpr std::string_view kRepositoryUrlPasswordMessage =
    "Repository URL must not contain a password. Remove it and let git ask your credential helper instead.";

// The URL trimmed of white space at both ends when it is an https://,
// http:// or ssh:// URL (scheme in any letter case) with a host and a path,
// or the form git@host:path; otherwise one of the messages above. A user
// name before the host is kept; a user name with a password
// ("user:secret@host") is refused. Runs no git.
Result<std::string> validate_repository_url(std::string_view url);

// True when a scheme URL (https://, http://, ssh://) carries a password in
// its authority ("user:secret@host"). Other texts never do.
bool repository_url_has_password(std::string_view url);

}  // namespace brelto::git
